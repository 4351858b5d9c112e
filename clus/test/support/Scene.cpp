/*
 * Turns simulated segments into live and dead point trees by sending an image of them through the
 * tree-building component. `image` makes the event, `scene_tensors` runs the configured node on
 * it, and the `Scene` constructor reads both trees back from the tensors. The same `SceneOptions`
 * feed the simulation, the component's configuration and the live grouping, so that they agree on
 * the drift and the face.
 */
#include "support/Scene.h"

#include "KorvexAux/TensorDM.h"
#include "KorvexIface/IClusterFaninTensorSet.h"
#include "KorvexTest/Anodes.h"
#include "KorvexTest/Support.h"
#include "support/Components.h"

#include <limits>

namespace Korvex::Test {

namespace {

IAnodePlane::pointer anode_of(const SceneOptions& options)
{
    return anode(options.params.face, options.drift_sign);
}

// Serves both the face's entry in the geometry helper and the sampler, so that the two are given
// the same drift.
Configuration drift_config(const TPCParams& params)
{
    Configuration cfg;
    cfg["drift_speed"] = params.drift_speed;
    cfg["time_offset"] = params.time_offset;
    return cfg;
}

Aux::EventTables image(int ident, const std::vector<Sim::Segment>& segments, const SceneOptions& options)
{
    const TPCParams& params = options.params;
    const IAnodeFace::pointer face = anode_of(options)->face(params.face);
    Sim::Scene scene{.segments = segments,
                     .dead_wires = options.dead_wires,
                     .ghosts = options.ghosts,
                     .readout = {.drift_speed = params.drift_speed,
                                 .time_offset = params.time_offset,
                                 .slice_span = params.nticks_live_slice * params.tick},
                     .ident = ident};
    // Adds to the dead wires that were given one by one, which has to happen before the image is
    // made.
    for (const auto& [from, to] : options.dead_stretches)
        std::ranges::copy(Sim::dead_wires_over(*face, from, to), std::back_inserter(scene.dead_wires));
    return Sim::image(*face, scene);
}

} // namespace

Configuration detector_config(const SceneOptions& options)
{
    const TPCParams& params = options.params;
    Configuration faces;
    // `face` refers into `faces`, so the lines below fill in the entry that the helper receives.
    Configuration& face = faces[String::format("a0f%d", params.face)] = drift_config(params);
    face["face"] = params.face;
    face["tick"] = params.tick;
    face["angle_u"] = params.angle_u;
    face["angle_v"] = params.angle_v;
    face["angle_w"] = params.angle_w;

    Configuration cfg;
    cfg["anode"] = anode_name(params.face, options.drift_sign);
    cfg["face"] = params.face;
    cfg["geom_helper"] = make_component("SimpleClusGeomHelper", faces);
    return cfg;
}

Configuration tree_building_config(const SceneOptions& options)
{
    const Configuration stepped = json(R"({"strategy": "stepped", "extra": [".*wire_index"]})");
    Configuration cfg = detector_config(options);
    cfg["samplers"]["3d"] = make_component("BlobSampler", with(stepped, drift_config(options.params)));
    return cfg;
}

ITensorSet::pointer scene_tensors(int ident, const std::vector<Sim::Segment>& segments,
                                  const SceneOptions& options)
{
    const Aux::EventTables event = image(ident, segments, options);
    const IAnodePlane& anode = *anode_of(options);
    const auto node = component<IClusterFaninTensorSet>("PointTreeBuilding", tree_building_config(options));
    // Filled in by the call below, whose inputs go by position: live first, dead second.
    ITensorSet::pointer tensors;
    (*node)({Aux::live_cluster(event, anode), Aux::dead_cluster(event, anode)}, tensors);
    return tensors;
}

Scene::Scene(const std::vector<Sim::Segment>& segments, const SceneOptions& options)
{
    // The ident 0 given here is the 0 in the two tree paths below, so they have to change
    // together.
    const ITensorSet::pointer event = scene_tensors(0, segments, options);
    m_live = Aux::TensorDM::as_pctree(event->tensors(), "pointtrees/0/live");
    m_dead = Aux::TensorDM::as_pctree(event->tensors(), "pointtrees/0/dead");
    live().set_anode(anode_of(options));
    live().set_params(options.params);

    // A blob prints its corners once, when its facade is made.
    const Capture corner_lines;
    // Asking for the children makes the blobs' facades now, while output is captured, so that
    // their lines do not turn up in the middle of a test.
    for (const Grouping* grouping : {&live(), &dead()}) {
        for (const Cluster* cluster : grouping->children())
            cluster->children();
    }
}

Cluster& Scene::cluster_at(const Point& position) const
{
    Cluster* nearest = nullptr;
    double least = std::numeric_limits<double>::infinity();
    for (Cluster* cluster : live().children()) {
        for (const auto* blob : cluster->children()) {
            for (const Point& point : blob->points()) {
                // On a tie the cluster met first stays.
                if (distance(point, position) >= least) continue;
                least = distance(point, position);
                nearest = cluster;
            }
        }
    }
    if (!nearest) raise<LogicError>("the scene has no points");
    return *nearest;
}

std::size_t Scene::nblobs() const
{
    std::size_t count = 0;
    for (const Cluster* cluster : live().children())
        count += cluster->nchildren();
    return count;
}

} // namespace Korvex::Test
