#pragma once

#include "KorvexAux/Job.h"

#include <filesystem>
#include <fstream>
#include <vector>

/// The files of the output folder.
namespace Korvex::Host {

using path_t = std::filesystem::path;

/// The name of an input's result.
std::string tree_file_of(const path_t& input);

/// `ValueError` when two outputs would share a file, or when something written in `folder` would replace an
/// input or the job file.
void check_outputs(const Aux::Job& job, const path_t& job_file, const std::vector<path_t>& inputs,
                   const path_t& folder);

/// While it lives, standard output goes to a file in the working directory.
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
    std::filebuf m_file;
    std::ostream m_terminal;
};

} // namespace Korvex::Host
