/*
 * Turns the live cluster graph of an event, and with a multiplicity of 2 the dead one too, into
 * point trees and then into one tensor set. Configuration looks up the anode, geometry helper and
 * samplers, which the call operator then uses for each event. Both trees are built by the same
 * walk, root to cluster nodes to blob nodes, with a callback that makes the clouds of each blob.
 * The live grouping needs its anode and parameters first, because the live callback is handed that
 * grouping and the dead one its tick.
 */
#include "KorvexClus/PointTreeBuilding.h"

#include "KorvexAux/ClusterHelpers.h"
#include "KorvexAux/TensorDM.h"
#include "KorvexClus/BlobSampler.h"
#include "KorvexImg/Projection2D.h"
#include "KorvexUtil/NamedFactory.h"
#include "nodes/Wiring.h"
#include "sampling/BlobClouds.h"
#include "sampling/Limits.h"
#include "sampling/RootClouds.h"

#include <algorithm>

namespace Korvex::Clus {

KORVEX_FACTORY(PointTreeBuilding, INamed, IClusterFaninTensorSet, IConfigurable)

using PointCloud::Facade::Grouping;

PointTreeBuilding::PointTreeBuilding() : Aux::Logger("PointTreeBuilding", "clus") {}

void PointTreeBuilding::configure(const Configuration& cfg)
{
    // Read as a signed int, so that -1 meets the range check as -1. `read_tags` sizes its list by
    // the member, which must therefore be set before that call.
    const int multiplicity = get(cfg, "multiplicity", static_cast<int>(m_multiplicity));
    if (multiplicity != 1 && multiplicity != 2) raise<ValueError>("multiplicity must be 1 or 2");
    m_multiplicity = multiplicity;
    read_tags(branch(cfg, "tags"));

    m_datapath = get(cfg, "datapath", m_datapath);
    check_datapath("datapath", m_datapath);

    const auto anode_tn = get<std::string>(cfg, "anode");
    log->debug("using anode plane: {}", anode_tn);
    m_anode = Factory::lookup_tn<IAnodePlane>(anode_tn);
    if (!m_anode) raise<ValueError>("failed to get anode plane");

    m_face = get(cfg, "face", 0);
    log->debug("using face: {}", m_face);
    // `add_root_clouds` passes this face on without a check of its own.
    if (!m_anode->face(m_face)) raise<ValueError>("failed to get face %d", m_face);

    m_geomhelper_tn = get<std::string>(cfg, "geom_helper");
    m_geomhelper = Factory::lookup_tn<IClusGeomHelper>(m_geomhelper_tn);

    read_samplers(cfg, m_samplers, *log);
    if (!m_samplers.contains("3d")) raise<ValueError>("m_samplers must have \"3d\" sampler");
    check_points_sampler(get<std::string>(cfg, "samplers.3d"));
}

// Every event would fail on what the blob nodes need of the points, so refuse it now.
void PointTreeBuilding::check_points_sampler(const std::string& tn) const
{
    // A sampler of another class gives a null pointer here and is accepted unasked; an empty
    // string means fit.
    const auto* const sampler = dynamic_cast<const BlobSampler*>(m_samplers.at("3d").get());
    const std::string unfit = sampler ? sampler->unfit_for_trees() : "";
    if (!unfit.empty()) raise<ValueError>("\"samplers\": the \"3d\" sampler %s (%s)", unfit, tn);
}

void PointTreeBuilding::read_tags(const Configuration& tags)
{
    if (!tags.isNull() && !tags.isArray()) raise<ValueError>("\"tags\" must be a list of strings");
    m_tags.resize(m_multiplicity);
    // A short or absent list is not refused here: with multiplicity 2 and one tag, `tags[1]` is
    // null and goes to `convert` as such. Surplus tags are ignored.
    for (Json::ArrayIndex input = 0; input < m_multiplicity; ++input)
        m_tags[input] = convert<std::string>(tags[input], String::format("\"tags\"[%d]", input));
}

Configuration PointTreeBuilding::default_configuration() const
{
    Configuration cfg;
    cfg["datapath"] = m_datapath;
    return cfg;
}

std::vector<std::string> PointTreeBuilding::input_types() const
{
    return std::vector<std::string>(m_multiplicity, typeid(ICluster).name());
}

bool PointTreeBuilding::operator()(const input_vector& invec, output_pointer& tensorset)
{
    tensorset = nullptr;
    const auto missing = std::ranges::count(invec, input_pointer());
    // Of two inputs, two nulls mean end of stream, which leaves the output null, while one null is
    // an error.
    if (missing == std::ssize(invec)) {
        log->debug("EOS at call {}", m_count++);
        return true;
    }
    if (missing > 0) raise<ValueError>("missing %d input tensors ", missing);
    if (invec.size() != m_multiplicity)
        raise<ValueError>("unexpected multiplicity got %d want %d", invec.size(), m_multiplicity);

    const ICluster& live = *invec[0];
    const std::string datapath = event_datapath(m_datapath, live.ident());

    node_t root_live;
    const double tick =
        live_grouping_of(root_live, m_anode, m_face, *m_geomhelper, m_geomhelper_tn).get_params().tick;
    sample_live(root_live, live);
    add_root_clouds(root_live, live);

    ITensor::vector tensors;
    append_tensors(tensors, root_live, datapath, "live");
    if (m_multiplicity == 2) {
        const ICluster& dead = *invec[1];
        // Both trees go under the datapath made from the live ident, so a dead cluster of another
        // event would be filed under the wrong one.
        if (dead.ident() != live.ident()) raise<ValueError>("ident mismatch between live and dead clusters");
        append_tensors(tensors, *sample_dead(dead, tick), datapath, "dead");
    }

    log->debug("Total outtens {} tensors", tensors.size());
    tensorset = Aux::TensorDM::as_tensorset(std::move(tensors), live.ident());
    // An event that raises doesn't advance the count, but an end of stream does.
    ++m_count;
    return true;
}

// The point total runs over all clusters, since the limit is per event. It is tested after each
// blob, so an excess stops the event before further blobs are sampled; exactly the limit still
// passes.
void PointTreeBuilding::sample_live(node_t& root, const ICluster& icluster) const
{
    const Grouping& grouping = *root.value.facade<Grouping>();
    IBlobSampler& sampler = *m_samplers.at("3d");
    std::size_t npoints = 0;
    add_clusters(root, icluster, "live", [&](const IBlob::pointer& blob, int index) {
        auto clouds = live_blob_clouds(blob, index, sampler, grouping);
        npoints += clouds.at("3d").size_major();
        if (npoints > max_event_points)
            raise<ValueError>(
                "the event would get more than %d points, %d from its first %d blobs: check the "
                "sampler's \"tbins\" and \"step\"",
                max_event_points, npoints, index + 1);
        return clouds;
    });
}

auto PointTreeBuilding::sample_dead(const ICluster& icluster, double tick) const -> std::unique_ptr<node_t>
{
    auto root = std::make_unique<node_t>();
    add_clusters(*root, icluster, "dead",
                 [tick](const IBlob::pointer& blob, int /*index*/) { return dead_blob_clouds(*blob, tick); });
    return root;
}

// `clouds_of` runs once per blob, with an index that doesn't restart at a new cluster: clusters of
// 2 and 3 blobs get 0, 1 and then 2, 3, 4.
void PointTreeBuilding::add_clusters(node_t& root, const ICluster& icluster, const char* kind,
                                     const clouds_maker_t& clouds_of) const
{
    const cluster_graph_t& graph = icluster.graph();
    // Arguments are evaluated even when the level is off, so the guard spares dumping the graph.
    if (log->should_log(spdlog::level::debug))
        log->debug("load cluster {} at call={}: {}", icluster.ident(), m_count, Aux::dumps(graph, false));

    const auto geom_clusters = Img::Projection2D::get_geom_clusters(graph);
    log->debug("got {} clusters", geom_clusters.size());

    int nblobs = 0;
    for (const auto& [id, blob_vertices] : geom_clusters) {
        node_t* cluster = root.insert();
        for (const auto vertex : blob_vertices)
            cluster->insert()->value.local_pcs() = clouds_of(graph[vertex].blob(), nblobs++);
    }
    log->debug("sampled {} {} blobs to tree with {} children", nblobs, kind, root.nchildren());
}

void PointTreeBuilding::add_root_clouds(node_t& root, const ICluster& icluster) const
{
    Grouping& grouping = *root.value.facade<Grouping>();
    add_ctpc(grouping, icluster.graph(), m_anode->face(m_face));
    add_dead_winds(grouping, icluster.graph(), m_anode->face(m_face));

    log->debug("got dead winds {} {} {} ", grouping.get_dead_winds(0, 0).size(),
               grouping.get_dead_winds(0, 1).size(), grouping.get_dead_winds(0, 2).size());
    for (const auto& [name, cloud] : root.value.local_pcs()) {
        if (name.starts_with("dead_winds"))
            log->debug("contains point cloud {} with {} points", name, cloud.size_major());
    }
}

// With the pattern "events/%d" and ident 7, the live tree goes under "events/7/live". Appending
// keeps live tensors ahead of dead ones.
void PointTreeBuilding::append_tensors(ITensor::vector& tensors, const node_t& root,
                                       const std::string& datapath, const char* kind) const
{
    const ITensor::vector made = Aux::TensorDM::as_tensors(root, datapath + "/" + kind);
    log->debug("Made {} {} tensors", made.size(), kind);
    if (!made.empty())
        log->debug("tensor {} {}", made.front()->size(), made.front()->metadata()["datapath"].asString());
    tensors.insert(tensors.end(), made.begin(), made.end());
}

} // namespace Korvex::Clus
