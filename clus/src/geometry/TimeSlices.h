#pragma once

#include "KorvexClus/Facade_Cluster.h"

#include <numeric>
#include <span>

namespace Korvex::PointCloud::Facade {

/// A cluster's blobs by time slice, for finding those that touch. A blob is named by its position as a child.
class TimeSlices {
public:
    struct Slice {
        int start;
        std::span<const std::size_t> blobs;
    };

    explicit TimeSlices(const Cluster& cluster) : m_blobs(cluster.children()), m_by_time(m_blobs.size())
    {
        const auto start_of = [&](std::size_t blob) { return m_blobs[blob]->slice_index_min(); };
        std::iota(m_by_time.begin(), m_by_time.end(), 0);
        std::ranges::stable_sort(m_by_time, {}, start_of);
        for (auto first = m_by_time.cbegin(); first != m_by_time.cend();) {
            const int start = start_of(*first);
            const auto last = std::ranges::upper_bound(first, m_by_time.cend(), start, {}, start_of);
            m_slices.push_back({start, {first, last}});
            first = last;
        }
        m_slice_of.resize(m_blobs.size());
        for (std::size_t slice = 0; slice < m_slices.size(); ++slice) {
            for (const std::size_t blob : m_slices[slice].blobs)
                m_slice_of[blob] = slice;
        }
    }
    TimeSlices(const TimeSlices&) = delete;

    /// In ascending time.
    const std::vector<Slice>& slices() const { return m_slices; }

    /// The slices exactly one and two widths after one of `slices()`, as far as they come directly after it.
    std::span<const Slice> following(const Slice& slice, std::int64_t ticks_per_slice) const
    {
        const std::span<const Slice> later(&slice + 1, m_slices.data() + m_slices.size());
        const auto lies_at = [&](std::size_t position, int widths) {
            return position < later.size() && later[position].start == slice.start + widths * ticks_per_slice;
        };
        if (lies_at(0, 1)) return later.first(lies_at(1, 2) ? 2 : 1);
        return later.first(lies_at(0, 2) ? 1 : 0);
    }

    /// The slices of which `slice` is one of the `following`, in ascending time.
    std::span<const Slice> preceding(const Slice& slice, std::int64_t ticks_per_slice) const
    {
        const std::span<const Slice> earlier(m_slices.data(), &slice);
        const auto lies_at = [&](std::size_t back, int widths) {
            return back <= earlier.size() &&
                   earlier[earlier.size() - back].start == slice.start - widths * ticks_per_slice;
        };
        if (lies_at(1, 1)) return earlier.last(lies_at(2, 2) ? 2 : 1);
        return earlier.last(lies_at(1, 2) ? 1 : 0);
    }

    /// The number of pairs of blobs that `link_overlapping` compares when each slice is taken with itself and
    /// with the slices `following` it: the work of finding every blob that touches another.
    std::uint64_t nearby_pairs(std::int64_t ticks_per_slice) const
    {
        std::uint64_t pairs = 0;
        for (const Slice& slice : m_slices) {
            const std::uint64_t here = slice.blobs.size();
            pairs += here * (here - 1) / 2;
            for (const Slice& later : following(slice, ticks_per_slice))
                pairs += here * later.blobs.size();
        }
        return pairs;
    }

    /// Calls `link(b)` for each blob `b` that `link_overlapping` would pair with `blob`, taking each slice
    /// with itself and with the slices `following` it, in the order in which those calls would name `b`: the
    /// slices before that of `blob` first, then its own, then the later ones, each in its order.
    template <typename Link>
    void overlapping_with(std::size_t blob, std::int64_t ticks_per_slice, int offset, Link link) const
    {
        const Slice& own = m_slices[m_slice_of[blob]];
        const auto visit = [&](const Slice& slice) {
            for (const std::size_t other : slice.blobs) {
                if (other != blob && m_blobs[blob]->overlap_fast(*m_blobs[other], offset)) link(other);
            }
        };
        for (const Slice& earlier : preceding(own, ticks_per_slice))
            visit(earlier);
        visit(own);
        for (const Slice& later : following(own, ticks_per_slice))
            visit(later);
    }

    /// Calls `link(a, b)` once for each pair of blobs, one from each slice, that overlap within `offset`
    /// wires. The slices may be the same. Tells whether there was any pair.
    template <typename Link>
    bool link_overlapping(const Slice& one, const Slice& two, int offset, Link link) const
    {
        bool any = false;
        for (std::size_t position = 0; position < one.blobs.size(); ++position) {
            const std::size_t a = one.blobs[position];
            for (const std::size_t b : two.blobs.subspan(&one == &two ? position + 1 : 0)) {
                if (!m_blobs[a]->overlap_fast(*m_blobs[b], offset)) continue;
                link(a, b);
                any = true;
            }
        }
        return any;
    }

private:
    const std::vector<Blob*>& m_blobs;
    std::vector<std::size_t> m_by_time;
    std::vector<Slice> m_slices;
    std::vector<std::size_t> m_slice_of;
};

} // namespace Korvex::PointCloud::Facade
