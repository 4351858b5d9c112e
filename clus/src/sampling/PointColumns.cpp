/*
 * Defines the arrays that a cloud of sample points can have, each as a name and a function that
 * makes the array from the samples of one strategy in one blob. Some repeat a single value of the
 * blob for every point, others look up each point's nearest wire in a plane and follow it to a
 * channel and its measurement. The functions run later than they are built, so the points, the
 * times and the wires of a column's plane must be filled in before it is made.
 */
#include "sampling/PointColumns.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

namespace Korvex::Clus {

namespace {

// Stands both for a point past the ends of the plane and for a channel that its plane does not
// list.
constexpr int no_channel = -1;

/// A column with the same value for every point.
template <typename T, typename Getter>
PointColumn per_blob(std::string name, Getter value_of)
{
    // The value is read once and then repeated: three points of the blob with ident 7 give 7, 7,
    // 7.
    return {std::move(name), [value_of](const Samples& samples) {
                const T value = std::invoke(value_of, samples);
                return column<T>(samples.points, [value](const Point&) { return value; });
            }};
}

/// Where each channel stands in its plane's list. A list is read once, when its plane is first met.
class ChannelPositions {
public:
    int find(const IWirePlane::pointer& plane, int channel)
    {
        auto& positions = m_plane_ident2index[plane];
        // A new plane's entry starts empty, which triggers the reading. If the list holds the
        // channels 40, 41 and 45, then 45 is found at 2 and 50 gives -1. Should an ident be listed
        // twice, its last position counts.
        if (positions.empty()) {
            for (int position = 0; const IChannel::pointer& listed : plane->channels())
                positions[listed->ident()] = position++;
        }
        const auto found = positions.find(channel);
        return found == positions.end() ? no_channel : found->second;
    }

private:
    // The key is the plane's pointer and not its ident, despite the name.
    std::map<IWirePlane::pointer, std::unordered_map<int, int>> m_plane_ident2index;
};

/// Makes the columns that describe points as one wire plane sees them.
class PlaneColumns {
public:
    explicit PlaneColumns(int index) : m_index(index) {}

    // The functions copy the index or the whole object, because they outlive the temporary
    // PlaneColumns that makes them.
    std::vector<PointColumn> all() const
    {
        return {
            named("wire_index", [index = m_index](const Samples& s) { return Array(s.wires[index]); }),
            coordinate("pitch_coord", 2),
            coordinate("wire_coord", 1),
            per_channel("channel_ident", no_channel, [](const Samples&, int channel) { return channel; }),
            per_channel("channel_attach", no_channel,
                        [*this, positions = ChannelPositions()](const Samples& s, int channel) mutable {
                            // The cache is part of the function object and lasts from blob to
                            // blob. A copy of the column carries a cache of its own.
                            return positions.find(plane(s), channel);
                        }),
            measured("charge_val", &Measurement::value),
            measured("charge_unc", &Measurement::uncertainty),
        };
    }

private:
    const IWirePlane::pointer& plane(const Samples& s) const { return s.blob.face()->planes().at(m_index); }

    PointColumn named(const std::string& name, std::function<Array(const Samples&)> make) const
    {
        // A character and a string are joined here: index 1 and "pitch_coord" give "vpitch_coord".
        return {"uvw"[m_index] + name, std::move(make), m_index};
    }

    PointColumn coordinate(const std::string& name, int axis) const
    {
        return named(name, [*this, axis](const Samples& s) {
            const Pimpos& pimpos = plane(s)->pimpos();
            return column<double>(s.points, [&](const Point& point) { return pimpos.distance(point, axis); });
        });
    }

    /// A value of the nearest wire's channel, or `beyond` for a point past the ends of the plane.
    template <typename T, typename Getter>
    PointColumn per_channel(const std::string& name, T beyond, Getter value_of) const
    {
        // This is mutable because the getter may be: the one for "channel_attach" fills its cache
        // as it runs.
        return named(name, [*this, beyond, value_of](const Samples& s) mutable {
            const IWire::vector& wires = plane(s)->wires();
            // The range is tested before the wire is looked up. In a plane of 100 wires, 0 to 99
            // are read, while -1 and 100 give the substitute value. The signed size keeps -1 from
            // being compared as a huge number.
            return column<T>(s.wires[m_index], [&](int wire) {
                return wire >= 0 && wire < std::ssize(wires) ? value_of(s, wires[wire]->channel()) : beyond;
            });
        });
    }

    PointColumn measured(const std::string& name, float Measurement::*quantity) const
    {
        // A zero can mean a point past the plane's ends, a channel without a measurement in this
        // slice, or a measured zero; the column does not tell them apart.
        return per_channel(name, 0.0, [quantity](const Samples& s, int channel) {
            const Measurement* measurement = s.blob.slice()->activity().find(channel);
            return measurement ? double{measurement->*quantity} : 0.0;
        });
    }

    int m_index;
};

} // namespace

std::vector<PointColumn> basic_columns()
{
    return {
        {"x", [](const Samples& s) { return column<double>(s.points, &Point::x); }},
        {"y", [](const Samples& s) { return column<double>(s.points, &Point::y); }},
        {"z", [](const Samples& s) { return column<double>(s.points, &Point::z); }},
        {"t", [](const Samples& s) { return Array(s.times); }},
    };
}

std::vector<PointColumn> optional_columns()
{
    std::vector<PointColumn> columns{
        per_blob<std::uint64_t>("sample_strategy", &Samples::strategy),
        per_blob<int>("blob_ident", [](const Samples& s) { return s.blob.ident(); }),
        per_blob<std::uint64_t>("blob_index", &Samples::blob_index),
        per_blob<int>("slice_ident", [](const Samples& s) { return s.blob.slice()->ident(); }),
        per_blob<double>("slice_start", [](const Samples& s) { return s.blob.slice()->start(); }),
        per_blob<double>("slice_span", [](const Samples& s) { return s.blob.slice()->span(); }),
    };
    // With three planes this makes 27 columns: the 6 above, then 7 each for u, v and w.
    for (int plane = 0; plane < RayGrid::nwire_layers; ++plane)
        std::ranges::move(PlaneColumns(plane).all(), std::back_inserter(columns));
    return columns;
}

} // namespace Korvex::Clus
