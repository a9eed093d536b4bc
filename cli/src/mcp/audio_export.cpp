// Planning and exporting per-line delivery files.

#include <utility>

#include "exports.hpp"
#include "quorvel/audio/delivery.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/selection.hpp"

namespace quorvel_cli::mcp::exports {

namespace core = quorvel_core;
namespace export_ = quorvel_audio::export_;
using core::json::Value;

Result<ToolOutcome> plan_export(Call& call) {
  auto settings = export_options(call.store.project, call.arguments);
  if (!settings) return tl::unexpected(std::move(settings.error()));
  auto lines = export_lines(call.store.project, call.arguments);
  if (!lines) return tl::unexpected(std::move(lines.error()));
  auto folder = delivery_folder(call.store, call.arguments);
  if (!folder) return tl::unexpected(std::move(folder.error()));
  auto plan = export_::layout::plan_export(call.store.root, *lines, *settings, *folder,
                                           args::offset(call.arguments),
                                           args::count(call.arguments, "limit").value_or(100));
  if (!plan) return tl::unexpected(std::move(plan.error()));
  return plain(std::move(*plan));
}

}  // namespace quorvel_cli::mcp::exports
