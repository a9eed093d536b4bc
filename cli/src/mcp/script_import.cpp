// Previewing and importing a script file of the project.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/selection.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/script.hpp"
#include "writing.hpp"

namespace quorvel_cli::mcp::writing {

namespace core = quorvel_core;
using core::json::Value;

namespace {

// The whole file, but never more than one byte past the script cap (the parser refuses that
// text), so a recording or a device named by mistake is not taken into memory.
Result<std::string> read_text(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a FIFO without a writer from hanging the call; it reads as empty.
  auto fd = core::open_no_follow(path, O_RDONLY | O_NONBLOCK);
  if (!fd) return tl::unexpected(std::move(fd.error()));
  std::string out;
  char buffer[65536];
  while (out.size() <= core::script::max_script_bytes) {
    const ssize_t got = ::read(fd->get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return core::fail_os("Cannot read " + path.string(), errno);
    }
    if (got == 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  return out;
}

}  // namespace

Result<ToolOutcome> import_script(Call& call) {
  auto path = project_file(call.store, call.arguments, "file");
  if (!path) return tl::unexpected(std::move(path.error()));
  auto text = read_text(*path);
  if (!text) return tl::unexpected(std::move(text.error()));

  // A preview reviewed over other text would import something nobody saw.
  const std::string source_hash = core::hash(*text);
  if (const auto reviewed = args::text(call.arguments, "source_hash");
      reviewed && *reviewed != source_hash)
    return core::fail("The script file changed. Preview it again.");

  core::script::ImportOptions options;
  options.mode = args::text(call.arguments, "mode").value_or("merge");
  options.column_map = args::text(call.arguments, "column_map").value_or("");
  options.sanitize = args::is_true(call.arguments, "sanitize");
  options.auto_id_pattern = args::text(call.arguments, "id_pattern").value_or("");
  auto rows = core::script::parse_script(*path, *text, options.column_map);
  if (!rows) return tl::unexpected(std::move(rows.error()));
  auto report = call.store.project.import(*rows, options);
  if (!report) return tl::unexpected(std::move(report.error()));

  const bool commit = args::is_true(call.arguments, "commit");
  if (commit) {
    if (auto saved = call.store.commit(); !saved) return tl::unexpected(std::move(saved.error()));
  }
  Value out = report->to_json();
  out["source_hash"] = source_hash;
  out["committed"] = commit;
  out["total"] = static_cast<uint64_t>(call.store.project.lines.size());
  return plain(std::move(out));
}

}  // namespace quorvel_cli::mcp::writing
