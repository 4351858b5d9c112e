#pragma once

#include "KorvexUtil/Point.h"
#include "KorvexUtil/marzel/Archive.h"

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

/// The writer for the event display: point sets and patches as JSON members of a zip file.
/// Positions are in millimetres, rounded to 0.01; a number that is not finite becomes null.
namespace Korvex::Tolu {

/// Something that the display can show.
class Object {
public:
    virtual ~Object() = default;

    const std::string& name() const { return m_name; }

    /// Continues an open JSON object with this object's fields, each behind a comma.
    virtual void append_fields(std::string& json) const = 0;

protected:
    explicit Object(std::string name) : m_name(std::move(name)) {}

    std::string m_name;
};

/// Points with their charge and cluster, named after the algorithm that made them.
class Points : public Object {
public:
    Points(std::string detector, std::string algorithm, int a = 0, int b = 0, int c = 0);

    void detector(std::string name) { m_detector = std::move(name); }
    const std::string& algorithm() const { return m_name; }
    void algorithm(std::string name) { m_name = std::move(name); }

    /// Drops the points, and their room, and takes the three numbers that identify the next ones.
    void reset(int a, int b, int c);

    /// Makes room for so many more points, which a busy event would otherwise over-allocate by half.
    void reserve_more(std::size_t count) { m_entries.reserve(m_entries.size() + count); }
    void append(const Point& point, double charge, int cluster_id)
    {
        m_entries.push_back({point, charge, cluster_id});
    }

    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }

    /// Keeps only the first `count` points.
    void truncate(std::size_t count) { m_entries.erase(m_entries.begin() + count, m_entries.end()); }

    /// The cluster of the last point; 0 without points, so that counting on from it starts at 1.
    int back_cluster_id() const { return empty() ? 0 : m_entries.back().cluster_id; }

    void append_fields(std::string& json) const override;

private:
    struct Entry {
        Point point;
        double charge;
        int cluster_id;
    };

    std::string m_detector;
    std::array<int, 3> m_numbers;
    std::vector<Entry> m_entries;
};

/// Convex areas of the y-z plane.
class Patches : public Object {
public:
    /// Corners within `tolerance` of each other are drawn as one, unless fewer than `minpts` would remain.
    Patches(std::string name, double tolerance, std::size_t minpts);

    /// The corners of the next patch, in any order.
    std::vector<double> m_y, m_z;

    /// Turns the gathered corners, if there are any, into one patch.
    void flush();

    std::size_t size() const { return m_outlines.size(); }
    void clear();

    /// Keeps only the first `count` patches.
    void truncate(std::size_t count) { m_outlines.erase(m_outlines.begin() + count, m_outlines.end()); }

    void append_fields(std::string& json) const override;

private:
    double m_tolerance;
    std::size_t m_minpts;
    std::vector<std::vector<Point>> m_outlines;
};

/// Writes each object as the member "<index>/<name>.json". A name that comes again begins the next index.
/// At the end of each event what was written becomes readable under the archive's name, so that a process
/// that is killed leaves it. Failures are errors; the destructor completes an open archive too, but cannot
/// report any.
class Sink {
public:
    /// Closes the present archive, if any, and begins the zip file `name` at `index`. The file is touched
    /// only by the first `write` or by `close`, so a job that never gets going leaves an earlier one in
    /// place.
    void reset(const std::string& name, int index = 0);

    /// The run, sub-run and event numbers for the objects written from now on.
    void set_rse(int run, int subrun, int event);

    void write(const Object& object);

    /// Keeps what follows apart from what was written so far, even if none of its names comes again, and
    /// makes that readable.
    void end_event();

    void close();

private:
    marzel::Archive& archive();

    std::optional<std::string> m_path;
    std::optional<marzel::Archive> m_out; ///< empty until it is needed
    long m_index = 0;
    std::set<std::string> m_seen; ///< the names under the present index
    int m_runNo = 0;
    int m_subRunNo = 0;
    int m_eventNo = 0;
};

} // namespace Korvex::Tolu
