// Segments are cut into deposits no longer than a wire pitch, each within one slice. The deposits of a slice
// give its activity, and those that two live planes see are tiled with blobs. Ghosts are the other places
// where the activity of the planes coincides.

#include "KorvexSim/Imaging.h"

#include "Tiling.h"

#include "KorvexUtil/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Korvex::Sim {

namespace {

// Written as the uncertainty of every live activity row, whatever its charge.
constexpr float noise = 300;
// Far above any signal's uncertainty, so that a dead wire's report of zero charge carries no
// weight.
constexpr float dead_uncertainty = 1e12F;
constexpr double ghost_charge = 2000;

using per_plane_ranges_t = std::array<std::vector<range_t>, nplanes>;

/// The charge on each wire that has any, by plane.
using signals_t = std::array<std::map<int, double>, nplanes>;

/// The stretches of neighbouring wires that have a signal.
per_plane_ranges_t runs_of(const signals_t& signals)
{
    per_plane_ranges_t runs;
    for (int plane = 0; plane < nplanes; ++plane) {
        for (const auto& [wire, charge] : signals[plane]) {
            if (runs[plane].empty() || runs[plane].back().second != wire)
                runs[plane].emplace_back(wire, wire);
            ++runs[plane].back().second;
        }
    }
    return runs;
}

/// The regions that one range of each plane has in common, with the third plane's ranges taken from `odd`.
std::vector<strips_t> crossings(per_plane_ranges_t ranges, int third, const per_plane_ranges_t& odd)
{
    // The copy is overwritten, and the caller's ranges stay as they are. The result is the full
    // product of the three lists, so it is empty as soon as one plane has no range.
    ranges[third] = odd[third];
    std::vector<strips_t> regions;
    for (const range_t& u : ranges[0]) {
        for (const range_t& v : ranges[1]) {
            for (const range_t& w : ranges[2])
                regions.push_back({u, v, w});
        }
    }
    return regions;
}

/// Appends a slice with its blobs, linking each to those that it touches in this slice and the one before.
void add_slice(Aux::ImageTables& tables, int face, double start, double span, const std::vector<Tile>& tiles)
{
    // The index is the row the slice is about to take, so it must be read before the row is
    // appended.
    const int slice = static_cast<int>(tables.slice.start.size());
    tables.slice.start.push_back(start);
    tables.slice.span.push_back(span);

    auto& blob = tables.blob;
    // Slices are appended in ascending order, so the blob column is sorted and a binary search
    // finds the first blob of the slice before. For slice 5 that is the first row with slice 4 or
    // more; for slice 0 it is row 0.
    const auto nearby =
        static_cast<int>(std::ranges::lower_bound(blob.slice, slice - 1) - blob.slice.begin());
    for (const Tile& one : tiles) {
        const int row = static_cast<int>(blob.slice.size());
        // Earlier blobs of this same slice are in the range too, because each is appended before
        // the next is compared. Every touching pair is thus linked once, with the lower row first.
        for (int other = nearby; other < row; ++other) {
            if (touch(blob.bounds[other], one.strips)) tables.links.push_back({other, row});
        }
        blob.slice.push_back(slice);
        blob.face.push_back(face);
        blob.charge.push_back(static_cast<float>(one.charge));
        blob.bounds.push_back(one.strips);
        blob.truth.push_back(one.truth);
    }
}

class Imager {
public:
    // Face and scene are held by reference and must outlive the imager. The slice count is read
    // through m_readout, which therefore has to be declared before m_deposits.
    Imager(const IAnodeFace& face, const Scene& scene)
        : m_face(face), m_scene(scene), m_readout(scene.readout), m_deposits(m_readout.nslices)
    {
        for (const auto& [plane, first, end] : scene.dead_wires) {
            // The plane is tested first, so that nwires is asked only about planes that exist.
            if (plane < 0 || plane >= nplanes || first < 0 || end > nwires(face, plane))
                raise<ValueError>("plane %d has no wires %d to %d", plane, first, end);
            // The key alone marks a wire as dead. Overlapping ranges merge here, since a wire has
            // one entry however often it is listed.
            for (int wire = first; wire < end; ++wire)
                m_dead[plane][wire] = 0;
        }
        m_dead_runs = runs_of(m_dead);
        for (const Segment& segment : scene.segments)
            deposit(segment);
    }

    Aux::ImageTables live_tables() const
    {
        Aux::ImageTables tables;
        for (int slice = 0; slice < m_readout.nslices; ++slice) {
            // The activity comes from all deposits, hidden ones included: where two planes are
            // dead, the third still reports its signal although no blob is made.
            const signals_t signals = signals_of(m_deposits[slice]);
            add_activity(tables, slice, signals, noise);
            // A wire counts as dead from its first report to its last.
            if (slice == 0 || slice == m_readout.nslices - 1)
                add_activity(tables, slice, m_dead, dead_uncertainty);

            std::vector<Deposit> seen = m_deposits[slice];
            std::erase_if(seen, [&](const Deposit& one) { return is_hidden(one); });
            std::vector<Tile> blobs = tile(m_face, seen);
            // Ghosts come after the real blobs are known, because they may only fill places that
            // no blob touches. A slice without deposits has no runs and could give none, so it is
            // skipped.
            if (m_scene.ghosts && !m_deposits[slice].empty()) add_ghosts(blobs, runs_of(signals));
            add_slice(tables, m_face.ident(), slice * m_readout.slice_span, m_readout.slice_span, blobs);
        }
        return tables;
    }

    Aux::ImageTables dead_tables() const
    {
        // Dead wires do not change during the readout, so the regions are found once and repeated
        // in every dead slice.
        const std::vector<Tile> regions = dead_regions();
        Aux::ImageTables tables;
        for (int slice = 0; slice < m_readout.nslices; slice += m_readout.slices_per_dead_slice) {
            // The last dead slice is shortened to end with the readout: 2450 slices in steps of
            // 120 leave 50 for it.
            const int nslices = std::min(m_readout.slices_per_dead_slice, m_readout.nslices - slice);
            add_slice(tables, m_face.ident(), slice * m_readout.slice_span, nslices * m_readout.slice_span,
                      regions);
        }
        // add_slice fills a label for every blob, but a dead region has no truth.
        tables.blob.truth.clear();
        return tables;
    }

private:
    /// When the charge of a point arrives, in slices from the start of the readout.
    double arrival(const Point& point) const
    {
        // With the default readout, a drift of 1101 mm takes 1000 us; less the offset of -1600 us
        // that is 2600 us, or slice position 1300.
        const double drift = m_face.planes().back()->pimpos().distance(point, 0);
        return (drift / m_readout.drift_speed - m_readout.time_offset) / m_readout.slice_span;
    }

    /// The fractions of a segment at which one deposit ends and the next begins, from 0 to 1.
    std::vector<double> cuts_along(const Segment& segment) const
    {
        // Rounding down and adding one keeps each piece shorter than the smallest pitch and gives
        // at least one piece: a length of 10 with a pitch of 3 makes 4 pieces of 2.5. A dot gets
        // the cuts 0 and 1.
        const double pitch = std::ranges::min(m_face.raygrid().pitch_mags());
        const int npieces = static_cast<int>(distance(segment.from, segment.to) / pitch) + 1;
        std::vector<double> cuts;
        for (int piece = 0; piece <= npieces; ++piece)
            cuts.push_back(static_cast<double>(piece) / npieces);

        const double first = arrival(segment.from);
        const double last = arrival(segment.to);
        // Adds a cut at each slice edge strictly between the two arrivals. From 3.2 to 5.5 these
        // are edges 4 and 5, at fractions 0.35 and 0.78. When both ends arrive together the loop
        // does not run, so the division by zero is never reached.
        for (int edge = static_cast<int>(std::floor(std::min(first, last))) + 1; edge < std::max(first, last);
             ++edge)
            cuts.push_back((edge - first) / (last - first));
        std::ranges::sort(cuts);
        return cuts;
    }

    void deposit(const Segment& segment)
    {
        const Vector along = segment.to - segment.from;
        const double charge = segment.charge_density * (along == Vector{} ? units::mm : along.magnitude());
        const std::vector<double> cuts = cuts_along(segment);
        for (std::size_t i = 1; i < cuts.size(); ++i) {
            const Point a = segment.from + along * cuts[i - 1];
            const Point b = segment.from + along * cuts[i];
            const Point middle = (a + b) / 2;
            // No piece crosses a slice edge, so its middle decides the slice for all of it. The
            // test for negative values must precede the cast to int, which would turn -0.5 into
            // slice 0.
            const double slice = arrival(middle);
            if (slice < 0 || slice >= m_readout.nslices || !is_over_face(middle)) continue;

            const strips_t strips = strips_over(m_face, a, b, segment.width / 2);
            // A single point without margin covers one wire per plane, so the first of each range
            // is the wire over the middle.
            const auto [u, v, w] = strips_over(m_face, middle, middle, 0);
            m_deposits[static_cast<int>(slice)].push_back(
                {{strips, charge * (cuts[i] - cuts[i - 1]), segment.truth}, {u.first, v.first, w.first}});
        }
    }

    bool is_over_face(const Point& point) const
    {
        for (int layer = 0; layer < RayGrid::layer_count; ++layer) {
            const int plane = layer - RayGrid::first_wire_layer;
            // The layers before the wire planes have a negative plane number and bound the face
            // between their rays 0 and 1; a wire plane is bounded by its number of wires.
            const double ray = ray_position(m_face, layer, point);
            if (ray < 0 || ray >= (plane < 0 ? 1 : nwires(m_face, plane))) return false;
        }
        return true;
    }

    bool is_hidden(const Deposit& one) const
    {
        int ndead = 0;
        for (int plane = 0; plane < nplanes; ++plane)
            ndead += m_dead[plane].contains(one.middle[plane]);
        return ndead >= 2;
    }

    signals_t signals_of(const std::vector<Deposit>& deposits) const
    {
        signals_t signals;
        for (const Deposit& one : deposits) {
            for (int plane = 0; plane < nplanes; ++plane) {
                // Each plane sees the whole charge, spread evenly over the strip. Dead wires take
                // their share and lose it: 900 over three wires, one of them dead, is reported as
                // 600.
                const range_t& wires = one.strips[plane];
                for (int wire = wires.first; wire < wires.second; ++wire) {
                    if (!m_dead[plane].contains(wire)) signals[plane][wire] += one.charge / width(wires);
                }
            }
        }
        return signals;
    }

    void add_activity(Aux::ImageTables& tables, int slice, const signals_t& signals, float uncertainty) const
    {
        for (int plane = 0; plane < nplanes; ++plane) {
            // Makes one row per wire, even if several wires share a channel.
            for (const auto& [wire, charge] : signals[plane]) {
                tables.activity.slice.push_back(slice);
                tables.activity.channel.push_back(m_face.planes()[plane]->wires()[wire]->channel());
                tables.activity.value.push_back(static_cast<float>(charge));
                tables.activity.uncertainty.push_back(uncertainty);
            }
        }
    }

    /// A dead wire cannot deny a charge, so one of a ghost's three planes may be dead.
    void add_ghosts(std::vector<Tile>& blobs, const per_plane_ranges_t& runs) const
    {
        const auto add = [&](const std::vector<strips_t>& regions) {
            for (const strips_t& region : regions) {
                const std::optional<strips_t> strips = blob_strips(m_face, region);
                // Dereferencing is sound only because the condition below tests `strips` before it
                // calls this. As `blobs` grows in the loop, a ghost also keeps later ghosts from
                // touching it.
                const auto is_taken_by = [&](const Tile& blob) { return touch(blob.strips, *strips); };
                if (strips && std::ranges::none_of(blobs, is_taken_by))
                    blobs.push_back({*strips, ghost_charge, ghost});
            }
        };
        // Replacing plane 0 by its own runs changes nothing, so this first call looks for
        // crossings of three live signals. The loop then swaps in the dead runs of one plane at a
        // time.
        add(crossings(runs, 0, runs));
        for (int plane = 0; plane < nplanes; ++plane)
            add(crossings(runs, plane, m_dead_runs));
    }

    /// Where the dead wires of two planes cross.
    std::vector<Tile> dead_regions() const
    {
        std::vector<Tile> regions;
        per_plane_ranges_t all_wires;
        for (int plane = 0; plane < nplanes; ++plane) {
            // Taking every wire of the third plane leaves the region bounded by the two dead
            // strips and the face alone.
            all_wires[plane] = {{0, nwires(m_face, plane)}};
            for (const strips_t& region : crossings(m_dead_runs, plane, all_wires)) {
                if (const auto strips = trimmed(m_face, region)) regions.push_back({*strips});
            }
        }
        return regions;
    }

    const IAnodeFace& m_face;
    const Scene& m_scene;
    const Readout& m_readout;
    signals_t m_dead; ///< what the dead wires report: no charge
    per_plane_ranges_t m_dead_runs;
    std::vector<std::vector<Deposit>> m_deposits; ///< by slice
};

} // namespace

Aux::EventTables image(const IAnodeFace& face, const Scene& scene)
{
    const Imager imager(face, scene);
    return {scene.ident, imager.live_tables(), imager.dead_tables()};
}

std::vector<DeadWires> dead_wires_over(const IAnodeFace& face, const Point& a, const Point& b)
{
    std::vector<DeadWires> dead;
    // The size before the append is the plane number, as the strips come in plane order.
    for (const auto& [first, end] : strips_over(face, a, b, 0))
        dead.push_back({static_cast<int>(dead.size()), first, end});
    return dead;
}

} // namespace Korvex::Sim
