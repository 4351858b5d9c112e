/*
 * Decides whether two clusters share a vertex, and on what evidence. common_vertex first accepts
 * close, short pairs on lengths and gap alone, then asks Approach whether the candidate's
 * prolongation hits the partner, and last whether the two prolongations meet each other. The first
 * success fixes the type, so the order of the tests matters where several would succeed. Approach
 * treats the two clusters differently, so exchanging them can change the answer. It also carries a
 * vertex that its own tests move, so its steps depend on the order in judge.
 */
#include "steps/neutrino/VertexPair.h"

#include "steps/common/Shape.h"

namespace Korvex::PointCloud::Facade {

namespace {

constexpr double sin_7_5_deg = 0.13052619000624635;
constexpr double sin_10_deg = 0.17364817473495014;
constexpr double sin_15_deg = 0.25881904078887363;
constexpr double sin_25_deg = 0.42261825499502625;

/// Fractions for `thinner_than`.
constexpr double straight_track = 0.0015;
constexpr double fairly_straight = 0.012;

/// Cosmic rays enter here, so long clusters that meet above it do so by chance.
constexpr double top_of_detector = 1120 * mm;

bool both_longer_than(double length, const VertexPair& pair)
{
    return pair.candidate.get_length() > length && pair.partner.get_length() > length;
}

bool both_shorter_than(double length, const VertexPair& pair)
{
    return pair.candidate.get_length() < length && pair.partner.get_length() < length;
}

/// Where the candidate's prolongation comes closest to the partner, and whether that is a vertex.
class Approach {
public:
    explicit Approach(const VertexPair& pair) : m_pair(pair)
    {
        const auto [on_cloud, on_partner, miss] =
            pair.candidate_prolonged.cloud.get_closest_points(m_partner);
        m_on_prolongation = pair.candidate_prolonged.cloud.point(on_cloud);
        m_vertex = m_partner.point3d(on_partner);
        m_miss = miss;
        // Measured from the candidate's nearest point, which need not be the end that was
        // prolonged.
        m_reach = m_candidate.get_closest_dis(m_on_prolongation);
    }

    std::optional<MergeType> judge()
    {
        if (!points_at_partner()) return std::nullopt;
        // This must precede the vertex tests below, which start from the vertex it leaves behind.
        refine_vertex();

        const bool straight = m_length_1 > 250 * mm && thinner_than(straight_track, m_candidate);
        const bool found = straight ? ends_right_on_vertex() : meets_at_vertex();
        // The veto comes last because it looks at the height of the vertex after the tests have
        // moved it.
        if (!found || is_accidental()) return std::nullopt;
        return straight ? MergeType::straight_track : MergeType::points_at;
    }

private:
    bool within_cone(double sine, double min_radius, double max_radius) const
    {
        // The allowed miss grows with the reach, between two bounds. For 10 degrees with bounds of
        // 25 and 100 mm, a reach of 400 mm allows 69 mm, while 50 mm is raised to 25 and 1000 mm
        // is cut to 100.
        return m_miss < std::clamp(sine * m_reach, min_radius, max_radius);
    }

    bool points_at_partner() const
    {
        if (within_cone(sin_10_deg, 25 * mm, 100 * mm)) return true;
        // The wider cone is open only to a partner that is over 250 mm long or at least as long as
        // the candidate.
        if (within_cone(sin_15_deg, 45 * mm, 120 * mm) && (m_length_2 > 250 * mm || m_length_2 >= m_length_1))
            return true;
        if (within_cone(sin_25_deg, 45 * mm, 120 * mm) && m_gap_width < 300 * mm && m_reach < 300 * mm &&
            both_longer_than(150 * mm, m_pair)) {
            return true;
        }

        // Within the wire planes only the drift position is measured well.
        const bool flat = std::ranges::any_of(m_pair.candidate_prolonged.inward, [](const geo_vector_t& dir) {
            return degrees(tilt(dir)) < 5_deg;
        });
        // A large miss is tolerated here, as long as little of it is along the drift.
        return flat && m_length_1 > 450 * mm && m_miss < 160 * mm &&
               std::abs(m_on_prolongation.x() - m_vertex.x()) < 32 * mm;
    }

    /// When the candidate also points at the partner's closest point, that is the place to try if ours is no
    /// vertex.
    void refine_vertex()
    {
        const geo_vector_t across = m_pair.gap.to - m_candidate.calc_ave_pos(m_pair.gap.from, 50 * mm);
        const auto& inward = m_pair.candidate_prolonged.inward;
        // Alignment is greatest for parallel lines, so 90 degrees minus it is the angle between
        // them. At 80 degrees and a gap of 200 mm, the line misses by about 35 mm, which is under
        // the limit of 45.
        const Degrees aligned = degrees(std::max(alignment(across, inward[0]), alignment(across, inward[1])));
        const bool points_at_closest =
            aligned > 65_deg && std::sin(radians(90_deg - aligned)) * m_gap_width < 45 * mm;
        // The vertex test comes second because it moves m_vertex, which should happen only when
        // there is another point to fall back on.
        if (points_at_closest && !m_partner.judge_vertex(m_vertex, 1 / 3.0, 0.85)) m_vertex = m_pair.gap.to;
    }

    bool ends_right_on_vertex()
    {
        // The distances are checked first, so the vertex is tested and moved only for a near hit.
        return m_gap_width < 5 * mm && m_miss < 15 * mm && m_reach < 15 * mm &&
               m_partner.judge_vertex(m_vertex, 0.5, 0.6);
    }

    // The partner decides how strict this is. One shorter than 300 mm needs no vertex test, but
    // the candidate must then be no longer than 1500 mm.
    bool meets_at_vertex()
    {
        // All of a short partner is near its vertex.
        if (m_length_2 < 300 * mm) return !passes_by(25 * mm) && !(m_length_1 > 1500 * mm);
        if (looks_composite(m_partner)) return !passes_by(25 * mm) && partner_has_vertex();
        // A partner that looks like a single track is allowed a wider miss than a composite one,
        // but must not be a cosmic ray.
        return !passes_by(35 * mm) && partner_has_vertex() && !partner_is_cosmic();
    }

    /// A straight candidate has a good direction, so it must hit closely.
    bool passes_by(double min_miss) const
    {
        // At a reach of 400 mm the limit is 52 mm; at 100 mm the angle gives only 13 mm, so
        // min_miss applies. A short or broad candidate never passes by, however large the miss.
        return m_length_1 > 150 * mm && thinner_than(fairly_straight, m_candidate) &&
               m_miss > std::max(min_miss, sin_7_5_deg * m_reach);
    }

    bool partner_has_vertex()
    {
        // The reach is looked at before the gap, so a near hit uses these thresholds even when the
        // clusters touch.
        if (m_reach < 50 * mm) return m_partner.judge_vertex(m_vertex, 2 / 3.0, 0.85);
        if (m_gap_width < 5 * mm) return m_partner.judge_vertex(m_vertex, 0.5, 0.6);
        return m_partner.judge_vertex(m_vertex, 1 / 3.0, 0.85);
    }

    /// A long straight track close by, coming from above and not along the beam.
    bool partner_is_cosmic() const
    {
        if (!(m_length_2 > 2000 * mm && m_reach < 120 * mm && thinner_than(straight_track, m_partner)))
            return false;
        const geo_vector_t axis = m_partner.get_pca_axis(0);
        return degrees(alignment(axis, vertical_dir)) > 45_deg && degrees(alignment(axis, beam_dir)) < 20_deg;
    }

    bool is_accidental() const
    {
        const Cluster* touched = m_pair.touched;
        // With no touched cluster, or with the partner as the touched one, this reason does not
        // apply.
        const bool belongs_to_another = touched && touched != &m_partner &&
                                        touched->get_length() > 600 * mm &&
                                        broader_than(fairly_straight, m_candidate) && m_miss > 6 * mm;
        const bool meet_at_top = m_vertex.y() > top_of_detector && m_gap_width < 50 * mm &&
                                 m_miss < 30 * mm && both_longer_than(600 * mm, m_pair);
        // Two long clusters that cross at a large angle, at least one of them thin, are taken for
        // separate tracks.
        const bool long_tracks_cross =
            both_longer_than(1500 * mm, m_pair) &&
            (thinner_than(0.03, m_candidate) || thinner_than(0.03, m_partner)) &&
            alignment(m_candidate.get_pca_axis(0), m_partner.get_pca_axis(0)) < radians(60_deg);
        return belongs_to_another || meet_at_top || long_tracks_cross;
    }

    // Members are initialised in the order of declaration, and those below read this one, so it
    // has to stay first.
    const VertexPair& m_pair;
    const Cluster& m_candidate = m_pair.candidate;
    const Cluster& m_partner = m_pair.partner;
    double m_length_1 = m_candidate.get_length();
    double m_length_2 = m_partner.get_length();
    double m_gap_width = m_pair.gap.width();

    geo_point_t m_on_prolongation;
    geo_point_t m_vertex; ///< on the partner; every vertex test moves it to the local centre of charge
    double m_miss = 0;    ///< from the prolongation to the partner
    double m_reach = 0;   ///< from the candidate out to that place
};

bool are_close_and_short(const VertexPair& pair)
{
    // Lengths of 700 and 400 mm pass, but 700 and 600 mm exceed the limit on the sum although each
    // is under 750.
    return pair.gap.width() < 18 * mm && both_shorter_than(750 * mm, pair) &&
           pair.candidate.get_length() + pair.partner.get_length() < 1200 * mm;
}

/// Two showers from a vertex that left no charge itself point back at it.
bool prolongations_meet(const VertexPair& pair)
{
    const bool both_short = both_shorter_than(600 * mm, pair);
    const bool near_showers = pair.gap.width() < 200 * mm && both_longer_than(300 * mm, pair) &&
                              broader_than(straight_track, pair.candidate) &&
                              broader_than(straight_track, pair.partner);
    // Either condition opens the search, and each has its own limits at the end. A pair can
    // satisfy both, for instance with two broad clusters of 400 mm that are 100 mm apart.
    if (!both_short && !near_showers) return false;

    const Simple3DPointCloud& cloud1 = pair.candidate_prolonged.cloud;
    const Simple3DPointCloud& cloud2 = pair.partner_prolonged.cloud;
    const auto [index1, index2, miss] = cloud1.get_closest_points(cloud2);
    // The meeting point is taken on the partner's prolongation, so reach_2 starts exactly there
    // while reach_1 starts across the miss.
    const geo_point_t meeting = cloud2.point(index2);
    const double reach_1 = pair.candidate.get_closest_dis(cloud1.point(index1));
    const double reach_2 = pair.partner.get_closest_dis(meeting);
    const double sum = reach_1 + reach_2;

    // Since both clusters must be longer than 600 mm, this can reject only a pair that came in as
    // near showers.
    const bool meet_at_top = meeting.y() > top_of_detector && reach_1 < 50 * mm && reach_2 < 50 * mm &&
                             miss < 30 * mm && both_longer_than(600 * mm, pair);
    // For short pairs the allowed miss follows half the summed reach: 600 mm gives 78 mm, while
    // 300 mm gives 39 and is raised to 45.
    return !meet_at_top &&
           ((both_short && sum < 720 * mm && miss < std::clamp(0.5 * sum * sin_15_deg, 45 * mm, 120 * mm)) ||
            (near_showers && sum < 900 * mm && miss < 27 * mm));
}

} // namespace

std::optional<MergeType> common_vertex(const VertexPair& pair)
{
    if (are_close_and_short(pair)) return MergeType::close_and_short;
    // A veto inside judge does not end the matter, as the pair can still be accepted by its
    // prolongations below.
    if (const std::optional<MergeType> type = Approach(pair).judge()) return type;
    if (prolongations_meet(pair)) return MergeType::prolongations_meet;
    return std::nullopt;
}

} // namespace Korvex::PointCloud::Facade
