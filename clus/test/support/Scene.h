#pragma once

#include "KorvexClus/Facade_Grouping.h"
#include "KorvexIface/ITensorSet.h"
#include "KorvexSim/Imaging.h"

#include <memory>
#include <vector>

namespace Korvex::Test {

using PointCloud::Facade::Cluster;
using PointCloud::Facade::Grouping;
using PointCloud::Facade::TPCParams;

/// All of a scene but its tracks. The face is that of `KorvexTest/Anodes.h`: y within 1163 mm of 0, z from 0
/// to 10368 mm, and x from 0 to about 3500 mm on the side of `drift_sign`.
struct SceneOptions {
    std::vector<Ray> dead_stretches{}; ///< all wires over each are dead, which hides a track there
    std::vector<Sim::DeadWires> dead_wires{};
    bool ghosts = false;
    int drift_sign = 1;
    TPCParams params{}; ///< they also choose the face's number and the timing of the readout
};

/// A small event, imaged from line segments and built into trees by the real `PointTreeBuilding`, as the
/// steps get it from the clustering node. Segments that touch form one cluster.
///
///     Scene scene({{a, b}, {c, d}});
///     Scene scene({{a, d}}, {.dead_stretches = {{b, c}}, .params = {.face = 1}});
///     clustering_close(scene.live(), ...);
///     EXPECT_TRUE(scene.together(a, d));
class Scene {
public:
    explicit Scene(const std::vector<Sim::Segment>& segments, const SceneOptions& options = {});

    Grouping& live() const { return *m_live->value.facade<Grouping>(); }
    Grouping& dead() const { return *m_dead->value.facade<Grouping>(); }

    /// The live cluster that now holds the point nearest to a position. It looks at the blobs themselves, so
    /// it neither fills nor trusts a cluster's caches.
    Cluster& cluster_at(const Point& position) const;
    bool together(const Point& a, const Point& b) const { return &cluster_at(a) == &cluster_at(b); }

    /// The live clusters, and the blobs of them all.
    std::size_t nclusters() const { return live().nchildren(); }
    std::size_t nblobs() const;

private:
    std::unique_ptr<PointCloud::Tree::node_t> m_live;
    std::unique_ptr<PointCloud::Tree::node_t> m_dead;
};

/// The keys "anode", "face" and "geom_helper" of a node that looks at such a scene.
Configuration detector_config(const SceneOptions& options = {});

/// The same, and the "samplers" of a `PointTreeBuilding`.
Configuration tree_building_config(const SceneOptions& options = {});

/// The scene as it travels between the nodes, under "pointtrees/<ident>".
ITensorSet::pointer scene_tensors(int ident, const std::vector<Sim::Segment>& segments,
                                  const SceneOptions& options = {});

} // namespace Korvex::Test
