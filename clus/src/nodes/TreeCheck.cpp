#include "nodes/TreeCheck.h"

#include "KorvexClus/Facade_Cluster.h"
#include "KorvexUtil/Units.h"
#include "sampling/Limits.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Korvex::Clus {

namespace {

using PointCloud::Array;
using PointCloud::Dataset;
using PointCloud::Tree::node_t;
using PointCloud::Tree::Points;

constexpr double max_charge = std::numeric_limits<float>::max();
constexpr double max_wire = 1e8; // so that sums of a few stay within an int
constexpr double any_size = std::numeric_limits<double>::infinity();

/// One array of one cloud.
struct Column {
    std::string_view cloud;
    std::string_view name;
    const Array& array;

    /// An array of the wrong width fails when it is read, but one of the right width would be misread.
    template <typename T>
    void expect(double limit) const
    {
        if (array.element_size() != sizeof(T)) return;
        if ((array.type().kind == 'f') != std::is_floating_point_v<T>)
            reject("has type " + array.dtype() + ", not " + PointCloud::ElementType::of<T>().code());
        for (const double value : array.elements<T>()) {
            if (!(std::abs(value) <= limit))
                reject(String::format("holds %s, which is out of range", String::exact(value)));
        }
    }

    [[noreturn]] void reject(const std::string& fault) const
    {
        raise<ValueError>("array \"%s\" of cloud \"%s\" %s", name, cloud, fault);
    }
};

/// A name means the same in every cloud that the steps read.
void check_column(const Column& column)
{
    const std::string_view name = column.name;
    if (name == "x" || name == "y" || name == "z" || name.starts_with("center_")) {
        column.expect<double>(max_position);
    } else if (name.find("wire_") != std::string_view::npos && !name.ends_with("_coord")) {
        column.expect<int>(name.ends_with("_interval") ? any_size : max_wire);
    } else if (name == "npoints" || name.starts_with("slice_index") || name == "wind") {
        column.expect<int>(any_size);
    } else if (name == "charge") {
        column.expect<double>(max_charge);
    } else if (name == "charge_err" || name == "xbeg" || name == "xend") {
        column.expect<double>(any_size);
    }
}

void check_values(std::string_view cloud_name, const Dataset& cloud)
{
    for (std::size_t index = 0; index < cloud.arrays().size(); ++index)
        check_column({cloud_name, cloud.keys()[index], cloud.arrays()[index]});
}

bool holds_points(std::string_view cloud_name)
{
    return cloud_name == "3d" || cloud_name.starts_with("2dp");
}

std::size_t rows_of(const Points& blob, std::string_view cloud_name)
{
    const Dataset* cloud = blob.find_pc(cloud_name);
    return cloud ? cloud->size_major() : 0;
}

/// A point has one index in all views of its cluster. So a tree may do without a view, but a blob may not.
void check_view(const node_t& root, std::string_view view)
{
    bool is_in_use = false;
    const Points* odd_blob = nullptr;
    for (const auto& cluster : root.child_nodes()) {
        for (const auto& blob : cluster->child_nodes()) {
            const std::size_t nrows = rows_of(blob->value, view);
            is_in_use |= nrows > 0;
            if (nrows != rows_of(blob->value, "3d")) odd_blob = &blob->value;
        }
    }
    if (!is_in_use || !odd_blob) return;
    raise<ValueError>("a blob has %d rows in cloud \"%s\" but %d in \"3d\"", rows_of(*odd_blob, view), view,
                      rows_of(*odd_blob, "3d"));
}

void check_blob(const node_t& blob)
{
    if (blob.nchildren() > 0) raise<ValueError>("a blob node has children");
    for (const std::string_view name : {"scalar", "corner"}) {
        const Dataset* cloud = blob.value.find_pc(name);
        if (!cloud) throw std::out_of_range(String::format("map::at: a blob has no cloud \"%s\"", name));
        check_values(name, *cloud);
    }
    for (const auto& [name, cloud] : blob.value.local_pcs()) {
        if (holds_points(name)) check_values(name, cloud);
    }
}

/// A tree file may hold more points than sampling would ever give, and the steps take far more memory than
/// the points themselves.
void check_point_count(const node_t& root)
{
    std::size_t npoints = 0;
    for (const auto& cluster : root.child_nodes()) {
        for (const auto& blob : cluster->child_nodes())
            npoints += rows_of(blob->value, "3d");
    }
    if (npoints > max_event_points)
        raise<ValueError>("the tree has %d points, more than the %d of an event", npoints, max_event_points);
}

/// The node and all below it.
std::size_t rows_below(const node_t& node)
{
    std::size_t rows = 1;
    for (const auto& child : node.child_nodes())
        rows += rows_below(*child);
    return rows;
}

/// The steps take a cluster for its blobs, and the tree builder never makes one without. The rows are those
/// of the file, where the nodes stand in pre-order.
void check_clusters_have_blobs(const node_t& root, const std::string& path)
{
    std::size_t row = 1;
    for (const auto& cluster : root.child_nodes()) {
        if (cluster->nchildren() == 0)
            raise<ValueError>("the tree \"%s\" has a cluster without blobs, in row %d of its nodes", path,
                              row);
        row += rows_below(*cluster);
    }
}

} // namespace

void check_event_tree(const node_t& root, const std::string& path)
{
    check_point_count(root);
    check_clusters_have_blobs(root, path);
    for (const auto& [name, cloud] : root.value.local_pcs()) {
        if (name.starts_with("ctpc_") || name.starts_with("dead_winds_")) check_values(name, cloud);
    }
    for (const auto& cluster : root.child_nodes()) {
        for (const auto& [name, cloud] : cluster->value.local_pcs()) {
            if (holds_points(name)) raise<ValueError>("a cluster node has the cloud \"%s\" of a blob", name);
        }
        for (const auto& blob : cluster->child_nodes())
            check_blob(*blob);
    }
    for (const auto& view : PointCloud::Facade::Cluster::scope2ds)
        check_view(root, view.pcname);
}

} // namespace Korvex::Clus
