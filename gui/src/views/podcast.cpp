/*
 * Lays out the two-host episode screen: a header bar, up to two host tracks, then notes beside the
 * conversation. render_podcast_studio works from the top down, moving one cursor past each band so
 * the lower panes get the height that remains. The builders read Studio and return nodes; clicks
 * leave as command strings such as "go:0", and Studio is const throughout. Rows are addressed by
 * position in studio.visible, turns by index in the turn list, and matches by position in the
 * match list, so these three kinds of number must not be mixed.
 */
#include "quorvel/gui/views/podcast.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "quorvel/core/unicode.hpp"
#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/podcast.hpp"
#include "quorvel/gui/model/recording.hpp"
#include "quorvel/gui/views/waveform.hpp"

namespace quorvel_gui::view {

namespace {

namespace model = quorvel_gui::podcast;
using quorvel_core::episode::Episode;

constexpr float kHeaderHeight = 50;
constexpr float kHostRowHeight = 82;
constexpr float kTrackArea = 66;
constexpr float kNameColumn = 240;

uint32_t header_fill(const Kit& kit) {
  return kit.palette.pick(0x2B2B2E, 0xF7F7F9);
}
uint32_t header_border(const Kit& kit) {
  return kit.palette.pick(0x3C3C40, 0xDEDFE3);
}
uint32_t accent(const Kit& kit) {
  return kit.palette.pick(0x68AFFF, 0x0068D8);
}
uint32_t record_red(const Kit& kit) {
  return kit.palette.pick(0xFF514B, 0xF33835);
}
uint32_t secondary(const Kit& kit) {
  return kit.palette.pick(0xC0C1C6, 0x585961);
}
uint32_t chevron(const Kit& kit) {
  return kit.palette.pick(0xA2A4AB, 0x71737B);
}

// A pill in the recording red with its label at weight 600.
Node red_pill(const Kit& kit, std::string_view command, std::string_view label) {
  Node pill = button(kit, command);
  pill.height(30).padding(step(3), 0).rounded(15).fill(record_red(kit));
  pill.add(text(kit, label, 13, 600, 0xFFFFFF));
  return pill;
}

Node no_episode(const Kit& kit) {
  Node page = column(step(1));
  page.center_cross().center_main();
  page.add(icon(kit, "radio", 45, accent(kit)));
  page.add(text(kit, "Record a conversation", 24, 700));
  page.add(text(kit, "Name two hosts, assign their microphones and prepare an outline.", 15, 400,
                secondary(kit)));
  Node& actions = page.add(column(step(1)));
  actions.center_cross();
  actions.add(primary_button(kit, "New Episode", "New Episode…")).height(35);
  actions.add(pill_button(kit, "Session", "Switch Studio"));
  return page;
}

// The pod_capture test keeps a two-host capture from counting as a pickup, so the header offers
// Discard and Review Pickup only for a recording that replaces neither control of a full capture.
bool pickup_running(const Studio& studio) {
  return studio.recording && studio.recording->pickup && !studio.pod_capture;
}

// Builds one of four right-hand sides: saving, capturing both hosts, recording a pickup, or idle.
// Saving is tested first and returns early, so import, playback and record controls are absent
// while the tracks are being written.
Node header(const Kit& kit, const Studio& studio, const Episode& episode, float width) {
  Node bar = row(step(2));
  bar.width(width).height(kHeaderHeight).padding(step(4), 0).fill(header_fill(kit));
  Node& episodes = bar.add(button(kit, "Episodes"));
  episodes.height(30).padding(step(2), 0).min_width(0);
  episodes.add(icon(kit, "radio", 17, accent(kit)));
  episodes.add(text(kit, episode.title, 15, 700)).truncated();
  episodes.add(icon(kit, "chevron-down", 13, chevron(kit)));
  bar.add(icon_button(kit, "Edit Episode", "pencil"));
  bar.add(spacer());

  const auto& save = studio.podcast.save;
  if (save) {
    bar.add(text(kit, episode.title, 13, 700)).truncated();
    bar.add(Node{}).width(step(2));
    // Capping at 100 keeps both the label and the bar in range. At 40 percent `fill` is 0.4, which
    // covers 56.8 of the bar's 142 units.
    const uint32_t percent = std::min<uint32_t>(save->percent(), 100);
    bar.add(text(kit, "Saving both tracks…   " + std::to_string(percent) + "%", 13, 400,
                 secondary(kit)));
    const float fill = static_cast<float>(percent) / 100.0f;
    const uint32_t track = kit.palette.control();
    const uint32_t done = accent(kit);
    // The callback captures plain values, not references, because the bar is returned and drawn
    // after this function's locals are gone.
    bar.add(custom(142, 5, [fill, track, done](ImDrawList& list, ImVec2 min, ImVec2 max) {
      list.AddRectFilled(min, max, rgb(track), 2.5f);
      if (fill > 0) {
        list.AddRectFilled(min, {min.x + (max.x - min.x) * fill, max.y}, rgb(done), 2.5f);
      }
    }));
    return bar;
  }

  bar.add(pill_button(kit, "Host Inputs", "Inputs…"));
  bar.add(pill_button(kit, "pod-import", "Import Stereo…")).height(30);
  // Export and playback are offered only once at least one track has a take.
  if (studio.tracks.with_takes > 0) podcast::program_buttons(kit, bar, studio.playback.has_value());

  if (studio.pod_capture) {
    bar.add(text(kit, episode.title, 13, 700)).truncated();
    bar.add(Node{}).width(step(2));
    bar.add(pill_button(kit, "pod-marker", "Add Marker"));
    bar.add(icon_button(kit, "pause", "pause"));
    bar.add(red_pill(kit, "record", "Stop & Save"));
  } else if (pickup_running(studio)) {
    bar.add(text(kit, "Recording pickup", 13, 700));
    bar.add(Node{}).width(step(2));
    bar.add(pill_button(kit, "abort", "Discard"));
    bar.add(primary_button(kit, "record", "Review Pickup"));
  } else {
    bar.add(red_pill(kit, "record", "Record Both"));
    bar.add(icon_button(kit, "Session", "sliders-horizontal"));
  }
  return bar;
}

std::string dbfs_text(double dbfs) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f dBFS", dbfs);
  return buffer;
}

// The device caption of a host: "Ch {channel}  ·  {device}".
std::string input_caption(const Studio& studio, std::size_t host) {
  // Both preference lists are indexed without a bounds check, so `host` must already be folded to
  // a valid host number, as host_row does. An empty device name reads as the default input.
  const std::string& device = studio.prefs.host_inputs[host];
  return "Ch " + std::to_string(studio.prefs.host_channels[host]) + "  ·  " +
         (device.empty() ? std::string("Default input") : device);
}

// `n` is a position in studio.visible, which gives the index of the line in the project. The
// caller must keep `n` below visible.size(). `longest` is the longer of the two active takes in
// milliseconds, shared by both rows so that their waveforms have one time scale.
Node host_row(const Kit& kit, const Studio& studio, const Episode& episode, std::size_t n,
              float width, uint64_t longest) {
  const auto& lines = studio.store.project.lines;
  const quorvel_core::Line& line = lines[studio.visible[n]];
  const quorvel_core::Take* take = line.active();
  const bool selected = line.id == studio.prefs.line;
  // Positions past the second fold to host 1, so the host lookups below never go past index 1.
  const std::size_t host = n < 2 ? n : 1;

  Node track = button(kit, "go:" + std::to_string(n));
  track.center_main_ = false;
  track.radius_ = 0;
  track.width(width).height(kHostRowHeight).padding(step(4), step(2)).gap(step(4));
  track.border(kit.palette.subtle_border(), 0);
  highlight(track, selected, kit.palette);

  Node& names = track.add(column(step(1)));
  names.width(kNameColumn);
  names.add(text(kit, episode.hosts[host], 16, 600)).truncated();
  names.add(text(kit, input_caption(studio, host), 12, 400, secondary(kit))).truncated();
  Node& buttons = names.add(row(2));
  Node& takes = buttons.add(button(kit, "pod-takes:" + std::to_string(n)));
  takes.height(25).padding(step(2), 0);
  takes.add(text(kit, take ? model::take_label(take->id) : std::string("Take "), 12, 500));
  takes.add(icon(kit, "chevron-down", 11, chevron(kit)));
  Node& solo = buttons.add(button(kit, "pod-solo:" + std::to_string(n)));
  solo.height(25).padding(step(2), 0);
  solo.add(icon(kit, "headphones", 14, secondary(kit)));
  solo.add(text(kit, "Solo", 12, 500));
  // The button reads "Done" only on the selected row, since track_edit is one flag for the whole
  // screen and does not say which track it concerns.
  const bool editing = studio.podcast.track_edit && selected;
  Node& edit = buttons.add(button(kit, "pod-edit:" + std::to_string(n)));
  edit.height(25).padding(step(2), 0);
  edit.add(text(kit, editing ? "Done" : "Edit", 12, 500));

  if (take) {
    // The threshold is about -0.0009 dBFS, so only a peak at practically full scale turns red:
    // -0.1 dBFS stays green, 0 dBFS does not.
    const bool red = take->peak_dbfs >= 20.0 * std::log10(0.9999);
    track.add(text(kit, dbfs_text(take->peak_dbfs), 12, 500,
                   red ? record_red(kit) : kit.palette.pick(0x62DCAA, 0x137C56)));
  }

  Node& area = track.add(row(0));
  area.grow().min_width(0).height(kTrackArea);
  // Shifts the 24-bit colour up one byte and sets the low byte as full alpha: 0x68AFFF becomes
  // 0x68AFFFFF.
  const uint32_t wave = accent(kit) << 8 | 0xFF;
  // During a capture the live levels take the place of the stored take's waveform, even when the
  // line already has a take.
  if (studio.pod_capture) {
    const auto& history = studio.recorder.host_history[host];
    // The levels are copied so the drawing callback owns what it reads and does not depend on the
    // recorder's history staying unchanged. The shared pointer lets copies of the callback share
    // that one vector.
    auto levels = std::make_shared<std::vector<float>>(history.begin(), history.end());
    Node& live = area.add(
        custom(0, kRowWaveHeight, [levels, wave](ImDrawList& list, ImVec2 min, ImVec2 max) {
          paint_bars(list, min, max, *levels, wave, 0.88f);
        }));
    live.grow().rounded(6).fill(kit.palette.sunken());
  } else if (take) {
    // Stays empty when the cache has no entry for this take; the callback below then draws the
    // flat line instead of bars.
    tracks::Peaks peaks;
    if (auto found = studio.tracks.peaks.find(tracks::peaks_key(*take));
        found != studio.tracks.peaks.end()) {
      peaks = found->second;
    }
    // The take's width as a share of the lane: 30 seconds beside a longest take of 60 gives 0.5.
    // The 0.01 floor keeps a very short take visible, and the test for zero avoids a division by
    // zero.
    const double share =
        longest == 0
            ? 1.0
            : std::clamp(static_cast<double>(take->duration_ms) / static_cast<double>(longest),
                         0.01, 1.0);
    const float fraction = static_cast<float>(share);
    Node& lane = area.add(custom(Node::kAuto, kRowWaveHeight,
                                 [peaks, wave, fraction](ImDrawList& list, ImVec2 min, ImVec2 max) {
                                   const ImVec2 end{min.x + (max.x - min.x) * fraction, max.y};
                                   if (peaks) {
                                     paint_bars(list, min, end, *peaks, wave, 0.88f);
                                   } else {
                                     // Until its peaks arrive the take shows as a flat line of its
                                     // length.
                                     const float mid = (min.y + max.y) / 2;
                                     list.AddLine({min.x, mid}, {end.x, mid}, rgba(wave));
                                   }
                                 }));
    lane.grow().rounded(6);
  }
  return track;
}

// One flag chooses both the lit tab and the text shown, so the two cannot disagree. Exactly one of
// the chips is marked active.
Node notes_pane(const Kit& kit, const Studio& studio, const Episode& episode) {
  Node pane = column(step(3));
  pane.padding(step(4), step(4));
  Node& tabs = pane.add(row(step(1)));
  const bool notes = studio.podcast.notes_tab;
  tabs.add(chip(kit, "pod-tab:agenda", "Agenda", !notes));
  tabs.add(chip(kit, "pod-tab:notes", "Notes", notes));
  tabs.add(spacer());
  tabs.add(icon_button(kit, "Episode Notes", "pencil"));
  // Trimming comes before the empty test, so text made up only of whitespace shows the hint rather
  // than a blank pane.
  const std::string body(quorvel_core::unicode::trim(notes ? episode.notes : episode.outline));
  if (body.empty()) {
    pane.add(text(kit,
                  notes ? "Use Add Marker to note a moment in the recording."
                        : "Add topics, questions or follow-up notes.",
                  15, 400, secondary(kit)))
        .wrapped(23);
  } else {
    pane.add(text(kit, body, 15, 400)).wrapped(23);
  }
  return pane;
}

// Whether the open playback's clock lies within the turn.
bool turn_playing(const Studio& studio, const quorvel_core::episode::Turn& turn) {
  if (!studio.playback) return false;
  const uint64_t now = model::clock_ms(studio);
  // The start counts and the end does not, so when one turn ends at 5000 ms and the next starts
  // there, only the second is marked at 5000.
  return now >= turn.start_ms && now < turn.end_ms;
}

// `n` is an index into podcast.turns, not a position in the search results; conversation
// translates one to the other through state.matches before calling.
Node turn_button(const Kit& kit, const Studio& studio, const Episode& episode, std::size_t n,
                 bool hit) {
  const auto& turn = studio.podcast.turns[n];
  const std::size_t host = turn.host > 1 ? 1 : turn.host;
  Node item = button(kit, "pod-turn:" + std::to_string(n));
  item.center_main_ = false;
  item.padding(step(2), step(2)).gap(step(3));
  // A search hit wins over the playback mark, so a turn that is both gets the selection highlight.
  if (hit) {
    highlight(item, true, kit.palette);
  } else if (turn_playing(studio, turn)) {
    item.fill(kit.palette.control());
  }
  Node& time = item.add(column(0));
  time.width(65).padding(0, 2);
  time.add(text(kit, duration_text(turn.start_ms), 11, 400, secondary(kit)));
  Node& words = item.add(column(step(1)));
  words.grow().min_width(0);
  words.add(text(kit, episode.hosts[host], 13, 600, kit.palette.speaker(host)));
  words.add(text(kit, turn.text, 14, 400)).wrapped(19);
  return item;
}

// Draws the header, the list of turns and the pager straight to the screen instead of returning a
// node. The header is laid out first because its height, which grows when search is open, decides
// where the list begins.
void conversation(const Kit& kit, const Studio& studio, const Episode& episode, ImVec2 min,
                  ImVec2 size) {
  const auto& state = studio.podcast;
  Node head = column(step(3));
  head.padding(step(4), step(4));
  Node& title = head.add(row(step(2)));
  title.height(26);
  title.add(text(kit, "Conversation", 15, 700));
  title.add(spacer());
  if (studio.tracks.with_takes > 0) podcast::conversation_tools(kit, title, state.search_open);
  if (state.search_open) {
    Node& search = head.add(row(step(2)));
    search.add(icon(kit, "search", 14, secondary(kit)));
    Node& field = search.add(button(kit, "search"));
    field.grow().min_width(0).height(26).padding(step(2), 0).fill(kit.palette.control());
    field.center_main_ = false;
    const bool empty = studio.search_text.empty();
    field
        .add(text(kit, empty ? "Search" : studio.search_text, 13, 400,
                  empty ? secondary(kit) : kit.palette.text()))
        .truncated();
    field.add(spacer());
    search.add(
        text(kit, std::to_string(state.matches.size()) + " results", 12, 400, secondary(kit)));
    search.add(icon_button(kit, "pod-search:close", "x", 24, 14));
  }
  const ImVec2 head_size = layout_size(head, size.x);
  draw_at(kit, head, min, {size.x, head_size.y});

  const float pager_height = 36;
  const ImVec2 list_min{min.x, min.y + head_size.y};
  // With a pane 400 high and a header of 60, the list gets 304. The floor of 40 matters because
  // ImGui reads a zero or negative child size as relative to the space left, not as an empty area.
  const ImVec2 list_size{size.x, std::max(40.0f, size.y - head_size.y - pager_height)};
  // Two cases share this exit: no turns at all, and a search without a match. Returning here means
  // the paging code below runs only with at least one match.
  if (state.turns.empty() || state.matches.empty()) {
    Node empty = column(step(2));
    empty.center_cross().center_main();
    if (state.turns.empty()) {
      empty.add(icon(kit, "audio-lines", 28, secondary(kit)));
      empty.add(text(kit,
                     studio.pod_capture ? "Transcription starts after you stop."
                                        : "Both hosts’ words will appear here in time order.",
                     14, 400, secondary(kit)));
    } else {
      empty.add(text(kit, "No matching words or hosts", 14, 400, secondary(kit)));
    }
    draw_at(kit, empty, list_min, list_size);
    return;
  }

  // A page past the last (a command may name any) shows no turns rather than wrapping around.
  const bool past = state.page >= model::page_count(state.matches.size());
  // With 50 turns a page, page 1 of 120 matches would cover positions 50 to 99, and page 2 would
  // stop at 119. A page past the end sets `first` to the match count, so the loop does not run,
  // and the product is never taken for a huge page number.
  const std::size_t first =
      past ? state.matches.size() : static_cast<std::size_t>(state.page) * model::kTurnsPerPage;
  const std::size_t last = std::min(first + model::kTurnsPerPage, state.matches.size());
  ImGui::SetCursorScreenPos(list_min);
  ImGui::PushID("turns");
  // The page number is part of the child window's ID, so each page keeps its own scroll position.
  // Capping it at 2^30 keeps the cast to int in range.
  ImGui::PushID(static_cast<int>(std::min<uint64_t>(state.page, 1 << 30)));
  ImGui::BeginChild("list", list_size, false);
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(step(4));
  for (std::size_t i = first; i < last; ++i) {
    // state.match holds a position among the matches, so it is compared with `i`, while the turn
    // itself is found through state.matches[i].
    const bool hit = state.match && *state.match == i;
    Node item = turn_button(kit, studio, episode, state.matches[i], hit);
    ImGui::SetCursorPosX(step(4));
    draw(kit, item, std::max(1.0f, width - step(8)));
  }
  ImGui::EndChild();
  ImGui::PopID();
  ImGui::PopID();

  Node pager = podcast::conversation_pager(kit, state.page, state.matches.size());
  draw_at(kit, pager, {min.x, list_min.y + list_size.y}, {size.x, pager_height});
}

// Looks at no more rows than the screen draws. A row without an active take counts as 0, and a
// result of 0 tells host_row to use the full lane width.
uint64_t longest_take(const Studio& studio) {
  uint64_t longest = 0;
  for (std::size_t n = 0; n < std::min<std::size_t>(2, studio.visible.size()); ++n) {
    longest = std::max(longest, model::active_take_ms(studio, n).value_or(0));
  }
  return longest;
}

void line_at(const Kit& kit, ImVec2 from, ImVec2 to) {
  ImGui::GetWindowDrawList()->AddLine(from, to, rgb(header_border(kit)));
}

}  // namespace

namespace podcast {

// Playing and stopping use the same "play" command; only the label follows the state, so the
// handler has to decide which of the two is meant.
void program_buttons(const Kit& kit, Node& parent, bool playing) {
  parent.add(pill_button(kit, "export-program", "Export Mix"));
  parent.add(pill_button(kit, "play", playing ? "Stop" : "Play Both"));
}

// The search button disappears while search is open, because the search row carries its own close
// button.
void conversation_tools(const Kit& kit, Node& parent, bool search_open) {
  if (!search_open) parent.add(icon_button(kit, "pod-search", "search", 26, 14));
  parent.add(pill_button(kit, "pod-transcribe", "Transcribe Both")).height(26);
}

// Takes a zero-based page and shows it one-based: page 1 of 3 reads "2 of 3". Each arrow's command
// names the target page outright, here "pod-page:0" and "pod-page:2", and an arrow is left out
// when there is nothing on its side.
Node conversation_pager(const Kit& kit, uint64_t page, std::size_t matches) {
  Node pager = row(step(2));
  pager.center_main();
  const uint64_t pages = model::page_count(matches);
  if (page > 0) {
    pager.add(icon_button(kit, "pod-page:" + std::to_string(page - 1), "chevron-left", 24, 14));
  }
  // Adding 1 to the largest uint64_t would wrap to 0, so that value is shown as it is.
  const uint64_t shown = page < UINT64_MAX ? page + 1 : page;
  pager.add(
      text(kit, std::to_string(shown) + " of " + std::to_string(pages), 12, 400, secondary(kit)));
  // The subtraction is unsigned and relies on `pages` being at least 1. Comparing this way also
  // leaves out the forward arrow on a page past the last.
  if (page < pages - 1) {
    pager.add(icon_button(kit, "pod-page:" + std::to_string(page + 1), "chevron-right", 24, 14));
  }
  return pager;
}

}  // namespace podcast

// Without an episode for the stored preference the whole area shows the start page and nothing
// else is drawn. Otherwise `at` tracks the top of the next band, so the order of the drawing steps
// is also the order on screen.
void render_podcast_studio(const Kit& kit, const Studio& studio, ImVec2 min, ImVec2 size) {
  auto found = studio.store.project.episode(studio.prefs.episode);
  if (!found) {
    Node page = no_episode(kit);
    draw_at(kit, page, min, size);
    return;
  }
  const Episode& episode = **found;
  ImVec2 at = min;
  Node bar = header(kit, studio, episode, size.x);
  draw_at(kit, bar, at, {size.x, kHeaderHeight});
  at.y += kHeaderHeight;
  line_at(kit, {at.x, at.y - 0.5f}, {at.x + size.x, at.y - 0.5f});

  const uint64_t longest = longest_take(studio);
  // Draws at most two tracks, and fewer when fewer lines are visible; the panes below then move
  // up, because `at` advances only for rows really drawn.
  for (std::size_t n = 0; n < std::min<std::size_t>(2, studio.visible.size()); ++n) {
    Node track = host_row(kit, studio, episode, n, size.x, longest);
    draw_at(kit, track, at, {size.x, kHostRowHeight});
    kit.frame.place("host-track:" + std::to_string(n), at, {at.x + size.x, at.y + kHostRowHeight});
    at.y += kHostRowHeight;
    line_at(kit, {at.x, at.y - 0.5f}, {at.x + size.x, at.y - 0.5f});
  }

  // The height left under the tracks, held at 0 when the header and tracks already fill the area.
  const float rest = std::max(0.0f, min.y + size.y - at.y);
  // Notes take 36 percent, rounded down to a whole unit, and the conversation takes the rest: a
  // width of 1000 splits into 360 and 640.
  const float left = std::floor(size.x * 0.36f);
  Node notes = notes_pane(kit, studio, episode);
  ImGui::SetCursorScreenPos(at);
  ImGui::BeginChild("episode-notes", {left, rest}, false);
  draw(kit, notes, left);
  ImGui::EndChild();
  line_at(kit, {at.x + left - 0.5f, at.y}, {at.x + left - 0.5f, at.y + rest});
  conversation(kit, studio, episode, {at.x + left, at.y}, {size.x - left, rest});
}

}  // namespace quorvel_gui::view
