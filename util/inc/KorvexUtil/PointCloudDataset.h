#pragma once

#include "KorvexUtil/PointCloudArray.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Korvex::PointCloud {

using name_list_t = std::vector<std::string>;

/// A point cloud: named arrays of equal length, in the order in which they were added.
///
/// Thousands of clouds have the same columns, so the list of names is shared between them.
class Dataset {
public:
    using shared_names_t = std::shared_ptr<const name_list_t>;
    using selection_t = std::vector<const Array*>;

    Dataset() = default;
    Dataset(std::initializer_list<std::pair<std::string, Array>> arrays);

    /// The quick way to make many clouds of one kind: one array for each of the names, which are distinct.
    Dataset(shared_names_t names, std::vector<Array> arrays);

    /// Adds a column, or replaces the one of that name. Its length must be that of the other columns.
    void add(const std::string& name, Array array);

    /// Adds the rows of a dataset with the same columns. A dataset without columns takes the other's.
    void append(const Dataset& tail);

    /// The named array, or null. The pointer is valid until the dataset changes.
    const Array* get(std::string_view name) const;

    /// The named array; raises `ValueError` when it is missing.
    const Array& at(std::string_view name) const;

    template <typename T>
    std::span<const T> elements(std::string_view name) const
    {
        return at(name).elements<T>();
    }

    /// The named arrays in the given order; nothing for a dataset without columns.
    selection_t selection(const name_list_t& names) const;

    /// The number of rows.
    std::size_t size_major() const { return m_arrays.empty() ? 0 : m_arrays.front().size_major(); }

    /// The names and the arrays run in parallel. Datasets that share their names give the same address.
    const name_list_t& keys() const;
    const std::vector<Array>& arrays() const { return m_arrays; }

    /// The same arrays under the same names, in any order.
    bool operator==(const Dataset& other) const;

private:
    shared_names_t m_names;
    std::vector<Array> m_arrays;
};

} // namespace Korvex::PointCloud
