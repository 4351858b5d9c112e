#pragma once

#include "KorvexClus/Facade_Cluster.h"
#include "KorvexIface/IAnodePlane.h"
#include "KorvexUtil/Configuration.h"

#include <array>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace Korvex::PointCloud::Facade {

/// A value for each face and plane. For lookup only: no result follows its order.
template <typename T>
using mapfp_t = std::unordered_map<int, std::unordered_map<int, T>>;

/// For each dead wire of one plane, the x range over which it is dead.
using dead_winds_t = std::map<int, std::pair<double, double>>;

/// Whether a wire is dead at a drift position; the ends of its range count.
bool is_dead(const dead_winds_t& dead_winds, int wire, double x);

class ActivityGrid;
class SightCells;

/// The live or the dead clusters of one event, with what the clusters need to know of the detector.
///
/// It also shows the event as the wire planes saw it: the root's "ctpc" clouds hold every active channel as a
/// point in drift and pitch, and its "dead_winds" clouds tell where no signal could have come.
class Grouping : public NaryTree::FacadeParent<Cluster, points_t> {
public:
    using kd2d_t = Tree::ScopedView<double>::nfkd_t;

    /// Reads the root's dead wires.
    void on_construct(node_t* node) override;

    // The detector.

    /// Takes the parameters that `cfg` names and keeps the others.
    void set_params(const Configuration& cfg);
    void set_params(const TPCParams& tp);
    const TPCParams& get_params() const { return m_tp; }
    std::tuple<double, double, double> wire_angles() const
    {
        return {m_tp.angle_u, m_tp.angle_v, m_tp.angle_w};
    }
    const WireViews& wire_views() const { return m_views; }
    void set_anode(IAnodePlane::pointer anode)
    {
        m_anode = std::move(anode);
        m_wire_locators.clear();
        m_sight_cells.clear();
    }

    /// The pitch coordinate at which wire 0 begins, and the pitch. Read from the anode once.
    const mapfp_t<double>& proj_centers() const;
    const mapfp_t<double>& pitch_mags() const;

    /// The tick and the wire at which a plane sees a point.
    std::tuple<int, int> convert_3Dpoint_time_ch(const geo_point_t& point, int face, int pind) const;

    /// The drift and pitch coordinates of a tick and a wire.
    std::pair<double, double> convert_time_ch_2Dpoint(int timeslice, int channel, int face, int plane) const;

    // Dead wires.

    dead_winds_t& get_dead_winds(int face, int pind) const;

    /// Whether a wire within `ch_range` of the point's own is dead at the point's drift position.
    bool get_closest_dead_chs(const geo_point_t& point, int ch_range, int face, int pind) const;

    /// The runs (first, last) of wires that are dead somewhere in a window. Times are in ns.
    std::vector<std::pair<int, int>> get_overlap_dead_chs(int min_time, int max_time, int min_ch, int max_ch,
                                                          int face, int pind, bool flag_ignore_time) const;

    /// For each dead wire the times, in ns, between which it is dead. `expand` is taken off the time of the
    /// lower x and added to that of the upper, so it narrows the range on a face that drifts towards -x.
    std::map<int, std::pair<int, int>> get_all_dead_chs(int face, int pind, int expand) const;

    // Channel activity.

    const kd2d_t& kd2d(int face, int pind) const { return channel_view(face, pind).kd(); }
    std::size_t get_num_points(int face, int pind) const { return channel_view(face, pind).npoints(); }

    /// The active channels that a plane sees nearer than `radius` to a point.
    kd_results_t get_closest_points(const geo_point_t& point, double radius, int face, int pind) const;

    /// The mean charge of those channels, or 0.
    double get_ave_charge(const geo_point_t& point, double radius, int face, int pind) const;

    /// The mean of `get_ave_charge` over the planes that have no dead wire at the point.
    double get_ave_3d_charge(const geo_point_t& point, double radius, int face) const;

    /// The charge and its error for each active (tick, wire) in a window. Times are in ticks.
    std::map<std::pair<int, int>, std::pair<double, double>>
    get_overlap_good_ch_charge(int min_time, int max_time, int min_ch, int max_ch, int face, int pind) const;

    // Could there be charge at a point? A plane agrees when it sees activity there or is blind there.

    /// Whether all but `allowed_bad` planes agree.
    bool is_good_point(const geo_point_t& point, int face, double radius, int ch_range,
                       int allowed_bad) const;

    /// The same with the collection plane counting twice.
    bool is_good_point_kv(const geo_point_t& point, int face, double radius, int ch_range,
                          int allowed_bad) const;

    /// 1 at [plane] where the plane sees activity, else 1 at [3 + plane] where it is blind.
    std::array<int, 2 * nplanes> test_good_point(const geo_point_t& point, int face, double radius,
                                                 int ch_range) const;

    /// Spans [near, far] of distance from `centre` that hold every place within `reach` of it where two
    /// planes see activity nearer than `radius`, in no order. Nothing where a plane there could also be
    /// blind, with a dead wire within `ch_range`, or where its activity cannot be searched by place.
    std::optional<std::vector<std::pair<double, double>>>
    distances_seen_by_two_planes(const geo_point_t& centre, double reach, int face, double radius,
                                 int ch_range) const;

    /// For each plane of a face, the places where it may agree in `is_good_point` with this `radius` and
    /// `ch_range`, by activity or by a dead wire, made again where the dead wires have changed since; those
    /// given out before stay as they were. Nothing where that cannot be told: without the face's wires, or
    /// where a plane's activity or dead wires lie off the finite plane.
    using sight_t = std::array<std::shared_ptr<const SightCells>, nplanes>;
    std::optional<sight_t> sight_cells(int face, double radius, int ch_range) const;

    /// An identity for diagnostics, whatever the order of the clusters.
    std::size_t hash() const;

private:
    /// Where a plane of a face numbers the wire under a point. The line tests ask for very many points.
    struct WireLocator {
        WireView view;
        double pitch;
        double center;

        int wire_of(const geo_point_t& point) const;
    };

    void fill_proj_centers_pitch_mags() const;
    const WireLocator& wire_locator(int face, int pind) const;
    bool has_dead_wire_within(const geo_point_t& centre, double reach, int face, int pind,
                              int ch_range) const;
    IAnodeFace::pointer anode_face(int face, const char* message_without_anode) const;
    const Tree::ScopedView<double>& channel_view(int face, int pind) const;
    const ActivityGrid& activity_grid(int face, int pind) const;
    const Dataset* channel_cloud(int face, int pind) const;

    TPCParams m_tp;
    WireViews m_views{m_tp.angle_u, m_tp.angle_v, m_tp.angle_w};
    IAnodePlane::pointer m_anode;
    mutable mapfp_t<double> m_proj_centers;
    mutable mapfp_t<double> m_pitch_mags;
    mutable mapfp_t<dead_winds_t> m_dead_winds;
    mutable std::map<std::pair<int, int>, std::shared_ptr<const Tree::ScopedView<double>>> m_channel_views;
    mutable std::map<std::pair<int, int>, std::shared_ptr<const ActivityGrid>> m_activity_grids;
    mutable std::map<std::pair<int, int>, WireLocator> m_wire_locators;
    /// With the dead wires that they were made from.
    mutable std::map<std::tuple<int, int, double, int>,
                     std::pair<std::shared_ptr<const SightCells>, dead_winds_t>>
        m_sight_cells;
};

std::ostream& operator<<(std::ostream& out, const Grouping& grouping);

/// The grouping as text: alone at level 0, with its clusters at level 1, and with their blobs too otherwise.
std::string dump(const Grouping& grouping, int level = 0);

} // namespace Korvex::PointCloud::Facade
