#pragma once

#include <string>

/// The programs that the host's tests run, quoted for a shell command line.
namespace Korvex::Programs {

inline const std::string korvex = "'" KORVEX_BIN_DIR "/korvex' ";
inline const std::string make_events = "'" KORVEX_BIN_DIR "/korvex-make-events' ";

/// Finds the plug-in "KorvexHold" too, whose node "Hold" makes an event last until the test lets it go.
inline const std::string korvex_with_hold = "LD_LIBRARY_PATH='" KORVEX_HOLD_DIR "' " + korvex;

} // namespace Korvex::Programs
