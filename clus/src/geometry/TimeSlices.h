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
};

} // namespace Korvex::PointCloud::Facade
