// The event as the wire planes saw it: ticks, wires, activity and dead wires.

#include "KorvexClus/Facade_Grouping.h"

#include "facade/Rounding.h"
#include "index/ActivityGrid.h"
#include "index/SightCells.h"

#include <numeric>

namespace Korvex::PointCloud::Facade {

namespace {

std::string channel_cloud_name(int face, int pind)
{
    return String::format("ctpc_f%dp%d", face, WireViews::checked_plane(pind));
}

bool holds(const std::pair<double, double>& range, double x)
{
    return range.first <= x && x <= range.second;
}

} // namespace

bool is_dead(const dead_winds_t& dead_winds, int wire, double x)
{
    const auto found = dead_winds.find(wire);
    return found != dead_winds.end() && holds(found->second, x);
}

IAnodeFace::pointer Grouping::anode_face(int face, const char* message_without_anode) const
{
    if (!m_anode) raise<ValueError>(message_without_anode);
    IAnodeFace::pointer found = m_anode->face(face);
    if (!found) raise<ValueError>("anode %d has no face %d", m_anode->ident(), face);
    return found;
}

int Grouping::WireLocator::wire_of(const geo_point_t& point) const
{
    return rounded((view.pitch_of(point) - center) / pitch - 0.5);
}

/// Checks the face and the plane as the first question about them did, and then only looks them up.
const Grouping::WireLocator& Grouping::wire_locator(int face, int pind) const
{
    const std::pair key{face, pind};
    if (const auto at = m_wire_locators.find(key); at != m_wire_locators.end()) return at->second;
    anode_face(face, "Anode is null");
    const WireView& view = m_views[pind];
    const WireLocator locator{view, pitch_mags().at(face).at(pind), proj_centers().at(face).at(pind)};
    return m_wire_locators.emplace(key, locator).first->second;
}

std::tuple<int, int> Grouping::convert_3Dpoint_time_ch(const geo_point_t& point, int face, int pind) const
{
    const double time =
        drift2time(anode_face(face, "Anode is null"), m_tp.time_offset, m_tp.drift_speed, point.x());
    return {rounded(time / m_tp.tick), wire_locator(face, pind).wire_of(point)};
}

std::pair<double, double> Grouping::convert_time_ch_2Dpoint(int timeslice, int channel, int face,
                                                            int plane) const
{
    const double x = time2drift(anode_face(face, "Anode is null"), m_tp.time_offset, m_tp.drift_speed,
                                timeslice * m_tp.tick);
    WireViews::checked_plane(plane);
    return {x, (channel + 0.5) * pitch_mags().at(face).at(plane) + proj_centers().at(face).at(plane)};
}

dead_winds_t& Grouping::get_dead_winds(int face, int pind) const
{
    return m_dead_winds[face][WireViews::checked_plane(pind)];
}

/// `sight_cells` marks every place where this answers true, and must change with it.
bool Grouping::get_closest_dead_chs(const geo_point_t& point, int ch_range, int face, int pind) const
{
    const double wire = wire_locator(face, pind).wire_of(point);
    const dead_winds_t& dead = get_dead_winds(face, pind);
    for (auto at = dead.lower_bound(truncated(wire - ch_range));
         at != dead.end() && at->first <= wire + ch_range; ++at) {
        if (holds(at->second, point.x())) return true;
    }
    return false;
}

std::vector<std::pair<int, int>> Grouping::get_overlap_dead_chs(int min_time, int max_time, int min_ch,
                                                                int max_ch, int face, int pind,
                                                                bool flag_ignore_time) const
{
    // On a face that drifts the other way, the later time is the smaller x.
    const IAnodeFace::pointer iface = anode_face(face, "anode is null");
    const auto [min_xpos, max_xpos] =
        std::minmax({time2drift(iface, m_tp.time_offset, m_tp.drift_speed, min_time),
                     time2drift(iface, m_tp.time_offset, m_tp.drift_speed, max_time)});

    std::vector<std::pair<int, int>> runs;
    for (const auto& [wire, range] : get_dead_winds(face, pind)) {
        const bool in_time = flag_ignore_time || (max_xpos >= range.first && range.second >= min_xpos);
        if (wire < min_ch || wire > max_ch || !in_time) continue;
        if (runs.empty() || runs.back().second != wire - 1) runs.emplace_back(wire, wire);
        runs.back().second = wire;
    }
    return runs;
}

std::map<int, std::pair<int, int>> Grouping::get_all_dead_chs(int face, int pind, int expand) const
{
    const IAnodeFace::pointer iface = anode_face(face, "anode is null");
    const auto time_of = [&](double x) {
        return std::round(drift2time(iface, m_tp.time_offset, m_tp.drift_speed, x));
    };

    std::map<int, std::pair<int, int>> times;
    for (const auto& [wire, range] : get_dead_winds(face, pind))
        times[wire] = std::minmax(
            {truncated(time_of(range.first) - expand), truncated(time_of(range.second) + expand)});
    return times;
}

const Tree::ScopedView<double>& Grouping::channel_view(int face, int pind) const
{
    auto& view = m_channel_views[{face, pind}];
    if (!view) view = m_node->value.shared_view({channel_cloud_name(face, pind), {"x", "y"}, 1});
    return *view;
}

const ActivityGrid& Grouping::activity_grid(int face, int pind) const
{
    auto& grid = m_activity_grids[{face, pind}];
    if (!grid) {
        const kd2d_t::points_type& columns = kd2d(face, pind).points();
        grid = std::make_shared<const ActivityGrid>(columns[0], columns[1]);
    }
    return *grid;
}

std::optional<Grouping::sight_t> Grouping::sight_cells(int face, double radius, int ch_range) const
{
    // Far more than the rounding of a place, of its pitch, and of the wire that its pitch gives.
    constexpr double slack = 1e-3 * mm;
    if (!m_anode || !m_anode->face(face) || !(radius >= 0) || ch_range < 0) return std::nullopt;

    sight_t planes;
    for (const int plane : all_planes) {
        auto& [cells, dead_then] = m_sight_cells[{face, plane, radius, ch_range}];
        const dead_winds_t& dead = get_dead_winds(face, plane);
        if (!cells || dead_then != dead) {
            const WireLocator& wires = wire_locator(face, plane);
            if (!(wires.pitch > 0) || !std::isfinite(wires.pitch) || !std::isfinite(wires.center))
                return std::nullopt;
            // A dead wire d agrees at a place whose wire, the pitch rounded to the wire below it, lies
            // within `ch_range` of d, and whose drift lies in d's dead range, ends included. The wire of a
            // pitch is rounded as an int only while it is far from an int's limits.
            const double margin = 0.01 * wires.pitch + slack;
            std::vector<SightCells::Rectangle> blind;
            for (const auto& [wire, range] : dead) {
                blind.push_back(
                    {range.first, range.second,
                     wires.center + (static_cast<double>(wire) - ch_range) * wires.pitch - margin,
                     wires.center + (static_cast<double>(wire) + ch_range + 1) * wires.pitch + margin});
            }
            constexpr double wires_trusted = 0x1p30;
            const std::array trusted{wires.center - wires_trusted * wires.pitch,
                                     wires.center + wires_trusted * wires.pitch};
            const kd2d_t::points_type& columns = kd2d(face, plane).points();
            cells = std::make_shared<const SightCells>(columns[0], columns[1], radius + slack, blind, 2 * mm,
                                                       trusted);
            dead_then = dead;
        }
        if (!cells->usable()) return std::nullopt;
        planes[plane] = cells;
    }
    return planes;
}

const Dataset* Grouping::channel_cloud(int face, int pind) const
{
    return m_node->value.find_pc(channel_cloud_name(face, pind));
}

kd_results_t Grouping::get_closest_points(const geo_point_t& point, double radius, int face, int pind) const
{
    return kd2d(face, pind).radius(radius * radius, m_views[pind].project(point));
}

double Grouping::get_ave_charge(const geo_point_t& point, double radius, int face, int pind) const
{
    const kd_results_t nearby = get_closest_points(point, radius, face, pind);
    const Dataset* cloud = channel_cloud(face, pind);
    if (!cloud) return 0;

    const auto charge = cloud->elements<double>("charge");
    double sum = 0;
    for (const auto& [row, r2] : nearby)
        sum += charge[row];
    return nearby.empty() ? 0 : sum / static_cast<double>(nearby.size());
}

double Grouping::get_ave_3d_charge(const geo_point_t& point, double radius, int face) const
{
    double sum = 0;
    int nlive = 0;
    for (const int plane : all_planes) {
        if (get_closest_dead_chs(point, 1, face, plane)) continue;
        sum += get_ave_charge(point, radius, face, plane);
        ++nlive;
    }
    return nlive > 0 ? sum / nlive : 0;
}

std::map<std::pair<int, int>, std::pair<double, double>>
Grouping::get_overlap_good_ch_charge(int min_time, int max_time, int min_ch, int max_ch, int face,
                                     int pind) const
{
    const Dataset* cloud = channel_cloud(face, pind);
    if (!cloud) return {};

    const auto slice_index = cloud->elements<int>("slice_index");
    const auto wind = cloud->elements<int>("wind");
    const auto charge = cloud->elements<double>("charge");
    const auto charge_err = cloud->elements<double>("charge_err");
    std::map<std::pair<int, int>, std::pair<double, double>> active;
    for (std::size_t row = 0; row < wind.size(); ++row) {
        if (holds({min_time, max_time}, slice_index[row]) && holds({min_ch, max_ch}, wind[row])) {
            active[{slice_index[row], wind[row]}] = {charge[row], charge_err[row]};
        }
    }
    return active;
}

namespace {

enum class Evidence { none, activity, dead_wire };

/// What a plane has near a point: activity, or else a dead wire.
Evidence evidence_in(const Grouping& grouping, const ActivityGrid& activity, const geo_point_t& point,
                     int face, double radius, int ch_range, int plane)
{
    const auto projected = grouping.wire_views()[plane].project(point);
    const bool active = activity.usable()
                            ? activity.any_within(projected[0], projected[1], radius * radius)
                            : grouping.kd2d(face, plane).count(radius * radius, projected, 1) > 0;
    if (active) return Evidence::activity;
    if (grouping.get_closest_dead_chs(point, ch_range, face, plane)) return Evidence::dead_wire;
    return Evidence::none;
}

} // namespace

std::array<int, 2 * nplanes> Grouping::test_good_point(const geo_point_t& point, int face, double radius,
                                                       int ch_range) const
{
    std::array<int, 2 * nplanes> found{};
    for (const int plane : all_planes) {
        const Evidence evidence =
            evidence_in(*this, activity_grid(face, plane), point, face, radius, ch_range, plane);
        if (evidence == Evidence::activity) found[plane] = 1;
        if (evidence == Evidence::dead_wire) found[nplanes + plane] = 1;
    }
    return found;
}

bool Grouping::is_good_point(const geo_point_t& point, int face, double radius, int ch_range,
                             int allowed_bad) const
{
    // The line tests ask this for every centimetre of every link, so a plane is not looked at once the
    // others settle the answer.
    const int needed = nplanes - allowed_bad;
    int seen = 0;
    for (const int plane : all_planes) {
        if (seen >= needed) return true;
        if (seen + nplanes - plane < needed) return false;
        seen += evidence_in(*this, activity_grid(face, plane), point, face, radius, ch_range, plane) !=
                Evidence::none;
    }
    return seen >= needed;
}

bool Grouping::is_good_point_kv(const geo_point_t& point, int face, double radius, int ch_range,
                                int allowed_bad) const
{
    constexpr std::array weights{1, 1, 2, 1, 1, 2};
    const auto found = test_good_point(point, face, radius, ch_range);
    return std::inner_product(found.begin(), found.end(), weights.begin(), 0) >= 4 - allowed_bad;
}

bool Grouping::has_dead_wire_within(const geo_point_t& centre, double reach, int face, int pind,
                                    int ch_range) const
{
    // Within `reach` of the centre a point is on a wire at most this many from the centre's.
    const WireLocator& locator = wire_locator(face, pind);
    const int wire = locator.wire_of(centre);
    const int wires = truncated(reach / locator.pitch) + ch_range + 2;
    const dead_winds_t& dead = get_dead_winds(face, pind);
    for (auto at = dead.lower_bound(wire - wires); at != dead.end() && at->first <= wire + wires; ++at) {
        const auto [low, high] = at->second;
        if (low <= centre.x() + reach && centre.x() - reach <= high) return true;
    }
    return false;
}

namespace {

/// Activity of one plane, in drift and pitch.
using PlanePoints = std::vector<std::array<double, 2>>;

/// Between which distances from `centre` a place can lie that is nearer than `radius` to activity `one` in
/// a plane and to activity `two` in another. Each circle of radius `radius` in a plane's view is a tube
/// along its wires; two tubes of planes at an angle cross inside a box around where their axes cross.
std::optional<std::pair<double, double>> crossing_distances(const geo_point_t& centre, const WireView& first,
                                                            const WireView& second,
                                                            const std::array<double, 2>& one,
                                                            const std::array<double, 2>& two, double radius)
{
    const double x_low = std::max(one[0], two[0]) - radius;
    const double x_high = std::min(one[0], two[0]) + radius;
    if (x_low > x_high) return std::nullopt;

    // pitch_of(p) = cos * z - sin * y for each plane: solve for the (y, z) where the axes cross.
    const geo_vector_t a = first.wire_dir();
    const geo_vector_t b = second.wire_dir();
    const double det = a.y() * b.z() - a.z() * b.y();
    const double y = (one[1] * b.y() - two[1] * a.y()) / det;
    const double z = (one[1] * b.z() - two[1] * a.z()) / det;
    // Each pitch within `radius` of its axis moves the place by at most radius / |det| from the crossing.
    const double spread = 2 * radius / std::abs(det);
    const double apart = std::hypot(y - centre.y(), z - centre.z());

    const double x_near = std::max({0.0, x_low - centre.x(), centre.x() - x_high});
    const double x_far = std::max(std::abs(centre.x() - x_low), std::abs(centre.x() - x_high));
    return std::pair{std::hypot(x_near, std::max(0.0, apart - spread)), std::hypot(x_far, apart + spread)};
}

/// Adds the spans of distances from `centre`, beginning within `reach` and widened by `slack`, at which
/// activity of two planes, each within `tube` of a place, can cross. False where the planes' wires are
/// parallel, which see no crossing place.
bool add_crossing_spans(const geo_point_t& centre, const WireView& one_view, const WireView& two_view,
                        const PlanePoints& ones, const PlanePoints& twos, double tube, double reach,
                        double slack, std::vector<std::pair<double, double>>& spans)
{
    const geo_vector_t a = one_view.wire_dir();
    const geo_vector_t b = two_view.wire_dir();
    if (std::abs(a.y() * b.z() - a.z() * b.y()) < 1e-3) return false;

    // Only activity within twice the tube's radius in drift can cross.
    std::size_t begin = 0;
    for (const auto& one : ones) {
        while (begin < twos.size() && twos[begin][0] < one[0] - 2 * tube)
            ++begin;
        for (std::size_t at = begin; at < twos.size() && twos[at][0] <= one[0] + 2 * tube; ++at) {
            const auto span = crossing_distances(centre, one_view, two_view, one, twos[at], tube);
            if (span && span->first <= reach) spans.emplace_back(span->first - slack, span->second + slack);
        }
    }
    return true;
}

} // namespace

std::optional<std::vector<std::pair<double, double>>>
Grouping::distances_seen_by_two_planes(const geo_point_t& centre, double reach, int face, double radius,
                                       int ch_range) const
{
    // Rounding of the places and distances is far smaller than this.
    constexpr double slack = 0.5 * mm;
    constexpr std::size_t max_activity_nearby = 32;
    const double tube = radius + slack;

    std::array<PlanePoints, nplanes> nearby;
    for (const int plane : all_planes) {
        if (!activity_grid(face, plane).usable() ||
            has_dead_wire_within(centre, reach + slack, face, plane, ch_range))
            return std::nullopt;
        const kd2d_t& kd = kd2d(face, plane);
        const auto& columns = kd.points();
        const double within = reach + tube + slack;
        const auto found = kd.radius(within * within, m_views[plane].project(centre));
        // Where activity abounds some two planes see nearly every place, so the answer could rule out
        // little, and finding it would cost as much as the line tests that it might spare.
        if (found.size() > max_activity_nearby) return std::nullopt;
        for (const auto& [row, r2] : found)
            nearby[plane].push_back({columns[0][row], columns[1][row]});
        std::ranges::sort(nearby[plane]);
    }

    std::vector<std::pair<double, double>> spans;
    for (const auto& [first, second] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
        if (!add_crossing_spans(centre, m_views[first], m_views[second], nearby[first], nearby[second], tube,
                                reach, slack, spans))
            return std::nullopt;
    }
    return spans;
}

} // namespace Korvex::PointCloud::Facade
