/*
 * Turns the configuration of an anode into an `AnodeLayout`, checking each value it reads.
 * `read_layout` descends through `read_face` to `read_plane`, and the `Setting` passed along
 * carries the path of keys that led to it, so a bad value is reported as, say,
 * "faces[0].planes[2].pitch". The first bad value throws, so a caller gets a whole layout or none.
 * One wire count runs by reference through the faces and planes, because its limit holds for the
 * anode as a whole.
 */
#include "AnodeLayout.h"

#include "KorvexUtil/Exceptions.h"
#include "KorvexUtil/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Korvex::Detector {

namespace {

// Far beyond any real detector, yet within what memory and the ray grid's precision allow.
constexpr double max_length = 1000 * units::m;
// The least pitch and the least width of an interval. Both end up as the pitch of a ray grid
// layer, so neither may be zero.
constexpr double min_length = 0.001 * units::mm;
constexpr double min_crossing_sine = 1e-3;
constexpr int max_faces = 100;
constexpr int max_wires = 1'000'000;

constexpr int max_int = std::numeric_limits<int>::max();

/// A configuration value that knows its key, for the sake of the error message.
class Setting {
public:
    Setting(const Configuration& value, std::string key) : m_value(value), m_key(std::move(key)) {}

    Setting operator[](const std::string& member) const
    {
        return {branch(m_value, member), m_key.empty() ? member : m_key + "." + member};
    }

    bool absent() const { return m_value.isNull(); }

    std::vector<Setting> list(unsigned fewest, unsigned most) const
    {
        if (!m_value.isArray() || m_value.size() < fewest || m_value.size() > most) {
            reject(fewest == most ? String::format("be a list of %d entries", most)
                                  : String::format("be a list of %d to %d entries", fewest, most));
        }
        std::vector<Setting> entries;
        for (const Configuration& entry : m_value)
            entries.emplace_back(entry, String::format("%s[%d]", m_key, entries.size()));
        return entries;
    }

    double number(double low = -max_length, double high = max_length) const
    {
        // Negated as a whole so that NaN, which fails both comparisons, is rejected too.
        if (!(m_value.isNumeric() && m_value.asDouble() >= low && m_value.asDouble() <= high))
            reject(String::format("be a number from %g to %g", low, high));
        return m_value.asDouble();
    }

    int integer(int low, int high) const
    {
        if (!m_value.isInt() || m_value.asInt() < low || m_value.asInt() > high)
            reject(String::format("be an integer from %d to %d", low, high));
        return m_value.asInt();
    }

    int sign() const
    {
        if (!m_value.isInt() || (m_value.asInt() != 1 && m_value.asInt() != -1)) reject("be 1 or -1");
        return m_value.asInt();
    }

    Interval interval() const
    {
        const std::vector<Setting> ends = list(2, 2);
        const Interval range{ends[0].number(), ends[1].number()};
        // Equal ends, as in [5, 5], are rejected just like reversed ones.
        if (range.high - range.low < min_length) reject("give the lower limit, then a higher one");
        return range;
    }

    [[noreturn]] void reject(const std::string& requirement) const
    {
        raise<ValueError>("UniformAnode: \"%s\" must %s", m_key, requirement);
    }

private:
    // Only a reference, so the configuration must outlive the setting.
    const Configuration& m_value;
    std::string m_key;
};

PlaneLayout read_plane(const Setting& cfg, int& anode_wires)
{
    constexpr double turn = 2 * std::numbers::pi;
    const int wires = cfg["wires"].integer(1, max_wires);
    // Both terms are at most a million, so the sum cannot overflow before it is checked. Planes of
    // 2400, 2400 and 999999 wires each pass alone but add up to 1004799 and fail.
    anode_wires += wires;
    if (anode_wires > max_wires)
        cfg["wires"].reject(String::format("keep the anode within %d wires", max_wires));

    // The bound on `first_channel` keeps every channel number within an int: with 2400 wires it is
    // 2147481247, which makes the last channel 2147483646.
    return {.angle = cfg["angle"].number(-turn, turn),
            .pitch = cfg["pitch"].number(min_length),
            .start = cfg["start"].number(),
            .wires = wires,
            .first_channel = cfg["first_channel"].integer(0, max_int - wires)};
}

FaceLayout read_face(const Setting& cfg, int& anode_wires)
{
    FaceLayout face{.number = cfg["face"].integer(0, max_int),
                    .x = cfg["x"].number(),
                    .drift_sign = cfg["drift_sign"].sign(),
                    .y = cfg["y"].interval(),
                    .z = cfg["z"].interval(),
                    .planes = {}};

    const std::vector<Setting> planes = cfg["planes"].list(RayGrid::nwire_layers, RayGrid::nwire_layers);
    for (std::size_t plane = 0; plane < planes.size(); ++plane) {
        face.planes[plane] = read_plane(planes[plane], anode_wires);
        for (std::size_t earlier = 0; earlier < plane; ++earlier) {
            // Wires half a turn apart are parallel as well, so this tests the sine and not the
            // difference of the angles: 1.0472 and 1.0472 - pi give nearly 0.
            if (std::abs(std::sin(face.planes[plane].angle - face.planes[earlier].angle)) < min_crossing_sine)
                planes[plane]["angle"].reject("make the wires cross those of the other planes");
        }
    }
    return face;
}

} // namespace

AnodeLayout read_layout(const Configuration& cfg)
{
    const Setting root(cfg, "");
    // A missing or null ident means 0; the other settings have no default.
    AnodeLayout anode{.ident = root["ident"].absent() ? 0 : root["ident"].integer(0, max_int), .faces = {}};

    int anode_wires = 0;
    for (const Setting& entry : root["faces"].list(1, max_faces)) {
        const FaceLayout face = read_face(entry, anode_wires);
        // `UniformAnode::face` returns the first face with a number, so it could never reach a
        // second one with the same number.
        if (std::ranges::count(anode.faces, face.number, &FaceLayout::number) != 0)
            entry["face"].reject("differ from the numbers of the other faces");
        anode.faces.push_back(face);
    }
    return anode;
}

} // namespace Korvex::Detector
