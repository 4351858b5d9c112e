#include "nodes/TreeCheck.h"

#include "KorvexUtil/Units.h"

#include <cmath>

namespace Korvex::Clus {

namespace {

using PointCloud::Dataset;
using PointCloud::Tree::node_t;

constexpr double max_position = 1000 * units::m;
constexpr double max_charge = std::numeric_limits<float>::max();
constexpr double max_wire = 1e8; // so that sums of a few stay within an int

template <typename T>
void check_range(const Dataset& cloud, std::string_view cloud_name, std::string_view name, double limit)
{
    const PointCloud::Array* array = cloud.get(name);
    if (!array || array->element_size() != sizeof(T)) return;
    for (const double value : array->elements<T>()) {
        if (std::abs(value) <= limit) continue;
        raise<ValueError>("array \"%s\" of cloud \"%s\" holds %g, which is out of range", name, cloud_name,
                          value);
    }
}

void check_positions(const Dataset& cloud, std::string_view cloud_name)
{
    for (const std::string_view name : {"x", "y", "z"})
        check_range<double>(cloud, cloud_name, name, max_position);
}

void check_scalars(const Dataset& scalar)
{
    check_range<double>(scalar, "scalar", "charge", max_charge);
    for (const std::string_view name : scalar.keys()) {
        if (name.starts_with("center_")) check_range<double>(scalar, "scalar", name, max_position);
        if (name.find("_wire_index_") == 1) check_range<int>(scalar, "scalar", name, max_wire);
    }
}

bool holds_points(std::string_view cloud_name)
{
    return cloud_name == "3d" || cloud_name.starts_with("2dp");
}

void check_blob(const node_t& blob)
{
    if (blob.nchildren() > 0) raise<ValueError>("a blob node has children");

    const Dataset* points = blob.value.find_pc("3d");
    const std::size_t npoints = points ? points->size_major() : 0;
    for (const auto& [name, cloud] : blob.value.local_pcs()) {
        if (holds_points(name) || name == "corner") check_positions(cloud, name);
        if (name == "scalar") check_scalars(cloud);
        if (holds_points(name) && cloud.size_major() != npoints) {
            raise<ValueError>("a blob has %d rows in cloud \"%s\" but %d in \"3d\"", cloud.size_major(), name,
                              npoints);
        }
    }
}

} // namespace

void check_event_tree(const node_t& root)
{
    for (const auto& [name, cloud] : root.value.local_pcs()) {
        if (name.starts_with("ctpc_")) check_positions(cloud, name);
    }
    for (const auto& cluster : root.child_nodes()) {
        for (const auto& [name, cloud] : cluster->value.local_pcs()) {
            if (holds_points(name)) raise<ValueError>("a cluster node has the cloud \"%s\" of a blob", name);
        }
        for (const auto& blob : cluster->child_nodes())
            check_blob(*blob);
    }
}

} // namespace Korvex::Clus
