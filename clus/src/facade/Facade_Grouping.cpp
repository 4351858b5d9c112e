/*
 * Sets up a grouping of clusters and reports on it. Construction loads the dead wires of each face
 * and plane from the node's point clouds. Parameters come from a configuration laid over the
 * current ones, are checked, and then replace them along with the wire views, which discards the
 * lookups built from the old views. Wire centres and pitches come from the anode instead, so they
 * are filled on first request and outlive a change of parameters. The hash and the text dump walk
 * the clusters below.
 */
#include "KorvexClus/Facade_Grouping.h"

#include "facade/Hashing.h"

#include <sstream>
#include <type_traits>

namespace Korvex::PointCloud::Facade {

void Grouping::on_construct(node_t* node)
{
    FacadeParent::on_construct(node);
    for (const int face : {0, 1}) {
        for (const int plane : all_planes) {
            const Dataset* cloud = node->value.find_pc(String::format("dead_winds_f%dp%d", face, plane));
            // A missing cloud is not an error: that plane simply gets no dead wires from here.
            if (!cloud) continue;

            const auto xbeg = cloud->elements<double>("xbeg");
            const auto xend = cloud->elements<double>("xend");
            const auto wind = cloud->elements<int>("wind");
            dead_winds_t& dead_winds = get_dead_winds(face, plane);
            // The three columns are read in step, one dead wire per row. If a wire number appears
            // twice, the later row replaces the earlier range.
            for (std::size_t row = 0; row < xbeg.size(); ++row)
                dead_winds[wind[row]] = {xbeg[row], xend[row]};
        }
    }
}

TPCParams params_from(const Configuration& cfg, TPCParams tp)
{
    // The field's present value is passed as the default, so a key absent from the configuration
    // leaves it as it was.
    const auto read = [&](const char* key, auto& field) {
        // For a double member the deduced type is double&, which selects the reader that insists
        // on finite values; integer members such as nticks_live_slice take the plain one.
        if constexpr (std::is_same_v<decltype(field), double&>)
            field = get_finite(cfg, key, field);
        else
            field = get(cfg, key, field);
    };
    read("face", tp.face);
    read("pitch_u", tp.pitch_u);
    read("pitch_v", tp.pitch_v);
    read("pitch_w", tp.pitch_w);
    read("angle_u", tp.angle_u);
    read("angle_v", tp.angle_v);
    read("angle_w", tp.angle_w);
    read("time_offset", tp.time_offset);
    read("drift_speed", tp.drift_speed);
    read("tick", tp.tick);
    read("tick_drift", tp.tick_drift);
    read("nticks_live_slice", tp.nticks_live_slice);
    read("FV_xmin", tp.FV_xmin);
    read("FV_xmax", tp.FV_xmax);
    read("FV_ymin", tp.FV_ymin);
    read("FV_ymax", tp.FV_ymax);
    read("FV_zmin", tp.FV_zmin);
    read("FV_zmax", tp.FV_zmax);
    read("FV_xmin_margin", tp.FV_xmin_margin);
    read("FV_xmax_margin", tp.FV_xmax_margin);
    read("FV_ymin_margin", tp.FV_ymin_margin);
    read("FV_ymax_margin", tp.FV_ymax_margin);
    read("FV_zmin_margin", tp.FV_zmin_margin);
    read("FV_zmax_margin", tp.FV_zmax_margin);
    return tp;
}

// The tick test is a negated comparison so that NaN is rejected too; tick <= 0 would let it
// through.
void check_params(const TPCParams& tp)
{
    // Both are divided by.
    if (!(tp.tick > 0)) raise<ValueError>("\"tick\" must be positive, got %g", tp.tick);
    if (tp.nticks_live_slice <= 0) {
        raise<ValueError>("\"nticks_live_slice\" must be positive, got %d", tp.nticks_live_slice);
    }
}

void Grouping::set_params(const Configuration& cfg)
{
    // Starting from m_tp makes partial configurations add up: setting only "tick" keeps the angles
    // set earlier.
    set_params(params_from(cfg, m_tp));
}

void Grouping::set_params(const TPCParams& tp)
{
    // Checking comes before the first assignment, so a rejected set leaves the grouping as it was.
    check_params(tp);
    m_tp = tp;
    m_views = WireViews(tp.angle_u, tp.angle_v, tp.angle_w);
    // Both caches depend on the wire angles, but their keys do not include them, so old entries
    // would still be found and answer for the old views.
    m_wire_locators.clear();
    m_sight_cells.clear();
}

const mapfp_t<double>& Grouping::proj_centers() const
{
    // An empty map means not yet filled. One fill serves both this map and the pitch map,
    // whichever is asked for first.
    if (m_proj_centers.empty()) fill_proj_centers_pitch_mags();
    return m_proj_centers;
}

const mapfp_t<double>& Grouping::pitch_mags() const
{
    if (m_pitch_mags.empty()) fill_proj_centers_pitch_mags();
    return m_pitch_mags;
}

void Grouping::fill_proj_centers_pitch_mags() const
{
    if (!m_anode) raise<ValueError>("anode is null");

    for (const auto& face : m_anode->faces()) {
        const auto& coords = face->raygrid();
        for (int layer = RayGrid::first_wire_layer; layer < static_cast<int>(coords.nlayers()); ++layer) {
            // Layers before first_wire_layer are not wire planes, so the planes are numbered from
            // 0 after them.
            const int plane = layer - RayGrid::first_wire_layer;
            // This is the centre's coordinate along the pitch direction, the origin from which
            // wire numbers are counted.
            m_proj_centers[face->ident()][plane] = coords.pitch_dirs()[layer].dot(coords.centers()[layer]);
            m_pitch_mags[face->ident()][plane] = coords.pitch_mags()[layer];
        }
    }
}

std::size_t Grouping::hash() const
{
    Hasher hasher;
    // Only these parameters enter the hash; a change of tick or of the FV limits leaves it the
    // same.
    hasher.add(m_tp.pitch_u, m_tp.pitch_v, m_tp.pitch_w, m_tp.angle_u, m_tp.angle_v, m_tp.angle_w,
               m_tp.tick_drift);
    // A copy is sorted, so the grouping keeps its own order. Folding depends on order, so without
    // the sort the same clusters in another order would hash differently.
    children_type clusters = children();
    sort_clusters(clusters);
    for (const Cluster* cluster : clusters)
        hasher.add(cluster->hash());
    return hasher.value();
}

std::ostream& operator<<(std::ostream& out, const Grouping& grouping)
{
    return out << "<Grouping [" << &grouping << "]: nclusters=" << grouping.nchildren() << '>';
}

std::string dump(const Grouping& grouping, int level)
{
    std::ostringstream text;
    text << grouping;
    if (level == 0) return text.str();

    text << '\n';
    for (int nclusters = 0; const Cluster* cluster : grouping.children()) {
        text << nclusters++ << '\t' << *cluster << '\n';
        // Level 0 gives the summary alone, 1 adds a line per cluster, and any other value,
        // negative ones included, adds the blobs, numbered afresh in each cluster.
        if (level == 1) continue;
        for (int nblobs = 0; const Blob* blob : cluster->children())
            text << nblobs++ << "\t\t" << *blob << '\n';
    }
    return text.str();
}

} // namespace Korvex::PointCloud::Facade
