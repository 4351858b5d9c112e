/*
 * Rebuilds a tree of point clouds from a flat list of tensors that carry their paths in their
 * metadata. `as_pctree` keeps the tensors with a path, `find_tree` chooses a tree, `TreeTensors`
 * indexes what lies below its path, and `read_tree` sets up one `CloudReader` per cloud name
 * before it builds the nodes. Nodes are built in stored order for two reasons: the readers can
 * only cut their rows off in sequence, and a parent has to exist before its children.
 */
#include "KorvexAux/TensorDM.h"

#include "CloudReader.h"
#include "Paths.h"

#include "KorvexUtil/BoundedRegex.h"

#include <algorithm>
#include <optional>
#include <regex>

namespace Korvex::Aux::TensorDM {

namespace {

using PointCloud::Tree::named_pointclouds_t;
using PointCloud::Tree::node_t;
using PointCloud::Tree::Points;

// Real trees stay far below these limits. They keep a damaged file from exhausting the stack, since trees are
// destroyed and regular expressions matched by recursion, or the memory, since empty arrays cost a file
// nothing.
constexpr std::size_t max_depth = 1000;
// Holds for the pattern as well as for each path that is matched against it.
constexpr std::size_t max_matched_length = 1000;
constexpr double max_footprint = 4e9;

using stored_list_t = std::vector<StoredTensor>;
using readers_t = std::map<std::string, CloudReader>;

stored_list_t with_paths(const ITensor::vector& tensors)
{
    stored_list_t stored;
    for (const ITensor::pointer& tensor : tensors) {
        // Null tensors and those without a text path are passed over, not refused. The others keep
        // their order, which later decides the first matching tree and the order of columns
        // without slots.
        if (!tensor) continue;
        const Configuration& path = branch(tensor->metadata(), datapath_key);
        if (path.isString()) stored.push_back({path.asString(), tensor});
    }
    return stored;
}

BoundedRegex compile(const std::string& pattern)
{
    if (pattern.size() > max_matched_length) raise<ValueError>("datapath %s is too long", in_quotes(pattern));
    try {
        return BoundedRegex(pattern);
    } catch (const std::regex_error& error) {
        raise<ValueError>("datapath %s is no regular expression: %s", in_quotes(pattern), error.what());
    }
}

bool matches(const std::string& path, const BoundedRegex& pattern, const std::string& datapath)
{
    // No value means that the matcher gave up. That must not pass for a mismatch, or a tree that
    // is present could be reported as not found.
    const std::optional<bool> match = pattern.matches(path);
    if (!match)
        raise<ValueError>("datapath %s is too complex to match %s", in_quotes(datapath), in_quotes(path));
    return *match;
}

/// The path of the tree that a datapath asks for.
std::optional<std::string> find_tree(const stored_list_t& tensors, const std::string& datapath)
{
    // A literal path wins before the datapath is tried as a pattern, so a tree named "a+b" can be
    // found by its own name.
    if (std::ranges::count(tensors, datapath + parents_suffix, &StoredTensor::path) != 0) return datapath;

    const BoundedRegex pattern = compile(datapath);
    const std::string_view suffix = parents_suffix;
    for (const StoredTensor& stored : tensors) {
        if (!stored.path.ends_with(suffix)) continue;
        const std::string path = stored.path.substr(0, stored.path.size() - suffix.size());
        if (path.size() > max_matched_length) stored.reject("has too long a path");
        if (matches(path, pattern, datapath)) return path;
    }
    return std::nullopt;
}

/// The tensors of one tree.
class TreeTensors {
public:
    TreeTensors(const stored_list_t& tensors, std::string path) : m_tensors(tensors), m_path(std::move(path))
    {
        for (const StoredTensor& stored : tensors) {
            // The added slash keeps the tree "p" from claiming the tensors of "p2".
            if (!stored.path.starts_with(m_path + "/")) continue;
            // The key keeps its leading slash: in the tree "p", the tensor "p/data/3d/x" is found
            // as "/data/3d/x".
            if (!m_by_suffix.emplace(stored.path.substr(m_path.size()), &stored).second)
                stored.reject("comes twice");
        }
    }

    /// The tensor whose path is the tree's followed by `suffix`, or null.
    const StoredTensor* find(const std::string& suffix) const
    {
        const auto found = m_by_suffix.find(suffix);
        return found == m_by_suffix.end() ? nullptr : found->second;
    }

    /// The tensors of a folder in their given order, each with the rest of its path.
    std::vector<std::pair<std::string, const StoredTensor*>> list(const std::string& folder) const
    {
        // This walks the original list because the map is sorted by path and has lost the given
        // order, which columns without slots depend on.
        const std::string prefix = m_path + folder;
        std::vector<std::pair<std::string, const StoredTensor*>> members;
        for (const StoredTensor& stored : m_tensors) {
            if (stored.path.starts_with(prefix))
                members.emplace_back(stored.path.substr(prefix.size()), &stored);
        }
        return members;
    }

private:
    // The map also points into this list, so the list must outlive the object and keep its
    // elements in place.
    const stored_list_t& m_tensors;
    std::string m_path;
    std::map<std::string, const StoredTensor*> m_by_suffix;
};

readers_t cloud_readers(const TreeTensors& tree, std::size_t nnodes)
{
    readers_t readers;
    for (const auto& [cloud, rows] : tree.list(rows_folder)) {
        // Distinct paths can still decode to one name, as "a" and "%61" do, so the decoded name is
        // checked again.
        if (!readers.try_emplace(from_segment(cloud), *rows, nnodes).second) rows->reject("repeats a cloud");
    }
    for (const auto& [path, data] : tree.list(data_folder)) {
        const auto [cloud, column] = String::parse_pair(path, "/");
        const auto reader = readers.find(from_segment(cloud));
        if (reader == readers.end()) data->reject("belongs to a cloud without row counts");
        // A third segment only tells columns of the same name apart: "3d/x/f4" is the array "x" of
        // the cloud "3d".
        const std::string array = from_segment(String::parse_pair(column, "/").first);
        reader->second.add_column(array, *data, tree.find(slots_folder + path));
    }
    // The loop above looks slots up by the path of their data, so slots without data would go
    // unnoticed there.
    for (const auto& [path, slots] : tree.list(slots_folder)) {
        if (!tree.find(data_folder + path)) slots->reject("belongs to an array without values");
    }
    return readers;
}

double footprint(const readers_t& readers, std::size_t nnodes)
{
    auto bytes = static_cast<double>(nnodes * sizeof(node_t));
    for (const auto& [name, reader] : readers)
        bytes += reader.footprint(name);
    return bytes;
}

std::unique_ptr<node_t> read_node(readers_t& readers, std::size_t node)
{
    named_pointclouds_t clouds;
    // The readers are sorted by name, which makes the end the right hint for each insertion.
    for (auto& [name, reader] : readers) {
        if (reader.has_cloud(node)) clouds.emplace_hint(clouds.end(), name, reader.take(node));
    }
    return std::make_unique<node_t>(Points(std::move(clouds)));
}

std::unique_ptr<node_t> read_tree(const TreeTensors& tree)
{
    // The pointer is not null, because `find_tree` only returns paths for which this tensor
    // exists.
    const StoredTensor& structure = *tree.find(parents_suffix);
    const std::span<const int> parents = structure.per_node(structure.tensor->size() / sizeof(int));
    if (parents.empty() || parents[0] != absent) structure.reject("does not begin with a root");

    readers_t readers = cloud_readers(tree, parents.size());
    // This has to come before the first node is read, as it limits what the nodes may allocate.
    if (footprint(readers, parents.size()) > max_footprint) structure.reject("describes too large a tree");

    // In pre-order a node's parent lies on the way from the root to the node before it.
    std::unique_ptr<node_t> root = read_node(readers, 0);
    std::vector<std::pair<int, node_t*>> lineage{{0, root.get()}};
    for (std::size_t node = 1; node < parents.size(); ++node) {
        // For the parents {-1, 0, 1, 0}, node 3 drops nodes 2 and 1 and finds the root. For {-1,
        // 0, 0, 1}, node 1 was already dropped at node 2, so node 3 empties the lineage and is
        // refused.
        while (!lineage.empty() && lineage.back().first != parents[node])
            lineage.pop_back();
        if (lineage.empty()) structure.reject(String::format("is no tree in pre-order at node %d", node));
        // The size is the parent's level, with the root at 1, so a node at level 1000 is accepted
        // and one at 1001 is not.
        if (lineage.size() == max_depth)
            structure.reject(String::format("is deeper than %d levels", max_depth));

        // A new tree has no facades yet that would want to hear of its nodes.
        node_t* child = lineage.back().second->insert(read_node(readers, node), false);
        lineage.emplace_back(static_cast<int>(node), child);
    }
    return root;
}

} // namespace

// Gives null if no tree matches the datapath, but raises a ValueError if the chosen tree is
// malformed.
std::unique_ptr<node_t> as_pctree(const ITensor::vector& tensors, const std::string& datapath)
{
    const stored_list_t stored = with_paths(tensors);
    const std::optional<std::string> path = find_tree(stored, datapath);
    return path ? read_tree(TreeTensors(stored, *path)) : nullptr;
}

} // namespace Korvex::Aux::TensorDM
