/*
 * Keeps named arrays of equal length as the columns of a table. Names and arrays are two parallel
 * lists, matched by position, and the list of names may be shared between datasets. So add()
 * replaces that list rather than changing it, and look-ups go through get(), which scans the
 * names. append() joins two tables column by column, by name.
 */
#include "KorvexUtil/PointCloudDataset.h"

#include "KorvexUtil/Exceptions.h"

#include <algorithm>

namespace Korvex::PointCloud {

namespace {

void check_length(const std::string& name, const Array& array, std::size_t nrows)
{
    if (array.size_major() == nrows) return;
    raise<ValueError>("array \"%s\" has %d rows where its point cloud has %d", name, array.size_major(),
                      nrows);
}

} // namespace

Dataset::Dataset(std::initializer_list<std::pair<std::string, Array>> arrays)
{
    for (const auto& [name, array] : arrays)
        add(name, array);
}

Dataset::Dataset(shared_names_t names, std::vector<Array> arrays)
    : m_names(std::move(names)), m_arrays(std::move(arrays))
{
    KORVEX_ASSERT(keys().size() == m_arrays.size());
    for (std::size_t column = 1; column < m_arrays.size(); ++column)
        check_length((*m_names)[column], m_arrays[column], size_major());
}

const name_list_t& Dataset::keys() const
{
    static const name_list_t none;
    return m_names ? *m_names : none;
}

void Dataset::add(const std::string& name, Array array)
{
    const Array* replaced = get(name);
    // A lone column may be replaced by one of another length, as no other has to match it.
    const bool has_other_columns = m_arrays.size() > (replaced ? 1 : 0);
    if (has_other_columns) check_length(name, array, size_major());

    if (replaced) {
        m_arrays[replaced - m_arrays.data()] = std::move(array);
        return;
    }
    // A new list, as others may share the old one. It is put in place last: if push_back() throws,
    // names and arrays still match.
    auto names = std::make_shared<name_list_t>(keys());
    names->push_back(name);
    m_arrays.push_back(std::move(array));
    m_names = std::move(names);
}

void Dataset::append(const Dataset& tail)
{
    if (m_arrays.empty()) {
        *this = tail;
        return;
    }
    if (tail.m_arrays.empty()) return;

    // Finds columns that only the tail has. Those that only this cloud has make at() raise in the
    // loop below.
    for (const std::string& name : tail.keys()) {
        if (!get(name)) raise<ValueError>("can not append array \"%s\" to a point cloud without it", name);
    }
    // Works on a copy, so that a missing column or a type mismatch halfway leaves this cloud
    // unchanged.
    std::vector<Array> grown = m_arrays;
    for (std::size_t column = 0; column < grown.size(); ++column)
        grown[column].append(tail.at(keys()[column]));
    m_arrays = std::move(grown);
}

// The pointer leads into m_arrays, so it may dangle once a column is added or the cloud is
// appended to.
const Array* Dataset::get(std::string_view name) const
{
    for (std::size_t column = 0; column < m_arrays.size(); ++column) {
        if ((*m_names)[column] == name) return &m_arrays[column];
    }
    return nullptr;
}

const Array& Dataset::at(std::string_view name) const
{
    const Array* array = get(name);
    if (!array) raise<ValueError>("point cloud has no array \"%s\"", name);
    return *array;
}

Dataset::selection_t Dataset::selection(const name_list_t& names) const
{
    selection_t selected;
    // A cloud without any arrays yields an empty selection instead of an error about missing
    // names.
    if (m_arrays.empty()) return selected;
    selected.reserve(names.size());
    for (const std::string& name : names)
        selected.push_back(&at(name));
    return selected;
}

bool Dataset::operator==(const Dataset& other) const
{
    // The order of columns does not matter. With equal counts and distinct names, looking up each
    // name one way is enough.
    return m_arrays.size() == other.m_arrays.size() &&
           std::ranges::all_of(keys(), [&](const std::string& name) {
               const Array* theirs = other.get(name);
               return theirs && *theirs == at(name);
           });
}

} // namespace Korvex::PointCloud
