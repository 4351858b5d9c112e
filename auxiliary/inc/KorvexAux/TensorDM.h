#pragma once

#include "KorvexIface/ITensorSet.h"
#include "KorvexUtil/PointTree.h"

#include <memory>
#include <string>

/// Point-cloud trees as tensors.
///
/// A tree under the datapath `P` is stored by column, with its nodes in depth-first pre-order:
///
///     P/parents               i4 per node: its parent's position, -1 for the root
///     P/rows/<cloud>          i4 per node: the rows of that cloud, -1 where the node has none
///     P/data/<cloud>/<array>  that array of all nodes that have it, joined
///
/// Where the nodes of a cloud disagree on its arrays, their order or their types, each array also has
///
///     P/slots/<cloud>/<array> i4 per node: the array's position in the node's cloud, -1 where it is missing
///
/// and each further type of one array is a column of its own, `<array>/<dtype>`. Characters of a name that
/// would confuse a path are written as in a URL, "%2F" for a slash.
namespace Korvex::Aux::TensorDM {

ITensor::vector as_tensors(const PointCloud::Tree::node_t& root, const std::string& datapath);

/// The tree whose path is `datapath`, or else the first whose whole path matches it as a regular expression,
/// or else null. Its arrays share the tensors' bytes. Tensors that make no tree are a `ValueError`, and so is
/// a tree too deep or too large to be a real one.
std::unique_ptr<PointCloud::Tree::node_t> as_pctree(const ITensor::vector& tensors,
                                                    const std::string& datapath);

ITensorSet::pointer as_tensorset(ITensor::vector tensors, int ident,
                                 Configuration metadata = Json::objectValue);

} // namespace Korvex::Aux::TensorDM
