#include "Run.h"

#include "Chain.h"
#include "Outputs.h"

#include "KorvexAux/DataFiles.h"
#include "KorvexIface/ITerminal.h"
#include "KorvexUtil/Exceptions.h"
#include "KorvexUtil/Logging.h"

#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>

namespace Korvex::Host {

namespace {

namespace fs = std::filesystem;

volatile std::sig_atomic_t stop_signal = 0;

/// An archive is unreadable until it is closed, so no signal that we can expect may end the process.
void defer_signals()
{
    struct sigaction deferred {};
    deferred.sa_handler = [](int number) { stop_signal = number; };
    deferred.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM})
        sigaction(number, &deferred, nullptr);
    for (const int number : {SIGPIPE, SIGXFSZ})
        std::signal(number, SIG_IGN);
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

/// The inputs' paths are relative to `origin`.
bool process_all(const Chain& chain, const std::vector<path_t>& inputs, const path_t& origin,
                 std::ostream& terminal)
{
    bool all_succeeded = true;
    std::size_t count = 0;
    while (count < inputs.size() && stop_signal == 0) {
        const path_t& input = inputs[count++];
        const auto begin = std::chrono::steady_clock::now();
        std::string outcome = "failed";
        all_succeeded &= succeeds(
            origin / input, [&] { outcome = String::format("ident %d", process(chain, origin / input)); });
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - begin;
        terminal << String::format("%d of %d  %s  %s  %.2f s", count, inputs.size(),
                                   String::one_line(input.string()), outcome, seconds.count())
                 << std::endl;
    }
    if (stop_signal == 0) return all_succeeded;
    report(std::runtime_error(String::format("stopped by %s after %d of %d inputs",
                                             stop_signal == SIGINT ? "SIGINT" : "SIGTERM", count,
                                             inputs.size())));
    return false;
}

bool finish(const Aux::Job& job, const Chain& chain)
{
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
    const Aux::Job job = Aux::load_job(request.job);
    const std::vector<path_t> outputs = check_outputs(job, request.job, request.inputs, request.out);
    defer_signals();

    // Configuring writes nothing, so a job that cannot be set up leaves the output folder as it was, or
    // absent.
    const Chain chain = concerning(request.job, [&] {
        for (const Aux::Job::Component& component : job.components)
            component.configure();
        return Chain(job);
    });

    // The file names in the components' settings are relative to the output folder.
    const path_t origin = fs::current_path();
    if (!succeeds(request.out, [&] { enter(request.out); })) return incomplete;

    // Not before now, so that a job that cannot be set up spares the files of an earlier run. Should this run
    // fail, those must not pass for its results.
    if (!succeeds(request.out, [&] { clear_earlier_results(outputs); })) return incomplete;
    std::optional<Diagnostics> diagnostics;
    if (!succeeds(request.out, [&] { diagnostics.emplace(); })) return incomplete;

    bool complete = process_all(chain, request.inputs, origin, diagnostics->terminal());
    complete &= finish(job, chain);
    complete &= succeeds(request.out, [&] { diagnostics->close(); });
    return complete ? all_done : incomplete;
}

void report(const std::exception& error)
{
    std::cerr << "korvex: " + String::one_line(message_of(error)) + "\n";
    if (const Log::logptr_t log = Log::logger("korvex"); log->should_log(spdlog::level::debug))
        log->debug("{}", error.what());
}

} // namespace Korvex::Host
