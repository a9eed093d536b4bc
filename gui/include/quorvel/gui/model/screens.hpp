#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quorvel/audio/edit.hpp"
#include "quorvel/core/error.hpp"
#include "quorvel/gui/model/agent_connection.hpp"
#include "quorvel/gui/model/undo_journal.hpp"
#include "quorvel/gui/model/words.hpp"

// The handlers that the command table hands commands to, one per screen or module, each given
// the command's name and argument. The shell owns the routing; each screen owns its handler.
namespace quorvel_gui {

struct Studio;

using quorvel_core::Status;

// "Unknown command {name}": what a command gets that nothing carries out.
tl::unexpected<quorvel_core::Error> unknown_command(std::string_view name);

// Recording: "record", "pickup", "retry", "space", "test", "enable", "abort", "pause", "reset",
// "next", "escape" and "track" with "record" while recording.
Status recording_command(Studio& studio, std::string_view name, std::string_view argument);
// Stops the running capture and saves it (or throws it away); success when nothing records.
Status stop_recording(Studio& studio, bool discard);
// Saves a finished two-host recording; success when none is pending.
Status commit_host_tracks(Studio& studio, bool finished);

// The Recover Recording sheet: "discard" and "recover", both on the newest pending recovery.
Status recovery_command(Studio& studio, std::string_view name);

// Takes, line status, line commands, undo, review, hand-off and audio import.
Status take_command(Studio& studio, std::string_view name, std::string_view argument);
// The waveform editor: "cut", "copy", "paste", "split", "delete", "mute", "trim", "zoom", ...
Status waveform_command(Studio& studio, std::string_view name);
// The track rows and the inline row editor: "edit-row", "new-row", "save-row".
Status row_editor_command(Studio& studio, std::string_view name);
// Moves the line `line` right before (or with `after` right after) the line `neighbour`.
Status move_line(Studio& studio, std::string_view line, std::string_view neighbour, bool after);
// Transcript words and transcription: "review-listen", "review-edit", "review-correct",
// "word-alternate", "words-page", "select-match", "move-matched", "listen-selection",
// "transcribe", "install-model", "word" and "word-extend" (a click on a transcript word).
Status word_command(Studio& studio, std::string_view name, std::string_view argument);
// The audio check: "check-line", "check-page", "check-tab", "check-transcribe", "Audio Check".
Status check_command(Studio& studio, std::string_view name, std::string_view argument);

// The podcast screen ("pod-…") and the episode sheets by title.
Status podcast_command(Studio& studio, std::string_view name, std::string_view argument);
Status episode_sheet(Studio& studio, std::string_view title);
// Whether both hosts have an input of their own that is present.
quorvel_core::Result<bool> host_inputs_ready(const Studio& studio);
// The guided session: "end-guide", "skip-step", "sample", "practice", ...
Status guide_command(Studio& studio, std::string_view name, std::string_view argument);
// Voices, the cast and missing-line batches, "Generate", "Generate Missing Lines", "punch-in".
Status voice_command(Studio& studio, std::string_view name, std::string_view argument);
// The agent connection: "codex" with an operation, "copy-connection".
Status agent_command(Studio& studio, std::string_view name, std::string_view argument);
inline constexpr const char* kConnectAgentSheet = "Connect Agent";
// Starts "check", "connect" or "disconnect" in the background; only "check" runs while another
// operation does, or with the sheet closed.
void run_agent_connection(Studio& studio, std::string_view operation);
// Applies a finished operation unless a newer one started or another project was opened.
void apply_agent_result(Studio& studio, std::string_view operation,
                        const std::filesystem::path& root, uint64_t generation,
                        quorvel_core::Result<agents::AgentStatus> result);
// The command line (`as_command`) or the MCP configuration on the clipboard.
Status copy_agent_connection(Studio& studio, bool as_command);
// "install-skill": the agent skill in the home folder, reported in the banner.
Status install_skill_command(Studio& studio);
// Delivery: "export-all", "single", "export-program".
Status export_command(Studio& studio, std::string_view name, std::string_view argument);
// Settings: "workspace" with a studio, "appearance" with a theme.
Status settings_command(Studio& studio, std::string_view name, std::string_view argument);
// The audiobook reader's actions.
Status reader_command(Studio& studio, std::string_view action);
// The ElevenLabs sheet: "eleven" with its action.
Status elevenlabs_command(Studio& studio, std::string_view action);
// Looks up in the background whether the keyring holds a key.
void load_elevenlabs_key_status(Studio& studio);
// Whether a voice sheet waits for the user (no request running, no answer pending).
bool voice_sheet_idle(const Studio& studio);
// The controls of the open sheet; the last stop of the command table.
Status sheet_command(Studio& studio, std::string_view name, std::string_view argument);

// Steps of Escape that belong to other screens. Each does nothing when its screen is not showing.
// True when a voice browser was open and is now closed.
bool close_voice_browser(Studio& studio);
void drop_audio_check_run(Studio& studio);
// The tick's step: a check whose sheet closed without Escape stops too.
void drop_closed_audio_check(Studio& studio);
// Leaves the "Export" sheet through its pending settings; true when it stays open.
bool leave_export_sheet(Studio& studio);
// True when a voice request runs; it is then only asked to stop.
bool cancel_voice_request(Studio& studio);
void discard_voice_preview(Studio& studio);
// Whether the episode screen shows its search.
bool episode_search_shown(const Studio& studio);

// Pieces of the Export sheet kept by the delivery screen: the background plan of the open sheet,
// the plan's problem text, the processing inputs read into the settings, and the export itself.
void plan_export_sheet(Studio& studio);
std::optional<std::string> export_plan_problem(const Studio& studio);
Status read_processing_inputs(Studio& studio);
Status export_audio(Studio& studio, std::string_view scope);
// Audio Setup's device lists, read again.
Status refresh_audio_devices(Studio& studio);
// The selected transcript word, and its correction as an undoable edit.
std::optional<std::size_t> selected_word(const Studio& studio);
Status correct_word(Studio& studio, std::string_view text);
// Plays [start, end) of the loaded take once on the chosen output at normal speed, kept as the
// editor playback.
Status play_loaded_range(Studio& studio, uint64_t start, uint64_t end);
// Saves an edit of the selected line's active take through its history, under `label` ("cut",
// "correct", ...), and records it for undo.
Status commit_take_edit(Studio& studio, const quorvel_audio::fragment::Edit& edit,
                        std::string_view label);
// Moves the take `take` of line `from` to line `to`; the record that undoes it.
quorvel_core::Result<journal::Transfer> move_take_to_line(Studio& studio, std::string_view from,
                                                          std::string_view take,
                                                          std::string_view to);
// The tick's automatic transcription: queues each untranscribed take version of the target lines
// once; "The transcriber stopped" when the worker is gone.
Status transcribe_automatically(Studio& studio);
// Applies one result of the speech worker (the tick's step for transcription results).
void apply_recognition(Studio& studio, words::Finished finished);

// Podcast caches and search, kept by the podcast screen.
void refresh_episode_transcript(Studio& studio);
void episode_search(Studio& studio, std::string_view query);

}  // namespace quorvel_gui
