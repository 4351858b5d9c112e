/*
 * Runs a configured list of clustering steps over the live and dead point trees of an event and
 * sends the trees on as tensors. Each call loads both trees, shows the live clusters to the event
 * display, runs the steps in place on the groupings, shows the result, then drops the search
 * caches and stores the trees. configure tries out the steps and opens the display archive
 * beforehand. The display keeps its contents between calls and writes them at a new ident, at the
 * end of the stream or in finalize.
 */
#include "KorvexClus/MultiAlgBlobClustering.h"

#include "KorvexAux/TensorDM.h"
#include "KorvexClus/ClusteringFuncs.h"
#include "KorvexUtil/ExecMon.h"
#include "KorvexUtil/NamedFactory.h"
#include "KorvexUtil/Stop.h"
#include "nodes/EventDisplay.h"
#include "nodes/TreeCheck.h"
#include "nodes/Wiring.h"

#include <new>

namespace Korvex::Clus {

KORVEX_FACTORY(MultiAlgBlobClustering, INamed, ITensorSetFilter, IConfigurable)

using PointCloud::Facade::Grouping;

namespace {

const std::string default_tolu_zip = "mabc.zip";

/// Names the stage or the step that runs out of memory.
decltype(auto) in_stage(const char* stage, auto action)
{
    // Only std::bad_alloc is translated. Stop::Requested and the action's other errors pass
    // through unchanged, which the catch in the call operator relies on.
    try {
        return action();
    } catch (const std::bad_alloc&) {
        raise<ValueError>("%s ran out of memory", stage);
    }
}

} // namespace

/// Times the stages of one call when enabled, and logs the summary as the call ends.
class MultiAlgBlobClustering::Perf {
public:
    Perf(bool enabled, Log::logptr_t logger, const std::string& label)
        : enable(enabled), log(std::move(logger)), em(label)
    {
    }
    Perf(const Perf&) = delete;

    ~Perf()
    {
        // This runs also when the call is left by an exception, so a failed event still gets its
        // timings.
        if (enable) log->debug("MultiAlgBlobClustering performance summary:\n{}", em.summary());
    }

    void operator()(std::string_view ctx)
    {
        if (enable) em(std::string(ctx));
    }

    /// A mark, and a line about the grouping.
    void dump(std::string_view ctx, const Grouping& grouping)
    {
        (*this)(ctx);
        if (enable) log->debug("{} grouping {}", ctx, String::format("%s", grouping));
    }

private:
    bool enable;
    Log::logptr_t log;
    ExecMon em;
};

MultiAlgBlobClustering::MultiAlgBlobClustering()
    : Aux::Logger("MultiAlgBlobClustering", "clus"), m_display(std::make_unique<EventDisplay>())
{
}

MultiAlgBlobClustering::~MultiAlgBlobClustering() = default;

void MultiAlgBlobClustering::configure(const Configuration& cfg)
{
    m_inpath = get(cfg, "inpath", m_inpath);
    check_datapath("inpath", m_inpath);
    m_outpath = get(cfg, "outpath", m_outpath);
    check_datapath("outpath", m_outpath);
    configure_archive(cfg);
    m_save_deadarea = get(cfg, "save_deadarea", m_save_deadarea);
    m_dead_live_overlap_offset = get(cfg, "dead_live_overlap_offset", m_dead_live_overlap_offset);

    // A null list passes and gives no steps. An object passes too, and its members are then taken
    // as the steps.
    m_func_cfgs = branch(cfg, "func_cfgs");
    if (!m_func_cfgs.isNull() && !m_func_cfgs.isArray() && !m_func_cfgs.isObject())
        raise<ValueError>("\"func_cfgs\" must be a list of steps");
    check_steps();
    m_perf = get(cfg, "perf", m_perf);

    // The anode has to be found before the display is labelled, because its ident becomes part of
    // the names.
    m_anode = Factory::lookup_tn<IAnodePlane>(get<std::string>(cfg, "anode"));
    m_face = get(cfg, "face", 0);
    m_display->label(get<std::string>(cfg, "tolu_detector", "kestra"), m_anode->ident(), m_face);
    log->debug("m_tolu_img.algorithm: {}", m_display->img_algorithm());
    log->debug("m_tolu_ld.algorithm: {}", m_display->ld_algorithm());

    m_geomhelper_tn = get<std::string>(cfg, "geom_helper");
    m_geomhelper = Factory::lookup_tn<IClusGeomHelper>(m_geomhelper_tn);
}

// The steps are made anew for each event. Making each once here refuses a bad one before any input is read.
void MultiAlgBlobClustering::check_steps() const
{
    int index = 0;
    for (const Configuration& func_cfg : m_func_cfgs) {
        const std::string entry = String::format("\"func_cfgs\"[%d]", index++);
        const KeysRead keys(func_cfg);
        // The step made here is thrown away, as only the checks in its constructor matter. The
        // warning about unknown keys has to come afterwards, since it is the constructor that
        // reads the step's settings.
        concerning(entry, [&] { PointCloud::Facade::getClusteringFunction(func_cfg); });
        keys.warn_of_unknown(*log, String::format("MultiAlgBlobClustering:%s: %s", get_name(), entry));
    }
}

void MultiAlgBlobClustering::configure_archive(const Configuration& cfg)
{
    // These keys are counted here because the returns below can skip the reading of the numbers,
    // and the value of tolu_dir is not read at all.
    count_as_read(cfg, {"tolu_dir", "use_config_rse", "runNo", "subRunNo", "eventNo"});
    if (cfg.isMember("tolu_dir"))
        log->warn("the 'tolu_dir' option is no longer supported, instead use 'tolu_zip' to name a .zip file");
    const std::string tolu_zip = get(cfg, "tolu_zip", default_tolu_zip);
    m_initial_index = get(cfg, "initial_index", m_initial_index);
    m_display->open(tolu_zip, m_initial_index);

    // Without this key use_numbers keeps its present value; with the key set to false the three
    // numbers stay unread.
    if (!cfg.isMember("use_config_rse")) return;
    m_display->use_numbers = get(cfg, "use_config_rse", false);
    if (!m_display->use_numbers) return;
    auto& [run, subrun, event] = m_display->numbers;
    run = get(cfg, "runNo", run);
    subrun = get(cfg, "subRunNo", subrun);
    event = get(cfg, "eventNo", event);
}

Configuration MultiAlgBlobClustering::default_configuration() const
{
    Configuration cfg;
    cfg["inpath"] = m_inpath;
    cfg["outpath"] = m_outpath;
    cfg["tolu_zip"] = default_tolu_zip;
    cfg["save_deadarea"] = m_save_deadarea;
    cfg["initial_index"] = m_initial_index;
    cfg["dead_live_overlap_offset"] = m_dead_live_overlap_offset;
    cfg["use_config_rse"] = false;
    cfg["runNo"] = m_display->numbers.run;
    cfg["subRunNo"] = m_display->numbers.subrun;
    cfg["eventNo"] = m_display->numbers.event;
    return cfg;
}

bool MultiAlgBlobClustering::operator()(const input_pointer& in, output_pointer& out)
{
    out = nullptr;
    // A null input marks the end of the stream: the display writes the event it still holds, and
    // out stays null. An input with the same ident after this would start a new event.
    if (!in) {
        m_display->end_stream();
        log->debug("EOS at call {}", m_count++);
        return true;
    }

    Stop::check_point();
    Perf perf(m_perf, log, "starting MultiAlgBlobClustering");
    // This must come before anything is added, for it writes out the previous event if the ident
    // has changed, and sets the marks that discard_call goes back to.
    m_display->begin_event(in->ident());
    Trees trees;
    try {
        trees = in_stage("reading the trees", [&] { return load_trees(*in, perf); });
        in_stage("the display archive", [&] { display_input(trees, perf); });

        run_steps(trees, perf);

        in_stage("the display archive", [&] { m_display->add_clustered(*trees.live); });
        perf("dump live clusters to tolu");
        in_stage("the numeric dump",
                 [&] { graph2json(*trees.live->value.facade<Grouping>(), "graph2json.npz"); });
    } catch (const Stop::Requested&) {
        // An event given up must not pass for one whose clustering failed.
        m_display->discard_call();
        // Other exceptions do not pass through this handler, so what a failed event had gathered
        // stays in the display and is written later.
        throw;
    }
    // The display and the numeric dump still read the groupings, so the caches go only after them,
    // but before the tensors take their memory.
    drop_searches(trees);
    out = in_stage("the output trees", [&] { return store_trees(trees, in->ident(), perf); });

    // Released here rather than at the end of the scope, so that the mark below takes in the time
    // of freeing the trees.
    trees = {};
    perf("clear pc tree memory");
    return true;
}

void MultiAlgBlobClustering::finalize()
{
    // An event still held is written first, even if no end of stream came before.
    m_display->close();
}

MultiAlgBlobClustering::Trees MultiAlgBlobClustering::load_trees(const ITensorSet& in, Perf& perf) const
{
    const std::string inpath = event_datapath(m_inpath, in.ident());
    Trees trees;

    trees.live = Aux::TensorDM::as_pctree(in.tensors(), inpath + "/live");
    if (!trees.live) {
        log->error("Failed to get live point cloud tree from \"{}\"", inpath);
        raise<ValueError>("Failed to get live point cloud tree from \"%s\"", inpath);
    }
    // The check comes before live_grouping_of, which already works on the tree, as do the steps
    // after it.
    check_event_tree(*trees.live, inpath + "/live");
    live_grouping_of(*trees.live, m_anode, m_face, *m_geomhelper, m_geomhelper_tn);
    perf("loaded live clusters");

    log->debug("as_pctree from \"{}\"", inpath + "/dead");
    trees.dead = Aux::TensorDM::as_pctree(in.tensors(), inpath + "/dead");
    if (!trees.dead) {
        log->error("Failed to get dead point cloud tree from \"{}\"", inpath + "/dead");
        raise<ValueError>("Failed to get dead point cloud tree from \"%s\"", inpath);
    }
    check_event_tree(*trees.dead, inpath + "/dead");
    perf("loaded dead clusters");
    return trees;
}

void MultiAlgBlobClustering::display_input(const Trees& trees, Perf& perf)
{
    // The points are taken now because the steps change the live grouping in place, and the
    // clusters as they came in could not be shown later.
    m_display->add_imaged(*trees.live);
    perf("loaded dump live clusters to tolu");
    if (m_save_deadarea) {
        m_display->add_dead_area(*trees.dead);
        perf("loaded dump dead regions to tolu");
    }
    // The count takes in the patches from earlier calls with the same ident.
    log->debug("will {} {} dead patches", m_save_deadarea ? "save" : "not save", m_display->npatches());
}

void MultiAlgBlobClustering::run_steps(const Trees& trees, Perf& perf) const
{
    // One set serves the whole call. It starts empty and is handed to each step in turn, so a
    // later step finds what an earlier one left in it, and the order of func_cfgs matters.
    PointCloud::Facade::cluster_set_t cluster_connected_dead;
    Grouping& live_grouping = *trees.live->value.facade<Grouping>();
    Grouping& dead_grouping = *trees.dead->value.facade<Grouping>();
    perf.dump("pre clustering", live_grouping);
    for (int plane = 0; const char letter : {'u', 'v', 'w'})
        log->debug("dead_{}_index size {}", letter, live_grouping.get_dead_winds(0, plane++).size());

    for (const Configuration& func_cfg : m_func_cfgs) {
        Stop::check_point();
        const auto step = PointCloud::Facade::getClusteringFunction(func_cfg);
        // The temporary string behind c_str lives until the end of this statement, so the name is
        // still valid if the step runs out of memory.
        in_stage(func_cfg["name"].asString().c_str(),
                 [&] { step(live_grouping, dead_grouping, cluster_connected_dead); });
        perf.dump(func_cfg["name"].asString(), live_grouping);
    }
}

void MultiAlgBlobClustering::drop_searches(const Trees& trees)
{
    // The tensors need only the clouds. Without this the k-d trees, graphs and views of every cluster would
    // stay beside the copy of all values that the tensors make, and set the peak of a quiet event.
    for (node_t* root : {trees.live.get(), trees.dead.get()}) {
        for (PointCloud::Facade::Cluster* cluster : root->value.facade<Grouping>()->children())
            cluster->drop_caches();
        root->value.drop_views();
    }
}

ITensorSet::pointer MultiAlgBlobClustering::store_trees(const Trees& trees, int ident, Perf& perf) const
{
    const std::string outpath = event_datapath(m_outpath, ident);
    ITensor::vector tensors = Aux::TensorDM::as_tensors(*trees.live, outpath + "/live");
    perf("output live clusters to tensors");
    const ITensor::vector dead_tensors = Aux::TensorDM::as_tensors(*trees.dead, outpath + "/dead");
    perf("output dead clusters to tensors");

    // Both trees travel in one tensor set, told apart by the /live and /dead ends of their paths.
    tensors.insert(tensors.end(), dead_tensors.begin(), dead_tensors.end());
    ITensorSet::pointer tensorset = Aux::TensorDM::as_tensorset(std::move(tensors), ident);
    perf("combine tensors");
    return tensorset;
}

} // namespace Korvex::Clus
