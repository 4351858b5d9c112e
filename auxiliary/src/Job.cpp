/*
 * Reads a JSON job file into a list of named components, the name of the anode and a chain of
 * names. Loading creates the instances but does not configure them; that is a separate call on
 * each component. Names are looked up later, so an unknown anode is reported when it is asked for
 * and not on loading.
 */
#include "KorvexAux/Job.h"

#include "KorvexIface/IConfigurable.h"
#include "KorvexIface/INamed.h"
#include "KorvexUtil/Logging.h"
#include "KorvexUtil/NamedFactory.h"
#include "KorvexUtil/PluginManager.h"

#include <json/reader.h>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace Korvex::Aux {

namespace {

Configuration parse(const std::string& path)
{
    std::ifstream file(path);
    // Opening alone does not show that reading works, as with a directory, so one character is
    // tried. An empty file only reaches its end here and is refused by the parser.
    if (file.peek(); file.fail()) raise<ValueError>("%s", std::generic_category().message(errno));

    Json::CharReaderBuilder rules;
    rules["failIfExtra"] = true;
    // Without this rule the last of two equal keys would silently win.
    rules["rejectDupKeys"] = true;
    Configuration root;
    if (std::string errors; !Json::parseFromStream(rules, file, &root, &errors))
        raise<ValueError>("not JSON: %s", errors);
    if (!root.isObject()) raise<ValueError>("not a JSON object");
    return root;
}

/// A member, which is either absent or of the given type.
const Configuration& member(const Configuration& object, const char* key, Json::ValueType type)
{
    const Configuration& value = object[key];
    if (value.isNull() || value.type() == type) return value;
    raise<ValueError>("\"%s\" must be %s", key,
                      type == Json::arrayValue    ? "a list"
                      : type == Json::objectValue ? "an object"
                                                  : "a string");
}

// An absent member is null, which reads as an empty string, so callers that need a value must test
// for that.
std::string text(const Configuration& object, const char* key)
{
    return member(object, key, Json::stringValue).asString();
}

// An absent list gives an empty result, as null has no entries to loop over.
std::vector<std::string> texts(const Configuration& object, const char* key)
{
    std::vector<std::string> result;
    for (const Configuration& entry : member(object, key, Json::arrayValue)) {
        if (!entry.isString()) raise<ValueError>("\"%s\" must be a list of strings", key);
        result.push_back(entry.asString());
    }
    return result;
}

Job::Component create(const Configuration& entry)
{
    if (!entry.isObject()) raise<ValueError>("must be an object");
    const std::string type = text(entry, "type");
    const std::string name = text(entry, "name");
    if (type.empty()) raise<ValueError>("\"type\" is missing");
    const Configuration& config = member(entry, "config", Json::objectValue);

    const INamed::pointer instance = Factory::lookup<INamed>(type, name, true);
    instance->set_name(name);
    // A component without a name gets the type and a bare colon, such as "Foo:". An absent config
    // becomes an empty object, so that configure() is never handed null.
    return {type + ":" + name, config.isNull() ? Json::objectValue : config, instance};
}

} // namespace

void Job::Component::configure() const
{
    const auto configurable = std::dynamic_pointer_cast<IConfigurable>(instance);
    if (!configurable) return;
    // A job file may carry notes, so a key that nothing reads is only shown.
    const KeysRead keys(config);
    concerning(tn, [&] { configurable->configure(config); });
    // Comes after configure(), when the keys have been read. If that raises, there is no warning.
    keys.warn_of_unknown(*Log::logger("korvex"), tn);
}

// Splits the name and joins it again, to compare it in the form that create() gives. The reference
// points into `components` and lasts only until that list changes.
const Job::Component& Job::component(const std::string& tn) const
{
    const auto [type, name] = String::parse_pair(tn);
    const auto found = std::ranges::find(components, type + ":" + name, &Component::tn);
    if (found == components.end()) raise<ValueError>("\"%s\" is not among the components", tn);
    return *found;
}

IAnodePlane::pointer Job::anode_plane() const
{
    return concerning("\"anode\"", [&] {
        auto plane = std::dynamic_pointer_cast<IAnodePlane>(component(anode).instance);
        if (!plane) raise<ValueError>("%s is no anode", anode);
        return plane;
    });
}

Job load_job(const std::string& path)
{
    return concerning(path, [&] {
        const Configuration root = parse(path);
        Job job{{}, text(root, "anode"), texts(root, "chain")};
        // Plugins come before the components, whose types they may provide.
        for (const std::string& plugin : texts(root, "plugins"))
            PluginManager::instance().add(plugin);
        for (const Configuration& entry : member(root, "components", Json::arrayValue)) {
            // Every earlier entry has added one component, so the size is the index of this one:
            // the third is reported as "components"[2].
            Job::Component made = concerning(String::format("\"components\"[%d]", job.components.size()),
                                             [&] { return create(entry); });
            // Lookup by name would only ever find the first of two. Two unnamed components of one
            // type clash as well.
            if (std::ranges::count(job.components, made.tn, &Job::Component::tn) != 0)
                raise<ValueError>("component %s comes twice", made.tn);
            job.components.push_back(std::move(made));
        }
        return job;
    });
}

} // namespace Korvex::Aux
