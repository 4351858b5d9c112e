#include "Outputs.h"

#include "KorvexAux/DataFiles.h"
#include "KorvexIface/IConfigurable.h"
#include "KorvexUtil/Exceptions.h"

#include <iostream>
#include <map>
#include <optional>
#include <set>

#include <sys/stat.h>

namespace Korvex::Host {

namespace {

constexpr const char* diagnostics_file = "diagnostics.txt";

/// What a clustering node writes: one file of a fixed name, and one that a setting names.
constexpr const char* numeric_dump_file = "graph2json.npz";
constexpr const char* display_archive_key = "tolu_zip";

/// Tells files apart through all links and spellings.
using identity_t = std::pair<dev_t, ino_t>;

std::optional<identity_t> identity_of(const path_t& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return identity_t{status.st_dev, status.st_ino};
}

/// Empty for a component that writes none.
std::string display_archive_of(const Aux::Job::Component& component)
{
    const auto configurable = std::dynamic_pointer_cast<IConfigurable>(component.instance);
    if (!configurable) return {};
    const auto usual = get<std::string>(configurable->default_configuration(), display_archive_key);
    return concerning(component.tn, [&] { return get(component.config, display_archive_key, usual); });
}

std::vector<std::string> outputs_of(const Aux::Job& job, const std::vector<path_t>& inputs)
{
    std::vector<std::string> outputs{diagnostics_file, numeric_dump_file};
    for (const Aux::Job::Component& component : job.components) {
        if (const std::string archive = display_archive_of(component); !archive.empty())
            outputs.push_back(archive);
    }
    for (const path_t& input : inputs)
        outputs.insert(outputs.end(), {tree_file_of(input), Aux::unfinished_name(tree_file_of(input))});
    return outputs;
}

[[noreturn]] void fail_to_write_diagnostics()
{
    raise<ValueError>("failed to write %s: %s", diagnostics_file,
                      errno != 0 ? std::generic_category().message(errno)
                                 : "a part was lost; was the disk full?");
}

} // namespace

std::string tree_file_of(const path_t& input)
{
    return input.stem().string() + ".trees.npz";
}

void check_outputs(const Aux::Job& job, const path_t& job_file, const std::vector<path_t>& inputs,
                   const path_t& folder)
{
    std::map<std::string, path_t> input_by_result;
    std::map<std::optional<identity_t>, path_t> precious{{identity_of(job_file), job_file}};
    for (const path_t& input : inputs) {
        if (const auto [entry, is_new] = input_by_result.emplace(tree_file_of(input), input); !is_new)
            raise<ValueError>("%s and %s would both be written to %s", entry->second.string(), input.string(),
                              entry->first);
        precious.emplace(identity_of(input), input);
    }
    precious.erase(std::nullopt);

    // The folder may not exist yet, and still lead back to one that does through "..".
    std::error_code inaccessible;
    const path_t resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(folder), inaccessible);
    std::set<path_t> taken;
    for (const std::string& output : outputs_of(job, inputs)) {
        if (!taken.insert((resolved / output).lexically_normal()).second)
            raise<ValueError>("%s would be written twice: give each \"%s\" a name of its own",
                              (folder / output).string(), display_archive_key);
        if (const auto hit = precious.find(identity_of(resolved / output)); hit != precious.end())
            raise<ValueError>("the output %s would replace the input %s", (folder / output).string(),
                              hit->second.string());
    }
}

Diagnostics::Diagnostics() : m_terminal(std::cout.rdbuf())
{
    if (!m_file.open(diagnostics_file, std::ios::out)) fail_to_write_diagnostics();
    std::cout.rdbuf(&m_file);
}

Diagnostics::~Diagnostics()
{
    std::cout.rdbuf(m_terminal.rdbuf());
}

void Diagnostics::close()
{
    errno = 0; // closing retries a write that failed, and so tells the cause if that still holds
    if (!m_file.close() || !std::cout) fail_to_write_diagnostics();
}

} // namespace Korvex::Host
