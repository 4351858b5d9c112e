/*
 * Turns points and patches into JSON and stores each object as a member of a zip archive, in a
 * folder numbered by event. Sink::write opens the JSON object with run, subrun and event, lets the
 * object append its fields, and adds the closing brace, which is why the field helpers start with
 * a comma. An event ends through end_event or when an object's name comes up again. Patches
 * gathers corners until flush makes an outline of them, so flush has to come before the write.
 */
#include "KorvexUtil/Tolu.h"

#include "KorvexUtil/Exceptions.h"

#include <json/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace Korvex::Tolu {
namespace {

/// The shortest text that reads back as the same number.
template <typename Number>
void put_number(std::string& json, Number value)
{
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(value)) {
        json += "null";
        return;
    }
    // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
    // room.
    std::array<char, 32> text;
    json.append(text.data(), std::to_chars(text.data(), text.data() + text.size(), value).ptr - text.data());
}

/// Goes through whole hundredths, several times faster than formatting a double.
void put_position(std::string& json, double value)
{
    const double magnitude = std::abs(value);
    // Negated so that NaN, which fails every comparison, also goes to put_number and becomes null.
    // Below the bound the hundredths stay within 1e14, which a 64-bit long holds.
    if (!(magnitude < 1e12)) return put_number(json, value);
    const long hundredths = std::lround(magnitude * 100);
    // -3.14159 gives 314 hundredths and is written -3.14, while -0.004 rounds to 0 and is written
    // 0.00 without a sign.
    if (value < 0 && hundredths > 0) json += '-';
    put_number(json, hundredths / 100);
    json += '.';
    json += static_cast<char>('0' + hundredths / 10 % 10);
    json += static_cast<char>('0' + hundredths % 10);
}

template <typename Range, typename Put>
void put_list(std::string& json, const Range& items, Put put_item)
{
    json += '[';
    for (const auto& item : items) {
        put_item(item);
        json += ',';
    }
    // Takes off the comma after the last item; in an empty list it would take the opening bracket
    // instead.
    if (!items.empty()) json.pop_back();
    json += ']';
}

// The leading comma needs a field in front of this one, and the key is written without escaping.
template <typename Range, typename Put>
void put_list_field(std::string& json, const std::string& key, const Range& items, Put put_item)
{
    json += ",\"" + key + "\":";
    put_list(json, items, put_item);
}

void put_text_field(std::string& json, const std::string& key, const std::string& text)
{
    json += ",\"" + key + "\":" + Json::valueToQuotedString(text.c_str());
}

// Compares with the corners kept so far, so the order matters: at a tolerance of 1, corners at 0,
// 0.8 and 1.6 along a line leave 0 and 1.6.
std::vector<Point> distinct_corners(const std::vector<Point>& corners, double tolerance)
{
    std::vector<Point> distinct;
    for (const Point& corner : corners)
        if (std::ranges::none_of(distinct,
                                 [&](const Point& kept) { return distance(kept, corner) <= tolerance; }))
            distinct.push_back(corner);
    return distinct;
}

/// Seen from their mean, the corners of a convex area follow its outline.
void sort_around_outline(std::vector<Point>& corners)
{
    // Divides by the number of corners, so there must be at least one; flush returns early without
    // any.
    const Point centre = std::accumulate(corners.begin(), corners.end(), Point{}) / corners.size();
    // For the corners (0,0), (1,1), (1,0), (0,1) in y and z the angles about the centre are -135,
    // 45, -45 and 135 degrees, which gives the order (0,0), (1,0), (1,1), (0,1), whose sides do
    // not cross.
    std::ranges::stable_sort(corners, {}, [&](const Point& corner) {
        return std::atan2(corner.z() - centre.z(), corner.y() - centre.y());
    });
}

} // namespace

Points::Points(std::string detector, std::string algorithm, int a, int b, int c)
    : Object(std::move(algorithm)), m_detector(std::move(detector)), m_numbers{a, b, c}
{
}

void Points::reset(int a, int b, int c)
{
    m_numbers = {a, b, c};
    m_entries = {};
}

// The lists run in parallel: one index in x, y, z, charge and cluster stands for one point, so all
// of them must go through m_entries in the same order.
void Points::append_fields(std::string& json) const
{
    constexpr std::size_t usual_bytes_per_point = 36;
    json.reserve(json.size() + usual_bytes_per_point * m_entries.size());

    put_text_field(json, "detector", m_detector);
    put_text_field(json, "algorithm", algorithm());
    put_list_field(json, "numbers", m_numbers, [&](int number) { put_number(json, number); });
    put_list_field(json, "x", m_entries, [&](const Entry& entry) { put_position(json, entry.point.x()); });
    put_list_field(json, "y", m_entries, [&](const Entry& entry) { put_position(json, entry.point.y()); });
    put_list_field(json, "z", m_entries, [&](const Entry& entry) { put_position(json, entry.point.z()); });
    put_list_field(json, "charge", m_entries, [&](const Entry& entry) { put_number(json, entry.charge); });
    put_list_field(json, "cluster", m_entries,
                   [&](const Entry& entry) { put_number(json, entry.cluster_id); });
}

Patches::Patches(std::string name, double tolerance, std::size_t minpts)
    : Object(std::move(name)), m_tolerance(tolerance), m_minpts(minpts)
{
}

void Patches::flush()
{
    // Tested before anything is cleared, so the values of a mismatched patch stay pending after
    // the error.
    if (m_y.size() != m_z.size())
        raise<ValueError>("a patch of %s has %d y and %d z values", m_name, m_y.size(), m_z.size());
    if (m_y.empty()) return;

    std::vector<Point> corners;
    for (std::size_t i = 0; i < m_y.size(); ++i)
        corners.emplace_back(0, m_y[i], m_z[i]);
    m_y.clear();
    m_z.clear();

    // Merged corners are used only if enough remain. With m_minpts at 3, a patch that shrinks to
    // two distinct corners keeps all its original ones, duplicates included.
    if (std::vector<Point> distinct = distinct_corners(corners, m_tolerance); distinct.size() >= m_minpts)
        corners = std::move(distinct);
    sort_around_outline(corners);
    m_outlines.push_back(std::move(corners));
}

void Patches::clear()
{
    m_y.clear();
    m_z.clear();
    m_outlines.clear();
}

// Corners not yet flushed are left out. Each outline becomes a list of [y, z] pairs, as x is 0
// throughout.
void Patches::append_fields(std::string& json) const
{
    put_list_field(json, "polygons", m_outlines, [&](const std::vector<Point>& outline) {
        put_list(json, outline, [&](const Point& corner) {
            put_list(json, std::array{corner.y(), corner.z()},
                     [&](double value) { put_position(json, value); });
        });
    });
}

void Sink::reset(const std::string& name, int index)
{
    // Comes before m_path changes, because close may still have to create the archive under the
    // old name.
    close();
    m_out.reset();
    m_path = name;
    m_index = index;
    m_seen.clear();
}

void Sink::set_rse(int run, int subrun, int event)
{
    m_runNo = run;
    m_subRunNo = subrun;
    m_eventNo = event;
}

void Sink::write(const Object& object)
{
    if (!m_path) raise<LogicError>("no display archive was opened for %s", object.name());
    // A repeated name starts the next event: from index 0, writing a, b and a again gives
    // 0/a.json, 0/b.json and 1/a.json.
    if (m_seen.contains(object.name())) end_event();
    m_seen.insert(object.name());

    // The brace stays open for the object's fields; the second piece handed to the archive closes
    // it.
    std::string json = String::format(R"({"run":%d,"subrun":%d,"event":%d)", m_runNo, m_subRunNo, m_eventNo);
    object.append_fields(json);
    archive().write(String::format("%d/%s.json", m_index, object.name()), {json, "}\n"});
}

void Sink::end_event()
{
    // An event without objects uses up no number, so a second call in a row leaves no gap.
    if (!m_seen.empty()) ++m_index;
    m_seen.clear();
    if (m_out) m_out->publish();
}

void Sink::close()
{
    // Goes through archive(), so an archive is created even when no object was written to it.
    if (m_path) archive().close();
}

// Creates the archive on first use. It dereferences m_path, so callers have to test that first.
marzel::Archive& Sink::archive()
{
    if (!m_out) m_out = marzel::Archive::zip(*m_path);
    return *m_out;
}

} // namespace Korvex::Tolu
