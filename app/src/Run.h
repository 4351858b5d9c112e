#pragma once

#include <exception>
#include <filesystem>
#include <vector>

/// The host: it stands in for the toolkit's application and graph engine.
namespace Korvex::Host {

enum ExitStatus : int {
    all_done = 0,
    incomplete = 1,          ///< an input failed, output could not be written, or a signal left inputs out
    not_started = 2,         ///< bad usage, or a job that cannot be set up
    given_up_by_signal = 128 ///< plus the number of the signal: a second one gave up the current input
};

struct Request {
    std::filesystem::path job;
    std::vector<std::filesystem::path> inputs;
    std::filesystem::path out;
};

/// Passes each input through the job's chain, working inside the output folder. Failures from then on are
/// reported and the run goes on where it can; what keeps the job from being set up is thrown.
ExitStatus run(const Request& request);

/// Tells the user in one line, and at debug level logs where the error came from.
void report(const std::exception& error);

} // namespace Korvex::Host
