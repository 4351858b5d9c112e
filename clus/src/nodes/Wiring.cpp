#include "nodes/Wiring.h"

#include "KorvexUtil/NamedFactory.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace Korvex::Clus {

using PointCloud::Facade::Grouping;

namespace {

struct Directive {
    char conversion;          ///< its letter; 0 for a positional one, such as "%1%"
    std::size_t widest_field; ///< the digits of its longest number
};

/// The directive whose "%" is at `at`, which is left on its last character: the letter, the "%" of "%1%" or
/// the second bar of "%|05|". Letters after that bar are text, not the directive's own.
Directive directive_at(std::string_view pattern, std::size_t& at)
{
    constexpr std::string_view length_modifiers = "hljzLwI";
    const bool barred = at + 1 < pattern.size() && pattern[at + 1] == '|';
    if (barred) ++at;
    const char last = barred ? '|' : '%';
    Directive directive{0, 0};
    for (std::size_t ndigits = 0; ++at < pattern.size() && pattern[at] != last;) {
        const auto letter = static_cast<unsigned char>(pattern[at]);
        ndigits = std::isdigit(letter) ? ndigits + 1 : 0;
        directive.widest_field = std::max(directive.widest_field, ndigits);
        if (std::isalpha(letter) && length_modifiers.find(letter) == std::string_view::npos &&
            directive.conversion == 0) {
            directive.conversion = static_cast<char>(letter);
            if (!barred) break;
        }
    }
    return directive;
}

/// The directives of a printf-style pattern, without the literal "%%".
std::vector<Directive> directives_of(std::string_view pattern)
{
    std::vector<Directive> directives;
    for (std::size_t at = pattern.find('%'); at < pattern.size(); at = pattern.find('%', at + 1)) {
        if (at + 1 < pattern.size() && pattern[at + 1] == '%')
            ++at;
        else
            directives.push_back(directive_at(pattern, at));
    }
    return directives;
}

/// A directive's width is padding, which every tensor of a tree would carry in its path.
void check_widths(std::string_view pattern)
{
    constexpr std::size_t max_digits = 3;
    for (const Directive& directive : directives_of(pattern)) {
        if (directive.widest_field > max_digits)
            raise<ValueError>("the datapath \"%s\" has too wide a field", pattern);
    }
}

} // namespace

std::string event_datapath(const std::string& pattern, int ident)
{
    check_widths(pattern);
    return pattern.find('%') == std::string::npos ? pattern : String::format(pattern, ident);
}

void check_datapath(const std::string& key, const std::string& pattern)
{
    concerning(String::format("\"%s\"", key), [&] {
        // In printf, %n stores through a pointer. We skip it unseen, so a pattern that holds one was meant
        // for something else.
        for (const Directive& directive : directives_of(pattern)) {
            if (directive.conversion == 'n')
                raise<ValueError>("\"%s\" holds %%n, which prints nothing", pattern);
        }
        try {
            event_datapath(pattern, 0);
        } catch (const Exception&) {
            throw;
        } catch (const std::exception&) {
            raise<ValueError>("\"%s\" cannot print an event's ident: it needs one directive, such as %%d",
                              pattern);
        }
    });
}

void read_samplers(const Configuration& cfg, std::map<std::string, IBlobSampler::pointer>& samplers,
                   spdlog::logger& log)
{
    const Configuration& entries = branch(cfg, "samplers");
    if (entries.isNull())
        raise<ValueError>("add at least one entry to the \"samplers\" configuration parameter");
    if (!entries.isObject()) raise<ValueError>("\"samplers\" must be an object of cloud names and samplers");

    for (const std::string& name : entries.getMemberNames()) {
        const auto tn = convert<std::string>(entries[name], String::format("\"samplers\".\"%s\"", name));
        if (tn.empty()) raise<ValueError>("empty type/name for sampler \"%s\"", name);
        log.debug("point cloud \"{}\" will be made by sampler \"{}\"", name, tn);
        samplers.insert_or_assign(name, Factory::lookup_tn<IBlobSampler>(tn));
    }
}

Grouping& live_grouping_of(PointCloud::Tree::node_t& root, const IAnodePlane::pointer& anode, int face,
                           const IClusGeomHelper& geomhelper, const std::string& geomhelper_tn)
{
    Grouping& grouping = *root.value.facade<Grouping>();
    grouping.set_anode(anode);
    concerning(geomhelper_tn, [&] { grouping.set_params(geomhelper.get_params(anode->ident(), face)); });
    return grouping;
}

} // namespace Korvex::Clus
