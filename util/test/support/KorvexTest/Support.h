#pragma once

#include "KorvexUtil/Configuration.h"
#include "KorvexUtil/Exceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <sys/wait.h>

/// What the tests of all libraries share.
namespace Korvex::Test {

/// The message of the `Err` that `action` throws; fails the test when it throws none.
template <typename Err = ValueError, typename Action>
std::string error_from(Action&& action)
{
    try {
        action();
    } catch (const Err& error) {
        return message_of(error);
    }
    ADD_FAILURE() << "no error was raised";
    return {};
}

/// Collects what is written to a standard stream during its lifetime.
class Capture {
public:
    explicit Capture(std::ostream& stream = std::cout) : m_stream(stream), m_old(stream.rdbuf(m_text.rdbuf()))
    {
    }
    Capture(const Capture&) = delete;
    ~Capture() { m_stream.rdbuf(m_old); }

    std::string text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    std::ostream& m_stream;
    std::streambuf* m_old;
};

/// A fresh folder that is the working directory during its lifetime.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = std::filesystem::temp_directory_path() / "korvex-XXXXXX";
        m_path = mkdtemp(pattern.data());
        std::filesystem::current_path(m_path);
    }
    ScratchDir(const ScratchDir&) = delete;
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_previous = std::filesystem::current_path();
    std::filesystem::path m_path;
};

struct Outcome {
    int status;
    std::string output; ///< standard output and standard error together
};

/// Runs a shell command.
inline Outcome run(const std::string& command)
{
    FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer{};
    while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), count);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

/// What a script prints, with NumPy imported as `np`; fails the test when the script fails.
/// Debian's NumPy belongs to Debian's own interpreter, whatever comes first on PATH.
inline std::string python(const std::string& script)
{
    const Outcome outcome =
        run("/usr/bin/python3 - <<'SCRIPT'\nimport numpy as np\n" + script + "\nSCRIPT\n");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    return outcome.output;
}

/// One line for each member of the zip file `path`, which must hold JSON: the Python expressions `what`, of
/// the member's `name` and of its value `m`.
inline std::string json_members(const std::string& path, const std::string& what)
{
    return python("import json, zipfile\n"
                  "archive = zipfile.ZipFile('" +
                  path +
                  "')\n"
                  "for name in archive.namelist():\n"
                  "    m = json.loads(archive.read(name))\n"
                  "    print(" +
                  what + ")");
}

inline Configuration json(const std::string& text)
{
    Configuration value;
    std::istringstream(text) >> value;
    return value;
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

} // namespace Korvex::Test
