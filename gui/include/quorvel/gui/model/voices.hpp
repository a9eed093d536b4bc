#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvel/audio/fragment.hpp"
#include "quorvel/audio/voice.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/gui/model/sheet.hpp"

// The voice screens: Generate Speech and its preview, the voice sheet with the project cast, the
// voice browser and Generate Missing Lines. The command router `voice_command` is declared with
// the other screens' handlers.
namespace quorvel_gui {

struct Studio;
class KeyStore;

namespace voice {

using quorvel_audio::voice::Voice;
using quorvel_audio::voice::VoiceChoice;

// What a preview is for: a whole line, or frames [start, end) of its active take.
struct VoiceTarget {
  enum class Kind { Line, Range };
  Kind kind = Kind::Line;
  uint64_t start = 0;
  uint64_t end = 0;
  std::filesystem::path root;
  std::string line;
  std::optional<quorvel_core::Take> take;  // the active take as it was
  std::string speaker;                     // the character, or "Narrator"
  std::string text;                        // the line text
};

// The searchable list of a provider's voices.
struct VoiceBrowser {
  std::vector<VoiceChoice> voices;   // as the provider gave them; empty while loading
  std::vector<std::size_t> matches;  // indices into `voices`, in list order
  Input search = new_input("");
  std::size_t highlight = 0;  // position in `matches`
  // The view scrolls the highlighted row into sight whenever this count changes.
  uint64_t scroll = 0;
};

// A planned line of a batch.
struct BatchLine {
  std::string line;
  std::string speaker;  // display name
  std::string text;
  Voice voice;
};

struct MissingBatch {
  std::vector<BatchLine> items;        // empty until the lines are reviewed
  std::optional<std::string> speaker;  // whose cast voice is being edited
  std::size_t done = 0;
  std::size_t page = 0;   // 5 lines a page
  bool stop = false;      // stop after the current line
  bool finished = false;  // the last run ended: review again before a start
  bool chosen_voice_only = false;
};

inline constexpr std::size_t kBatchPage = 5;
inline constexpr std::size_t kPreviewBuckets = 512;

// The state of the voice screens, one member of the Studio.
struct VoiceScreen {
  Voice voice = Voice::for_provider("apple");  // chosen in the sheet; provider "cast": the cast
  bool busy = false;                           // a preview, a voice list or a batch runs
  uint64_t request = 0;                        // answers carrying another number are dropped
  std::string notice;                          // the voice sheets' notice line
  bool typing_voice_id = false;

  std::optional<VoiceTarget> target;
  std::optional<VoiceTarget> pickup_target;
  std::optional<quorvel_audio::fragment::Fragment> preview;  // as it came
  std::optional<quorvel_audio::fragment::Fragment> fitted;   // prepared for a range target
  std::vector<float> preview_peaks;
  std::optional<double> preview_level;  // gain of the last level match, dB
  bool trim_edges = true;
  bool match_level = true;
  std::string spoken_words;
  // A temporary audio file under the project (relative); removed with the preview only when
  // this run of the program wrote it.
  std::optional<std::string> preview_file;
  bool preview_file_ours = false;
  std::optional<std::string> preview_playback;  // the listen mode playing
  Input words_input;                            // "Words to speak"

  std::optional<VoiceBrowser> browser;
  std::optional<MissingBatch> batch;
};

// -- targets --
// The selected line, or its selected range of the loaded take.
quorvel_core::Result<VoiceTarget> voice_target(const Studio& studio);
// The line text, or the heard words inside the range (empty without a transcript).
std::string target_text(const VoiceTarget& target);
// Whether the project still holds what the target was taken from.
bool target_current(const Studio& studio, const VoiceTarget& target);

// A row or page number: decimal digits only.
quorvel_core::Result<std::size_t> parse_whole_number(std::string_view text);
// The key a request of the provider sends: the keyring's (trimmed) for ElevenLabs, else none.
// Blocks: run it in the background.
quorvel_core::Result<std::optional<std::string>> provider_key(KeyStore& keys, bool elevenlabs);

// Whether the answer of voice request `request` is still wanted (its number is the current one
// and a voice sheet is open); the request then no longer runs.
bool accept_answer(Studio& studio, uint64_t request);

// "{name} · {provider}".
std::string voice_label(const Voice& voice);
// The sheet's provider tabs in order: id and label.
std::vector<std::pair<std::string, std::string>> provider_tabs(const Studio& studio);
// Help text under the provider tabs.
std::string provider_help(const Studio& studio);

// Rebuilds `matches` from the search text and places the highlight.
void filter_voices(VoiceBrowser& browser, std::string_view chosen_id);

// -- missing lines --
// The lines Generate Missing Lines would make takes for, in display order (indices into the
// project's lines).
std::vector<std::size_t> missing_lines(const Studio& studio);
// The speakers of the missing lines, each once in byte order, with their count of lines.
std::vector<std::pair<std::string, std::size_t>> cast_speakers(const Studio& studio);
// A line's speaker: its character, or "Narrator".
std::string line_speaker(const quorvel_core::Line& line);

}  // namespace voice

// -- the Studio's voice operations (voice_*.cpp) --
quorvel_core::Status open_generate_speech(Studio& studio);
quorvel_core::Status open_generate_missing(Studio& studio);
// Makes `voice` the chosen one and fills the sheet's "Voice" and "Model" inputs.
void choose_voice(Studio& studio, const voice::Voice& voice);
// The chosen voice as the sheet's inputs edit it.
voice::Voice sheet_voice(const Studio& studio);
// The footer's command and label: `command` and `label`, or the ElevenLabs settings when the
// chosen voices need ElevenLabs and it is not ready.
std::pair<std::string, std::string> voice_sheet_action(const Studio& studio,
                                                       std::string_view command,
                                                       std::string_view label);
// Whether ElevenLabs is needed by the sheet's voices.
bool sheet_needs_elevenlabs(const Studio& studio);
quorvel_core::Status open_voice_browser(Studio& studio);
// The command a key runs while the voice browser is open, or none.
std::optional<std::string> voice_browser_key(const Studio& studio, std::string_view key);
// Moves the highlight one row up or down.
void move_browser_highlight(Studio& studio, bool down);
// Generates a preview of "Words to speak" with the sheet's voice.
quorvel_core::Status generate_preview(Studio& studio);
// Applies a finished preview request.
void apply_preview(Studio& studio, uint64_t request,
                   quorvel_core::Result<quorvel_audio::fragment::Fragment> result);
// Prepares the preview for a range target: convert, trim, match level, fit to the slot.
void prepare_preview(Studio& studio);
quorvel_core::Status listen_preview(Studio& studio, std::string_view mode);
quorvel_core::Status use_preview(Studio& studio);
// The voice command handlers of the batch.
quorvel_core::Status batch_command(Studio& studio, std::string_view name,
                                   std::string_view argument);
// Runs the planned lines one at a time; `request` is the voice request it belongs to.
void run_batch(Studio& studio, std::vector<voice::BatchLine> lines, uint64_t request,
               bool needs_key);

inline constexpr const char* kGenerateSpeechSheet = "Generate Speech";
inline constexpr const char* kGenerateMissingSheet = "Generate Missing Lines";
inline constexpr const char* kVoiceBusy = "A voice request is already in progress";
inline constexpr const char* kLineChanged =
    "This line changed. Close the preview and select it again.";
inline constexpr const char* kNoVoices = "No voices available. Enter a voice ID.";
inline constexpr const char* kSelectionReplaced = "Selection replaced   ·   Ctrl+Z to undo";
inline constexpr const char* kAllHaveTakes = "All the lines in this selection have takes";
inline constexpr const char* kProjectChangedResume =
    "Project changed. Review remaining lines before resuming.";
inline constexpr const char* kScriptOrTakeChanged = "The script or take changed";

}  // namespace quorvel_gui
