#include "KorvexAux/TensorDM.h"

#include "Paths.h"

#include "KorvexAux/SimpleTensor.h"

#include <algorithm>
#include <map>
#include <ranges>

namespace Korvex::Aux::TensorDM {

namespace {

using PointCloud::Array;
using PointCloud::Dataset;
using PointCloud::ElementType;
using PointCloud::Tree::node_t;

template <typename T>
ITensor::pointer make_tensor(const std::string& path, ElementType type, std::vector<T> buffer)
{
    Configuration metadata;
    metadata[datapath_key] = path;
    const ITensor::shape_t shape{buffer.size() * sizeof(T) / type.size};
    return std::make_shared<SimpleTensor>(type, shape, std::move(buffer), std::move(metadata));
}

ITensor::pointer per_node_tensor(const std::string& path, std::vector<int> values)
{
    return make_tensor(path, ElementType::of<int>(), std::move(values));
}

/// The nodes of a tree in pre-order, each with its parent's position.
struct FlatTree {
    explicit FlatTree(const node_t& root)
    {
        std::vector<std::pair<const node_t*, int>> pending{{&root, absent}};
        while (!pending.empty()) {
            const auto [node, parent] = pending.back();
            pending.pop_back();
            for (const auto& child : node->child_nodes() | std::views::reverse)
                pending.emplace_back(child.get(), static_cast<int>(nodes.size()));
            nodes.push_back(node);
            parents.push_back(parent);
        }
    }

    std::vector<const node_t*> nodes;
    std::vector<int> parents;
};

/// Joins the clouds of one name, which arrive in node order.
///
/// The joined values live as long as the tensors, often beside the tree itself, so each column is given
/// room for exactly the rows of the cloud and never grows by doubling. The clouds are therefore joined only
/// once all have arrived and their rows are counted.
class CloudWriter {
public:
    explicit CloudWriter(std::size_t nnodes) : m_rows(nnodes, absent) {}

    void add(std::size_t node, const Dataset& cloud)
    {
        m_rows[node] = static_cast<int>(cloud.size_major());
        m_total_rows += cloud.size_major();
        m_clouds.emplace_back(node, &cloud);
    }

    /// Hands the joined values over to the tensors.
    void finish(const std::string& datapath, std::string_view name, ITensor::vector& tensors)
    {
        for (const auto& [node, cloud] : m_clouds)
            join(node, *cloud);

        const std::string cloud = to_segment(name);
        const bool needs_slots = !nodes_agree();
        tensors.push_back(per_node_tensor(datapath + rows_folder + cloud, std::move(m_rows)));
        for (Column& column : m_columns) {
            const std::string path = cloud + "/" + column.path;
            column.bytes.shrink_to_fit(); // only a column that some nodes lack was given too much room
            tensors.push_back(
                make_tensor(datapath + data_folder + path, column.type, std::move(column.bytes)));
            if (needs_slots)
                tensors.push_back(per_node_tensor(datapath + slots_folder + path, std::move(column.slots)));
        }
    }

private:
    struct Column {
        std::string name;
        ElementType type;
        std::string path;
        std::vector<int> slots;
        std::vector<std::byte> bytes;
    };

    /// Nearly always the nodes agree, and the column is the one at the array's own slot.
    Column& column_for(const std::string& name, ElementType type, std::size_t slot)
    {
        const auto fits = [&](const Column& column) { return column.type == type && column.name == name; };
        if (slot < m_columns.size() && fits(m_columns[slot])) return m_columns[slot];
        if (const auto known = std::ranges::find_if(m_columns, fits); known != m_columns.end()) return *known;

        std::string path = to_segment(name);
        if (std::ranges::count(m_columns, name, &Column::name) != 0) path = path + "/" + type.code();
        Column& column =
            m_columns.emplace_back(Column{name, type, path, std::vector<int>(m_rows.size(), absent), {}});
        column.bytes.reserve(m_total_rows * type.size);
        return column;
    }

    void join(std::size_t node, const Dataset& cloud)
    {
        for (std::size_t slot = 0; slot < cloud.arrays().size(); ++slot) {
            const Array& array = cloud.arrays()[slot];
            Column& column = column_for(cloud.keys()[slot], array.type(), slot);
            column.bytes.insert(column.bytes.end(), array.bytes().begin(), array.bytes().end());
            column.slots[node] = static_cast<int>(slot);
        }
    }

    bool nodes_agree() const
    {
        for (int slot = 0; const Column& column : m_columns) {
            const auto as_expected = [&](int rows, int found) { return rows == absent || found == slot; };
            if (!std::ranges::equal(m_rows, column.slots, as_expected)) return false;
            ++slot;
        }
        return true;
    }

    std::vector<int> m_rows;
    std::size_t m_total_rows = 0;
    std::vector<std::pair<std::size_t, const Dataset*>> m_clouds;
    std::vector<Column> m_columns;
};

} // namespace

ITensor::vector as_tensors(const node_t& root, const std::string& datapath)
{
    FlatTree tree(root);
    std::map<std::string_view, CloudWriter> writers;
    for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
        for (const auto& [name, cloud] : tree.nodes[node]->value.local_pcs())
            writers.try_emplace(name, tree.nodes.size()).first->second.add(node, cloud);
    }

    ITensor::vector tensors{per_node_tensor(datapath + parents_suffix, std::move(tree.parents))};
    for (auto& [name, writer] : writers)
        writer.finish(datapath, name, tensors);
    return tensors;
}

ITensorSet::pointer as_tensorset(ITensor::vector tensors, int ident, Configuration metadata)
{
    return std::make_shared<SimpleTensorSet>(ident, std::move(tensors), std::move(metadata));
}

} // namespace Korvex::Aux::TensorDM
