// Finding where a track inside a cluster ends.

#include "KorvexClus/Facade_Cluster.h"

#include <set>

namespace Korvex::PointCloud::Facade {

namespace {

/// A move that the walk could make: to the cluster point nearest to where it probed.
struct Move {
    geo_point_t to;
    geo_vector_t step;
    double miss;       ///< from the probe to the point
    double length;     ///< of the step
    Degrees turn;      ///< of the step from the present direction
    double travelled;  ///< from the start of the walk to the point
    Degrees deviation; ///< of the point from the direction in which the walk set out

    // Tilts of the step, of the present direction, and of the way from the start after and before the step.
    Degrees step_tilt;
    Degrees heading_tilt;
    Degrees new_way_tilt;
    Degrees old_way_tilt;

    double sidestep() const { return std::sin(radians(turn)) * length; }
    bool advances() const { return length > 2 * mm; }

    /// Still within a corridor around the line on which the walk set out.
    bool in_corridor(double half_width, double max_travelled) const
    {
        return travelled < max_travelled &&
               (deviation <= 3_deg || std::sin(radians(deviation)) * travelled < half_width);
    }

    /// Blobs within the wire planes are broad, so there a step may swing widely.
    bool swings_acceptably(Degrees max_deviation) const
    {
        return turn < 60_deg && (turn < 45_deg || deviation <= max_deviation);
    }

    bool is_nearly_flat() const
    {
        return (step_tilt < 5_deg || heading_tilt < 5_deg) && step_tilt + heading_tilt < 15_deg;
    }
};

/// Follows a track through a cluster.
///
/// Each step snaps to the nearest point and is taken if it keeps on course; long steps bend the course. When
/// a step fails, the course is estimated anew and probes go farther and farther ahead, to cross a gap.
class TrackWalk {
public:
    TrackWalk(const Cluster& cluster, const geo_point_t& start, const geo_vector_t& dir, double step)
        : m_cluster(cluster), m_start(start), m_first_dir(dir.norm()), m_step(step)
    {
    }

    geo_point_t run(int allowed_nstep)
    {
        constexpr int max_iterations = 400;
        for (int iteration = 0; iteration < max_iterations; ++iteration) {
            const Move move = probe(1);
            const bool parallel = (move.step_tilt < 5_deg && move.heading_tilt < 5_deg) ||
                                  (move.new_way_tilt < 2.5_deg && move.old_way_tilt < 2.5_deg);
            if (move.advances() && (parallel ? move.swings_acceptably(5_deg) : keeps_course(move))) {
                take(move, parallel, move.length);
                continue;
            }
            reestimate_direction(parallel);
            if (!leap(5 * allowed_nstep)) break;
        }
        return m_here;
    }

private:
    static constexpr double first_dir_weight = 150 * mm;

    Move probe(double nsteps) const
    {
        const geo_point_t target = m_here + m_dir * m_step * nsteps;
        const geo_point_t to = m_cluster.get_closest_kvpoint(target).second;
        const geo_vector_t step = to - m_here;
        const geo_vector_t way = to - m_start;
        return {.to = to,
                .step = step,
                .miss = distance(target, to),
                .length = step.magnitude(),
                .turn = degrees(step.angle(m_dir)),
                .travelled = way.magnitude(),
                .deviation = degrees(way.angle(m_first_dir)),
                .step_tilt = degrees(tilt(step)),
                .heading_tilt = degrees(tilt(m_dir)),
                .new_way_tilt = degrees(tilt(way)),
                .old_way_tilt = degrees(tilt(m_here - m_start))};
    }

    static bool keeps_course(const Move& move)
    {
        const bool turns_gently = move.turn < 25_deg || (move.length < 12 * mm && move.turn < 60_deg);
        const bool stays_in_line = move.turn < 15_deg || move.sidestep() < 12 * mm ||
                                   (move.turn < 21_deg && move.deviation <= 2_deg) ||
                                   move.in_corridor(36 * mm, 500 * mm);
        return (turns_gently && stays_in_line) || (move.is_nearly_flat() && move.swings_acceptably(5_deg));
    }

    static bool resumes_course(const Move& move)
    {
        const bool stays_in_line =
            (move.turn < 20_deg && move.length < 300 * mm) ||
            (move.turn < 15_deg && move.length < 450 * mm) || move.turn < 10_deg ||
            move.sidestep() < 12 * mm ||
            (move.turn <= 28_deg &&
             ((move.step_tilt < 2_deg && move.length < 100 * mm) || move.deviation <= 2_deg)) ||
            move.in_corridor(60 * mm, 1000 * mm);
        return (stays_in_line && move.turn < 30_deg) ||
               (move.is_nearly_flat() && move.swings_acceptably(5_deg));
    }

    /// Probes ever farther ahead, and takes the first move that finds the track again.
    bool leap(int nprobes)
    {
        for (int attempt = 0; attempt < nprobes; ++attempt) {
            const Move move = probe(1 + 0.2 * attempt);
            const bool parallel = (move.step_tilt < 7.5_deg && move.heading_tilt < 7.5_deg) ||
                                  (move.new_way_tilt < 5_deg && move.old_way_tilt < 5_deg &&
                                   move.step_tilt < 12.5_deg && move.heading_tilt < 12.5_deg);
            const bool hits = move.miss < 0.75 * m_step / 5 && move.advances();
            const bool resumes = move.length > 0.8 * m_step &&
                                 (parallel ? move.swings_acceptably(5.5_deg) : resumes_course(move));
            if (hits || resumes) {
                const double blended =
                    (m_weight * m_weight + move.length * move.length) / (m_weight + move.length);
                take(move, parallel, std::min(150 * mm, blended));
                return true;
            }
        }
        return false;
    }

    void take(const Move& move, bool parallel, double new_weight)
    {
        m_here = move.to;
        if (move.length > 30 * mm) steer(move.step, parallel, new_weight);
    }

    void reestimate_direction(bool parallel)
    {
        geo_vector_t local = m_cluster.vhough_transform(m_here, parallel ? 1000 * mm : 300 * mm).norm();
        if (local.angle(m_dir) > right_angle) local = -local;

        const double weight = parallel ? 50 * mm : 150 * mm;
        if (parallel || local.angle(m_dir) < radians(25_deg)) steer(local * weight, parallel, weight);
    }

    /// Within the wire planes local directions are unreliable, so the first one keeps a say.
    void steer(const geo_vector_t& pull, bool parallel, double new_weight)
    {
        const geo_vector_t blend = m_dir * m_weight + pull;
        m_dir = (parallel ? blend + m_first_dir * first_dir_weight : blend).norm();
        m_weight = new_weight;
    }

    const Cluster& m_cluster;
    geo_point_t m_start;
    geo_vector_t m_first_dir;
    double m_step;

    geo_point_t m_here = m_start;
    geo_vector_t m_dir = m_first_dir;
    double m_weight = 150 * mm; ///< of the present direction, when it is blended with another
};

/// For each plane, the points on the lowest and the highest wire within a track's range of x.
struct WireExtremes {
    WireExtremes(const Cluster& cluster, std::size_t start, std::size_t end)
    {
        const auto [xmin, xmax] = std::minmax({cluster.point3d(start).x(), cluster.point3d(end).x()});
        const std::vector<double>& xs = cluster.points()[0];
        for (const int plane : all_planes) {
            const std::vector<int>& wires = cluster.wire_indices()[plane];
            lowest[plane] = start;
            highest[plane] = end;
            for (std::size_t index = 0; index < xs.size(); ++index) {
                if (xs[index] < xmin - 10 * mm || xs[index] > xmax + 10 * mm) continue;
                if (wires[index] < wires[lowest[plane]]) lowest[plane] = index;
                if (wires[index] > wires[highest[plane]]) highest[plane] = index;
            }
            span[plane] = static_cast<double>(wires[highest[plane]]) - wires[lowest[plane]];
        }
    }

    int narrowest_plane() const
    {
        const int narrower = span[0] < span[1] ? 0 : 1;
        return span[narrower] < span[2] ? narrower : 2;
    }

    std::array<std::size_t, nplanes> lowest{};
    std::array<std::size_t, nplanes> highest{};
    std::array<double, nplanes> span{};
};

/// The points that the two most telling planes see at the track's ends or at their outermost wires.
std::set<std::size_t> candidate_ends(const Cluster& cluster, std::size_t start, std::size_t end)
{
    const WireExtremes extremes(cluster, start, end);
    std::set<std::size_t> candidates;
    for (const int plane : all_planes) {
        if (plane == extremes.narrowest_plane()) continue;
        for (const std::size_t seed : {extremes.lowest[plane], extremes.highest[plane], start, end}) {
            for (const std::size_t index : cluster.get_closest_2d_index(cluster.point3d(seed), 5 * mm, plane))
                candidates.insert(index);
        }
    }
    return candidates;
}

double squared_wire_distance(const Cluster::wire_indices_t& wires, std::size_t a, std::size_t b)
{
    double sum = 0;
    for (const std::vector<int>& plane : wires) {
        const double difference = static_cast<double>(plane.at(a)) - plane.at(b);
        sum += difference * difference;
    }
    return sum;
}

} // namespace

geo_point_t Cluster::get_furthest_kvpoint(const geo_point_t& old_kvp, const geo_vector_t& dir, double step,
                                          int allowed_nstep) const
{
    return TrackWalk(*this, old_kvp, dir, step).run(allowed_nstep);
}

void Cluster::adjust_kvpoints_parallel(std::size_t& start_idx, std::size_t& end_idx) const
{
    constexpr double max_shift = 300 * mm;
    const std::set<std::size_t> candidates = candidate_ends(*this, start_idx, end_idx);
    const wire_indices_t& wires = wire_indices();

    double best = 0;
    for (auto a = candidates.begin(); a != candidates.end(); ++a) {
        for (auto b = std::next(a); b != candidates.end(); ++b) {
            const double separation = squared_wire_distance(wires, *a, *b);
            if (separation <= best) continue;

            const auto [upper, lower] =
                point3d(*a).y() > point3d(*b).y() ? std::pair(*a, *b) : std::pair(*b, *a);
            if (distance(point3d(upper), point3d(start_idx)) < max_shift &&
                distance(point3d(lower), point3d(end_idx)) < max_shift) {
                start_idx = upper;
                end_idx = lower;
                best = separation;
            }
        }
    }
}

} // namespace Korvex::PointCloud::Facade
