/*
 * Turns the tables of an event into cluster graphs of slices, blobs and the links between them,
 * and refuses bad rows with a `ValueError` that names the half, the column and mostly the row. A
 * builder makes one half in a fixed order: column lengths, slices with their measurements, blobs,
 * then links. Later steps rely on the vertex numbers that earlier ones gave out. The live blobs
 * are picked from a finished live cluster.
 */
#include "KorvexAux/EventTables.h"

#include "KorvexAux/SimpleImaging.h"
#include "KorvexUtil/Exceptions.h"
#include "KorvexUtil/Units.h"

#include <algorithm>
#include <cmath>

namespace Korvex::Aux {

namespace {

/// Times are later counted in ticks, as ints. One second fits for any tick down to a nanosecond.
constexpr double max_time = 1e9 * units::ns;

/// Builds the objects of one half of an event, trusting no value before it has checked it.
class GraphBuilder {
public:
    // Keeps references to the tables and the anode, so both must outlive the builder.
    GraphBuilder(const char* half, const ImageTables& tables, const IAnodePlane& anode)
        : m_half(half), m_tables(tables), m_anode(anode)
    {
    }

    // Vertices are numbered in the order they are added: slice row r is vertex r, and blob row r
    // is vertex nslices() + r. With 3 slices, blob row 0 is vertex 3. Adding anything between the
    // two would break the links and the slice lookup in make_blob(). The graph is moved out at the
    // end, so a builder works once, as the && demands.
    cluster_graph_t build() &&
    {
        check_lengths();
        add_slices();
        for (std::size_t row = 0; row < nblobs(); ++row)
            m_graph.add_vertex({make_blob(row)});
        for (std::size_t row = 0; row < m_tables.links.size(); ++row) {
            const auto vertex = [&](int blob) {
                // Links count rows of the blob table from 0, so the slices that come first in the
                // graph are added on top.
                return nslices() + checked_row("links", row, blob, nblobs());
            };
            m_graph.add_edge(vertex(m_tables.links[row].first), vertex(m_tables.links[row].second));
        }
        return std::move(m_graph);
    }

private:
    std::size_t nslices() const { return m_tables.slice.start.size(); }
    std::size_t nblobs() const { return m_tables.blob.slice.size(); }

    template <typename... Args>
    [[noreturn]] void fail(const char* member, std::size_t row, const char* form, const Args&... args) const
    {
        raise<ValueError>("%s/%s, row %d: %s", m_half, member, row, String::format(form, args...));
    }

    std::size_t checked_row(const char* member, std::size_t row, int target, std::size_t count) const
    {
        // The column is signed and the count is not, so std::cmp_greater_equal compares them by
        // value. A target equal to the count is already one too far.
        if (target < 0 || std::cmp_greater_equal(target, count))
            fail(member, row, "%d refers to none of the %d rows", target, count);
        return target;
    }

    float checked_number(const char* member, std::size_t row, float value) const
    {
        if (!std::isfinite(value)) fail(member, row, "%g is not finite", value);
        return value;
    }

    // Must run first: the later loops take their row count from one column of a table and index
    // the others with it unchecked.
    void check_lengths() const
    {
        const auto check = [&](const char* member, std::size_t rows, const char* leader, std::size_t wanted) {
            if (rows != wanted)
                raise<ValueError>("%s/%s has %d rows, but %s/%s has %d", m_half, member, rows, m_half, leader,
                                  wanted);
        };
        const auto& [slice, activity, blob, links] = m_tables;
        check("slice/span", slice.span.size(), "slice/start", nslices());
        check("activity/channel", activity.channel.size(), "activity/slice", activity.slice.size());
        check("activity/value", activity.value.size(), "activity/slice", activity.slice.size());
        check("activity/uncertainty", activity.uncertainty.size(), "activity/slice", activity.slice.size());
        check("blob/face", blob.face.size(), "blob/slice", nblobs());
        check("blob/charge", blob.charge.size(), "blob/slice", nblobs());
        check("blob/bounds", blob.bounds.size(), "blob/slice", nblobs());
    }

    void add_slices()
    {
        // Sorts the activity rows by slice in one pass, so they may come in any order in the
        // table. A slice without activity keeps an empty list.
        std::vector<std::vector<std::size_t>> measured(nslices());
        for (std::size_t row = 0; row < m_tables.activity.slice.size(); ++row)
            measured[checked_row("activity/slice", row, m_tables.activity.slice[row], nslices())].push_back(
                row);

        for (std::size_t row = 0; row < nslices(); ++row) {
            const double start = m_tables.slice.start[row];
            const double span = m_tables.slice.span[row];
            // Written as a negated comparison so that NaN, which compares false with everything,
            // is refused too. The same holds for the span below.
            if (!(std::abs(start) <= max_time))
                fail("slice/start", row, "%g ns is not within %g ns of 0", start, max_time);
            if (!(span > 0)) fail("slice/span", row, "%g ns is not positive", span);
            // An infinite span passes the check above and is caught here. A start of -max_time
            // with a span of 2 * max_time just fits.
            if (start + span > max_time) fail("slice/span", row, "%g ns ends after %g ns", span, max_time);
            m_graph.add_vertex({std::make_shared<const SimpleSlice>(static_cast<int>(row), start, span,
                                                                    measurements(std::move(measured[row])))});
        }
    }

    /// The measurements in some rows, which belong to one slice.
    std::vector<Measurement> measurements(std::vector<std::size_t> rows) const
    {
        const auto& activity = m_tables.activity;
        const auto ident_at = [&](std::size_t row) { return activity.channel[row]; };
        // Sorting puts equal channels side by side, where one look at neighbours finds them. As
        // the sort is stable, the error names the later row: channels 7, 5, 7 in rows 0, 1, 2 give
        // the order 1, 0, 2, and row 2 is reported.
        std::ranges::stable_sort(rows, {}, ident_at);
        if (const auto twice = std::ranges::adjacent_find(rows, {}, ident_at); twice != rows.end())
            fail("activity/channel", twice[1], "this slice has channel %d already", ident_at(*twice));

        std::vector<Measurement> result;
        result.reserve(rows.size());
        for (const std::size_t row : rows) {
            IChannel::pointer channel = m_anode.channel(ident_at(row));
            if (!channel) fail("activity/channel", row, "the anode has no channel %d", ident_at(row));
            result.push_back({std::move(channel), checked_number("activity/value", row, activity.value[row]),
                              checked_number("activity/uncertainty", row, activity.uncertainty[row])});
        }
        return result;
    }

    // Needs the slices in the graph already, since the blob takes its slice from there.
    IBlob::pointer make_blob(std::size_t row) const
    {
        const auto& blob = m_tables.blob;
        const ISlice::pointer& slice =
            m_graph[checked_row("blob/slice", row, blob.slice[row], nslices())].slice();
        const IAnodeFace::pointer face = m_anode.face(blob.face[row]);
        if (!face) fail("blob/face", row, "the anode has no face %d", blob.face[row]);
        for (int plane = 0; plane < RayGrid::nwire_layers; ++plane) {
            // Wires are the half-open range [first, end), so an empty strip is refused and `end`
            // may equal the number of wires. On a plane of 10 wires, [8, 10) passes and [8, 11)
            // does not.
            const auto [first, end] = blob.bounds[row][plane];
            const std::size_t nwires = face->planes().at(plane)->wires().size();
            if (first < 0 || end <= first || std::cmp_greater(end, nwires))
                fail("blob/bounds", row, "[%d, %d) is no strip of the %d wires of plane %d", first, end,
                     nwires, plane);
        }
        const float charge = checked_number("blob/charge", row, blob.charge[row]);
        auto made =
            std::make_shared<const SimpleBlob>(static_cast<int>(row), charge, blob.bounds[row], slice, face);
        // Strips that are each valid may still have no area in common, which shows only once the
        // blob has worked out its shape.
        if (made->shape().corners().empty()) fail("blob/bounds", row, "the strips do not cross on the face");
        return made;
    }

    const char* m_half;
    const ImageTables& m_tables;
    const IAnodePlane& m_anode;
    cluster_graph_t m_graph;
};

} // namespace

ICluster::pointer live_cluster(const EventTables& event, const IAnodePlane& anode)
{
    return std::make_shared<SimpleCluster>(event.ident, GraphBuilder("live", event.live, anode).build());
}

// Empty tables pass every check, so an event read without its dead half gives a graph with no
// vertices.
ICluster::pointer dead_cluster(const EventTables& event, const IAnodePlane& anode)
{
    return std::make_shared<SimpleCluster>(event.ident, GraphBuilder("dead", event.dead, anode).build());
}

// Builds the whole live cluster first, so a bad activity row or link raises here too, although
// only blobs are returned.
IBlobSet::pointer live_blobs(const EventTables& event, const IAnodePlane& anode)
{
    const ICluster::pointer cluster = live_cluster(event, anode);
    IBlob::vector blobs;
    for (const cluster_node_t& vertex : cluster->graph().vertices()) {
        if (vertex.code() == 'b') blobs.push_back(vertex.blob());
    }
    return std::make_shared<SimpleBlobSet>(event.ident, std::move(blobs));
}

} // namespace Korvex::Aux
