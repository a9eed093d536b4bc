#include "quorvel/gui/model/undo_journal.hpp"

#include "quorvel/core/fd.hpp"
#include "quorvel/core/paths.hpp"

namespace quorvel_gui {

std::vector<quorvel_core::json::Value> read_undo_journal(const std::filesystem::path& root) {
  auto path = quorvel_core::local(root, ".quorvel/undo.json");
  if (!path) return {};
  auto text = quorvel_core::read_file(*path);
  if (!text) return {};
  auto value = quorvel_core::json::parse(*text);
  if (!value || !value->is_array()) return {};
  return std::vector<quorvel_core::json::Value>(value->begin(), value->end());
}

}  // namespace quorvel_gui
