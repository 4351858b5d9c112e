#include "Run.h"

#include "KorvexUtil/Logging.h"

#include <CLI/CLI.hpp>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

/// An event frees its trees and tensors only to allocate the like again. By default glibc would hand that
/// memory back to the system in between, and then pay for every page anew.
void keep_freed_memory()
{
#ifdef __GLIBC__
    constexpr int megabyte = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, 32 * megabyte);
    mallopt(M_TRIM_THRESHOLD, 1024 * megabyte);
    mallopt(M_TOP_PAD, 16 * megabyte);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    using namespace Korvex;
    keep_freed_memory();

    Host::Request request;
    std::string log_level = "info";
    CLI::App app("Passes each input through the nodes of a job.");
    app.add_option("job", request.job, "The job file (JSON)")->required();
    app.add_option("inputs", request.inputs, "Event files or tree files (.npz)")->required();
    app.add_option("--out", request.out, "The folder that receives all results")->required();
    app.add_option("--log-level", log_level, "trace, debug, info, warning, error, critical or off")
        ->capture_default_str();

    try {
        app.parse(argc, argv);
        Log::set_level(log_level);
        return Host::run(request);
    } catch (const CLI::Success& help) {
        return app.exit(help);
    } catch (const std::exception& error) {
        Host::report(error);
        return Host::not_started;
    }
}
