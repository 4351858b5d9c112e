/*
 * A command-line tool that simulates events as one anode face sees them and writes each to a file
 * of its own. The options name a job file, from which the face is taken before the first event is
 * made. The exit code tells how far a run came: 0 for success, 2 for a failure before there was a
 * face, and 1 for one after.
 */
#include "KorvexAux/DataFiles.h"
#include "KorvexAux/Job.h"
#include "KorvexSim/RandomScene.h"
#include "KorvexUtil/Exceptions.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <optional>

namespace {

using namespace Korvex;

struct Options {
    std::string job;
    std::string out;
    int count = 1;
    std::uint32_t seed = 1;
    int cosmics = 20;
    int blips = 0;
    // Empty selects the anode's first face.
    std::optional<int> face;
};

IAnodeFace::pointer load_face(const Options& options)
{
    const Aux::Job job = Aux::load_job(options.job);
    return concerning(options.job, [&] {
        const IAnodePlane::pointer anode = job.anode_plane();
        job.component(job.anode).configure();
        // On an anode without faces, at(0) throws, which ends the program with code 2.
        IAnodeFace::pointer face = options.face ? anode->face(*options.face) : anode->faces().at(0);
        if (!face) raise<ValueError>("the anode has no face %d", *options.face);
        return face;
    });
}

void make_events(const Options& options, const IAnodeFace& face)
{
    // The scene is given the seed and the ident, but not the count.
    for (int ident = 1; ident <= options.count; ++ident) {
        const auto event =
            Sim::image(face, Sim::random_scene(face, options.seed, ident, options.cosmics, options.blips));
        const std::string path = std::filesystem::path(options.out) / String::format("event-%d.npz", ident);
        Aux::write_event_file(path, event);
        std::cout << path << ": " << event.live.blob.slice.size() << " live blobs" << std::endl;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App app(
        "Writes events of one interaction among cosmic rays and blips, timed as in the example job.");
    app.add_option("job", options.job, "The job file whose anode sees the events")->required();
    app.add_option("--out", options.out, "The folder for event-1.npz, event-2.npz, ...")->required();
    // Applies only to options added from here on, so the help shows defaults for these and not for
    // the required ones above.
    app.option_defaults()->always_capture_default();
    app.add_option("--count", options.count, "How many events")->check(CLI::Range(1, 1'000'000));
    app.add_option("--seed", options.seed, "The same seed gives the same files");
    app.add_option("--cosmics", options.cosmics, "Cosmic rays per event")->check(CLI::Range(0, 500));
    app.add_option("--blips", options.blips, "Deposits of 1 to 5 mm at random places, per event")
        ->check(CLI::Range(0, 100'000));
    app.add_option("--face", options.face, "The face that sees them, by default the anode's first");

    // Declared outside the try block so that the handler can see whether loading succeeded.
    IAnodeFace::pointer face;
    try {
        app.parse(argc, argv);
        face = load_face(options);
        make_events(options, *face);
        return 0;
    } catch (const CLI::Success& help) {
        // CLI11 reports a request for help as an exception. It derives from std::exception, so it
        // must be caught before the general handler.
        return app.exit(help);
    } catch (const std::exception& error) {
        // Bad arguments, such as a count of 0, also arrive here, and give code 2.
        std::cerr << "korvex-make-events: " << String::one_line(message_of(error)) << '\n';
        const bool was_set_up = face != nullptr;
        return was_set_up ? 1 : 2;
    }
}
