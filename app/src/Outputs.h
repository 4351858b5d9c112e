#pragma once

#include "KorvexAux/Job.h"
#include "KorvexUtil/marzel/OutputFile.h"

#include <array>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <vector>

/// The files of the output folder.
namespace Korvex::Host {

using path_t = std::filesystem::path;

/// The name of an input's result.
std::string tree_file_of(const path_t& input);

/// The files that a run writes, each where it will land. `ValueError`, naming the key and the path, when
/// `folder` can be no folder, or when an output could name no file, would land outside `folder` or on it,
/// would replace an input or the job file, would be written twice, or would need a folder where a file is.
std::vector<path_t> check_outputs(const Aux::Job& job, const path_t& job_file,
                                  const std::vector<path_t>& inputs, const path_t& folder);

/// Removes what an earlier run left under these names, so that only this run's results remain. Folders
/// stay: writing over one fails later, and says so.
void clear_earlier_results(const std::vector<path_t>& outputs);

/// Marks the current directory as the output folder of this run, for as long as it lives, so that a second
/// run into the same folder is refused before it touches anything. The system lets go of the mark when the
/// process ends in any way, so a killed run blocks no later one.
class FolderLock {
public:
    /// The file in the folder that carries the mark. It stays behind only when a run is killed.
    static constexpr const char* file = ".korvex.lock";

    /// Raises when no mark can be made.
    FolderLock();
    FolderLock(const FolderLock&) = delete;
    ~FolderLock();

    /// False when another run holds the folder, which this one must then leave as it is.
    bool held() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

/// While it lives, standard output goes to a file in the working directory, which takes its name only when it
/// is closed.
class Diagnostics {
public:
    Diagnostics();
    Diagnostics(const Diagnostics&) = delete;
    ~Diagnostics();

    /// Where standard output went before.
    std::ostream& terminal() { return m_terminal; }

    /// Raises when any of the text could not be written.
    void close();

private:
    /// Raises once the file has failed.
    void check_written() const;

    /// Passes the text on to the file a block at a time. The file keeps the first failure, which `close`
    /// reports.
    class Text : public std::streambuf {
    public:
        explicit Text(marzel::OutputFile& file);

    protected:
        int_type overflow(int_type next) override;
        int sync() override;

    private:
        marzel::OutputFile& m_file;
        /// As much as a run killed in the middle may lose of the text, as when it went through a file buffer.
        std::array<char, BUFSIZ> m_block{};
    };

    marzel::OutputFile m_file;
    Text m_text{m_file};
    std::ostream m_terminal;
};

} // namespace Korvex::Host
