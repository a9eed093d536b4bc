/*
 * Turns the podcast workspace's text commands into changes of the shared Studio state.
 * podcast_command picks a handler, which parses its argument and checks it against the current
 * rows, turns or devices, because these may have changed since the command was made. Search steps
 * and direct clicks on a turn both end in show_turn. state.matches holds indices into state.turns,
 * so the search must run again whenever the turns or the query change. The host input commands
 * need the draft that episode_sheet creates.
 */
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "quorvel/audio/device.hpp"
#include "quorvel/core/search.hpp"
#include "quorvel/gui/model/commands.hpp"
#include "quorvel/gui/model/podcast.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/takes.hpp"

// The commands of the podcast studio ("pod-…"), the conversation's turns, search and pages, and
// the episode sheets' preparation.
namespace quorvel_gui {

using quorvel_core::fail;
using quorvel_core::Status;

namespace podcast {

// Accepts decimal digits after at most one '+': "+7" gives 7, while "-1", " 3" and a lone "+" are
// errors.
quorvel_core::Result<uint64_t> parse_index(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return fail("cannot parse integer from empty string");
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return fail("invalid digit found in string");
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. With value
    // 1844674407370955161 the digit 5 still fits the 64-bit maximum, and the digit 6 is refused.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      return fail("number too large to fit in target type");
    }
    value = value * 10 + digit;
  }
  return value;
}

// Rounds up, so one turn more than a full page gives two pages. No turns still count as one page,
// which keeps a "page 1 of 1" possible.
uint64_t page_count(std::size_t count) {
  return std::max<uint64_t>(1, (static_cast<uint64_t>(count) + kTurnsPerPage - 1) / kTurnsPerPage);
}

// Drops one leading 't' and the zeros after it: "t0012" becomes "Take 12".
std::string take_label(std::string_view take_id) {
  if (take_id.starts_with('t')) take_id.remove_prefix(1);
  while (take_id.starts_with('0')) take_id.remove_prefix(1);
  return "Take " + std::string(take_id);
}

// The result points into `value` and must not outlive it. Null stands for both a missing key and a
// value that is no object, so callers can chain lookups without checking the type first.
const quorvel_core::json::Value* member(const quorvel_core::json::Value& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

std::optional<uint64_t> whole_number_of(const quorvel_core::json::Value* value) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<uint64_t>();
  if (value->is_number_integer() && value->get<int64_t>() >= 0) {
    return static_cast<uint64_t>(value->get<int64_t>());
  }
  return std::nullopt;
}

// A visible index is a position in studio.visible, whose entry is in turn an index into the
// project's lines. Both steps are bounds-checked, and a line without an active take has no
// duration.
std::optional<uint64_t> active_take_ms(const Studio& studio, std::size_t visible_index) {
  if (visible_index >= studio.visible.size()) return std::nullopt;
  const auto& lines = studio.store.project.lines;
  const std::size_t index = studio.visible[visible_index];
  if (index >= lines.size()) return std::nullopt;
  const quorvel_core::Take* take = lines[index].active();
  if (!take) return std::nullopt;
  return take->duration_ms;
}

}  // namespace podcast

namespace {

using podcast::kTurnsPerPage;

// The last page of `count` turns.
uint64_t last_page(std::size_t count) {
  // Zero-based, unlike page_count: a full first page still gives 0, and one more turn gives 1. The
  // zero case avoids wrapping the unsigned subtraction.
  return count == 0 ? 0 : (static_cast<uint64_t>(count) - 1) / kTurnsPerPage;
}

// "{host}:{value}" with host 0 or 1.
quorvel_core::Result<std::pair<std::size_t, std::string_view>> host_argument(
    std::string_view argument) {
  const auto colon = argument.find(':');
  if (colon == std::string_view::npos) return fail(podcast::kMissingHost);
  auto host = podcast::parse_index(argument.substr(0, colon));
  if (!host) return fail(std::move(host.error()));
  if (*host > 1) return fail(podcast::kNoSuchHost);
  // Only the first colon splits, so "1:3" gives host 1 and "3". The value is a view into
  // `argument` and lives only as long as that text.
  return std::pair{static_cast<std::size_t>(*host), argument.substr(colon + 1)};
}

// A visible index from a command, which may name a row that is gone.
quorvel_core::Result<std::size_t> visible_argument(const Studio& studio,
                                                   std::string_view argument) {
  auto n = podcast::parse_index(argument);
  if (!n) return fail(std::move(n.error()));
  if (*n >= studio.visible.size()) return fail(kLineGone);
  return static_cast<std::size_t>(*n);
}

Status choose_input(Studio& studio, std::string_view argument) {
  auto parsed = host_argument(argument);
  if (!parsed) return fail(std::move(parsed.error()));
  const auto [host, rest] = *parsed;
  auto& draft = studio.sheet_state.host_draft;
  if (!draft) return fail(podcast::kOpenHostInputs);
  auto device = podcast::parse_index(rest);
  if (!device) return fail(std::move(device.error()));
  const auto& devices = studio.podcast.input_devices;
  // The index refers to the input list that episode_sheet filled for the open sheet, not to the
  // system's full device list.
  if (*device >= devices.size()) return fail(podcast::kChooseDevice);
  const auto& entry = devices[static_cast<std::size_t>(*device)];
  const auto* name = podcast::member(entry, "name");
  if (!name || !name->is_string()) return fail(podcast::kUnknownDevice);
  draft->devices[host] = name->get<std::string>();
  // Choosing a device starts again at channel 1, so a channel number from the previous device is
  // not carried over.
  draft->channels[host] = 1;
  // Two hosts on one interface take its first two channels.
  const std::size_t other = 1 - host;
  // If host 0 uses a two-channel device on channel 1 and host 1 picks the same name, host 1 gets
  // channel 2. A one-channel device, or one whose channel count is unknown, leaves both on channel
  // 1.
  const auto channels = podcast::whole_number_of(podcast::member(entry, "channels"));
  if (draft->devices[other] == draft->devices[host] && draft->channels[other] == 1 && channels &&
      *channels >= 2) {
    draft->channels[host] = 2;
  }
  return {};
}

Status choose_channel(Studio& studio, std::string_view argument) {
  auto parsed = host_argument(argument);
  if (!parsed) return fail(std::move(parsed.error()));
  const auto [host, rest] = *parsed;
  auto channel = podcast::parse_index(rest);
  if (!channel) return fail(std::move(channel.error()));
  auto& draft = studio.sheet_state.host_draft;
  if (!draft) return fail(podcast::kOpenHostInputs);
  // Clamped before narrowing, so that a huge number cannot wrap round to a small channel where
  // size_t is 32 bits. The number is not compared with the device here; host_inputs_ready makes
  // that check on the saved preferences.
  draft->channels[host] = static_cast<std::size_t>(
      std::min<uint64_t>(*channel, std::numeric_limits<std::size_t>::max()));
  return {};
}

Status show_turn(Studio& studio, std::string_view argument) {
  auto parsed = podcast::parse_index(argument);
  if (!parsed) return fail(std::move(parsed.error()));
  auto& state = studio.podcast;
  if (*parsed >= state.turns.size()) return fail(podcast::kTranscriptChanged);
  const std::size_t n = static_cast<std::size_t>(*parsed);
  // Copied, so the turn stays valid whatever the calls on studio below do to state.turns.
  const quorvel_core::episode::Turn turn = state.turns[n];
  // Word numbers count from 1; a turn that names word 0 belongs to an older transcript.
  if (turn.first_word == 0 || turn.last_word < turn.first_word) {
    return fail(podcast::kTranscriptChanged);
  }
  // Converts to a zero-based word index. A turn of words 5 to 9 starts at index 4, and without a
  // search hit only that first word is selected.
  std::size_t first = static_cast<std::size_t>(turn.first_word - 1);
  std::size_t last = first;

  if (turn.host >= studio.visible.size()) return fail(podcast::kTranscriptChanged);
  const auto& lines = studio.store.project.lines;
  const std::size_t index = studio.visible[turn.host];
  if (!state.turn_query.empty() && index < lines.size()) {
    const quorvel_core::Take* take = lines[index].active();
    if (take && take->transcript) {
      const auto& words = take->transcript->words;
      // The transcript may have become shorter since the turns were built; without this check the
      // span would reach past its words.
      if (turn.last_word > words.size()) return fail(podcast::kTranscriptChanged);
      const std::span<const quorvel_core::transcript::Word> span(
          words.data() + first, static_cast<std::size_t>(turn.last_word) - first);
      const auto search = quorvel_core::search::Search::parse(state.turn_query);
      if (auto range = search.heard_range(span)) {
        // The range is relative to the turn, so `last` must be computed before `first` moves. With
        // first 4 and a hit at 1 to 2, the selection becomes words 5 to 6; in the other order it
        // would end at 7.
        last = first + range->last;
        first += range->first;
      }
    }
  }

  // `matches` stores turn indices, while `match` stores a position in that list, and pages count
  // matches, not turns. A turn outside the matches clears `match` and leaves the page alone, so
  // the next search step starts from an end of the list.
  const auto found = std::find(state.matches.begin(), state.matches.end(), n);
  if (found != state.matches.end()) {
    const auto position = static_cast<std::size_t>(found - state.matches.begin());
    state.match = position;
    state.page = position / kTurnsPerPage;
  } else {
    state.match.reset();
  }

  studio.stop_playback();
  studio.select_visible_line(turn.host);
  // The first call sets the start of the selection and the second extends it, so the order
  // matters. A failure returns before track_edit is set.
  if (auto selected = studio.select_words(first, false); !selected) return selected;
  if (last > first) {
    if (auto extended = studio.select_words(last, true); !extended) return extended;
  }
  state.track_edit = true;
  return {};
}

Status step_search(Studio& studio, std::string_view argument) {
  auto& state = studio.podcast;
  const std::size_t count = state.matches.size();
  if (count == 0) return {};
  std::size_t next = 0;
  // With no current match, "search-prev" starts at the last one and everything else at the first.
  if (!state.match) {
    next = argument == "search-prev" ? count - 1 : 0;
  } else if (argument == "search-next") {
    next = (*state.match + 1) % count;
  } else if (argument == "search-prev") {
    // Adding the count first keeps the unsigned subtraction from wrapping: from match 0 of 3, (0 +
    // 3 - 1) % 3 gives 2.
    next = (*state.match + count - 1) % count;
  }
  // Goes through show_turn, which repeats the checks for outdated turns and records the new
  // position and page.
  return show_turn(studio, std::to_string(state.matches[next]));
}

Status choose_episode(Studio& studio, std::string_view id) {
  auto episode = studio.store.project.episode(id);
  if (!episode) return fail(std::move(episode.error()));
  // The episode is a pointer into the project, so its id and first track are copied out before
  // playback stops and the lines are refreshed.
  studio.prefs.episode = (*episode)->id;
  studio.prefs.line = (*episode)->tracks[0];
  studio.podcast.track_edit = false;
  studio.stop_playback();
  studio.podcast.page = 0;
  studio.refresh_lines(false);
  studio.sheet.clear();
  return {};
}

Status solo_track(Studio& studio, std::string_view argument) {
  auto n = visible_argument(studio, argument);
  if (!n) return fail(std::move(n.error()));
  // Both facts are read before stop_playback and the new selection can change them. Pressing the
  // selected track while something plays only stops it; pressing another one switches to that
  // track and plays it.
  const bool playing = studio.playback.has_value();
  const bool selected = *n == studio.selected_visible_index();
  studio.stop_playback();
  if (playing && selected) return {};
  studio.select_visible_line(*n);
  return review_playback(studio);
}

Status edit_track(Studio& studio, std::string_view argument) {
  auto n = visible_argument(studio, argument);
  if (!n) return fail(std::move(n.error()));
  auto& state = studio.podcast;
  const bool was_selected = *n == studio.selected_visible_index();
  studio.stop_playback();
  studio.select_visible_line(*n);
  // Another row always opens its editor. On the selected row an open editor closes; otherwise the
  // result is the opposite of the waveform's own open state.
  if (!was_selected) {
    state.track_edit = true;
  } else if (state.track_edit) {
    state.track_edit = false;
  } else {
    state.track_edit = !studio.wave.open;
  }
  return {};
}

Status track_takes(Studio& studio, std::string_view argument) {
  auto n = visible_argument(studio, argument);
  if (!n) return fail(std::move(n.error()));
  studio.stop_playback();
  studio.select_visible_line(*n);
  return studio.open_sheet("Takes");
}

Status transcribe_hosts(Studio& studio) {
  auto episode = studio.store.project.episode(studio.prefs.episode);
  if (!episode) return fail(std::move(episode.error()));
  // A copy, so the loop does not depend on the project staying unchanged while transcribe_line
  // runs.
  const auto tracks = (*episode)->tracks;
  for (const std::string& track : tracks) {
    auto line = studio.store.project.line(track);
    // A host without a line or an active take is skipped, so one recorded host can be transcribed
    // alone. A failure to queue the second host does not withdraw the first.
    if (!line || !(*line)->active()) continue;
    if (auto queued = studio.transcribe_line(track, false); !queued) return queued;
  }
  studio.show_status(podcast::kTranscribingHosts);
  return {};
}

Status search_field(Studio& studio, std::string_view argument) {
  auto& state = studio.podcast;
  if (argument == "close") {
    state.search_open = false;
    studio.search_text.clear();
    studio.query.clear();
    // Must be empty before the search runs again, or the matches would still be those of the
    // closed search.
    state.turn_query.clear();
    search_conversation(studio);
    return {};
  }
  state.search_open = true;
  studio.window.focus_search = true;
  return {};
}

}  // namespace

// Old matches, position and page are dropped before the episode lookup, so a missing episode
// leaves no indices behind. Matches are collected in turn order, which the search steps and pages
// rely on.
void search_conversation(Studio& studio) {
  auto& state = studio.podcast;
  state.matches.clear();
  state.match.reset();
  state.page = 0;
  auto episode = studio.store.project.episode(studio.prefs.episode);
  if (!episode) return;
  const auto search = quorvel_core::search::Search::parse(state.turn_query);
  for (std::size_t n = 0; n < state.turns.size(); ++n) {
    const auto& turn = state.turns[n];
    // There are just two host names, so a higher host number is read as the second: host 3 uses
    // hosts[1].
    const std::string& host = (*episode)->hosts[turn.host > 1 ? 1 : turn.host];
    if (search.matches_turn(host, turn.text)) state.matches.push_back(n);
  }
}

void refresh_episode_transcript(Studio& studio) {
  if (studio.prefs.mode != modes::Workspace::Podcast) return;
  auto& state = studio.podcast;
  // Kept because search_conversation resets the page to 0. Afterwards it is limited to the new
  // last page: page 4 becomes 2 when only pages 0 to 2 remain.
  const uint64_t page = state.page;
  // Cleared first, so a missing episode or a failed transcript shows no turns rather than the
  // previous ones.
  state.turns.clear();
  if (auto episode = studio.store.project.episode(studio.prefs.episode)) {
    if (auto turns = (*episode)->transcript(studio.store.project)) state.turns = std::move(*turns);
  }
  search_conversation(studio);
  state.page = std::min(page, last_page(state.matches.size()));
}

void episode_search(Studio& studio, std::string_view query) {
  studio.podcast.turn_query = std::string(query);
  search_conversation(studio);
}

bool episode_search_shown(const Studio& studio) {
  return studio.podcast.search_open;
}

Status podcast_command(Studio& studio, std::string_view name, std::string_view argument) {
  auto& state = studio.podcast;
  if (name == "pod-episode") return choose_episode(studio, argument);
  if (name == "pod-tab") {
    // Every argument other than "notes" leaves the notes tab.
    state.notes_tab = argument == "notes";
    return {};
  }
  if (name == "pod-page") {
    // A page past the last shows nothing until the next refresh clamps it.
    auto page = podcast::parse_index(argument);
    if (!page) return fail(std::move(page.error()));
    state.page = *page;
    return {};
  }
  if (name == "pod-search") return search_field(studio, argument);
  if (name == "pod-step") return step_search(studio, argument);
  if (name == "pod-turn") return show_turn(studio, argument);
  if (name == "pod-solo") return solo_track(studio, argument);
  if (name == "pod-edit") return edit_track(studio, argument);
  if (name == "pod-takes") return track_takes(studio, argument);
  if (name == "pod-input") return choose_input(studio, argument);
  if (name == "pod-channel") return choose_channel(studio, argument);
  if (name == "pod-import") return import_stereo(studio);
  if (name == "pod-transcribe") return transcribe_hosts(studio);
  if (name == "pod-marker") return add_episode_marker(studio);
  // These names come without the "pod-" prefix, and here all three start or stop both tracks
  // together.
  if (name == "play" || name == "review" || name == "conversation") {
    return toggle_episode_playback(studio);
  }
  return fail(podcast::kUnknownPodcastCommand);
}

Status episode_sheet(Studio& studio, std::string_view title) {
  studio.stop_playback();
  auto& sheet = studio.sheet_state;
  // Emptied before anything can fail, so no field of an earlier sheet carries over into the next
  // one, even when this call returns an error.
  sheet.inputs.clear();
  sheet.host_draft.reset();
  sheet.outline.reset();
  sheet.notes.reset();
  sheet.text.reset();

  if (title == "Host Inputs") {
    auto listed = quorvel_audio::device::devices();
    if (!listed) return fail(std::move(listed.error()));
    auto& devices = studio.podcast.input_devices;
    // Keeps input devices only, in their listed order. With an output followed by inputs A and B,
    // A becomes index 0 and B index 1, the numbers choose_input expects.
    devices.clear();
    if (const auto* all = podcast::member(*listed, "devices"); all && all->is_array()) {
      for (const auto& entry : *all) {
        const auto* direction = podcast::member(entry, "direction");
        if (direction && *direction == "input") {
          devices.push_back(entry);
        }
      }
    }
    // The draft starts as a copy of the preferences; choosing devices and channels changes the
    // draft and leaves the preferences as they are.
    HostDraft draft;
    draft.devices = studio.prefs.host_inputs;
    draft.channels = studio.prefs.host_channels;
    sheet.host_draft = std::move(draft);
    studio.sheet = "Host Inputs";
    return {};
  }
  if (title == "Episodes") {
    studio.sheet = "Episodes";
    return {};
  }

  const auto& project = studio.store.project;
  auto found = project.episode(studio.prefs.episode);
  // A missing episode is an error only for sheets that edit one. A new episode goes on without it.
  const quorvel_core::episode::Episode* episode = found ? *found : nullptr;
  const bool creating = title == "New Episode";
  std::string name;
  if (creating) {
    // Numbered from the current count: with two episodes the proposed name is "Episode 3".
    name = "Episode " + std::to_string(project.episodes.size() + 1);
  } else {
    if (!episode) return fail(quorvel_audio::split::kNoEpisodeMessage);
    name = episode->title;
  }
  // A new episode proposes the current episode's host names and falls back to "Host 1" and "Host
  // 2" when there is none. Its outline and notes start empty.
  const std::array<std::string, 2> hosts =
      episode ? episode->hosts : std::array<std::string, 2>{"Host 1", "Host 2"};
  sheet.inputs["Episode"] = new_input(std::move(name));
  sheet.inputs["Host 1"] = new_input(hosts[0]);
  sheet.inputs["Host 2"] = new_input(hosts[1]);
  const bool filled = episode && !creating;
  sheet.outline = new_input(filled ? episode->outline : std::string());
  sheet.notes = new_input(filled ? episode->notes : std::string());
  if (title == "Episode Notes") {
    sheet.notes->focus = true;
  } else {
    sheet.inputs["Episode"]->focus = true;
  }
  // Set last, so a failed preparation never switches to the new sheet.
  studio.sheet = std::string(title);
  return {};
}

}  // namespace quorvel_gui
