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

const std::string float_code = ElementType::of<float>().code();

template <std::size_t ncolumns>
void arr2file(const std::vector<std::array<float, ncolumns>>& rows, const std::string& name,
              marzel::Archive& out)
{
    Stream::write(out, name, std::as_bytes(std::span(rows)), {rows.size(), ncolumns}, float_code);
}

/// The three tables of the dump, each made with room for all its rows, written, and let go before the next:
/// for an event of 1.6 million points they take a hundred megabytes, and the archive holds a copy of the one
/// it is writing.
class Tables {
public:
    Tables(const Grouping& grouping, marzel::Archive& out) : m_clusters(grouping.children()), m_out(out) {}

    void write_blobs()
    {
        std::vector<blob_row_t> rows;
        std::size_t nblobs = 0;
        for (const Cluster* cluster : m_clusters)
            nblobs += cluster->nchildren();
        rows.reserve(nblobs);
        m_row_of_blob.reserve(nblobs);
        for (const Cluster* cluster : m_clusters) {
            for (const Blob* blob : cluster->children()) {
                m_row_of_blob[blob] = rows.size();
                rows.push_back(blob_row(*blob));
            }
        }
        arr2file(rows, "blobs", m_out);
    }

    void write_points()
    {
        std::vector<point_row_t> rows;
        std::size_t npoints = 0;
        for (const Cluster* cluster : m_clusters)
            npoints += cluster->Create_graph(true).nvertices();
        rows.reserve(npoints);
        for (const Cluster* cluster : m_clusters) {
            const MCUGraph& graph = cluster->Create_graph(true);
            for (std::size_t vertex = 0; vertex < graph.nvertices(); ++vertex)
                rows.push_back(point_row(*cluster, cluster->point3d(graph[vertex].index)));
        }
        m_row_of_blob = {};
        arr2file(rows, "points", m_out);
    }

    /// A graph's vertices follow those of the graphs before it.
    void write_edges()
    {
        std::vector<edge_row_t> rows;
        std::size_t nedges = 0;
        for (const Cluster* cluster : m_clusters)
            nedges += cluster->Create_graph(true).edge_list().size();
        rows.reserve(nedges);
        std::size_t offset = 0;
        for (const Cluster* cluster : m_clusters) {
            const MCUGraph& graph = cluster->Create_graph(true);
            for (const auto& [source, target, weight] : graph.edge_list())
                rows.push_back(as_floats(offset + source, offset + target, weight));
            offset += graph.nvertices();
        }
        arr2file(rows, "ppedges", m_out);
    }

private:
    /// The blob is the one found at the position as stored, so blobs that share a point give it one owner.
    point_row_t point_row(const Cluster& cluster, const geo_point_t& point)
    {
        const double x = as_stored(point.x()), y = as_stored(point.y()), z = as_stored(point.z());
        const Blob* blob = cluster.get_closest_point_blob({x, y, z}).second;
        if (!blob) raise<ValueError>("graph2json: no blob at the point %s", point);
        return as_floats(x, y, z, blob->charge() / blob->npoints(), m_row_of_blob[blob]);
    }

    const Grouping::children_type& m_clusters;
    marzel::Archive& m_out;
    std::unordered_map<const Blob*, std::size_t> m_row_of_blob;
};

} // namespace

void graph2json(const Grouping& grouping, const std::string& filename)
{
    marzel::Archive out(filename, 1, marzel::Partial::dropped);
    Tables tables(grouping, out);
    tables.write_blobs();
    tables.write_points();
    tables.write_edges();
    // A line for each table once all are written, so that a dump that fails while its tables are made says
    // nothing, as when they were all made before the first was written.
    for (int table = 0; table < 3; ++table)
        std::cout << "ten->dtype() " << float_code << std::endl;
    out.close();
}

} // namespace Korvex::PointCloud::Facade
