#include "KorvexSim/RandomScene.h"

#include "Tiling.h"

#include "KorvexUtil/BoundingBox.h"

#include <algorithm>
#include <random>

namespace Korvex::Sim {

namespace {

using units::cm;
using units::mm;

constexpr double drift_length = 256 * cm;

/// The standard fixes the engine's sequence but not its distributions, so these are our own.
class Dice {
public:
    explicit Dice(std::seed_seq&& seeds) : m_engine(seeds) {}

    double between(double low, double high)
    {
        return low + (high - low) * static_cast<double>(m_engine() >> 11) * 0x1p-53;
    }

    /// One of 0 to `count` - 1.
    int below(int count) { return static_cast<int>(m_engine() % count); }

    Point inside(const BoundingBox& box)
    {
        Point point;
        for (std::size_t axis = 0; axis < Point::size(); ++axis)
            point[axis] = between(box.low[axis], box.high[axis]);
        return point;
    }

    Vector any_direction()
    {
        while (true) {
            const Vector vector = inside({{-1, -1, -1}, {1, 1, 1}});
            if (vector.magnitude2() <= 1 && vector != Vector{}) return vector.norm();
        }
    }

    /// Cosmic rays follow the squared cosine of the zenith angle.
    Vector cosmic_direction()
    {
        while (true) {
            const Vector direction = any_direction();
            if (between(0, 1) < direction.y() * direction.y()) return direction;
        }
    }

private:
    std::mt19937_64 m_engine;
};

Vector drift_axis(const IAnodeFace& face)
{
    return face.planes().back()->pimpos().axis(0);
}

BoundingBox drift_volume(const IAnodeFace& face)
{
    BoundingBox volume;
    volume.extend(face.raygrid().ray_crossing({0, 0}, {1, 0}));
    volume.extend(face.raygrid().ray_crossing({0, 1}, {1, 1}) + drift_axis(face) * drift_length);
    // A sample point on the rim of the outermost wire may fall beside the plane, which samplers complain of.
    const Vector rim{0, 1 * cm, 1 * cm};
    return {volume.low + rim, volume.high - rim};
}

/// How far one gets from a point inside a box.
double distance_to_wall(const BoundingBox& box, const Point& from, const Vector& direction)
{
    double nearest = BoundingBox::infinity;
    for (std::size_t axis = 0; axis < Point::size(); ++axis) {
        const double wall = direction[axis] > 0 ? box.high[axis] : box.low[axis];
        if (direction[axis] != 0) nearest = std::min(nearest, (wall - from[axis]) / direction[axis]);
    }
    return nearest;
}

void add_vertex(Scene& scene, const BoundingBox& volume, Dice& dice)
{
    const Vector margin = (volume.high - volume.low) / 5;
    const Point vertex = dice.inside({volume.low + margin, volume.high - margin});
    for (int prongs = 2 + dice.below(3); prongs > 0; --prongs) {
        const Vector direction = dice.any_direction();
        const double length =
            std::min(dice.between(10 * cm, 120 * cm), distance_to_wall(volume, vertex, direction));
        scene.segments.push_back({vertex, vertex + direction * length});
    }
}

/// A track from wall to wall, with short gaps where its signal was lost.
void add_cosmic(Scene& scene, const BoundingBox& volume, const Vector& shift, int truth, Dice& dice)
{
    const Point through = dice.inside(volume);
    const Vector direction = dice.cosmic_direction();
    const auto at = [&](double along) { return through + shift + direction * along; };
    const double exit = distance_to_wall(volume, through, direction);
    for (double from = -distance_to_wall(volume, through, -direction); from < exit;) {
        const double to = std::min(from + dice.between(10 * cm, 150 * cm), exit);
        scene.segments.push_back({at(from), at(to), truth});
        from = to + dice.between(1 * cm, 5 * cm);
    }
}

/// Wires fail in groups that share a readout chip.
void add_dead_wires(Scene& scene, const IAnodeFace& face, Dice& dice)
{
    constexpr int wires_per_chip = 16;
    constexpr int wires_per_failure = 500;
    for (int plane = 0; plane < nplanes; ++plane) {
        const int count = nwires(face, plane);
        for (int failure = 0; failure < count / wires_per_failure; ++failure) {
            const int first = dice.below(count);
            const int end = first + wires_per_chip * (1 + dice.below(3));
            scene.dead_wires.push_back({plane, first, std::min(end, count)});
        }
    }
}

/// The deposit of a radioactive decay: a few millimetres in any direction, anywhere in the volume.
void add_blip(Scene& scene, const BoundingBox& volume, int truth, Dice& dice)
{
    const Point from = dice.inside(volume);
    const Vector direction = dice.any_direction();
    const double length = std::min(dice.between(1 * mm, 5 * mm), distance_to_wall(volume, from, direction));
    scene.segments.push_back({from, from + direction * length, truth});
}

} // namespace

Scene random_scene(const IAnodeFace& face, std::uint32_t seed, int ident, int ncosmics, int nblips)
{
    Dice dice({seed, static_cast<std::uint32_t>(ident)});
    const BoundingBox volume = drift_volume(face);
    Scene scene{.ghosts = true, .ident = ident};
    add_dead_wires(scene, face, dice);
    add_vertex(scene, volume, dice);
    for (int cosmic = 1; cosmic <= ncosmics; ++cosmic) {
        // A ray that comes before or after the trigger appears shifted along the drift.
        add_cosmic(scene, volume, drift_axis(face) * dice.between(-150 * cm, 150 * cm), cosmic, dice);
        const Point dot = dice.inside(volume);
        scene.segments.push_back({dot, dot, ncosmics + cosmic});
    }
    // Drawn last, so that a scene without blips is the same as one made before they existed.
    for (int blip = 1; blip <= nblips; ++blip)
        add_blip(scene, volume, 2 * ncosmics + blip, dice);
    return scene;
}

} // namespace Korvex::Sim
