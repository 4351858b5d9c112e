#include "Run.h"

#include "Chain.h"
#include "Outputs.h"

#include "KorvexAux/DataFiles.h"
#include "KorvexIface/ITerminal.h"
#include "KorvexUtil/Exceptions.h"
#include "KorvexUtil/Logging.h"
#include "KorvexUtil/Stop.h"

#include <array>
#include <chrono>
#include <csignal>
#include <ctime>
#include <iostream>
#include <optional>

namespace Korvex::Host {

namespace {

namespace fs = std::filesystem;

constexpr std::array stop_signals{SIGINT, SIGTERM, SIGHUP};

/// The first of them that came while the inputs ran.
volatile std::sig_atomic_t stop_signal = 0;

/// One request may come twice: `timeout`, for one, signals the process and then its group. So a signal this
/// soon after the first counts as the same request.
constexpr long repeat_window_ns = 500'000'000;
timespec first_signal_time{};

/// A run started by `nohup` keeps ignoring the hang-up. A shell has its background jobs ignore SIGINT, so
/// that one is handled all the same, as it always was.
bool is_left_ignored(int number)
{
    struct sigaction inherited {};
    return number == SIGHUP && sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
}

/// Until the inputs run nothing is written, so a signal ends the process at once, as it would by default.
void end_setup_on_signals()
{
    for (const int number : stop_signals) {
        if (!is_left_ignored(number)) std::signal(number, SIG_DFL);
    }
}

long nanoseconds_between(const timespec& earlier, const timespec& later)
{
    constexpr long per_second = 1'000'000'000;
    return (later.tv_sec - earlier.tv_sec) * per_second + (later.tv_nsec - earlier.tv_nsec);
}

/// Only what is safe in a signal handler: the clock, and stores to `sig_atomic_t` and lock-free atomics.
void note_signal(int number)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (stop_signal == 0) {
        first_signal_time = now;
        stop_signal = number;
    } else if (nanoseconds_between(first_signal_time, now) >= repeat_window_ns) {
        Stop::request();
    }
}

/// An archive is unreadable until it is closed, so no signal that we can expect may end the process. The
/// first one lets the current event finish; a second one gives it up where the nodes can stop.
void defer_signals()
{
    struct sigaction deferred {};
    deferred.sa_handler = note_signal;
    deferred.sa_flags = SA_RESTART;
    // Each handler ends before the next begins, so that two signals in quick succession both count.
    sigemptyset(&deferred.sa_mask);
    for (const int number : stop_signals)
        sigaddset(&deferred.sa_mask, number);
    for (const int number : stop_signals) {
        if (!is_left_ignored(number)) sigaction(number, &deferred, nullptr);
    }
    for (const int number : {SIGPIPE, SIGXFSZ})
        std::signal(number, SIG_IGN);
}

std::string name_of_signal(int number)
{
    switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return String::format("signal %d", number);
    }
}

/// Reports the error of an action, if it has one.
bool succeeds(const std::string& subject, auto action)
{
    try {
        concerning(subject, action);
        return true;
    } catch (const std::exception& error) {
        report(error);
        return false;
    }
}

void enter(const path_t& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error) fs::current_path(folder, error);
    if (error) raise<ValueError>("%s", error.message());
}

/// Writes the tree file of one input, and returns its ident.
int process(const Chain& chain, const path_t& input)
{
    const Log::EventLog event_log;
    const ITensorSet::pointer trees = chain.process(input);
    Aux::write_tree_file(tree_file_of(input), *trees);
    return trees->ident();
}

/// Runs one input, and says how it went. A stop request is thrown on.
std::string outcome_of(const Chain& chain, const path_t& input, bool& succeeded)
{
    try {
        return String::format("ident %d", concerning(input, [&] { return process(chain, input); }));
    } catch (const Stop::Requested&) {
        throw;
    } catch (const std::exception& error) {
        report(error);
        succeeded = false;
        return "failed";
    }
}

/// The inputs' paths are relative to `origin`.
ExitStatus process_all(const Chain& chain, const std::vector<path_t>& inputs, const path_t& origin,
                       std::ostream& terminal)
{
    bool all_succeeded = true;
    bool given_up = false;
    std::size_t done = 0;
    while (done < inputs.size() && stop_signal == 0) {
        const path_t& input = inputs[done];
        const auto begin = std::chrono::steady_clock::now();
        std::string outcome;
        try {
            outcome = outcome_of(chain, origin / input, all_succeeded);
            ++done;
        } catch (const Stop::Requested&) {
            outcome = "given up";
            given_up = true;
        }
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - begin;
        terminal << String::format("%d of %d  %s  %s  %.2f s", done + (given_up ? 1 : 0), inputs.size(),
                                   String::one_line(input.string()), outcome, seconds.count())
                 << std::endl;
        if (given_up) break;
    }
    // A signal during the last input, which was finished all the same, leaves nothing out.
    if (done == inputs.size()) return all_succeeded ? all_done : incomplete;
    std::string message = String::format("stopped by %s after %d of %d inputs", name_of_signal(stop_signal),
                                         done, inputs.size());
    if (given_up) message += String::format(", giving up %s", String::one_line(inputs[done].string()));
    report(std::runtime_error(message));
    return given_up ? ExitStatus(given_up_by_signal + stop_signal) : incomplete;
}

bool finish(const Aux::Job& job, const Chain& chain)
{
    const Log::EventLog closing_log;
    bool all_succeeded = succeeds("end of the stream", [&] { chain.end_stream(); });
    for (const Aux::Job::Component& component : job.components) {
        if (const auto terminal = std::dynamic_pointer_cast<ITerminal>(component.instance))
            all_succeeded &= succeeds(component.tn, [&] { terminal->finalize(); });
    }
    return all_succeeded;
}

} // namespace

ExitStatus run(const Request& request)
{
    std::optional<FolderLock> lock; // let go of last, once the components have closed their files
    end_setup_on_signals();
    const Aux::Job job = Aux::load_job(request.job);
    const std::vector<path_t> outputs = check_outputs(job, request.job, request.inputs, request.out);

    // Configuring writes nothing, so a job that cannot be set up leaves the output folder as it was, or
    // absent.
    const Chain chain = concerning(request.job, [&] {
        const Log::EventLog setup_log; // its repeated lines are counted apart from the first event's
        for (const Aux::Job::Component& component : job.components)
            component.configure();
        return Chain(job);
    });
    defer_signals();

    // The file names in the components' settings are relative to the output folder.
    const path_t origin = fs::current_path();
    if (!succeeds(request.out, [&] {
            enter(request.out);
            lock.emplace();
        }))
        return incomplete;
    // A folder that another run holds stays: had this run just made it, the other one came in a moment
    // later, and is writing there now.
    if (!lock->held())
        raise<ValueError>("%s: another run is writing in this folder, and holds %s", request.out.string(),
                          FolderLock::file);

    // Not before now, so that a job that cannot be set up spares the files of an earlier run. Should this run
    // fail, those must not pass for its results.
    if (!succeeds(request.out, [&] { clear_earlier_results(outputs); })) return incomplete;
    std::optional<Diagnostics> diagnostics;
    if (!succeeds(request.out, [&] { diagnostics.emplace(); })) return incomplete;

    const ExitStatus processed = process_all(chain, request.inputs, origin, diagnostics->terminal());
    bool complete = finish(job, chain);
    complete &= succeeds(request.out, [&] { diagnostics->close(); });
    if (processed != all_done) return processed;
    return complete ? all_done : incomplete;
}

void report(const std::exception& error)
{
    std::cerr << "korvex: " + String::one_line(message_of(error)) + "\n";
    if (const Log::logptr_t log = Log::logger("korvex"); log->should_log(spdlog::level::debug))
        log->debug("{}", error.what());
}

} // namespace Korvex::Host
