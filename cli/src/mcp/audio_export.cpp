// Planning and exporting per-line delivery files.

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "exports.hpp"
#include "quorvel/audio/delivery.hpp"
#include "quorvel/audio/export.hpp"
#include "quorvel/cli/jobs.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/job_request.hpp"
#include "quorvel/cli/mcp/selection.hpp"

namespace quorvel_cli::mcp::exports {

namespace core = quorvel_core;
namespace export_ = quorvel_audio::export_;
using core::json::Value;

namespace {

// What a plan and an export both read from their arguments, in the order they are checked.
struct Request {
  export_::Settings settings;
  // Not owned here: the lines were selected from the project of the call's store, which must
  // outlive the request.
  std::vector<const core::Line*> lines;
  std::filesystem::path folder;
};

// Shared by plan_export and export_audio so that the same arguments resolve to the same settings,
// lines and folder in both. The first failure is returned and the later parts are not read.
Result<Request> read_request(Call& call) {
  auto settings = export_options(call.store.project, call.arguments);
  if (!settings) return tl::unexpected(std::move(settings.error()));
  auto lines = export_lines(call.store.project, call.arguments);
  if (!lines) return tl::unexpected(std::move(lines.error()));
  auto folder = delivery_folder(call.store, call.arguments);
  if (!folder) return tl::unexpected(std::move(folder.error()));
  return Request{std::move(*settings), std::move(*lines), std::move(*folder)};
}

}  // namespace

Result<ToolOutcome> plan_export(Call& call) {
  auto request = read_request(call);
  if (!request) return tl::unexpected(std::move(request.error()));
  // Without a usable limit the plan shows 100 entries from the offset, which itself defaults to 0.
  auto plan = export_::layout::plan_export(call.store.root, request->lines, request->settings,
                                           request->folder, args::offset(call.arguments),
                                           args::count(call.arguments, "limit").value_or(100));
  if (!plan) return tl::unexpected(std::move(plan.error()));
  return plain(std::move(*plan));
}

// Resolves the request as the plan does, then checks that there is something to export and that
// the folder may be written, before any audio work starts.
Result<ToolOutcome> export_audio(Call& call) {
  auto request = read_request(call);
  if (!request) return tl::unexpected(std::move(request.error()));
  const auto& [settings, lines, folder] = *request;
  // Lines without an active take are accepted as long as one line has a take. An empty selection
  // also ends here, since none_of is true for an empty list.
  if (std::none_of(lines.begin(), lines.end(),
                   [](const core::Line* line) { return line->active() != nullptr; }))
    return core::fail("No recorded lines matched");
  // The delivery folder is made on first use.
  if (auto allowed = call.store.check_output(folder / "manifest.json"); !allowed)
    return tl::unexpected(std::move(allowed.error()));

  export_::Job job;
  // The progress callback keeps a reference to the store, so the job must not outlive this call.
  job.progress = jobs::audio_export_progress(job_request(call.context, call.arguments), call.store);
  // The overwrite argument decides what happens to files that already exist; the report that comes
  // back becomes the tool's result, with the folder added.
  auto report = export_::export_with_policy(call.store, lines, settings, folder,
                                            overwrite(call.arguments), job);
  if (!report) return tl::unexpected(std::move(report.error()));
  (*report)["folder"] = folder.string();
  return plain(std::move(*report));
}

}  // namespace quorvel_cli::mcp::exports
