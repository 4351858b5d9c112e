#include "KorvexClus/SimpleClusGeomHelper.h"

#include "KorvexClus/Facade_Util.h"
#include "KorvexUtil/NamedFactory.h"

#include <json/writer.h>

#include <charconv>
#include <string_view>

namespace Korvex::Clus {

using PointCloud::Facade::check_params;
using PointCloud::Facade::params_from;
using PointCloud::Facade::TPCParams;

KORVEX_FACTORY(SimpleClusGeomHelper, INamed, IClusGeomHelper, IConfigurable)

namespace {

std::string face_key(int apa, int face)
{
    return String::format("a%df%d", apa, face);
}

/// Whether `get_params` can ask for the member under `key`, which it then hands to a node.
bool is_face_key(std::string_view key)
{
    int apa = 0;
    int face = 0;
    const char* const end = key.data() + key.size();
    if (!key.starts_with('a')) return false;
    const auto [after_apa, apa_error] = std::from_chars(key.data() + 1, end, apa);
    if (apa_error != std::errc() || after_apa == end || *after_apa != 'f') return false;
    const auto [after_face, face_error] = std::from_chars(after_apa + 1, end, face);
    return face_error == std::errc() && after_face == end && face_key(apa, face) == key;
}

/// The nodes give these parameters to a new grouping, which starts from the defaults. Reading them the same
/// way here finds, before any event, what would fail every event.
TPCParams usable_params(const std::string& key, const Configuration& params)
{
    // A member that is no object holds no parameters. Under another key, such as a note, nothing asks for
    // it; under a face's key its node would be left with the defaults, whatever the member says.
    if (!params.isNull() && !params.isObject()) {
        if (is_face_key(key)) raise<ValueError>("must be an object of parameters");
        return {};
    }
    const TPCParams tp = params_from(params, {});
    check_params(tp);
    return tp;
}

} // namespace

SimpleClusGeomHelper::SimpleClusGeomHelper() : Aux::Logger("SimpleClusGeomHelper", "geom") {}

void SimpleClusGeomHelper::configure(const Configuration& cfg)
{
    m_tpcparams = cfg;
    log->debug("m_tpcparams: {}", Json::FastWriter().write(m_tpcparams));
    for (const std::string& key : cfg.getMemberNames()) {
        KeysRead::note(cfg, key); // every member is read, and one of another name is a note
        const KeysRead face_keys(cfg[key]);
        const TPCParams tp =
            concerning(String::format("\"%s\"", key), [&] { return usable_params(key, cfg[key]); });
        m_FV_map[key] = fiducial_volume(tp);
        if (is_face_key(key))
            face_keys.warn_of_unknown(*log,
                                      String::format("SimpleClusGeomHelper:%s: \"%s\"", get_name(), key));
    }
}

SimpleClusGeomHelper::FV SimpleClusGeomHelper::fiducial_volume(const TPCParams& tp)
{
    return {Limits{tp.FV_xmin, tp.FV_xmax, tp.FV_xmin_margin, tp.FV_xmax_margin},
            Limits{tp.FV_ymin, tp.FV_ymax, tp.FV_ymin_margin, tp.FV_ymax_margin},
            Limits{tp.FV_zmin, tp.FV_zmax, tp.FV_zmin_margin, tp.FV_zmax_margin}};
}

Configuration SimpleClusGeomHelper::get_params(int apa, int face) const
{
    const std::string key = face_key(apa, face);
    if (!m_tpcparams.isMember(key)) raise<ValueError>("failed to find params for apa %d face %d", apa, face);
    return m_tpcparams[key];
}

const SimpleClusGeomHelper::FV& SimpleClusGeomHelper::find_FV(int apa, int face) const
{
    const auto found = m_FV_map.find(face_key(apa, face));
    if (found == m_FV_map.end()) raise<ValueError>("failed to find face for wpid %d", face);
    return found->second;
}

bool SimpleClusGeomHelper::is_in_FV(const Point& point, int apa, int face) const
{
    const auto& [x, y, z] = find_FV(apa, face);
    return x.contains(point.x()) && y.contains(point.y()) && z.contains(point.z());
}

bool SimpleClusGeomHelper::is_in_FV_dim(const Point& point, int dim, double margin, int apa, int face) const
{
    const FV& volume = find_FV(apa, face);
    if (dim < 0 || dim >= std::ssize(volume)) return true;
    return Limits{volume[dim].min, volume[dim].max, margin, margin}.contains(point[dim]);
}

Point SimpleClusGeomHelper::get_corrected_point(const Point& point, CorrectionType type, int /*apa*/,
                                                int /*face*/) const
{
    if (type != NONE) raise<ValueError>("no point correction of type %d", static_cast<int>(type));
    return point;
}

} // namespace Korvex::Clus
