#pragma once

#include <string>

/// The programs that the host's tests run, quoted for a shell command line.
namespace Korvex::Programs {

inline const std::string korvex = "'" KORVEX_BIN_DIR "/korvex' ";
inline const std::string make_events = "'" KORVEX_BIN_DIR "/korvex-make-events' ";

} // namespace Korvex::Programs
