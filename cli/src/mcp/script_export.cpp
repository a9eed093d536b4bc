// The script written as a delivery file.

#include <string>
#include <utility>
#include <vector>

#include "exports.hpp"
#include "quorvel/audio/publish.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/selection.hpp"

namespace quorvel_cli::mcp::exports {

namespace core = quorvel_core;
namespace export_ = quorvel_audio::export_;
using core::json::Value;

// Settles the format, the folder and the text before anything is staged, so a bad argument or an
// unsupported format leaves no file behind.
Result<ToolOutcome> export_script(Call& call) {
  auto format = args::required_text(call.arguments, "format");
  if (!format) return tl::unexpected(std::move(format.error()));
  auto folder = delivery_folder(call.store, call.arguments);
  if (!folder) return tl::unexpected(std::move(folder.error()));
  auto text = call.store.project.script(*format);
  if (!text) return tl::unexpected(std::move(text.error()));

  // Staged beside its target and published under the export lock, like every delivery file.
  const std::filesystem::path target = *folder / ("script." + *format);
  // Read once, so that the early check and the publishing step work with the same answer.
  const bool replace = overwrite(call.arguments);
  // A target that is refused here costs no staging. publish receives the same flag again for the
  // final step.
  if (auto allowed = export_::publish::check_target(call.store.root, target, replace); !allowed)
    return tl::unexpected(std::move(allowed.error()));
  auto staged = export_::stage(target, *text);
  if (!staged) return tl::unexpected(std::move(staged.error()));
  std::vector<export_::Staged> files;
  // publish takes a list, so the single script goes in as a batch of one. Ownership of the staged
  // file passes to it with the move.
  files.push_back(std::move(*staged));
  if (auto published = export_::publish::publish(call.store.root, std::move(files), replace);
      !published)
    return tl::unexpected(std::move(published.error()));
  Value out = Value::object();
  out["path"] = target.string();
  return plain(std::move(out));
}

}  // namespace quorvel_cli::mcp::exports
