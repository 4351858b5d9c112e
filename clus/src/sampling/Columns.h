#pragma once

#include "KorvexUtil/PointCloudDataset.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <ranges>
#include <span>

/// Making the many small clouds of an event with one allocation for each array and none for its name.
namespace Korvex::Clus {

using PointCloud::Array;
using PointCloud::Dataset;

inline Dataset::shared_names_t share_names(PointCloud::name_list_t names)
{
    return std::make_shared<const PointCloud::name_list_t>(std::move(names));
}

/// The array of type `T` that holds `value_of(row)` for each of the rows.
template <typename T, std::ranges::sized_range Rows, typename Projection = std::identity>
Array column(const Rows& rows, Projection value_of = {})
{
    const std::size_t size = std::ranges::size(rows);
    const auto values = std::make_shared_for_overwrite<T[]>(size);
    std::ranges::transform(rows, values.get(),
                           [&](const auto& row) { return static_cast<T>(std::invoke(value_of, row)); });
    return {PointCloud::ElementType::of<T>(), std::as_bytes(std::span(values.get(), size)), values};
}

/// The row numbers 0 to `count` - 1.
inline auto row_numbers(std::size_t count)
{
    return std::views::iota(std::size_t{0}, count);
}

/// The cloud of these arrays, which are moved and not copied.
template <typename... Arrays>
Dataset cloud_of(const Dataset::shared_names_t& names, Arrays... arrays)
{
    std::vector<Array> all;
    all.reserve(sizeof...(arrays));
    (all.push_back(std::move(arrays)), ...);
    return {names, std::move(all)};
}

} // namespace Korvex::Clus
