#include "KorvexClus/Facade_Grouping.h"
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

/// The three tables of the dump, which grow cluster by cluster.
struct Tables {
    std::vector<blob_row_t> blobs;
    std::vector<point_row_t> points;
    std::vector<edge_row_t> ppedges;
    std::unordered_map<const Blob*, std::size_t> row_of_blob;

    void add_blobs(const Cluster& cluster)
    {
        for (const Blob* blob : cluster.children()) {
            row_of_blob[blob] = blobs.size();
            blobs.push_back(blob_row(*blob));
        }
    }

    void add_graph(const Cluster& cluster)
    {
        const MCUGraph& graph = cluster.Create_graph(true);
        const std::size_t offset = points.size();
        for (std::size_t vertex = 0; vertex < graph.nvertices(); ++vertex)
            add_point(cluster, cluster.point3d(graph[vertex].index));
        for (const auto& [source, target, weight] : graph.edge_list())
            ppedges.push_back(as_floats(offset + source, offset + target, weight));
    }

    /// The blob is the one found at the position as stored, so blobs that share a point give it one owner.
    void add_point(const Cluster& cluster, const geo_point_t& point)
    {
        const double x = as_stored(point.x()), y = as_stored(point.y()), z = as_stored(point.z());
        const Blob* blob = cluster.get_closest_point_blob({x, y, z}).second;
        if (!blob) raise<ValueError>("graph2json: no blob at the point %s", point);
        points.push_back(as_floats(x, y, z, blob->charge() / blob->npoints(), row_of_blob[blob]));
    }
};

template <std::size_t ncolumns>
void arr2file(const std::vector<std::array<float, ncolumns>>& rows, const std::string& name,
              marzel::Archive& out)
{
    const std::string dtype = ElementType::of<float>().code();
    Stream::write(out, name, std::as_bytes(std::span(rows)), {rows.size(), ncolumns}, dtype);
    std::cout << "ten->dtype() " << dtype << std::endl;
}

} // namespace

void graph2json(const Grouping& grouping, const std::string& filename)
{
    Tables tables;
    for (const Cluster* cluster : grouping.children())
        tables.add_blobs(*cluster);
    for (const Cluster* cluster : grouping.children())
        tables.add_graph(*cluster);

    marzel::Archive out(filename, 1, marzel::Partial::dropped);
    arr2file(tables.blobs, "blobs", out);
    arr2file(tables.points, "points", out);
    arr2file(tables.ppedges, "ppedges", out);
    out.close();
}

} // namespace Korvex::PointCloud::Facade
