#pragma once

#include "KorvexClus/ClusteringSteps.h"
#include "KorvexUtil/Configuration.h"

#include <functional>

/// The steps as configured objects of one signature. Each reads its keys from one entry of "func_cfgs".
namespace Korvex::PointCloud::Facade {

using clustering_step_t =
    std::function<void(Grouping& live, Grouping& dead, cluster_set_t& cluster_connected_dead)>;

/// The step that an entry's "name" asks for; throws `std::invalid_argument` when there is none.
clustering_step_t getClusteringFunction(const Configuration& config);

class ClusteringLiveDead {
public:
    explicit ClusteringLiveDead(const Configuration& config);
    void operator()(Grouping& live, Grouping& dead, cluster_set_t& cluster_connected_dead) const;

private:
    int dead_live_overlap_offset_;
};

class ClusteringExtend {
public:
    explicit ClusteringExtend(const Configuration& config);
    void operator()(Grouping& live, Grouping& dead, cluster_set_t& cluster_connected_dead) const;

private:
    int flag_;
    double length_cut_;
    int num_try_;
    double length_2_cut_;
    int num_dead_try_;
};

/// Passes of all four kinds of extension. A very busy event gets exactly one.
class ClusteringExtendLoop {
public:
    explicit ClusteringExtendLoop(const Configuration& config);
    void operator()(Grouping& live, Grouping& dead, cluster_set_t& cluster_connected_dead) const;

private:
    int num_try_;
};

class ClusteringRegular {
public:
    explicit ClusteringRegular(const Configuration& config);
    void operator()(Grouping& live, Grouping& dead, cluster_set_t& cluster_connected_dead) const;

private:
    double length_cut_;
    bool flag_enable_extend_;
};

class ClusteringParallelProlong {
public:
    explicit ClusteringParallelProlong(const Configuration& config);
    void operator()(Grouping& live, Grouping& dead, cluster_set_t& cluster_connected_dead) const;

private:
    double length_cut_;
};

class ClusteringClose {
public:
    explicit ClusteringClose(const Configuration& config);
    void operator()(Grouping& live, Grouping& dead, cluster_set_t& cluster_connected_dead) const;

private:
    double length_cut_;
};

class ClusteringSeparate {
public:
    explicit ClusteringSeparate(const Configuration& config);
    void operator()(Grouping& live, Grouping& dead, cluster_set_t& cluster_connected_dead) const;

private:
    bool use_ctpc_;
};

class ClusteringDeGhost {
public:
    explicit ClusteringDeGhost(const Configuration& config);
    void operator()(Grouping& live, Grouping& dead, cluster_set_t& cluster_connected_dead) const;

private:
    bool use_ctpc_;
    double length_cut_;
};

/// Passes of the vertex step, each on what the last one left.
class ClusteringNeutrino {
public:
    explicit ClusteringNeutrino(const Configuration& config);
    void operator()(Grouping& live, Grouping& dead, cluster_set_t& cluster_connected_dead) const;

private:
    int num_try_;
};

/// A step without keys, which needs only the live grouping.
template <void (&step)(Grouping&)>
struct KeylessStep {
    explicit KeylessStep(const Configuration& /*config*/) {}
    void operator()(Grouping& live, Grouping& /*dead*/, cluster_set_t& /*cluster_connected_dead*/) const
    {
        step(live);
    }
};

using ClusteringConnect1 = KeylessStep<clustering_connect1>;
using ClusteringCTPointCloud = KeylessStep<clustering_ctpointcloud>;
using ClusteringExamineXBoundary = KeylessStep<clustering_examine_x_boundary>;
using ClusteringProtectOverClustering = KeylessStep<clustering_protect_overclustering>;
using ClusteringIsolated = KeylessStep<clustering_isolated>;

} // namespace Korvex::PointCloud::Facade
