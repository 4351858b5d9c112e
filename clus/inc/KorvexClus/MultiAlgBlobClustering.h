#pragma once

#include "KorvexAux/Logger.h"
#include "KorvexClus/IClusGeomHelper.h"
#include "KorvexIface/IAnodePlane.h"
#include "KorvexIface/IConfigurable.h"
#include "KorvexIface/ITensorSetFilter.h"
#include "KorvexIface/ITerminal.h"
#include "KorvexUtil/PointTree.h"

#include <memory>
#include <string>

namespace Korvex::Clus {

class EventDisplay;

/// The clustering node: reads the live and the dead tree of an event, runs the steps of "func_cfgs" on the
/// live one and passes both on.
///
/// It also writes the display archive, which shows each event before and after the steps, and the dump
/// "graph2json.npz" of the latest event.
class MultiAlgBlobClustering : public Aux::Logger,
                               public ITensorSetFilter,
                               public IConfigurable,
                               public ITerminal {
public:
    MultiAlgBlobClustering();
    ~MultiAlgBlobClustering() override;

    /// Also begins the display archive.
    void configure(const Configuration& cfg) override;
    Configuration default_configuration() const override;

    using ITensorSetFilter::operator();
    bool operator()(const input_pointer& in, output_pointer& out) override;

    /// Completes the display archive.
    void finalize() override;

private:
    using node_t = PointCloud::Tree::node_t;
    class Perf;

    struct Trees {
        std::unique_ptr<node_t> live;
        std::unique_ptr<node_t> dead;
    };

    void configure_archive(const Configuration& cfg);
    void check_steps() const;

    Trees load_trees(const ITensorSet& in, Perf& perf) const;
    void display_input(const Trees& trees, Perf& perf);
    void run_steps(const Trees& trees, Perf& perf) const;
    static void drop_searches(const Trees& trees);
    output_pointer store_trees(const Trees& trees, int ident, Perf& perf) const;

    std::unique_ptr<EventDisplay> m_display;
    int m_initial_index = 0;
    bool m_save_deadarea = false;
    std::size_t m_count = 0; ///< the ends of stream seen
    std::string m_inpath = ".*";
    std::string m_outpath;
    bool m_perf = false;
    int m_dead_live_overlap_offset = 2; ///< only reported; the live/dead step has a key of its own
    Configuration m_func_cfgs;
    IAnodePlane::pointer m_anode;
    int m_face = 0;
    IClusGeomHelper::pointer m_geomhelper;
    std::string m_geomhelper_tn; ///< names the helper in an error of its parameters
};

} // namespace Korvex::Clus
