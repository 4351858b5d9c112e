/*
 * Turns one configuration entry into a callable clustering step. The entry's name picks a maker
 * from a table, the maker constructs the step's class, and the constructor reads the settings
 * once, so that the call operators need only hand the stored values to the clustering functions.
 * The steps work in place on the live grouping, and some also get cluster_connected_dead, a set
 * that belongs to the caller.
 */
#include "KorvexClus/ClusteringFuncs.h"
#include "KorvexUtil/Stop.h"

#include <stdexcept>

namespace Korvex::PointCloud::Facade {

namespace {

// Zero is allowed, and for a loop bound such as num_try it means no pass at all. A negative count
// would silently do the same in a loop, so it is refused here.
int get_count(const Configuration& config, const std::string& key, int def)
{
    const int count = get(config, key, def);
    if (count < 0) raise<ValueError>("\"%s\" must not be negative, got %d", key, count);
    return count;
}

/// Mode 0 extends nothing; values beyond the four modes would do the same, and are taken for a typing error.
int get_extend_flag(const Configuration& config)
{
    // An entry without a flag gets 0, and so a step that extends nothing.
    const int flag = get(config, "flag", 0);
    if (flag < 0 || flag > 4) raise<ValueError>("\"flag\" must be 0 to 4, got %d", flag);
    return flag;
}

// Each instance has the same plain signature, so the makers of unlike classes fit as function
// pointers into one table. A new step needs a row there.
template <typename Step>
clustering_step_t make_step(const Configuration& config)
{
    return Step(config);
}

} // namespace

clustering_step_t getClusteringFunction(const Configuration& config)
{
    // Built once, on the first call. Names are matched exactly, and each row must name a class
    // that can be constructed from a configuration.
    static const std::map<std::string, clustering_step_t (*)(const Configuration&)> makers{
        {"clustering_live_dead", make_step<ClusteringLiveDead>},
        {"clustering_extend", make_step<ClusteringExtend>},
        {"clustering_regular", make_step<ClusteringRegular>},
        {"clustering_parallel_prolong", make_step<ClusteringParallelProlong>},
        {"clustering_close", make_step<ClusteringClose>},
        {"clustering_extend_loop", make_step<ClusteringExtendLoop>},
        {"clustering_separate", make_step<ClusteringSeparate>},
        {"clustering_connect1", make_step<ClusteringConnect1>},
        {"clustering_deghost", make_step<ClusteringDeGhost>},
        {"clustering_examine_x_boundary", make_step<ClusteringExamineXBoundary>},
        {"clustering_protect_overclustering", make_step<ClusteringProtectOverClustering>},
        {"clustering_neutrino", make_step<ClusteringNeutrino>},
        {"clustering_isolated", make_step<ClusteringIsolated>},
        {"clustering_ctpointcloud", make_step<ClusteringCTPointCloud>},
    };
    const auto found = makers.find(get<std::string>(config, "name"));
    // An unknown name must stop here, as there is no maker to call behind the end of the table.
    if (found == makers.end()) throw std::invalid_argument("Unknown function name in configuration");
    return found->second(config);
}

ClusteringLiveDead::ClusteringLiveDead(const Configuration& config)
    : dead_live_overlap_offset_(get(config, "dead_live_overlap_offset", 2))
{
}

// Of the call operators defined here, only this one passes the dead grouping on.
void ClusteringLiveDead::operator()(Grouping& live, Grouping& dead,
                                    cluster_set_t& cluster_connected_dead) const
{
    clustering_live_dead(live, dead, cluster_connected_dead, dead_live_overlap_offset_);
}

ClusteringExtend::ClusteringExtend(const Configuration& config)
    : flag_(get_extend_flag(config)),
      length_cut_(get(config, "length_cut", 1500 * mm)),
      num_try_(get_count(config, "num_try", 0)),
      length_2_cut_(get(config, "length_2_cut", 30 * mm)),
      num_dead_try_(get_count(config, "num_dead_try", 3))
{
}

void ClusteringExtend::operator()(Grouping& live, Grouping& /*dead*/,
                                  cluster_set_t& cluster_connected_dead) const
{
    clustering_extend(live, cluster_connected_dead, flag_, length_cut_, num_try_, length_2_cut_,
                      num_dead_try_);
}

ClusteringExtendLoop::ClusteringExtendLoop(const Configuration& config)
    : num_try_(get_count(config, "num_try", 0))
{
}

void ClusteringExtendLoop::operator()(Grouping& live, Grouping& /*dead*/,
                                      cluster_set_t& cluster_connected_dead) const
{
    // The last two arguments, 30 mm and 3, equal the fallbacks of ClusteringExtend, so a pass does
    // what four clustering_extend entries with these cuts would do.
    const auto extend = [&](int flag, double length_cut, int num_try) {
        clustering_extend(live, cluster_connected_dead, flag, length_cut, num_try, 30 * mm, 3);
    };
    // The clusters are counted once, before the first pass, so merging them meanwhile does not
    // change the number of passes. Above 1100 clusters there is exactly one pass, whatever num_try
    // says; otherwise num_try decides, and its fallback of 0 runs none.
    const int npasses = live.nchildren() > 1100 ? 1 : num_try_;
    for (int pass = 0; pass < npasses; ++pass) {
        Stop::check_point();
        extend(1, 1500 * mm, 0);
        extend(2, 300 * mm, 0);
        extend(3, 150 * mm, 0);
        // With num_try 3 and 800 clusters, mode 4 gets cuts of 600, 350 and 350 mm with the pass
        // numbers 0, 1 and 2, while the first three modes repeat unchanged.
        extend(4, pass == 0 ? 600 * mm : 350 * mm, pass);
    }
}

ClusteringRegular::ClusteringRegular(const Configuration& config)
    : length_cut_(get(config, "length_cut", 450 * mm)),
      flag_enable_extend_(get(config, "flag_enable_extend", true))
{
}

void ClusteringRegular::operator()(Grouping& live, Grouping& /*dead*/,
                                   cluster_set_t& cluster_connected_dead) const
{
    clustering_regular(live, cluster_connected_dead, length_cut_, flag_enable_extend_);
}

ClusteringParallelProlong::ClusteringParallelProlong(const Configuration& config)
    : length_cut_(get(config, "length_cut", 350 * mm))
{
}

void ClusteringParallelProlong::operator()(Grouping& live, Grouping& /*dead*/,
                                           cluster_set_t& cluster_connected_dead) const
{
    clustering_parallel_prolong(live, cluster_connected_dead, length_cut_);
}

ClusteringClose::ClusteringClose(const Configuration& config)
    : length_cut_(get(config, "length_cut", 10 * mm))
{
}

void ClusteringClose::operator()(Grouping& live, Grouping& /*dead*/,
                                 cluster_set_t& cluster_connected_dead) const
{
    clustering_close(live, cluster_connected_dead, length_cut_);
}

ClusteringSeparate::ClusteringSeparate(const Configuration& config) : use_ctpc_(get(config, "use_ctpc", true))
{
}

// The set is not passed on, so what earlier steps put into it is left for the later ones.
void ClusteringSeparate::operator()(Grouping& live, Grouping& /*dead*/,
                                    cluster_set_t& /*cluster_connected_dead*/) const
{
    clustering_separate(live, use_ctpc_);
}

// Unlike the other steps' cuts, this one is read in whole millimetres.
ClusteringDeGhost::ClusteringDeGhost(const Configuration& config)
    : use_ctpc_(get(config, "use_ctpc", true)), length_cut_(get<int>(config, "length_cut", 0))
{
}

void ClusteringDeGhost::operator()(Grouping& live, Grouping& /*dead*/,
                                   cluster_set_t& /*cluster_connected_dead*/) const
{
    clustering_deghost(live, use_ctpc_, length_cut_);
}

// The fallback is 1, not 0 as for the loop step above, so an entry without num_try still runs one
// pass.
ClusteringNeutrino::ClusteringNeutrino(const Configuration& config)
    : num_try_(get_count(config, "num_try", 1))
{
}

void ClusteringNeutrino::operator()(Grouping& live, Grouping& /*dead*/,
                                    cluster_set_t& /*cluster_connected_dead*/) const
{
    for (int pass = 0; pass < num_try_; ++pass) {
        Stop::check_point();
        // With num_try 2 this is called with 0 and then 1, the second pass working on what the
        // first left in the live grouping.
        clustering_neutrino(live, pass);
    }
}

} // namespace Korvex::PointCloud::Facade
