/*
 * Audits a list of project lines on a background thread and sends the resulting rows to the sheet
 * in batches. The job opens its own store from disk, confirms that it has the content the indexes
 * were taken from, and then turns each line's audit record into a display row. Rows pass through a
 * batcher into a bounded queue guarded by one mutex, and the sending side waits when that queue is
 * full. A final message reports success or an error, except when the run was cancelled or its
 * receiver has gone.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "quorvel/audio/audit.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/store.hpp"
#include "quorvel/gui/model/audio_check.hpp"

// The audit of the lines in view, off the main thread, and the rows it reports.
namespace quorvel_gui::check {

namespace json = quorvel_core::json;

std::string issue_label(std::string_view code) {
  static const std::pair<std::string_view, const char*> kLabels[] = {
      {"pickup", "Pickup requested"},
      {"low_peak", "Very quiet"},
      {"very_short", "Under 0.1 seconds"},
      {"unrecorded", "Ready to record"},
      {"near_silence", "Almost silent"},
      {"check_reading", "Check reading"},
      {"no_transcript", "No transcript"},
      {"clipping_risk", "Possible clipping"},
      {"dropped_frames", "Dropped frames"},
      {"script_changed", "Script changed"},
      {"true_peak_risk", "True peak above 0 dBTP"},
      {"unreadable_audio", "Cannot read audio"},
      {"partial_transcript", "Update transcript"},
      {"possible_wrong_line", "Possible wrong line"},
  };
  for (const auto& [known, label] : kLabels) {
    if (code == known) return label;
  }
  // A code without an entry still gets a label, so its row never shows a blank issue.
  return "Review recording";
}

namespace {

// "{:.1} {unit}" of the record's number at `key`; empty when it has none.
std::string measure(const json::Value& record, const char* key, const char* unit) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_number()) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %s", found->get<double>(), unit);
  return text;
}

}  // namespace

// A record that is not an object, or that has no `issues` array, yields a row without codes, which
// falls in the Clean group.
Row make_row(std::size_t line, const json::Value& record) {
  std::vector<std::string> codes;
  if (record.is_object()) {
    const auto issues = record.find("issues");
    if (issues != record.end() && issues->is_array()) {
      for (const auto& code : *issues) {
        if (code.is_string()) codes.push_back(code.get<std::string>());
      }
    }
  }
  const auto has = [&](std::string_view code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  Row row;
  row.line = line;
  // Labels keep the order of the codes: `pickup` and `low_peak` give "Pickup requested · Very
  // quiet".
  for (const auto& code : codes) {
    if (!row.label.empty()) row.label += " · ";
    row.label += issue_label(code);
  }
  if (record.is_object()) {
    const std::string lufs = measure(record, "integrated_lufs", "LUFS");
    const std::string peak = measure(record, "true_peak_dbtp", "dBTP");
    // The two spaces appear only between two values; with one missing, the sum is just the other.
    row.detail = lufs.empty() || peak.empty() ? lufs + peak : lufs + "  " + peak;
  }
  // `unrecorded` wins over other codes: a line with `unrecorded` and `pickup` is listed as
  // unrecorded and stays off the Review tab.
  row.group = has("unrecorded") ? Group::Unrecorded : codes.empty() ? Group::Clean : Group::Review;
  // A take whose audio cannot be read is not offered for transcription, even though it has no
  // transcript.
  row.needs_transcription = has("no_transcript") && !has("unreadable_audio");
  return row;
}

bool shows(Tab tab, const Row& row) {
  switch (tab) {
    case Tab::Review:
      // Clean rows match neither this case nor the next, so they appear only under All.
      return row.group == Group::Review;
    case Tab::Unrecorded:
      return row.group == Group::Unrecorded;
    case Tab::All:
      return true;
  }
  return false;
}

Channel::Sender::Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}

Channel::Sender::~Sender() {
  // An end that was moved from has no state left; only the end that still holds it may mark the
  // sender as gone.
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->sender_gone = true;
}

// Blocks the calling thread while the queue is full, until the receiver takes a message or goes
// away. False means that nobody will read the message, and it is discarded.
bool Channel::Sender::send(Message message) {
  std::unique_lock lock(state_->mutex);
  state_->room.wait(lock,
                    [&] { return state_->receiver_gone || state_->queue.size() < kChannelBound; });
  if (state_->receiver_gone) return false;
  state_->queue.push_back(std::move(message));
  return true;
}

Channel::Receiver::Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}

Channel::Receiver::~Receiver() {
  if (!state_) return;
  std::deque<Message> left;  // dropped outside the lock
  {
    std::lock_guard lock(state_->mutex);
    // The flag changes under the mutex, so a sender cannot test it, miss the change and then sleep
    // through the notification below.
    state_->receiver_gone = true;
    left.swap(state_->queue);
  }
  state_->room.notify_all();
}

// Never waits, which lets the main thread call it: an empty queue returns nothing at once.
std::optional<Message> Channel::Receiver::try_receive() {
  std::optional<Message> message;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->queue.empty()) return std::nullopt;
    message.emplace(std::move(state_->queue.front()));
    state_->queue.pop_front();
  }
  // A place has become free, so a sender held back by the bound can go on.
  state_->room.notify_all();
  return message;
}

std::size_t Channel::Receiver::waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->queue.size();
}

std::pair<Channel::Sender, Channel::Receiver> Channel::make() {
  auto state = std::make_shared<State>();
  return {Sender(state), Receiver(state)};
}

// The first interval counts from construction, not from the first row.
Batcher::Batcher(const Clock& clock) : clock_(clock), last_(clock.now()) {}

std::optional<std::vector<Row>> Batcher::add(Row row) {
  rows_.push_back(std::move(row));
  const SteadyTime now = clock_.now();
  // A batch leaves when it is full or when the interval has passed. The clock is read only when a
  // row arrives, so rows already held wait while a slow take is being audited.
  if (rows_.size() < kBatchRows && now - last_ < kBatchInterval) return std::nullopt;
  last_ = now;
  return std::exchange(rows_, {});
}

// Called after the last line; without it, rows short of a full batch would be lost.
std::vector<Row> Batcher::rest() {
  return std::exchange(rows_, {});
}

namespace {

// The row of a take without a single frame: as quiet and as short as a take can be.
Row empty_take_row(const quorvel_core::Store& store, std::size_t index) {
  const auto& line = store.project.lines[index];
  const auto* take = line.active();
  json::Value record = json::Value::object();
  if (take) {
    record["issues"] = quorvel_audio::audit::issues(
        line, *take, store.project.check_take(line, *take), quorvel_audio::audit::Levels{});
  }
  return make_row(index, record);
}

// The audit of every line; the error that ended it, none when it ran to the end, and
// "cancelled" when it was stopped.
struct Outcome {
  bool stopped = false;
  std::optional<std::string> error;
};

Outcome audit_lines(const std::filesystem::path& root, const std::vector<std::size_t>& lines,
                    const std::string& hash, const std::atomic<bool>& cancel, const Clock& clock,
                    const std::function<bool(Message)>& send) {
  auto store = quorvel_core::Store::open(root);
  if (!store) return {false, store.error().joined()};
  // The indexes were chosen against the content behind `hash`. With other content, the same index
  // could mean another line.
  if (quorvel_core::hash(store->bytes) != hash) return {false, kChangedAtStart};
  Batcher batcher(clock);
  for (const std::size_t index : lines) {
    if (cancel.load()) return {true, {}};
    if (store->changed()) return {false, kChangedWhileChecking};
    if (index >= store->project.lines.size()) continue;
    const auto& line = store->project.lines[index];
    auto record = quorvel_audio::audit::audit_take(*store, line, cancel);
    Row row;
    if (record) {
      row = make_row(index, *record);
    } else if (record.error().text() == quorvel_audio::audit::kCancelled) {
      // The audit noticed the cancel flag in the middle of a take. That is a stop and not a fault
      // of the take, so no row is made.
      return {true, {}};
    } else {
      // Other audit errors do not end the run: the line gets a substitute row and the loop goes
      // on.
      row = empty_take_row(*store, index);
    }
    if (auto batch = batcher.add(std::move(row))) {
      // A refused batch means the receiver has gone, so the rest of the audit would serve nobody.
      if (!send(Batch{std::move(*batch)})) return {true, {}};
    }
  }
  if (auto rest = batcher.rest(); !rest.empty()) {
    if (!send(Batch{std::move(rest)})) return {true, {}};
  }
  return {};
}

}  // namespace

void run_audio_check(const std::filesystem::path& root, const std::vector<std::size_t>& lines,
                     const std::string& hash, const std::atomic<bool>& cancel, const Clock& clock,
                     Channel::Sender sender, const std::function<void()>& after_send) {
  const auto send = [&](Message message) {
    // `after_send` follows only a delivered message, so the main thread is not called for one that
    // was refused.
    if (!sender.send(std::move(message))) return false;
    if (after_send) after_send();
    return true;
  };
  Outcome outcome;
  // An exception that left this function would escape into the background thread; here it becomes
  // the error text of the end message.
  try {
    outcome = audit_lines(root, lines, hash, cancel, clock, send);
  } catch (const std::exception& error) {
    outcome = {false, std::string("The audio check stopped: ") + error.what()};
  } catch (...) {
    outcome = {false, std::string("The audio check stopped")};
  }
  // A stopped check has nobody waiting for its end.
  if (outcome.stopped) return;
  try {
    // The end uses the same first-in, first-out queue as the batches, so the sheet has received
    // every row before it marks the check as finished.
    send(End{std::move(outcome.error)});
  } catch (...) {
  }
}

}  // namespace quorvel_gui::check
