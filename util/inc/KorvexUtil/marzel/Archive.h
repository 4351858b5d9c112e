#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace marzel {

/// How a zip file holds its members.
enum class Packing { deflated, stored };

/// An archive file being written. Members carry a fixed time and owner, so equal content gives equal bytes.
///
/// Every failure is a `std::runtime_error` that names the file. Only `close()` can vouch for the whole
/// archive: the destructor completes it as well, but has to keep quiet about errors.
class Archive {
public:
    /// Creates the file and its folder, in the format that `output_filters` reads from the name.
    explicit Archive(const std::string& path, int level = 1);

    /// A zip file whatever the name, for names that are temporary or partly the user's ("run_gz.trees.npz").
    static Archive zip(const std::string& path, Packing packing = Packing::deflated);

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    /// Adds a member whose body is the pieces joined.
    void write(const std::string& name, std::initializer_list<std::string_view> pieces);

    /// Completes the archive. Closing it again does nothing.
    void close();

private:
    struct Chain;
    Archive(std::string path, std::unique_ptr<Chain> chain);

    std::string m_path;
    std::unique_ptr<Chain> m_chain; ///< null once closed
};

} // namespace marzel
