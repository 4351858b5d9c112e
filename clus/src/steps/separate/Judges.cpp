// Does a cluster hold more than one track? One judge looks at its shape, the other at where it leaves the
// detector.

#include "KorvexClus/ClusteringSteps.h"

#include "steps/common/Exits.h"

namespace Korvex::PointCloud::Facade {

namespace {

using points_list_t = std::vector<geo_point_t>;

/// The largest ratio of spreads that a single track shows along an axis of this tilt. Within the wire planes
/// even one track is imaged as a broad band, so the limit rises steeply towards a tilt of 0.
double single_track_limit(Degrees axis_tilt)
{
    return std::pow(10, std::exp(1.38115 - 1.19312 * std::pow(axis_tilt.value, 1.0 / 3)) - 2.2);
}

/// One of the six faces of the fiducial volume.
struct Face {
    std::size_t axis;
    double outward; ///< the sign of the axis that leads out
    double bound;
    double margin; ///< by how much a point must pass the bound to have left through this face

    bool is_farther_out(const geo_point_t& a, const geo_point_t& b) const
    {
        return outward * a[axis] > outward * b[axis];
    }
    bool is_passed_by(const geo_point_t& point, double by = 0) const
    {
        return outward * point[axis] > outward * bound + by;
    }
    bool is_left_by(const geo_point_t& point) const { return is_passed_by(point, margin); }
};

/// A face and its opposite differ in the lowest bit.
enum FaceId { top, bottom, front, back, late, early, nfaces };

/// The places at which a cluster comes nearest to each face, or passes it.
class Outposts {
public:
    Outposts(const Cluster& cluster, const points_list_t& hull)
        : m_tp(cluster.grouping()->get_params()),
          m_faces{{{1, +1, m_tp.FV_ymax, m_tp.FV_ymax_margin},
                   {1, -1, m_tp.FV_ymin, 0},
                   {2, +1, m_tp.FV_zmax, m_tp.FV_zmax_margin},
                   {2, -1, m_tp.FV_zmin, m_tp.FV_zmin_margin},
                   {0, +1, m_tp.FV_xmax, 0},
                   {0, -1, m_tp.FV_xmin, 0}}}
    {
        m_points.fill({hull.at(0)});
        for (const geo_point_t& point : std::span(hull).subspan(1)) {
            if (cluster.nnearby(point, 150 * mm) <= 75) continue; // a stray point is no track end
            for (int id = 0; id < nfaces; ++id) {
                if (m_faces[id].is_farther_out(point, m_points[id].front())) m_points[id].front() = point;
            }
        }
        for (const FaceId id : {top, bottom, front, back}) {
            if (m_faces[id].is_passed_by(m_points[id].front())) add_further_exits(id, hull);
        }
    }

    const points_list_t& at(int id) const { return m_points[id]; }
    double earliest_x() const { return m_points[early].front().x(); }
    double latest_x() const { return m_points[late].front().x(); }

    /// Charge outside the drift volume came at another time, so any of its ends may be an exit.
    bool out_of_time() const
    {
        return m_faces[late].is_passed_by(m_points[late].front(), m_tp.FV_xmax_margin) ||
               is_too_early(m_points[early].front());
    }

    bool is_outside(const geo_point_t& point) const
    {
        return std::ranges::any_of(m_faces, [&](const Face& face) { return face.is_passed_by(point); });
    }

    /// The margin at the late face is taken inwards.
    bool is_at_drift_limit(const geo_point_t& point) const
    {
        return is_too_early(point) || m_faces[late].is_passed_by(point, -m_tp.FV_xmax_margin);
    }

    /// The face through which one of the outposts of face `own` leaves: that face or its opposite if it can
    /// be.
    std::optional<int> exit_face(const geo_point_t& point, int own) const
    {
        for (const int id : {own, own ^ 1, +top, +bottom, +front, +back, +late, +early}) {
            if (m_faces[id].is_left_by(point)) return id;
        }
        return std::nullopt;
    }

private:
    bool is_too_early(const geo_point_t& point) const
    {
        return m_faces[early].is_passed_by(point, m_tp.FV_xmin_margin);
    }

    /// Several tracks may pass one face. Each gets the outermost of its hull points.
    void add_further_exits(FaceId id, const points_list_t& hull)
    {
        const Face& face = m_faces[id];
        for (const geo_point_t& point : hull) {
            if (!face.is_passed_by(point)) continue;
            bool is_new = true;
            for (geo_point_t& known : m_points[id]) {
                if (!(distance(known, point) < 250 * mm)) continue;
                is_new = false;
                if (face.is_farther_out(point, known)) known = point;
            }
            if (is_new) m_points[id].push_back(point);
        }
    }

    const TPCParams& m_tp;
    std::array<Face, nfaces> m_faces;
    std::array<points_list_t, nfaces> m_points;
};

/// What is known of a cluster's distinct exits.
struct ExitCount {
    /// Appends the exits to `points`.
    ExitCount(const Outposts& outposts, points_list_t& points)
    {
        for (int id = 0; id < nfaces; ++id) {
            for (const geo_point_t& point : outposts.at(id)) {
                const bool may_be_exit = outposts.is_outside(point) || outposts.out_of_time();
                if (!may_be_exit || !add_unless_near(points, point)) continue;

                at_drift_limit += outposts.is_at_drift_limit(point);
                if (const std::optional<int> face = outposts.exit_face(point, id)) {
                    ++well_outside;
                    faces.insert(*face);
                }
            }
        }
    }

    int well_outside = 0;
    int at_drift_limit = 0;
    std::set<int> faces;
};

/// Whether a track runs between two exits and part of the cluster lies far from it.
bool strays_from_line(const Cluster& cluster, const points_list_t& hull, const geo_point_t& from,
                      const geo_point_t& to, const geo_vector_t& drift_direction)
{
    const auto tilt_of = [&](const geo_vector_t& dir) { return degrees(alignment(dir, drift_direction)); };
    const geo_vector_t along = (to - from).norm();
    const auto strays = [&](const geo_point_t& point) {
        const geo_vector_t from_start = point - from;
        const geo_vector_t offset =
            from_start - along * (from_start.magnitude() * std::cos(along.angle(from_start)));
        const bool far = offset.magnitude() > 200 * mm;
        if (!(tilt_of(offset) < 7.5_deg)) return far;

        // A flat track is imaged as a band within the wire planes, so an offset there means nothing.
        return std::abs(offset.x() / units::cm) > 140 || (far && tilt_of(along) > 15_deg);
    };
    return std::ranges::any_of(hull, strays) && !(cluster.get_closest_dis((from + to) * 0.5) > 250 * mm);
}

/// Whether the exits all come at one time and suggest a single flat track, which is imaged too badly to be
/// cut.
bool is_one_flat_track(const Outposts& outposts, const points_list_t& exits, const ExitCount& count)
{
    BoundingBox box{{invalid_dist, invalid_dist, invalid_dist},
                    {-invalid_dist, -invalid_dist, -invalid_dist}};
    for (const geo_point_t& point : exits)
        box.extend(point);
    if (outposts.latest_x() > box.high.x() + 100 * mm) box.high[0] = outposts.latest_x();
    if (outposts.earliest_x() < box.low.x() - 100 * mm) box.low[0] = outposts.earliest_x();

    const geo_vector_t diagonal = box.high - box.low;
    return diagonal.x() < 25 * mm &&
           (diagonal.magnitude() > 1500 * mm || (exits.size() == 2 && count.at_drift_limit == 0));
}

} // namespace

bool JudgeSeparateDec_1(const Cluster* cluster, const geo_vector_t& drift_direction, double length,
                        double time_slice_length)
{
    const auto spread = [&](int axis) { return cluster->get_pca_value(axis) / cluster->get_pca_value(0); };
    const auto too_broad_along = [&](int axis) {
        return spread(axis) >
               single_track_limit(degrees(alignment(cluster->get_pca_axis(axis), drift_direction)));
    };

    // Not a number when the slices outspan the length, and then no limit is passed.
    const double duration = static_cast<double>(cluster->get_num_time_slices()) * time_slice_length;
    const Degrees overall_tilt = degrees(std::asin(duration / length));

    return too_broad_along(1) || spread(1) > single_track_limit(overall_tilt) || too_broad_along(2) ||
           spread(1) > 0.75;
}

bool JudgeSeparateDec_2(const Cluster* cluster, const geo_vector_t& drift_direction,
                        points_list_t& boundary_points, points_list_t& independent_points,
                        double cluster_length)
{
    boundary_points = cluster->get_hull();
    const Outposts outposts(*cluster, boundary_points);
    points_list_t& exits = independent_points;
    const ExitCount count(outposts, exits);
    if (is_one_flat_track(outposts, exits, count)) {
        exits.clear();
        return false;
    }

    const bool several_faces = count.faces.size() > 1;
    const bool suspicious =
        several_faces || (count.well_outside > 2 && cluster_length > 2500 * mm) || count.at_drift_limit > 0;
    if (suspicious && exits.size() > 2) return true;
    if (suspicious && exits.size() == 2 && (several_faces || outposts.out_of_time()) &&
        strays_from_line(*cluster, boundary_points, exits[0], exits[1], drift_direction)) {
        return true;
    }

    // The caller may cut all the same, and then needs all the ends, inside or out.
    independent_points.clear();
    for (const FaceId id : {top, bottom, late, early, front, back}) {
        for (const geo_point_t& point : outposts.at(id))
            add_unless_near(independent_points, point);
    }
    return false;
}

} // namespace Korvex::PointCloud::Facade
