#pragma once

#include "KorvexIface/ITensor.h"
#include "KorvexUtil/PointCloudDataset.h"

#include <map>
#include <span>

namespace Korvex::Aux::TensorDM {

/// A tensor of a tree that may have come from a damaged file, with the checks that it has to pass.
struct StoredTensor {
    std::string path;
    ITensor::pointer tensor;

    /// The type of a one-dimensional tensor of numbers.
    PointCloud::ElementType element_type() const;

    /// The entries of a tensor that holds an i4, -1 or more, for each node.
    std::span<const int> per_node(std::size_t nnodes) const;

    [[noreturn]] void reject(const std::string& fault) const;
};

/// Cuts the joined columns of one cloud back into the clouds of the single nodes.
class CloudReader {
public:
    CloudReader(StoredTensor rows, std::size_t nnodes);

    /// Without `slots` the array is part of every node's cloud, after the arrays added before it.
    void add_column(std::string name, const StoredTensor& data, const StoredTensor* slots);

    /// Roughly the bytes that the clouds of all nodes will take, beyond their values, under that name.
    double footprint(const std::string& cloud_name) const;

    bool has_cloud(std::size_t node) const;

    /// The cloud of a node that has one. The nodes must come in order.
    PointCloud::Dataset take(std::size_t node);

private:
    struct Column {
        std::string name;
        StoredTensor data;
        PointCloud::ElementType type;
        std::span<const int> slots;
        std::shared_ptr<const void> owner; ///< the data tensor, in the form that arrays take
        std::span<const std::byte> unread;
    };

    /// The columns that make up a cloud, in its order.
    using layout_t = std::vector<std::size_t>;
    using layouts_t = std::map<layout_t, PointCloud::Dataset::shared_names_t>;

    const layouts_t::value_type& layout_of(std::size_t node);
    layout_t columns_of(std::size_t node) const;
    PointCloud::Dataset::shared_names_t names_of(const layout_t& layout) const;

    StoredTensor m_rows_tensor;
    std::span<const int> m_rows;
    std::size_t m_nclouds = 0;
    std::size_t m_total_rows = 0;
    std::vector<Column> m_columns;
    bool m_nodes_agree = true;
    layouts_t m_layouts;
};

} // namespace Korvex::Aux::TensorDM
