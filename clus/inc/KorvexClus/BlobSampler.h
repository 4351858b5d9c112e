#pragma once

#include "KorvexAux/Logger.h"
#include "KorvexIface/IBlobSampler.h"
#include "KorvexIface/IConfigurable.h"

#include <memory>
#include <vector>

namespace Korvex::Clus {

/// Turns a blob into points by a list of strategies.
///
/// Each strategy chooses positions in the plane of the wires. These are placed in drift at one or more times
/// within the blob's slice, and the points of all strategies are joined in list order.
class BlobSampler : public Aux::Logger, public IBlobSampler, public IConfigurable {
public:
    struct CommonConfig;
    class Sampler;

    BlobSampler();
    ~BlobSampler() override;

    /// Strategies are only ever added: those of an earlier call stay.
    void configure(const Configuration& cfg) override;
    Configuration default_configuration() const override;

    std::tuple<PointCloud::Dataset, PointCloud::Dataset> sample_blob(const IBlob::pointer& iblob,
                                                                     int blob_index) override;

    /// Why the tree builder could not make blob nodes of this sampler's points, or "" when it could. Also ""
    /// before the sampler is configured, since a job may configure it after the node that uses it.
    std::string unfit_for_trees() const;

    /// The "strategy" setting as configured, to name it where a blob gets no point.
    const std::string& strategy_setting() const { return m_strategy_setting; }

private:
    /// Takes a name, an object with a "name" and settings of its own, null for "center", or a list of these.
    void add_strategy(const Configuration& strategy);

    std::unique_ptr<CommonConfig> m_cc;
    std::vector<std::unique_ptr<Sampler>> m_samplers;
    bool m_configured = false;
    std::string m_strategy_setting;
};

} // namespace Korvex::Clus
