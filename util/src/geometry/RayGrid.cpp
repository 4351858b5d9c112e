/*
 * Computes where rays of different layers cross, and the polygon that a set of strips has in
 * common. Coordinates tabulates the crossings and their pitches once, from the layers' centers and
 * pitch directions. Blob starts an Outline as the whole face, cuts it with both bounds of each
 * wire strip, and keeps the corners as pairs of rays. ring_points() turns such pairs into points
 * in space, in order around their middle.
 */
#include "KorvexUtil/RayGrid.h"

#include "KorvexUtil/Units.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Korvex::RayGrid {

namespace {

/// The step along a ray of one layer that advances by one unit along the pitch of another.
Vector unit_jump(const Vector& own_pitch_dir, const Vector& other_pitch_dir)
{
    // At right angles to both x and the layer's own pitch, so this runs along its rays. If it
    // advances 0.5 along the other pitch, the step is scaled by 2. Parallel rays never cross: they
    // give NaN in every component rather than a mix with infinities.
    const Vector along = own_pitch_dir.cross({1, 0, 0});
    const double advance = along.dot(other_pitch_dir);
    return along * (advance == 0 ? std::numeric_limits<double>::quiet_NaN() : 1 / advance);
}

/// A convex polygon whose sides lie on rays. It starts as the whole face and is cut down ray by ray.
class Outline {
public:
    explicit Outline(const Coordinates& coords) : m_coords(coords)
    {
        // Neighbours in this list, the last and the first included, are of different layers, so
        // each pair crosses at a corner of the face.
        constexpr std::array<coordinate_t, 4> limits{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
        for (std::size_t i = 0; i < limits.size(); ++i) {
            const coordinate_t& next = limits[(i + 1) % limits.size()];
            m_vertices.push_back({{limits[i], next}, next});
        }
    }

    void restrict_to(const Strip& strip)
    {
        // Bounds are ray numbers: (3, 5) keeps what lies between rays 3 and 5 of the layer.
        cut({strip.layer, strip.bounds.first}, +1);
        cut({strip.layer, strip.bounds.second}, -1);
    }

    crossings_t corners() const
    {
        crossings_t corners(m_vertices.size());
        std::ranges::transform(m_vertices, corners.begin(), &Vertex::crossing);
        return corners;
    }

private:
    enum class Side { outside, on_ray, inside };

    struct Vertex {
        crossing_t crossing;
        coordinate_t onward; ///< the ray that leads to the next vertex
        Side side = Side::inside;
    };

    Side side_of(const crossing_t& crossing, const coordinate_t& ray, int inward) const
    {
        // Far above rounding, far below anything a detector resolves. Without it, three rays through one
        // point would give that vertex twice, or not at all.
        constexpr double tolerance = 1e-7 * units::mm;
        const double depth = inward * (m_coords.pitch_location(crossing.first, crossing.second, ray.layer) -
                                       ray.grid * m_coords.pitch_mags()[ray.layer]);
        if (depth > tolerance) return Side::inside;
        return depth < -tolerance ? Side::outside : Side::on_ray;
    }

    /// Keeps what lies at greater pitch than the ray (`inward` +1) or at smaller pitch (-1).
    void cut(const coordinate_t& ray, int inward)
    {
        // All sides are settled before the walk below, which looks at each vertex together with
        // the next.
        for (Vertex& vertex : m_vertices)
            vertex.side = side_of(vertex.crossing, ray, inward);
        // A polygon that merely touches the ray has no area left. Once empty, it stays empty
        // through later cuts.
        if (std::ranges::count(m_vertices, Side::inside, &Vertex::side) == 0) return m_vertices.clear();

        vertices_t kept;
        for (std::size_t i = 0; i < m_vertices.size(); ++i) {
            const auto& [crossing, onward, from] = m_vertices[i];
            const Side to = m_vertices[(i + 1) % m_vertices.size()].side;
            // From here the outline follows the cutting ray instead of the old side, which leads
            // outside.
            const bool turns_onto_ray = from == Side::on_ray && to == Side::outside;
            if (from != Side::outside) kept.push_back({crossing, turns_onto_ray ? ray : onward});
            // A side that passes through the ray is cut there. On the way out the new vertex leads
            // along the ray; on the way in it leads along the old side. With A and B inside and C
            // and D outside, the result is A, B, a point on BC and a point on DA.
            if (from == Side::inside && to == Side::outside) kept.push_back({{onward, ray}, ray});
            if (from == Side::outside && to == Side::inside) kept.push_back({{ray, onward}, onward});
        }
        m_vertices = kept;
    }

    using vertices_t = boost::container::small_vector<Vertex, 2 * layer_count>;

    // Not owned: the coordinates must outlive the outline.
    const Coordinates& m_coords;
    vertices_t m_vertices;
};

} // namespace

Coordinates::Coordinates(const per_layer_t<Layer>& layers)
{
    std::ranges::transform(layers, m_centers.begin(), &Layer::center);
    std::ranges::transform(layers, m_pitch_dirs.begin(), &Layer::pitch_dir);
    std::ranges::transform(layers, m_pitch_mags.begin(), &Layer::pitch);
    // Must come first: the pitches are worked out from the crossings and jumps.
    tabulate_crossings();
    tabulate_pitches();
}

void Coordinates::tabulate_crossings()
{
    for (int l = 0; l < layer_count; ++l) {
        for (int m = 0; m < layer_count; ++m) {
            const Vector jump = unit_jump(m_pitch_dirs[l], m_pitch_dirs[m]);
            m_ray_jumps(l, m) = jump * m_pitch_mags[m];
            // Ray 0 of a layer runs through its center. From the center of l, go along its ray
            // until the pitch of m has grown by the distance between the two centers.
            m_zero_crossings(l, m) = m_centers[l] + jump * (m_centers[m] - m_centers[l]).dot(m_pitch_dirs[m]);
        }
    }
}

void Coordinates::tabulate_pitches()
{
    for (int l = 0; l < layer_count; ++l) {
        for (int m = 0; m < layer_count; ++m) {
            for (int n = 0; n < layer_count; ++n) {
                const Vector& dir = m_pitch_dirs[n];
                // A crossing's pitch is linear in its two ray numbers: rays 2 and 3 lie at at_zero
                // + 2 * per_first + 3 * per_second. Raising the number in l moves the crossing
                // along a ray of m, hence the swapped indexes in per_first.
                m_pitch_terms(l, m)[n] = {.at_zero = (m_zero_crossings(l, m) - m_centers[n]).dot(dir),
                                          .per_first = m_ray_jumps(m, l).dot(dir),
                                          .per_second = m_ray_jumps(l, m).dot(dir)};
            }
        }
    }
}

std::vector<Point> Coordinates::ring_points(const crossings_t& corners) const
{
    std::vector<Point> points;
    points.reserve(corners.size());
    Point middle;
    for (const auto& [a, b] : corners)
        middle += points.emplace_back(ray_crossing(a, b)) / static_cast<double>(corners.size());

    // Sorts by angle in the y-z plane; x plays no part. The mean of a convex polygon's corners
    // lies inside it, so the angles follow its boundary.
    std::ranges::sort(points, {}, [&](const Point& point) {
        return std::atan2(point.z() - middle.z(), point.y() - middle.y());
    });
    return points;
}

Blob::Blob(const Coordinates& coords, const wire_ranges_t& wires)
    : m_strips{{{0, {0, 1}}, {1, {0, 1}}, {2, wires[0]}, {3, wires[1]}, {4, wires[2]}}}
{
    // The outline begins with the bounds of layers 0 and 1, so only the wire layers are left to
    // cut. Strips without a common area leave no corners.
    Outline outline(coords);
    for (int layer = first_wire_layer; layer < layer_count; ++layer)
        outline.restrict_to(m_strips[layer]);
    m_corners = outline.corners();
}

} // namespace Korvex::RayGrid
