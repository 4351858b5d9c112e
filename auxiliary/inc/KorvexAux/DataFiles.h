#pragma once

#include "KorvexAux/EventTables.h"
#include "KorvexIface/ITensorSet.h"

#include <string>

/// Event files and tree files, both NumPy archives. An error names the file, and the member and the row where
/// there is one. A file appears under its name only when it is complete.
namespace Korvex::Aux {

/// Checks types and shapes; the values are checked when they meet an anode. Truth labels are not read.
EventTables read_event_file(const std::string& path, bool with_dead);
void write_event_file(const std::string& path, const EventTables& event);

/// A tree file holds a set's ident, and each tensor under its datapath.
ITensorSet::pointer read_tree_file(const std::string& path);
void write_tree_file(const std::string& path, const ITensorSet& trees);

} // namespace Korvex::Aux
