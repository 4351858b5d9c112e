#include "sampling/Strategies.h"

#include "KorvexUtil/Exceptions.h"
#include "sampling/Corners.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace Korvex::Clus {

namespace {

using RayGrid::coordinate_t;
using RayGrid::Strip;
using Sampler = BlobSampler::Sampler;

/// The sides of the blob's outline, in order around it.
std::vector<Ray> edges(const Sampler::Subject& subject)
{
    const std::vector<Point> ring = subject.raygrid().ring_points(subject.corners());
    std::vector<Ray> sides;
    sides.reserve(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i)
        sides.emplace_back(ring[i], ring[(i + 1) % ring.size()]);
    return sides;
}

int width(const Strip& strip)
{
    return strip.bounds.second - strip.bounds.first;
}

/// One point at the mean of the corners.
class Center : public Sampler {
public:
    using Sampler::Sampler;

    void sample(const Subject& subject, Dataset& ds, Dataset& /*aux*/) override
    {
        std::vector<Point> points = corner_points(subject.blob);
        if (!points.empty()) points = {center_point(points)};
        intern(subject, ds, points);
    }

private:
    static Point center_point(const std::vector<Point>& points)
    {
        Point sum;
        for (const Point& point : points)
            sum += point;
        return sum / static_cast<double>(points.size());
    }
};

/// A point at each corner.
class Corner : public Sampler {
public:
    using Sampler::Sampler;

    void sample(const Subject& subject, Dataset& ds, Dataset& /*aux*/) override
    {
        if (!subject.corners().empty()) intern(subject, ds, corner_points(subject.blob));
    }
};

/// A point in the middle of each side.
class Edge : public Sampler {
public:
    using Sampler::Sampler;

    void sample(const Subject& subject, Dataset& ds, Dataset& /*aux*/) override
    {
        std::vector<Point> points;
        for (const auto& [from, to] : edges(subject))
            points.push_back((from + to) * 0.5);
        intern(subject, ds, points);
    }
};

/// The crossings of the rays of two planes that lie within the strip of the third.
class Grid : public Sampler {
public:
    using Sampler::Sampler;

    void configure(const Configuration& cfg) override
    {
        step = get(cfg, "step", step);
        if (const Configuration& named = branch(cfg, "planes"); !named.isNull()) planes = read_planes(named);
    }

    void sample(const Subject& subject, Dataset& ds, Dataset& /*aux*/) override
    {
        intern(subject, ds, step == 1.0 ? aligned(subject) : unaligned(subject));
    }

private:
    /// The two planes that are named, then the remaining one.
    static std::array<int, 3> read_planes(const Configuration& named)
    {
        if (named.size() != 2) raise<ValueError>("illegal size for Grid.planes: %d", named.size());

        const auto is_plane = [](const Configuration& entry) { return entry.isUInt() && entry.asUInt() < 3; };
        if (!named.isArray() || !is_plane(named[0]) || !is_plane(named[1]) ||
            named[0].asInt() == named[1].asInt()) {
            raise<ValueError>("\"planes\" must list two different planes among 0, 1 and 2");
        }
        const int first = named[0].asInt();
        const int second = named[1].asInt();
        return {first, second, 3 - first - second};
    }

    bool within_third_strip(const Subject& subject, double pitch) const
    {
        const Strip& strip = subject.strip(planes[2]);
        const double ray = std::floor(pitch / subject.raygrid().pitch_mags()[strip.layer]);
        return strip.bounds.first <= ray && ray < strip.bounds.second;
    }

    std::vector<Point> aligned(const Subject& subject) const
    {
        const RayGrid::Coordinates& raygrid = subject.raygrid();
        const Strip& s1 = subject.strip(planes[0]);
        const Strip& s2 = subject.strip(planes[1]);
        const int third_layer = subject.strip(planes[2]).layer;

        std::vector<Point> points;
        for (coordinate_t a{s1.layer, s1.bounds.first}; a.grid < s1.bounds.second; ++a.grid) {
            for (coordinate_t b{s2.layer, s2.bounds.first}; b.grid < s2.bounds.second; ++b.grid) {
                if (within_third_strip(subject, raygrid.pitch_location(a, b, third_layer)))
                    points.push_back(raygrid.ray_crossing(a, b));
            }
        }
        return points;
    }

    /// Walks by distance from the first crossing, leaving out the two rays through it.
    std::vector<Point> unaligned(const Subject& subject) const
    {
        const RayGrid::Coordinates& raygrid = subject.raygrid();
        const Strip& s1 = subject.strip(planes[0]);
        const Strip& s2 = subject.strip(planes[1]);
        const Pimpos& pimpos3 = subject.pimpos(planes[2]);

        const Vector jump1 = raygrid.ray_jumps()(s1.layer, s2.layer);
        const Vector jump2 = raygrid.ray_jumps()(s2.layer, s1.layer);
        const double stride1 = jump1.magnitude();
        const double stride2 = jump2.magnitude();
        const Vector along1 = jump1 / stride1;
        const Vector along2 = jump2 / stride2;
        const double reach1 = std::trunc(std::abs(width(s2)) * stride1);
        const double reach2 = std::trunc(std::abs(width(s1)) * stride2);
        const Point origin = raygrid.ray_crossing(lowest_ray(s1), lowest_ray(s2));

        std::vector<Point> points;
        for (double step1 = stride1; step1 < reach1; step1 += stride1) {
            for (double step2 = stride2; step2 < reach2; step2 += stride2) {
                const Point point = origin + step1 * along1 + step2 * along2;
                if (within_third_strip(subject, pimpos3.distance(point, 2))) points.push_back(point);
            }
        }
        return points;
    }

    static coordinate_t lowest_ray(const Strip& strip)
    {
        return {strip.layer, std::min(strip.bounds.first, strip.bounds.second)};
    }

    double step = 1.0; ///< only chooses the form: exactly 1 is the aligned one
    std::array<int, 3> planes{0, 1, 2};
};

/// Points at a fixed spacing along each side, without the corners.
class Bounds : public Sampler {
public:
    using Sampler::Sampler;

    void configure(const Configuration& cfg) override
    {
        step = get(cfg, "step", step);
        if (!(step > 0)) raise<ValueError>("\"step\" must be positive, not %g", step);
    }

    void sample(const Subject& subject, Dataset& ds, Dataset& /*aux*/) override
    {
        std::vector<Point> points;
        for (const auto& [from, to] : edges(subject)) {
            const double length = distance(from, to);
            check_point_count(subject, static_cast<double>(points.size()) + length / step);
            const Vector direction = (to - from) / length;
            for (double along = step; along < length; along += step)
                points.push_back(from + along * direction);
        }
        intern(subject, ds, points);
    }

private:
    double step = 1 * units::mm;
};

/// A thinned lattice of wire crossings, the coarser the larger the blob.
///
/// The lattice is spanned by the planes with the most and the fewest wires, and always has their outermost
/// wires. The remaining plane decides which crossings lie in the blob.
class Stepped : public Sampler {
public:
    using Sampler::Sampler;

    void configure(const Configuration& cfg) override
    {
        min_step_size = get_finite(cfg, "min_step_size", min_step_size);
        max_step_fraction = get_finite(cfg, "max_step_fraction", max_step_fraction);
        offset = get_finite(cfg, "offset", offset);
        check_narrowest_step();
    }

    bool gives_wire_steps() const override { return true; }

    void sample(const Subject& subject, Dataset& ds, Dataset& aux) override
    {
        static const auto aux_names =
            share_names({"max_wire_interval", "min_wire_interval", "max_wire_type", "min_wire_type"});

        const Roles roles = rank_planes(subject);
        const int nmin = wire_step(subject.strip(roles.min));
        const int nmax = wire_step(subject.strip(roles.max));
        intern(subject, ds, lattice(subject, roles, nmin, nmax));
        aux = cloud_of(aux_names, Array{nmax}, Array{nmin}, Array{roles.max}, Array{roles.min});
    }

private:
    /// The planes by their number of wires in the blob.
    struct Roles {
        int max, min, mid;
    };

    /// The comparisons settle ties so that the three roles always go to three different planes.
    static Roles rank_planes(const Subject& subject)
    {
        const auto narrower = [&](int a, int b) { return width(subject.strip(a)) < width(subject.strip(b)); };
        auto [min, max] = narrower(0, 1) ? std::pair{0, 1} : std::pair{1, 0};
        if (narrower(max, 2)) max = 2;
        if (narrower(2, min)) min = 2;
        return {max, min, 3 - max - min};
    }

    /// The wire step of a strip grows with its width when the fraction is positive, so a strip of one wire
    /// gets the smallest; otherwise the widest strips get `min_step_size`. Some blob would get either.
    void check_narrowest_step() const
    {
        const double narrowest =
            max_step_fraction > 0 ? std::max(max_step_fraction, min_step_size) : min_step_size;
        if (narrowest < 1 || min_step_size > std::numeric_limits<int>::max()) {
            raise<ValueError>("\"min_step_size\" %g and \"max_step_fraction\" %g would give some blob the "
                              "unusable wire step %g: a step is 1 wire or more",
                              min_step_size, max_step_fraction, narrowest < 1 ? narrowest : min_step_size);
        }
    }

    int wire_step(const Strip& strip) const
    {
        const double step = std::max(width(strip) * max_step_fraction, min_step_size);
        if (step < 1 || step > std::numeric_limits<int>::max()) {
            raise<ValueError>("\"min_step_size\" and \"max_step_fraction\" give the unusable wire step %g",
                              step);
        }
        return static_cast<int>(step);
    }

    /// Every `step`-th ray of the strip and its last one.
    static std::vector<coordinate_t> stepped_rays(const Strip& strip, int step)
    {
        const int last = strip.bounds.second - 1;
        std::vector<coordinate_t> rays;
        rays.reserve(std::abs(width(strip)) / step + 2);
        for (std::int64_t grid = strip.bounds.first; grid < last; grid += step)
            rays.push_back({strip.layer, static_cast<int>(grid)});
        rays.push_back({strip.layer, last});
        return rays;
    }

    std::vector<Point> lattice(const Subject& subject, const Roles& roles, int nmin, int nmax) const
    {
        const RayGrid::Coordinates& raygrid = subject.raygrid();
        const Strip& min = subject.strip(roles.min);
        const Strip& max = subject.strip(roles.max);
        const Strip& mid = subject.strip(roles.mid);

        // Wires run between the rays, so an offset of one half moves a crossing of rays onto one of wires.
        const Vector adjust = offset * (raygrid.ray_crossing({min.layer, 1}, {max.layer, 1}) -
                                        raygrid.ray_crossing({min.layer, 0}, {max.layer, 0}));
        const double pitch_adjust =
            offset * (raygrid.pitch_location({min.layer, 1}, {max.layer, 1}, mid.layer) -
                      raygrid.pitch_location({min.layer, 0}, {max.layer, 0}, mid.layer));

        const std::vector<coordinate_t> min_rays = stepped_rays(min, nmin);
        const std::vector<coordinate_t> max_rays = stepped_rays(max, nmax);
        std::vector<Point> points;
        points.reserve(min_rays.size() * max_rays.size());
        for (const coordinate_t& a : min_rays) {
            for (const coordinate_t& b : max_rays) {
                const double ray = (raygrid.pitch_location(a, b, mid.layer) + pitch_adjust) /
                                   raygrid.pitch_mags()[mid.layer];
                if (mid.bounds.first - tolerance < ray && ray < mid.bounds.second + tolerance)
                    points.push_back(raygrid.ray_crossing(a, b) + adjust);
            }
        }
        return points;
    }

    double min_step_size = 3; ///< in wires
    double max_step_fraction = 1.0 / 12;
    double offset = 0.5;
    static constexpr double tolerance = 0.03; ///< in wire pitches
};

} // namespace

std::unique_ptr<Sampler> make_strategy(const Configuration& cfg, std::size_t ident)
{
    const auto name = get<std::string>(cfg, "name");
    if (name.starts_with("center")) return std::make_unique<Center>(cfg, ident);
    if (name.starts_with("corner")) return std::make_unique<Corner>(cfg, ident);
    if (name.starts_with("edge")) return std::make_unique<Edge>(cfg, ident);
    if (name.starts_with("grid")) return std::make_unique<Grid>(cfg, ident);
    if (name.starts_with("bound")) return std::make_unique<Bounds>(cfg, ident);
    if (name.starts_with("stepped")) return std::make_unique<Stepped>(cfg, ident);
    raise<ValueError>("unknown strategy: %s", name);
}

} // namespace Korvex::Clus
