#include "KorvexAux/DataFiles.h"

#include "tensordm/Paths.h"

#include "KorvexAux/SimpleTensor.h"
#include "KorvexUtil/Exceptions.h"
#include "KorvexUtil/Stream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <set>

namespace Korvex::Aux {

namespace {

using PointCloud::ElementType;
using arrays_t = std::map<std::string, Stream::NumpyArray>;
using shape_t = std::vector<std::size_t>;

const std::string ident_member = "ident";

/// Calls `visit(member, column)` for each column that an event file must have.
void for_each_column(auto& event, bool with_dead, auto visit)
{
    const auto visit_half = [&](const std::string& half, auto& tables) {
        visit(half + "/slice/start", tables.slice.start);
        visit(half + "/slice/span", tables.slice.span);
        visit(half + "/activity/slice", tables.activity.slice);
        visit(half + "/activity/channel", tables.activity.channel);
        visit(half + "/activity/value", tables.activity.value);
        visit(half + "/activity/uncertainty", tables.activity.uncertainty);
        visit(half + "/blob/slice", tables.blob.slice);
        visit(half + "/blob/face", tables.blob.face);
        visit(half + "/blob/charge", tables.blob.charge);
        visit(half + "/blob/bounds", tables.blob.bounds);
        visit(half + "/links", tables.links);
    };
    visit_half("live", event.live);
    if (with_dead) visit_half("dead", event.dead);
}

/// A row is a number, or a pair or an array of rows that hold ints.
template <typename Row>
using number_t = std::conditional_t<std::is_arithmetic_v<Row>, Row, int>;

template <typename Row>
shape_t column_shape(std::size_t nrows)
{
    if constexpr (std::is_arithmetic_v<Row>) {
        return {nrows};
    } else {
        shape_t shape = column_shape<std::tuple_element_t<0, Row>>(std::tuple_size_v<Row>);
        shape.insert(shape.begin(), nrows);
        return shape;
    }
}

template <typename Row>
void for_each_number(Row& row, auto visit)
{
    if constexpr (std::is_arithmetic_v<Row>)
        visit(row);
    else
        std::apply([&](auto&... parts) { (for_each_number(parts, visit), ...); }, row);
}

std::string shape_text(const shape_t& shape)
{
    std::string text;
    for (const std::size_t extent : shape)
        text += (text.empty() ? "" : ", ") + std::to_string(extent);
    return "(" + text + ")";
}

template <typename Row, typename Stored>
std::vector<Row> convert(const std::string& member, const Stream::NumpyArray& array)
{
    using limits = std::numeric_limits<number_t<Row>>;
    std::vector<Row> column(array.shape.front());
    const std::byte* next = array.bytes.data();
    for (std::size_t row = 0; row < column.size(); ++row) {
        for_each_number(column[row], [&](number_t<Row>& number) {
            Stored stored;
            std::memcpy(&stored, std::exchange(next, next + sizeof stored), sizeof stored);
            const auto value = static_cast<double>(stored);
            if (!(limits::lowest() <= value && value <= limits::max()))
                raise<ValueError>("%s, row %d: %s is %s", member, row, stored,
                                  std::isfinite(value) ? "out of range" : "not finite");
            number = static_cast<number_t<Row>>(stored);
        });
    }
    return column;
}

Stream::NumpyArray take(arrays_t& arrays, const std::string& member)
{
    auto entry = arrays.extract(member);
    if (!entry) raise<ValueError>("%s is missing", member);
    return std::move(entry.mapped());
}

/// Whether a column of `Row`s may be stored with this shape and type. Its values are not needed for that.
template <typename Row>
void check_column(const std::string& member, const std::string& dtype, const shape_t& shape)
{
    if (shape.empty()) raise<ValueError>("%s is a single value, not a column", member);
    if (shape.front() == 0) return; // NumPy cannot tell the type and the shape of an empty list
    if (const shape_t wanted = column_shape<Row>(shape.front()); shape != wanted)
        raise<ValueError>("%s has shape %s, not %s", member, shape_text(shape), shape_text(wanted));

    constexpr bool takes_floats = std::is_floating_point_v<Row>;
    const bool is_integer = dtype == "i4" || dtype == "i8" || dtype == "u4" || dtype == "u8";
    if (!is_integer && !(takes_floats && (dtype == "f4" || dtype == "f8")))
        raise<ValueError>("%s has type %s, not %s of 4 or 8 bytes", member, dtype,
                          takes_floats ? "numbers" : "integers");
}

template <typename Row>
std::vector<Row> as_column(const std::string& member, const Stream::NumpyArray& array)
{
    check_column<Row>(member, array.dtype, array.shape);
    if (array.shape.front() == 0) return {};
    if (array.dtype == "i4") return convert<Row, std::int32_t>(member, array);
    if (array.dtype == "i8") return convert<Row, std::int64_t>(member, array);
    if (array.dtype == "u4") return convert<Row, std::uint32_t>(member, array);
    if (array.dtype == "u8") return convert<Row, std::uint64_t>(member, array);
    if (array.dtype == "f4") return convert<Row, float>(member, array);
    return convert<Row, double>(member, array);
}

/// The most rows that a table of an event file may have, whatever a file declares. 200 cosmic rays in one
/// readout give 2,400 slices, 922,000 measurements, 425,000 blobs and 380,000 links. A blob takes more memory
/// than the rest, before it gives a single point: some 5 KB where each blob stays a cluster of its own, and
/// half that where it is dead. So it has the least room, and the blobs of both halves share it.
struct TableLimit {
    std::string_view table;
    std::size_t max_rows;
};
constexpr std::size_t max_event_blobs = 500'000;
constexpr std::array table_limits{TableLimit{"slice", 100'000}, TableLimit{"activity", 5'000'000},
                                  TableLimit{"blob", max_event_blobs}, TableLimit{"links", 2'000'000}};

/// "live/blob/charge" is a column of the table "blob", and "live/links" one of "links".
std::string_view table_of(std::string_view member)
{
    member.remove_prefix(member.find('/') + 1);
    return member.substr(0, member.find('/'));
}

/// Refuses the blobs of the two halves if together they are more than an event may have. `tables` gives each
/// table's first column and its rows.
void check_blobs_together(const std::map<std::string, std::pair<std::string, std::size_t>>& tables)
{
    std::size_t blobs = 0;
    for (const auto& [table, column] : tables) {
        if (table_of(column.first) == "blob") blobs += column.second;
    }
    if (blobs > max_event_blobs)
        raise<ValueError>("the live and dead blobs are %d, more than the %d that an event may have", blobs,
                          max_event_blobs);
}

/// Refuses columns that disagree in length, or that hold more than an event may, before any is inflated.
void check_declared(const Stream::declared_t& declared, bool with_dead)
{
    const auto found = declared.find(ident_member);
    if (found == declared.end()) raise<ValueError>("%s is missing", ident_member);
    if (const auto count = std::reduce(found->second.shape.begin(), found->second.shape.end(), std::size_t{1},
                                       std::multiplies{});
        count != 1)
        raise<ValueError>("%s has %d values, not one", ident_member, count);

    EventTables event;
    std::map<std::string, std::pair<std::string, std::size_t>> leaders; // the first column of each table
    for_each_column(event, with_dead, [&]<typename Row>(const std::string& member, std::vector<Row>&) {
        const auto column = declared.find(member);
        if (column == declared.end()) raise<ValueError>("%s is missing", member);
        const auto& [dtype, shape] = column->second;
        check_column<Row>(member, dtype, shape);

        const std::size_t rows = shape.front();
        const std::string_view table = table_of(member);
        const auto& [leader, wanted] =
            leaders.try_emplace(member.substr(0, member.rfind('/')), member, rows).first->second;
        if (rows != wanted) raise<ValueError>("%s has %d rows, but %s has %d", member, rows, leader, wanted);
        const std::size_t max_rows = std::ranges::find(table_limits, table, &TableLimit::table)->max_rows;
        if (rows > max_rows)
            raise<ValueError>("%s has %d rows, more than the %d that an event may have", member, rows,
                              max_rows);
    });
    check_blobs_together(leaders);
}

int take_ident(arrays_t& arrays)
{
    Stream::NumpyArray array = take(arrays, ident_member);
    if (array.shape.empty()) array.shape = {1};
    const std::vector<int> values = as_column<int>(ident_member, array);
    if (values.size() != 1) raise<ValueError>("%s has %d values, not one", ident_member, values.size());
    return values.front();
}

template <typename Row>
void write_column(marzel::Archive& out, const std::string& member, const std::vector<Row>& column)
{
    std::vector<number_t<Row>> numbers;
    for (const Row& row : column)
        for_each_number(row, [&](number_t<Row> number) { numbers.push_back(number); });
    Stream::write(out, member, std::as_bytes(std::span(numbers)), column_shape<Row>(column.size()),
                  ElementType::of<number_t<Row>>().code());
}

/// Takes the array's bytes.
ITensor::pointer as_tensor(const std::string& datapath, Stream::NumpyArray& array)
{
    Configuration metadata;
    metadata[TensorDM::datapath_key] = datapath;
    const ElementType type = concerning(datapath, [&] { return ElementType::from_code(array.dtype); });
    return std::make_shared<SimpleTensor>(type, array.shape, std::move(array.bytes), metadata);
}

/// Writes the ident, and then whatever `fill(archive)` adds. A file that fails halfway never appears.
void write_file(const std::string& path, marzel::Packing packing, int ident, auto fill)
{
    marzel::Archive out = marzel::Archive::zip(path, packing, marzel::Partial::dropped);
    write_column(out, ident_member, std::vector{ident});
    fill(out);
    out.close();
}

/// The most that the values of a tree file may fill: some eight times what 200 cosmic rays in one readout
/// give.
constexpr std::size_t max_tree_bytes = std::size_t{1} << 30;

/// A tree made from an event has its root, a node for each blob and at most as many clusters. A node takes
/// far more memory than the four bytes that a file spends on it, so their number is bounded on its own, in
/// each tree and, as the blobs of an event share their bound, in the live and the dead tree together.
constexpr std::size_t max_tree_nodes = 1 + 2 * max_event_blobs;
constexpr std::size_t max_trees_nodes = 2 + 2 * max_event_blobs;

/// The arrays of a tree file depend on one another through their values, so only their sum is bounded here,
/// and the number of nodes that each tree declares.
void check_tree_size(const Stream::declared_t& declared)
{
    std::size_t bytes = 0;
    std::size_t nodes = 0;
    for (const auto& [name, array] : declared) {
        // The reader has made sure that the values fit the file, so no product overflows.
        const std::size_t count =
            std::reduce(array.shape.begin(), array.shape.end(), std::size_t{1}, std::multiplies{});
        if (name.ends_with(TensorDM::parents_suffix)) {
            if (count > max_tree_nodes)
                raise<ValueError>("%s has %d nodes, more than the %d of a tree made from an event", name,
                                  count, max_tree_nodes);
            nodes += count;
            if (nodes > max_trees_nodes)
                raise<ValueError>("%s takes the trees past the %d nodes of the trees made from an event",
                                  name, max_trees_nodes);
        }
        const std::size_t item = array.dtype.back() - '0'; // the reader knows only plain numbers
        bytes += count * item;
        if (bytes > max_tree_bytes)
            raise<ValueError>("%s takes the arrays past the %d bytes that a tree file may hold", name,
                              max_tree_bytes);
    }
}

} // namespace

EventTables read_event_file(const std::string& path, bool with_dead)
{
    EventTables event;
    std::set members{ident_member};
    for_each_column(event, with_dead, [&](const std::string& member, auto&) { members.insert(member); });
    arrays_t arrays = Stream::read(
        path, [&](const std::string& member) { return members.contains(member); },
        [&](const Stream::declared_t& declared) { check_declared(declared, with_dead); });
    concerning(path, [&] {
        event.ident = take_ident(arrays);
        for_each_column(event, with_dead,
                        [&]<typename Row>(const std::string& member, std::vector<Row>& column) {
                            column = as_column<Row>(member, take(arrays, member));
                        });
    });
    return event;
}

void write_event_file(const std::string& path, const EventTables& event)
{
    write_file(path, marzel::Packing::deflated, event.ident, [&](marzel::Archive& out) {
        for_each_column(event, true, [&](const std::string& member, const auto& column) {
            write_column(out, member, column);
        });
        write_column(out, "live/blob/truth", event.live.blob.truth);
    });
}

ITensorSet::pointer read_tree_file(const std::string& path)
{
    arrays_t arrays = Stream::read(path, {}, check_tree_size);
    return concerning(path, [&] {
        ITensor::vector tensors(arrays.size()); // their order is that of a cloud's arrays
        const int ident = take_ident(arrays);
        for (auto& [datapath, array] : arrays)
            tensors[array.position] = as_tensor(datapath, array);
        std::erase(tensors, nullptr);
        return std::make_shared<SimpleTensorSet>(ident, std::move(tensors));
    });
}

void write_tree_file(const std::string& path, const ITensorSet& trees)
{
    // Deflating a tree's floats would take longer than building the tree.
    write_file(path, marzel::Packing::stored, trees.ident(), [&](marzel::Archive& out) {
        for (const ITensor::pointer& tensor : trees.tensors())
            Stream::write(out, get<std::string>(tensor->metadata(), TensorDM::datapath_key),
                          {tensor->data(), tensor->size()}, tensor->shape(), tensor->dtype());
    });
}

} // namespace Korvex::Aux
