/*
 * Splits columns that hold the rows of many nodes end to end back into one dataset per node. The
 * constructor reads the row counts, `add_column` checks the length of each column against them,
 * and `take` cuts the next rows off the front of the columns that a node uses. Each column
 * remembers only its unread rest, so all columns must be added first, and `take` must then run
 * exactly once for each node with a cloud, in ascending order.
 */
#include "CloudReader.h"

#include "Paths.h"

#include "KorvexUtil/Exceptions.h"

#include <algorithm>
#include <set>

namespace Korvex::Aux::TensorDM {

using PointCloud::Array;
using PointCloud::Dataset;
using PointCloud::ElementType;

ElementType StoredTensor::element_type() const
{
    ElementType type;
    try {
        type = ElementType::from_code(tensor->dtype());
    } catch (const ValueError&) {
        reject("has the unusable type " + in_quotes(tensor->dtype()));
    }
    // The shape must be one extent that accounts for all bytes: 12 bytes of a 4-byte type need the
    // shape {3}, so {3, 1} is refused.
    if (tensor->size() % type.size != 0 || tensor->shape() != ITensor::shape_t{tensor->size() / type.size})
        reject("is not a one-dimensional array");
    return type;
}

std::span<const int> StoredTensor::per_node(std::size_t nnodes) const
{
    // Calling `element_type` also proves that there is one dimension, which `shape()[0]` relies
    // on.
    if (element_type() != ElementType::of<int>()) reject("has type " + tensor->dtype() + ", not i4");
    const std::span entries(reinterpret_cast<const int*>(tensor->data()), tensor->shape()[0]);
    if (entries.size() != nnodes)
        reject(String::format("has %d entries for %d nodes", entries.size(), nnodes));
    // Counts and slots are later converted to unsigned types, where a negative entry would turn
    // into a huge number.
    if (std::ranges::any_of(entries, [](int entry) { return entry < absent; }))
        reject("has an entry below -1");
    return entries;
}

void StoredTensor::reject(const std::string& fault) const
{
    raise<ValueError>("tensor %s %s", in_quotes(path), fault);
}

CloudReader::CloudReader(StoredTensor rows, std::size_t nnodes)
    : m_rows_tensor(std::move(rows)), m_rows(m_rows_tensor.per_node(nnodes))
{
    for (const int count : m_rows) {
        // A count of 0 is still a cloud, just one without rows. Counts of {2, -1, 0, 3} give 3
        // clouds and 5 rows.
        if (count == absent) continue;
        ++m_nclouds;
        m_total_rows += count;
    }
}

void CloudReader::add_column(std::string name, const StoredTensor& data, const StoredTensor* slots)
{
    Column column{.name = std::move(name),
                  .data = data,
                  .type = data.element_type(),
                  .slots = slots ? slots->per_node(m_rows.size()) : std::span<const int>(),
                  .owner = data.tensor,
                  .unread = {data.tensor->data(), data.tensor->size()}};

    // The first column settles whether this cloud uses slots, and the later ones have to follow
    // it.
    if (m_columns.empty()) m_nodes_agree = !slots;
    if (m_nodes_agree != !slots) data.reject("differs from the other arrays of its cloud in having slots");

    // Nodes that have the cloud but lack this array add no values to the column. With rows {2, -1,
    // 3} and slots {0, -1, -1} it must hold 5 - 3 = 2 values. This exact match keeps the cuts in
    // `take` within the column.
    std::size_t expected = m_total_rows;
    for (std::size_t node = 0; node < column.slots.size(); ++node) {
        if (has_cloud(node) && column.slots[node] == absent) expected -= m_rows[node];
    }
    const std::size_t length = data.tensor->shape()[0];
    if (length != expected) data.reject(String::format("has %d values for %d rows", length, expected));
    m_columns.push_back(std::move(column));
}

double CloudReader::footprint(const std::string& cloud_name) const
{
    constexpr std::size_t map_entry = 32 + sizeof(std::string) + sizeof(Dataset);
    auto bytes = static_cast<double>(m_nclouds * (map_entry + cloud_name.size()));
    for (const Column& column : m_columns) {
        const std::size_t arrays =
            m_nodes_agree ? m_nclouds : m_rows.size() - std::ranges::count(column.slots, absent);
        // Nodes that disagree may each need their own list of names.
        const std::size_t name = m_nodes_agree ? 0 : sizeof(std::string) + column.name.size();
        bytes += static_cast<double>(arrays * (sizeof(Array) + name));
    }
    return bytes;
}

bool CloudReader::has_cloud(std::size_t node) const
{
    return m_rows[node] != absent;
}

// The node must have a cloud, since a count of -1 would become a huge number of rows here.
Dataset CloudReader::take(std::size_t node)
{
    const auto& [layout, names] = layout_of(node);
    const auto rows = static_cast<std::size_t>(m_rows[node]);
    if (layout.empty() && rows != 0)
        m_rows_tensor.reject(String::format("gives node %d rows but no arrays", node));

    std::vector<Array> arrays;
    arrays.reserve(layout.size());
    for (const std::size_t index : layout) {
        Column& column = m_columns[index];
        const std::size_t nbytes = rows * column.type.size;
        arrays.emplace_back(column.type, column.unread.first(nbytes), column.owner);
        column.unread = column.unread.subspan(nbytes);
    }
    return {names, std::move(arrays)};
}

const CloudReader::layouts_t::value_type& CloudReader::layout_of(std::size_t node)
{
    // If the nodes agree, the layout found for the first one fits all others and is worked out
    // once.
    if (m_nodes_agree && !m_layouts.empty()) return *m_layouts.begin();

    // Nodes with equal layouts share one list of names. A std::map does not move its entries, so
    // the returned reference survives later insertions.
    const auto [entry, is_new] = m_layouts.try_emplace(columns_of(node));
    if (is_new) entry->second = names_of(entry->first);
    return *entry;
}

CloudReader::layout_t CloudReader::columns_of(std::size_t node) const
{
    std::vector<std::pair<std::size_t, std::size_t>> by_slot;
    for (std::size_t index = 0; index < m_columns.size(); ++index) {
        const int slot = m_nodes_agree ? static_cast<int>(index) : m_columns[index].slots[node];
        if (slot != absent) by_slot.emplace_back(slot, index);
    }
    std::ranges::sort(by_slot);

    layout_t layout;
    for (const auto& [slot, index] : by_slot) {
        // Once sorted, the slots must read 0, 1, 2 and so on. Both a gap as in {0, 2} and a
        // duplicate as in {0, 0} fail at the second column.
        if (slot != layout.size())
            m_columns[index].data.reject(String::format("has a bad slot in node %d", node));
        layout.push_back(index);
    }
    return layout;
}

Dataset::shared_names_t CloudReader::names_of(const layout_t& layout) const
{
    auto names = std::make_shared<PointCloud::name_list_t>();
    std::set<std::string_view> seen;
    for (const std::size_t index : layout) {
        const Column& column = m_columns[index];
        // Two columns may have the same name as long as no single node uses both.
        if (!seen.insert(column.name).second) column.data.reject("repeats an array of its cloud");
        names->push_back(column.name);
    }
    return names;
}

} // namespace Korvex::Aux::TensorDM
