#pragma once

#include <string>
#include <string_view>

/// How the tensors of a tree are named.
namespace Korvex::Aux::TensorDM {

inline constexpr const char* datapath_key = "datapath";

inline constexpr const char* parents_suffix = "/parents";
inline constexpr const char* rows_folder = "/rows/";
inline constexpr const char* data_folder = "/data/";
inline constexpr const char* slots_folder = "/slots/";

/// The entry of a per-node tensor for a node that has no parent, no such cloud or no such array.
inline constexpr int absent = -1;

/// Any name as one segment of a path that is safe as the member of an archive.
std::string to_segment(std::string_view name);

/// The inverse of `to_segment`. A percent sign without two hex digits stands for itself.
std::string from_segment(std::string_view segment);

/// A path in quotes, on one line whatever it holds.
std::string in_quotes(std::string_view path);

} // namespace Korvex::Aux::TensorDM
