// Cosmic rays that cross are imaged as one cluster. It gives itself away by leaving the detector in more
// places than one track could, or by being too broad for its length. Tracks are cut out of it one after
// another, four at most, and what remains is broken into its connected pieces.

#include "steps/common/Coverage.h"
#include "steps/common/Shape.h"

namespace Korvex::PointCloud::Facade {

namespace {

constexpr double min_length = 1000 * mm;

/// What the boundary test made of a cluster.
struct Boundary {
    explicit Boundary(const Cluster& cluster)
        : has_too_many_exits(JudgeSeparateDec_2(&cluster, drift_dir, hull, ends, cluster.get_length()))
    {
    }

    std::vector<geo_point_t> hull;
    std::vector<geo_point_t> ends;
    bool has_too_many_exits;
};

bool has_two_long_pieces(const Cluster& cluster)
{
    const std::vector<int> b2id = Separate_2(&cluster, 100 * mm);
    const auto is_long = [&](int id) { return get_length(&cluster, b2id, id) > 600 * mm; };
    return std::ranges::count_if(std::views::iota(0, count_components(b2id)), is_long) >= 2;
}

/// Interactions point along the beam. So the longer or broader a cluster is, the nearer to the beam's
/// direction it may lie and still be taken for cosmic rays, above all when it enters from the top.
bool looks_cosmic(const Cluster& cluster, const std::vector<geo_point_t>& ends)
{
    struct Row {
        Degrees max_angle;
        double min_length;
    };
    constexpr std::array from_top{Row{16_deg, 0}, Row{33_deg, 1600 * mm}, Row{40_deg, 2600 * mm},
                                  Row{65_deg, 3600 * mm}};
    constexpr std::array elsewhere{Row{4_deg, 1700 * mm}, Row{25_deg, 2100 * mm}, Row{28_deg, 2700 * mm},
                                   Row{35_deg, 3300 * mm}};

    const double top = cluster.grouping()->get_params().FV_ymax;
    const bool enters_from_top =
        std::ranges::any_of(ends, [&](const geo_point_t& end) { return end.y() > top; });
    const Degrees angle = degrees(alignment(cluster.get_pca_axis(0), beam_dir));
    const auto holds = [&](const Row& row) {
        return angle < row.max_angle && cluster.get_length() > row.min_length;
    };
    if (std::ranges::any_of(enters_from_top ? from_top : elsewhere, holds)) return true;

    if (!enters_from_top) return angle < 30_deg && broader_than(0.55, cluster);
    return (angle < 45_deg && broader_than(0.75, cluster)) ||
           (angle < 40_deg && broader_than(0.55, cluster)) ||
           (angle < 40_deg && broader_than(0.2, cluster) && has_two_long_pieces(cluster));
}

class Separation {
public:
    Separation(Grouping& grouping, bool use_ctpc)
        : m_grouping(grouping), m_dead_wires(grouping), m_use_ctpc(use_ctpc)
    {
    }

    void examine(Cluster* cluster) const
    {
        const Boundary boundary(*cluster);
        if (looks_composite(*cluster)) {
            if (boundary.has_too_many_exits ||
                (!boundary.ends.empty() && looks_cosmic(*cluster, boundary.ends))) {
                break_up(cut_further_tracks(cut_track(cluster, boundary)));
            }
        } else if (boundary.has_too_many_exits && cluster->get_length() < 6000 * mm) {
            break_up(cut_track(cluster, boundary));
        }
    }

private:
    /// Gives the remainder, or null.
    Cluster* cut_track(Cluster* cluster, const Boundary& boundary) const
    {
        const std::vector<Cluster*> made =
            Separate_1(m_use_ctpc, cluster, boundary.hull, boundary.ends, m_dead_wires[0], m_dead_wires[1],
                       m_dead_wires[2], cluster->get_length());
        return made.size() >= 2 ? made[1] : nullptr;
    }

    /// Two more cuts if both judges ask for them, and a last one on any remainder that is still long.
    Cluster* cut_further_tracks(Cluster* rest) const
    {
        for (int cut = 0; cut < 2 && rest && rest->get_length() > min_length && looks_composite(*rest);
             ++cut) {
            const Boundary boundary(*rest);
            if (!boundary.has_too_many_exits) break;
            rest = cut_track(rest, boundary);
        }
        if (!rest || !(rest->get_length() > 600 * mm)) return rest;

        const Boundary boundary(*rest);
        return boundary.ends.empty() ? rest : cut_track(rest, boundary);
    }

    void break_up(Cluster* rest) const
    {
        if (rest) m_grouping.separate(rest, Separate_2(rest, 50 * mm), true);
        KORVEX_ASSERT(rest == nullptr);
    }

    Grouping& m_grouping;
    DeadWires m_dead_wires;
    bool m_use_ctpc;
};

} // namespace

void clustering_separate(Grouping& live_grouping, bool use_ctpc)
{
    const Separation separation(live_grouping, use_ctpc);
    for (Cluster* cluster : longest_first(live_grouping)) {
        if (cluster->get_length() > min_length && cluster->npoints() > 0) separation.examine(cluster);
    }
}

} // namespace Korvex::PointCloud::Facade
