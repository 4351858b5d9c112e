#include "KorvexClus/Facade_Grouping.h"
#include "KorvexUtil/Stop.h"
#include "KorvexUtil/Stream.h"

#include <array>
#include <iostream>
#include <unordered_map>

namespace Korvex::PointCloud::Facade {

namespace {

constexpr std::size_t max_corners = 12;

/// The charge, the number of corners, and x, y, z of each.
using blob_row_t = std::array<float, 2 + 3 * max_corners>;

/// x, y, z, the point's share of its blob's charge, and that blob's row.
using point_row_t = std::array<float, 5>;

/// The rows of the two points, and the weight.
using edge_row_t = std::array<float, 3>;

template <typename... Numbers>
std::array<float, sizeof...(Numbers)> as_floats(Numbers... numbers)
{
    return {static_cast<float>(numbers)...};
}

/// The value that a table will hold. Without `volatile`, GCC 12 drops the rounding when it vectorises a pair.
double as_stored(double value)
{
    const volatile auto rounded = static_cast<float>(value);
    return rounded;
}

blob_row_t blob_row(const Blob& blob)
{
    const std::vector<geo_point_t> corners = blob.corners();
    const std::size_t ncorners = std::min(corners.size(), max_corners);
    blob_row_t row{};
    auto next = std::ranges::copy(as_floats(blob.charge(), ncorners), row.begin()).out;
    for (const geo_point_t& corner : corners | std::views::take(ncorners))
        next = std::ranges::copy(as_floats(corner.x(), corner.y(), corner.z()), next).out;
    return row;
}

/// The table is let go as soon as it is written: those of an event of 1.6 million points take a hundred
/// megabytes, and the archive holds a copy of the one that it is writing.
template <std::size_t ncolumns>
void arr2file(std::vector<std::array<float, ncolumns>> rows, const std::string& name, marzel::Archive& out)
{
    const std::string dtype = ElementType::of<float>().code();
    Stream::write(out, name, std::as_bytes(std::span(rows)), {rows.size(), ncolumns}, dtype);
    std::cout << "ten->dtype() " << dtype << std::endl;
}

std::size_t count_blobs(const Grouping& grouping)
{
    std::size_t nblobs = 0;
    for (const Cluster* cluster : grouping.children())
        nblobs += cluster->nchildren();
    return nblobs;
}

std::vector<blob_row_t> blob_rows(const Grouping& grouping)
{
    std::vector<blob_row_t> rows;
    rows.reserve(count_blobs(grouping));
    for (const Cluster* cluster : grouping.children()) {
        for (const Blob* blob : cluster->children())
            rows.push_back(blob_row(*blob));
    }
    return rows;
}

using row_of_blob_t = std::unordered_map<const Blob*, std::size_t>;

row_of_blob_t row_of_each_blob(const Grouping& grouping)
{
    row_of_blob_t row_of_blob;
    row_of_blob.reserve(count_blobs(grouping));
    std::size_t row = 0;
    for (const Cluster* cluster : grouping.children()) {
        for (const Blob* blob : cluster->children())
            row_of_blob[blob] = row++;
    }
    return row_of_blob;
}

/// The blob is the one found at the position as stored, so blobs that share a point give it one owner.
point_row_t point_row(const Cluster& cluster, const geo_point_t& point, row_of_blob_t& row_of_blob)
{
    const double x = as_stored(point.x()), y = as_stored(point.y()), z = as_stored(point.z());
    const Blob* blob = cluster.get_closest_point_blob({x, y, z}).second;
    if (!blob) raise<ValueError>("graph2json: no blob at the point %s", point);
    return as_floats(x, y, z, blob->charge() / blob->npoints(), row_of_blob[blob]);
}

/// The points of every cluster's graph. Of what the event holds, only they and the graphs can make the dump
/// fail, or take long, so they are made before the file is opened.
std::vector<point_row_t> point_rows(const Grouping& grouping)
{
    row_of_blob_t row_of_blob = row_of_each_blob(grouping);
    std::vector<point_row_t> rows;
    std::size_t npoints = 0;
    for (const Cluster* cluster : grouping.children()) {
        Stop::check_point();
        npoints += cluster->Create_graph(true).nvertices();
    }
    rows.reserve(npoints);
    for (const Cluster* cluster : grouping.children()) {
        const MCUGraph& graph = cluster->Create_graph(true);
        for (std::size_t vertex = 0; vertex < graph.nvertices(); ++vertex)
            rows.push_back(point_row(*cluster, cluster->point3d(graph[vertex].index), row_of_blob));
    }
    return rows;
}

/// A graph's vertices follow those of the graphs before it.
std::vector<edge_row_t> edge_rows(const Grouping& grouping)
{
    std::vector<edge_row_t> rows;
    std::size_t nedges = 0;
    for (const Cluster* cluster : grouping.children())
        nedges += cluster->Create_graph(true).edge_list().size();
    rows.reserve(nedges);
    std::size_t offset = 0;
    for (const Cluster* cluster : grouping.children()) {
        const MCUGraph& graph = cluster->Create_graph(true);
        for (const auto& [source, target, weight] : graph.edge_list())
            rows.push_back(as_floats(offset + source, offset + target, weight));
        offset += graph.nvertices();
    }
    return rows;
}

} // namespace

void graph2json(const Grouping& grouping, const std::string& filename)
{
    std::vector<point_row_t> points = point_rows(grouping);
    marzel::Archive out(filename, 1, marzel::Partial::dropped);
    arr2file(blob_rows(grouping), "blobs", out);
    arr2file(std::move(points), "points", out);
    arr2file(edge_rows(grouping), "ppedges", out);
    out.close();
}

} // namespace Korvex::PointCloud::Facade
