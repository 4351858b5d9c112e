#include "sampling/CommonConfig.h"

#include "KorvexUtil/Exceptions.h"
#include "sampling/Limits.h"

#include <algorithm>
#include <cmath>

namespace Korvex::Clus {

namespace {

/// A slice lasts a few ticks, and every bin repeats all points. More than this is a typing error.
constexpr int max_tbins = 10'000;

Binning read_tbinning(const Configuration& cfg, const Binning& def)
{
    const double tmax = get_finite(cfg, "tmax", def.max());
    const double tmin = get_finite(cfg, "tmin", def.min());
    const int tbins = get(cfg, "tbins", def.nbins());
    if (tbins < 0 || tbins > max_tbins)
        raise<ValueError>("\"tbins\" must be 0 to %d, not %d", max_tbins, tbins);
    return {tbins, tmin, tmax};
}

/// The standard library compiles by recursion, so a very long pattern would exhaust the stack.
BoundedRegex compile(const std::string& pattern)
{
    constexpr std::size_t max_length = 1000;
    if (pattern.size() > max_length)
        raise<ValueError>("a pattern in \"extra\" has more than %d characters", max_length);
    return BoundedRegex(pattern);
}

/// A drift that takes every time that an event may hold out of reach puts no point where a tree may hold it:
/// the face lies within `max_position` of the origin, so a point must lie within twice that of the face.
void check_drift(double time_offset, double drift_speed)
{
    if (std::abs(drift_speed) > max_drift_speed) {
        raise<ValueError>("\"drift_speed\" must be at most the speed of light, %g mm/ns, not %g",
                          max_drift_speed / (units::mm / units::ns), drift_speed);
    }
    const double nearest_time = std::max(0.0, std::abs(time_offset) - max_slice_time);
    if (nearest_time * std::abs(drift_speed) > 2 * max_position) {
        raise<ValueError>("\"time_offset\" %g ns with \"drift_speed\" %g places every slice more than %g mm "
                          "from the wires, where no point may lie",
                          time_offset, drift_speed, 2 * max_position / units::mm);
    }
}

} // namespace

// Every pattern is tried, even once one matched, so that one too complex fails whatever its place.
bool BlobSampler::CommonConfig::is_extra(const std::string& suffix) const
{
    bool matched = false;
    for (std::size_t index = 0; index < extra_re.size(); ++index) {
        const std::optional<bool> match = extra_re[index].matches(suffix);
        if (!match)
            raise<ValueError>("\"extra\": the pattern \"%s\" is too complex to match \"%s\"",
                              String::one_line(extra[index]), suffix);
        matched |= *match;
    }
    return matched;
}

BlobSampler::CommonConfig cfg2cpp(const Configuration& cfg, const BlobSampler::CommonConfig& def)
{
    BlobSampler::CommonConfig cc;
    cc.time_offset = get_finite(cfg, "time_offset", def.time_offset);
    cc.drift_speed = get_finite(cfg, "drift_speed", def.drift_speed);
    check_drift(cc.time_offset, cc.drift_speed);
    cc.prefix = get(cfg, "prefix", def.prefix);
    cc.tbinning = read_tbinning(cfg, def.tbinning);
    cc.extra = get<std::vector<std::string>>(cfg, "extra");
    for (const std::string& pattern : cc.extra)
        cc.extra_re.push_back(compile(pattern));
    return cc;
}

Configuration cpp2cfg(const BlobSampler::CommonConfig& cc)
{
    Configuration cfg;
    cfg["time_offset"] = cc.time_offset;
    cfg["drift_speed"] = cc.drift_speed;
    cfg["prefix"] = cc.prefix;
    cfg["tbins"] = cc.tbinning.nbins();
    cfg["tmin"] = cc.tbinning.min();
    cfg["tmax"] = cc.tbinning.max();
    cfg["extra"] = Json::arrayValue;
    for (const std::string& pattern : cc.extra)
        cfg["extra"].append(pattern);
    return cfg;
}

} // namespace Korvex::Clus
