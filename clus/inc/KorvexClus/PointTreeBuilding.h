#pragma once

#include "KorvexAux/Logger.h"
#include "KorvexClus/IClusGeomHelper.h"
#include "KorvexIface/IAnodePlane.h"
#include "KorvexIface/IBlobSampler.h"
#include "KorvexIface/IClusterFaninTensorSet.h"
#include "KorvexIface/IConfigurable.h"
#include "KorvexUtil/PointTree.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Korvex::Clus {

/// The node from the imaging clusters of one event, live and optionally dead, to the trees that clustering
/// reads: a root, a child for each geometric cluster, and below that a child for each blob.
///
/// Live blobs are sampled into points by the sampler "3d", and the live root holds the channel activity and
/// the dead wires. The trees leave as tensors under the datapath followed by "/live" and "/dead".
class PointTreeBuilding : public Aux::Logger, public IClusterFaninTensorSet, public IConfigurable {
public:
    PointTreeBuilding();

    void configure(const Configuration& cfg) override;
    Configuration default_configuration() const override;

    std::vector<std::string> input_types() const override;

    using IClusterFaninTensorSet::operator();
    bool operator()(const input_vector& invec, output_pointer& tensorset) override;

private:
    using node_t = PointCloud::Tree::node_t;
    using clouds_maker_t = std::function<PointCloud::Tree::named_pointclouds_t(const IBlob::pointer&, int)>;

    void read_tags(const Configuration& tags);
    void check_points_sampler(const std::string& tn) const;

    void sample_live(node_t& root, const ICluster& icluster) const;
    std::unique_ptr<node_t> sample_dead(const ICluster& icluster, double tick) const;

    /// Adds the cluster and blob nodes. `clouds_of` is given each blob with its position in the whole tree.
    void add_clusters(node_t& root, const ICluster& icluster, const char* kind,
                      const clouds_maker_t& clouds_of) const;
    void add_root_clouds(node_t& root, const ICluster& icluster) const;
    void append_tensors(ITensor::vector& tensors, const node_t& root, const std::string& datapath,
                        const char* kind) const;

    std::size_t m_multiplicity = 2;
    std::vector<std::string> m_tags; ///< one for each input; they have no effect
    std::size_t m_count = 0;
    IAnodePlane::pointer m_anode;
    int m_face = 0;
    IClusGeomHelper::pointer m_geomhelper;
    std::string m_geomhelper_tn; ///< names the helper in an error of its parameters
    std::map<std::string, IBlobSampler::pointer> m_samplers;
    std::string m_datapath = "pointtrees/%d";
};

} // namespace Korvex::Clus
