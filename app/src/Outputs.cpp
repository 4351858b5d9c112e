#include "Outputs.h"

#include "KorvexIface/IConfigurable.h"
#include "KorvexUtil/Exceptions.h"
#include "KorvexUtil/marzel/OutputFile.h"

#include <json/writer.h>

#include <climits>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvex::Host {

namespace {

namespace fs = std::filesystem;

constexpr const char* diagnostics_file = "diagnostics.txt";

/// What a clustering node writes: one file of a fixed name, and one that a setting names.
constexpr const char* numeric_dump_file = "graph2json.npz";
constexpr const char* display_archive_key = "tolu_zip";

/// An output as the job names it, relative to the output folder. `key` tells where the name comes from: the
/// component's setting, or the input of a tree file; it is empty for the other names that the host gives.
struct Output {
    std::string key;
    path_t name;
};

/// Tells files apart through all links and spellings.
using identity_t = std::pair<dev_t, ino_t>;

std::optional<identity_t> identity_of(const path_t& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return identity_t{status.st_dev, status.st_ino};
}

/// Where `path` leads once the missing folders on its way are made: through the links of what exists, and
/// by ".." back out of a folder yet to be made, as the system will go.
path_t resolved(const path_t& path)
{
    constexpr int max_links = 40; // as many as the system follows
    std::vector<path_t> pending;  // the parts still to walk, the next one last
    const auto push = [&](const path_t& parts) {
        const std::vector<path_t> in_order(parts.begin(), parts.end());
        pending.insert(pending.end(), in_order.rbegin(), in_order.rend());
    };
    push(fs::absolute(path.empty() ? "." : path));
    path_t reached = "/";
    for (int links = 0; !pending.empty();) {
        const path_t part = std::move(pending.back());
        pending.pop_back();
        if (part.empty() || part == "/" || part == ".") continue;
        if (part == "..") {
            reached = reached.parent_path();
            continue;
        }
        path_t next = reached / part;
        std::error_code unreadable;
        const path_t target = fs::read_symlink(next, unreadable);
        if (target.empty()) {
            reached = std::move(next);
            continue;
        }
        if (++links > max_links) raise<ValueError>("%s: too many levels of symbolic links", path.string());
        if (target.is_absolute()) reached = "/";
        push(target);
    }
    return reached;
}

bool lies_within(const path_t& place, const path_t& folder)
{
    const path_t rest = place.lexically_relative(folder);
    return !rest.empty() && rest != "." && *rest.begin() != "..";
}

/// The name as it would stand in a job file, so that a NUL or a control character shows.
std::string quoted(const std::string& name)
{
    Json::StreamWriterBuilder plain;
    plain["emitUTF8"] = true;
    return Json::writeString(plain, Json::Value(name));
}

/// Refuses a name that no call of the system could take, before any file is made for it: `suffix` is what
/// is added to it while it is written.
void check_nameable(const std::string& name, const std::string& shown, const std::string& suffix)
{
    if (name.find('\0') != std::string::npos)
        raise<ValueError>("%s holds a NUL, which ends a file name early", quoted(shown));
    constexpr std::size_t max_path_bytes = PATH_MAX - 1; // the system's count includes the closing NUL
    if (const std::size_t bytes = name.size() + suffix.size(); bytes > max_path_bytes)
        raise<ValueError>("%s is too long: %d bytes with \"%s\", more than the %d of a path", shown, bytes,
                          suffix, max_path_bytes);
    const path_t parts(name);
    const bool one_part = std::distance(parts.begin(), parts.end()) == 1;
    for (auto part = parts.begin(); part != parts.end(); ++part) {
        const bool last = std::next(part) == parts.end();
        const std::size_t bytes = part->native().size() + (last ? suffix.size() : 0);
        if (bytes <= NAME_MAX) continue;
        const std::string where = one_part ? "" : " in " + part->string();
        const std::string with = last && !suffix.empty() ? " with \"" + suffix + "\"" : "";
        raise<ValueError>("%s is too long: %d bytes%s%s, more than the %d of a file name", shown, bytes, with,
                          where, NAME_MAX);
    }
}

/// What a file that is in the way of a folder is, as a user would call it.
std::string kind_of(fs::file_type type)
{
    switch (type) {
    case fs::file_type::regular: return "a file";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    case fs::file_type::fifo: return "a pipe";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::symlink: return "a link that leads nowhere";
    default: return "something else";
    }
}

/// The first of the folders on the way to `base / rest`, from `base` on, that exists and is none, as the
/// system walks them; null when the rest can be made. A link that leads nowhere counts, since no folder can
/// be made in its place.
std::optional<std::pair<path_t, fs::file_type>> first_non_folder(const path_t& base, const path_t& rest)
{
    path_t reached = base;
    for (const path_t& part : rest) {
        reached /= part;
        std::error_code absent;
        fs::file_type type = fs::status(reached, absent).type();
        if (type == fs::file_type::not_found) {
            type = fs::symlink_status(reached, absent).type();
            if (type != fs::file_type::symlink) return std::nullopt;
        }
        if (type != fs::file_type::directory) return std::pair{reached, type};
    }
    return std::nullopt;
}

/// Refuses an output folder that cannot be made or entered.
void check_folder(const path_t& folder)
{
    if (folder.empty()) raise<ValueError>("--out \"\" names no folder");
    check_nameable(folder, "--out " + folder.string(), "");
    if (const auto blocker = first_non_folder("", folder)) {
        const std::string kind = kind_of(blocker->second);
        if (blocker->first == folder)
            raise<ValueError>("--out %s: Not a directory, but %s", folder.string(), kind);
        raise<ValueError>("--out %s: Not a directory: %s is %s", folder.string(), blocker->first.string(),
                          kind);
    }
}

/// The inputs and the job file, which no output may replace. They are looked up by what they are and by
/// where their names lie and lead, so that a run of many inputs checks its outputs in N log N.
class PreciousFiles {
public:
    void add(const path_t& file)
    {
        if (const std::optional<identity_t> identity = identity_of(file))
            m_by_identity.emplace(*identity, file);
        m_by_path.emplace(resolved(file.parent_path()) / file.filename(), file);
        m_by_path.emplace(resolved(file), file);
    }

    /// The file, as it was given, that a file at `place` would replace; null if none.
    const path_t* replaced_by(const path_t& place) const
    {
        if (const std::optional<identity_t> identity = identity_of(place)) {
            if (const auto hit = m_by_identity.find(*identity); hit != m_by_identity.end())
                return &hit->second;
        }
        const auto hit = m_by_path.find(place);
        return hit != m_by_path.end() ? &hit->second : nullptr;
    }

private:
    std::map<identity_t, path_t> m_by_identity;
    std::map<path_t, path_t> m_by_path;
};

/// None for a component that writes none. An empty name is still an output, which names no file.
std::optional<std::string> display_archive_of(const Aux::Job::Component& component)
{
    const auto configurable = std::dynamic_pointer_cast<IConfigurable>(component.instance);
    if (!configurable) return std::nullopt;
    const Configuration defaults = configurable->default_configuration();
    if (!defaults.isMember(display_archive_key)) return std::nullopt;
    const auto usual = get<std::string>(defaults, display_archive_key);
    return concerning(component.tn, [&] { return get(component.config, display_archive_key, usual); });
}

bool is_in_chain(const Aux::Job& job, const Aux::Job::Component& component)
{
    return std::ranges::any_of(job.chain, [&](const std::string& tn) {
        const auto [type, name] = String::parse_pair(tn);
        return type + ":" + name == component.tn;
    });
}

/// The names that the host gives never meet one another, so they come first: a display archive that shares a
/// name with any output is then reported under its own key.
std::vector<Output> outputs_of(const Aux::Job& job, const std::vector<path_t>& inputs)
{
    std::vector<Output> outputs{{"", diagnostics_file}}, archives;
    bool dumps = false;
    for (const Aux::Job::Component& component : job.components) {
        const std::optional<std::string> archive = display_archive_of(component);
        if (!archive) continue;
        archives.push_back({String::format("%s: \"%s\"", component.tn, display_archive_key), *archive});
        dumps |= is_in_chain(job, component);
    }
    if (dumps) outputs.push_back({"", numeric_dump_file});
    for (const path_t& input : inputs)
        outputs.push_back({input.string(), tree_file_of(input)});
    outputs.insert(outputs.end(), archives.begin(), archives.end());
    return outputs;
}

/// Refuses an output that would be misplaced, and gives where it lands.
path_t place_of(const Output& output, const path_t& folder, const path_t& given_folder)
{
    check_nameable(output.name, output.name.string(), marzel::unfinished_name(""));
    const path_t name = output.name.filename();
    if (name.empty() || name == "." || name == "..")
        raise<ValueError>("%s names no file", output.name.string());
    const path_t place = resolved((folder / output.name).parent_path()) / name;
    if (place == folder)
        raise<ValueError>("%s is the output folder %s itself", output.name.string(), given_folder.string());
    if (!lies_within(place, folder))
        raise<ValueError>("%s would lie outside the output folder %s", output.name.string(),
                          given_folder.string());
    return place;
}

/// Refuses an output whose folder cannot be made: a file is in the way, or another output or the lock would
/// have to be its folder, among `written`, the places of every output and of its unfinished form, and the
/// lock.
void check_folders_of(const Output& output, const path_t& place, const std::set<path_t>& written,
                      const path_t& folder, const path_t& given_folder)
{
    const path_t shown = given_folder / output.name;
    for (path_t above = place.parent_path(); above != folder && lies_within(above, folder);
         above = above.parent_path()) {
        if (!written.contains(above)) continue;
        const path_t name = above.lexically_relative(folder);
        raise<ValueError>("%s would make a folder of the %s %s", shown.string(),
                          name == FolderLock::file ? "lock" : "output", (given_folder / name).string());
    }
    if (const auto blocker = first_non_folder(given_folder, output.name.parent_path()))
        raise<ValueError>("%s cannot be made, since %s is %s, not a folder", shown.string(),
                          blocker->first.string(), kind_of(blocker->second));
}

/// Raises with the key in front, if the output has one.
template <typename Action>
auto about(const Output& output, Action action)
{
    return output.key.empty() ? action() : concerning(output.key, action);
}

} // namespace

std::string tree_file_of(const path_t& input)
{
    return input.stem().string() + ".trees.npz";
}

std::vector<path_t> check_outputs(const Aux::Job& job, const path_t& job_file,
                                  const std::vector<path_t>& inputs, const path_t& folder)
{
    check_folder(folder);
    std::map<std::string, path_t> input_by_result;
    PreciousFiles files;
    files.add(job_file);
    for (const path_t& input : inputs) {
        if (const auto [entry, is_new] = input_by_result.emplace(tree_file_of(input), input); !is_new)
            raise<ValueError>("%s and %s would both be written to %s", entry->second.string(), input.string(),
                              entry->first);
        files.add(input);
    }

    const path_t place_of_folder = resolved(folder);
    const path_t place_of_lock = place_of_folder / FolderLock::file;
    const std::vector<Output> outputs = outputs_of(job, inputs);
    std::set<path_t> taken{place_of_lock};
    std::vector<path_t> places;
    for (const Output& output : outputs) {
        about(output, [&] {
            const path_t place = place_of(output, place_of_folder, folder);
            const path_t shown = folder / output.name;
            for (const path_t written : marzel::names_of_output(place)) {
                if (written == place_of_lock)
                    raise<ValueError>("%s is where a run marks the folder as its own", shown.string());
                if (!taken.insert(written).second)
                    raise<ValueError>("%s would be written twice: give each \"%s\" a name of its own",
                                      shown.string(), display_archive_key);
                if (const path_t* file = files.replaced_by(written))
                    raise<ValueError>("the output %s would replace the input %s", shown.string(),
                                      file->string());
                if (marzel::refusal_to_replace(written) != marzel::Refusal::none)
                    raise<ValueError>("%s is taken by what is no file, which no output may replace",
                                      written.string());
            }
            places.push_back(place);
        });
    }
    for (std::size_t n = 0; n < outputs.size(); ++n)
        about(outputs[n], [&] { check_folders_of(outputs[n], places[n], taken, place_of_folder, folder); });
    return places;
}

void clear_earlier_results(const std::vector<path_t>& outputs)
{
    for (const path_t& output : outputs) {
        for (const path_t file : marzel::names_of_output(output)) {
            std::error_code absent;
            if (!fs::is_directory(fs::symlink_status(file, absent))) fs::remove(file, absent);
        }
    }
}

FolderLock::FolderLock()
{
    // The holder removes the file, so it may vanish between opening it and marking it; a mark on a file that
    // has lost its name marks nothing, so then the file that now has the name is taken.
    for (;;) {
        const int descriptor = open(file, O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (descriptor < 0)
            raise<ValueError>("failed to write %s: %s", file, std::generic_category().message(errno));
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int cause = errno;
            close(descriptor);
            if (cause == EWOULDBLOCK) return;
            raise<ValueError>("failed to lock %s: %s", file, std::generic_category().message(cause));
        }
        struct stat marked {};
        if (fstat(descriptor, &marked) == 0 &&
            identity_of(file) == identity_t{marked.st_dev, marked.st_ino}) {
            m_descriptor = descriptor;
            return;
        }
        close(descriptor);
    }
}

FolderLock::~FolderLock()
{
    if (!held()) return;
    // Removed while still marked, so that no later run can take the file just as it loses its name.
    unlink(file);
    close(m_descriptor);
}

Diagnostics::Text::Text(marzel::OutputFile& file) : m_file(file)
{
    setp(m_block.data(), m_block.data() + m_block.size());
}

Diagnostics::Text::int_type Diagnostics::Text::overflow(int_type next)
{
    sync();
    if (traits_type::eq_int_type(next, traits_type::eof())) return traits_type::not_eof(next);
    *pptr() = traits_type::to_char_type(next);
    pbump(1);
    return next;
}

int Diagnostics::Text::sync()
{
    m_file.write(pbase(), pptr() - pbase());
    setp(m_block.data(), m_block.data() + m_block.size());
    return 0;
}

Diagnostics::Diagnostics() : m_file(diagnostics_file), m_terminal(std::cout.rdbuf())
{
    check_written();
    std::cout.rdbuf(&m_text);
}

Diagnostics::~Diagnostics()
{
    // Unless it was closed, the file is dropped as it goes.
    std::cout.rdbuf(m_terminal.rdbuf());
}

void Diagnostics::close()
{
    m_text.pubsync();
    const bool whole = static_cast<bool>(std::cout);
    if (!whole) m_file.abandon();
    m_file.close();
    check_written();
    if (!whole)
        raise<ValueError>("failed to write %s: a part was lost; was the disk full?", diagnostics_file);
}

void Diagnostics::check_written() const
{
    try {
        m_file.check(String::format("failed to write %s", diagnostics_file));
    } catch (const std::runtime_error& failure) {
        raise<ValueError>("%s", failure.what());
    }
}

} // namespace Korvex::Host
