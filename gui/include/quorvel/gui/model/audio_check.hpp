#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/gui/model/seams.hpp"

// The Audio Check sheet: the active takes of the lines in view audited in the background, the
// rows that need attention shown in pages under three tabs while the audit goes on.
namespace quorvel_gui::check {

inline constexpr const char* kSheet = "Audio Check";
inline constexpr std::size_t kBatchRows = 100;
inline constexpr std::chrono::milliseconds kBatchInterval{120};
// Messages the job may have waiting before it waits for the window.
inline constexpr std::size_t kChannelBound = 4;
inline constexpr std::size_t kRowsPerPage = 6;

inline constexpr const char* kOpenFirst = "Open Audio Check first";
inline constexpr const char* kNothingToCheck = "Show at least one line to check";
inline constexpr const char* kChangedAtStart =
    "The project changed. Reopen Audio Check to start again.";
inline constexpr const char* kChangedWhileChecking =
    "The project changed. Reopen Audio Check to refresh.";
inline constexpr const char* kChangedBeforeOpen = "The project changed. Reopen Audio Check.";
inline constexpr const char* kRefreshFirst = "Reopen Audio Check to refresh the results";

enum class Group { Clean, Review, Unrecorded };
enum class Tab { Review = 0, Unrecorded = 1, All = 2 };

struct Row {
  std::size_t line = 0;  // index into the project's lines
  std::string label;     // the issue labels
  std::string detail;    // loudness and true peak
  Group group = Group::Clean;
  bool needs_transcription = false;

  bool operator==(const Row&) const = default;
};

// The label of an issue code of an audit record; "Review recording" for a code it does not know.
std::string issue_label(std::string_view code);
// The row of line `line` from its audit record.
Row make_row(std::size_t line, const quorvel_core::json::Value& record);
// Whether the tab shows the row.
bool shows(Tab tab, const Row& row);

// What the job reports: rows, or its end with the error that ended it.
struct Batch {
  std::vector<Row> rows;
};
struct End {
  std::optional<std::string> error;
};
using Message = std::variant<Batch, End>;

// A channel of `kChannelBound` messages from the job to the window. The job waits while it is
// full; either end learns when the other is gone, so a closed sheet releases a waiting job.
class Channel {
  struct State;

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<State> state);
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) = delete;
    ~Sender();
    // Waits for room, then queues the message; false when the receiver is gone.
    bool send(Message message);

   private:
    std::shared_ptr<State> state_;
  };
  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> state);
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) = delete;
    ~Receiver();
    std::optional<Message> try_receive();
    std::size_t waiting() const;

   private:
    std::shared_ptr<State> state_;
  };
  static std::pair<Sender, Receiver> make();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable room;
    std::deque<Message> queue;
    bool sender_gone = false;
    bool receiver_gone = false;
  };
};

// Collects rows into batches: one is due when `kBatchRows` rows wait or `kBatchInterval` has
// passed since the last batch (or the start).
class Batcher {
 public:
  explicit Batcher(const Clock& clock);
  // Adds a row; gives the batch when one is due.
  std::optional<std::vector<Row>> add(Row row);
  // What is left for the last batch.
  std::vector<Row> rest();

 private:
  const Clock& clock_;
  SteadyTime last_;
  std::vector<Row> rows_;
};

// The background job: opens the project at `root` afresh, refuses when its bytes no longer hash
// to `hash`, then audits the active take of each line at `lines` (indices into the project's
// lines) in order, reporting batches of rows through `sender` and an end message last. It stops
// when `cancel` is set or the receiver is gone, and ends with an error when the project changes
// on disk meanwhile. `after_send` runs after each message (the window's wake-up).
void run_audio_check(const std::filesystem::path& root, const std::vector<std::size_t>& lines,
                     const std::string& hash, const std::atomic<bool>& cancel, const Clock& clock,
                     Channel::Sender sender, const std::function<void()>& after_send = {});

// The sheet's state while it is open. Dropping it, by whatever path the sheet closed, stops the
// job: the cancel flag is set and the job's next message finds no receiver.
struct AudioCheck {
  AudioCheck() = default;
  AudioCheck(const AudioCheck&) = delete;
  AudioCheck& operator=(const AudioCheck&) = delete;
  ~AudioCheck();

  std::vector<Row> rows;
  std::size_t page = 0;
  Tab tab = Tab::Review;
  std::size_t total = 0;
  std::size_t done = 0;
  bool finished = false;
  std::optional<std::string> error;  // what ended the job early
  // Shared with the job; also tells this start's messages from an earlier one's.
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::filesystem::path root;
  std::optional<Channel::Receiver> receiver;

  // Rows the tab shows, in line order.
  std::vector<const Row*> tab_rows(Tab shown) const;
  std::size_t pages() const;
  // The page shown: at most the last.
  std::size_t shown_page() const;
  std::size_t needing_transcription() const;
};

}  // namespace quorvel_gui::check
