#pragma once

#include "KorvexTest/Support.h"
#include "KorvexUtil/Configuration.h"

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include <json/writer.h>

/// The example job, as the host's tests change it.
namespace Korvex::ExampleJob {

/// The settings of the component `name` of `job`.
inline Configuration& config_of(Configuration& job, const std::string& name)
{
    for (Configuration& component : job["components"]) {
        if (component["name"] == name) return component["config"];
    }
    throw std::out_of_range("the example job has no component " + name);
}

/// Writes the example job to `path`, changed by `change`.
inline void write_job(const std::string& path, const std::function<void(Configuration&)>& change)
{
    Configuration job = Test::json(Test::read_file(KORVEX_EXAMPLE_JOB));
    change(job);
    std::ofstream(path) << job;
}

} // namespace Korvex::ExampleJob
