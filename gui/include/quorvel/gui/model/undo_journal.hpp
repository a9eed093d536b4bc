#pragma once

#include <filesystem>
#include <vector>

#include "quorvel/core/json.hpp"

namespace quorvel_gui {

// The entries of ".quorvel/undo.json", oldest first; a missing or unreadable file, or one that
// is not a JSON array, gives an empty journal.
std::vector<quorvel_core::json::Value> read_undo_journal(const std::filesystem::path& root);

}  // namespace quorvel_gui
