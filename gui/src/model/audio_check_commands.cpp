/*
 * Runs the Audio Check sheet from the main thread: it starts a background audit of the visible
 * lines, collects the rows that come back, and carries out the sheet's actions on them. The job
 * and the sheet share a bounded channel for the results and an atomic flag for cancelling; the
 * flag's identity also tells one run from the next. After each message the job posts a call to the
 * main thread, which drains the channel into `studio.audio_check`. Dropping that object is how a
 * run ends early, so actions copy what they need from it first.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "quorvel/core/hash.hpp"
#include "quorvel/gui/model/audio_check.hpp"
#include "quorvel/gui/model/commands.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// The Audio Check sheet's commands: starting the job, its tabs and pages, opening a row's line
// and transcribing the takes that have no transcript.
namespace quorvel_gui {

using quorvel_core::fail;
using quorvel_core::Status;

namespace check {

// Dropping the run tells its job to stop. The job holds its own reference to the flag, so it can
// still read it after this object is gone.
AudioCheck::~AudioCheck() {
  if (cancel) cancel->store(true);
}

// The pointers aim into `rows`, so use them before another batch is added or the run is dropped.
std::vector<const Row*> AudioCheck::tab_rows(Tab shown) const {
  std::vector<const Row*> found;
  for (const auto& row : rows) {
    if (check::shows(shown, row)) found.push_back(&row);
  }
  return found;
}

std::size_t AudioCheck::pages() const {
  const std::size_t count = tab_rows(tab).size();
  // Rounds up: if a page held 10 rows, 21 rows would give (21 + 9) / 10 = 3 pages. An empty tab
  // still has one page, which keeps `pages() - 1` in `shown_page` from wrapping below zero.
  return std::max<std::size_t>(1, (count + kRowsPerPage - 1) / kRowsPerPage);
}

// The requested page is stored unchecked and limited here on reading: with 3 pages, a stored 9
// shows page index 2.
std::size_t AudioCheck::shown_page() const {
  return std::min(page, pages() - 1);
}

std::size_t AudioCheck::needing_transcription() const {
  std::size_t count = 0;
  for (const auto& row : rows) count += row.needs_transcription ? 1 : 0;
  return count;
}

}  // namespace check

namespace {

using check::AudioCheck;
using Token = std::weak_ptr<std::atomic<bool>>;

// Applies what the job has sent, while the check it belongs to is still the open one.
void receive_check_messages(Studio& studio, const Token& token) {
  auto& running = studio.audio_check;
  // A call posted by an earlier run may arrive after a new one has started. Its flag is then a
  // different object, or already gone, and the call must not touch the new run.
  if (!running || running->cancel != token.lock()) return;
  if (studio.sheet != check::kSheet || studio.store.root != running->root) {
    drop_audio_check_run(studio);
    return;
  }
  // Takes everything that is waiting, so a later call may find the channel empty and do nothing.
  while (auto message = running->receiver->try_receive()) {
    if (auto* batch = std::get_if<check::Batch>(&*message)) {
      running->done += batch->rows.size();
      for (auto& row : batch->rows) running->rows.push_back(std::move(row));
      continue;
    }
    auto& end = std::get<check::End>(*message);
    if (end.error) {
      // Copied before the next line moves the text away; the other order would store a moved-from
      // string.
      running->error = end.error;
      studio.show_status(std::move(*end.error));
    } else {
      running->finished = true;
    }
  }
}

Status start_audio_check(Studio& studio) {
  std::vector<std::size_t> lines;
  for (const std::size_t index : studio.visible) {
    // Holds project indexes, not positions in `visible`, because the job looks the lines up in its
    // own copy of the project.
    if (index < studio.store.project.lines.size() && !studio.store.project.lines[index].archived) {
      lines.push_back(index);
    }
  }
  if (lines.empty()) return fail(check::kNothingToCheck);

  drop_audio_check_run(studio);
  // The sheet opens before the run exists, so a refused sheet leaves no run behind.
  if (auto opened = studio.open_sheet(check::kSheet); !opened) return opened;
  auto& running = studio.audio_check.emplace();
  running.total = lines.size();
  running.root = studio.store.root;
  auto [sender, receiver] = check::Channel::make();
  running.receiver.emplace(std::move(receiver));

  Executor& executor = studio.services.executor;
  const Clock& clock = studio.services.clock;
  // The job holds Studio only weakly and so does not keep it alive, but it uses the executor and
  // the clock by reference, and both must outlast it. The hash pins the project content to which
  // the line indexes belong. The closure can run only once, since it moves the sender out.
  executor.spawn_background(
      [&executor, &clock, weak = std::weak_ptr<Studio>(studio.shared_from_this()),
       root = running.root, lines = std::move(lines), hash = quorvel_core::hash(studio.store.bytes),
       cancel = running.cancel,
       sender = std::make_shared<check::Channel::Sender>(std::move(sender))]() {
        const Token token = cancel;
        check::run_audio_check(root, lines, hash, *cancel, clock, std::move(*sender), [&] {
          executor.post_main([weak, token] {
            if (auto studio = weak.lock()) receive_check_messages(*studio, token);
          });
        });
      });
  return {};
}

Status open_checked_line(Studio& studio, std::string_view argument) {
  // Rows refer to lines by index, and a changed project may have another line at that index, so
  // the results are thrown away.
  if (studio.store.changed()) {
    drop_audio_check_run(studio);
    studio.sheet.clear();
    return fail(check::kChangedBeforeOpen);
  }
  const auto index = decimal_argument(argument);
  const auto& visible = studio.visible;
  // The argument is a project index, while selecting needs the position in view: with 4, 7 and 9
  // visible, "7" gives position 1. A malformed number and a line now filtered out both end as
  // `end()`.
  const auto position = index ? std::find(visible.begin(), visible.end(), *index) : visible.end();
  if (position == visible.end()) return fail(kLineGone);
  drop_audio_check_run(studio);
  studio.sheet.clear();
  studio.select_visible_line(static_cast<std::size_t>(position - visible.begin()));
  studio.reveal_selected_line();
  return {};
}

Status transcribe_checked_takes(Studio& studio) {
  const AudioCheck& running = *studio.audio_check;
  // `finished` is set only by an end without error, so a partial or failed check cannot start
  // transcriptions.
  if (!running.finished || studio.store.changed()) return fail(check::kRefreshFirst);
  // The IDs are copied out because dropping the run below destroys the rows.
  std::vector<std::string> lines;
  for (const auto& row : running.rows) {
    if (row.needs_transcription && row.line < studio.store.project.lines.size()) {
      lines.push_back(studio.store.project.lines[row.line].id);
    }
  }
  drop_audio_check_run(studio);
  studio.sheet.clear();
  Status first;
  for (const auto& line : lines) {
    // A failure does not stop the loop: the remaining lines are still queued, and the first error
    // is the one returned.
    if (auto queued = studio.transcribe_line(line, false); !queued && first) first = queued;
  }
  if (!first) return first;
  const std::string takes =
      lines.size() == 1 ? std::string("one take") : std::to_string(lines.size()) + " takes";
  studio.show_status("Transcribing " + takes + " on this computer");
  return {};
}

}  // namespace

Status check_command(Studio& studio, std::string_view name, std::string_view argument) {
  if (name == "Audio Check") return start_audio_check(studio);
  // The actions below dereference the run, so this test must stay ahead of them. Starting a check
  // comes earlier because it creates the run.
  if (!studio.audio_check || studio.sheet != check::kSheet) return fail(check::kOpenFirst);
  auto& running = *studio.audio_check;
  if (name == "check-tab") {
    // An argument other than "missing" or "all" selects the Review tab.
    running.tab = argument == "missing" ? check::Tab::Unrecorded
                  : argument == "all"   ? check::Tab::All
                                        : check::Tab::Review;
    running.page = 0;
    return {};
  }
  if (name == "check-page") {
    const auto page = decimal_argument(argument);
    if (!page) return fail("Not a whole number: " + std::string(argument));
    running.page = *page;
    return {};
  }
  if (name == "check-line") return open_checked_line(studio, argument);
  if (name == "check-transcribe") return transcribe_checked_takes(studio);
  return fail("Unknown check action");
}

void drop_audio_check_run(Studio& studio) {
  // Destroying the run sets the cancel flag, and destroying its receiver wakes a job that is
  // waiting for room in the channel.
  studio.audio_check.reset();
}

void drop_closed_audio_check(Studio& studio) {
  if (studio.audio_check && studio.sheet != check::kSheet) drop_audio_check_run(studio);
}

}  // namespace quorvel_gui
