#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace marzel {

/// How a zip file holds its members.
enum class Packing { deflated, stored };

/// What becomes of an archive whose writing stopped short, by an error or by being destroyed unclosed: a
/// record of events keeps the members that came before, while a result that is only of use whole is dropped.
enum class Partial { kept, dropped };

/// An archive file being written. Members carry a fixed time and owner, so equal content gives equal bytes.
///
/// The file appears under its name only once it is complete; until then it has its unfinished name.
/// Every failure is a `std::runtime_error` that names the file. Only `close()` can vouch for the whole
/// archive: the destructor completes it as well, unless it is to be dropped, but has to keep quiet about
/// errors.
class Archive {
public:
    /// Creates the file and its folder, in the format that `output_filters` reads from the name.
    explicit Archive(const std::string& path, int level = 1, Partial partial = Partial::kept);

    /// A zip file whatever the name, for names that are partly the user's ("run_gz.trees.npz").
    static Archive zip(const std::string& path, Packing packing = Packing::deflated,
                       Partial partial = Partial::kept);

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    /// Adds a member whose body is the pieces joined.
    void write(const std::string& name, std::initializer_list<std::string_view> pieces);

    /// Makes the members so far readable under the archive's name, while more may follow, so that a process
    /// that ends unexpectedly leaves them. The cost is that of the members since the last time. Only zip
    /// files do so, below 4 GB and 65,535 members, and only where the file system can swap two names in one
    /// step; elsewhere what is under the name is brought up to date when the archive is closed.
    void publish();

    /// Completes the archive. Closing it again does nothing.
    void close();

private:
    struct Chain;
    Archive(std::string path, Partial partial, std::unique_ptr<Chain> chain);

    /// Called when the archive will not be whole: if it is to be dropped, it will not appear.
    void give_up() noexcept;

    std::string m_path;
    Partial m_partial;
    std::unique_ptr<Chain> m_chain; ///< null once closed
};

} // namespace marzel
