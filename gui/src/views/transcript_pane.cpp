/*
 * Builds and draws the strip that shows the words recognised in the active take, with controls for
 * editing by word. build_pane turns the studio's state into a Pane: a top, an optional scrolling
 * block of words and a tail. transcript_pane_height measures that tree and draw_transcript_pane
 * paints it, each from a fresh build, so both need the same width for the reserved space to fit.
 * The studio is only read here; buttons carry command strings, and the word selection is worked
 * out again from its sample range on each build.
 */
#include "quorvel/gui/views/transcript_pane.hpp"

#include <algorithm>
#include <cfloat>
#include <set>
#include <string>

#include "quorvel/core/read_check.hpp"
#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/views/main_window.hpp"
#include "quorvel/gui/views/palette.hpp"

namespace quorvel_gui::view {

namespace {

using quorvel_core::transcript::ReadCheck;
using quorvel_core::transcript::Transcript;

constexpr float kWordSize = 16;
constexpr float kWordPadX = 3;
constexpr float kWordPadY = 2;
constexpr float kWordGap = 2;
// Percent, exclusive: a word at 49 is dimmed and one at 50 is not.
constexpr uint8_t kLowConfidence = 50;

// Null both without an active take and for a take without a transcript. The pointer borrows from
// the take, so don't keep it.
const Transcript* transcript_of(const Studio& studio) {
  auto take = studio.active_take();
  if (!take || !(*take)->transcript) return nullptr;
  return &*(*take)->transcript;
}

bool recognising(const Studio& studio) {
  return std::any_of(studio.words.pending.begin(), studio.words.pending.end(),
                     [&](const auto& entry) { return entry.first.line == studio.prefs.line; });
}

bool differs(const ReadCheck& check) {
  return !check.missing.empty() || !check.unexpected.empty() || !check.substitutions.empty();
}

// The words of the selection: the anchor's word to the word the selection ends on.
std::optional<std::pair<std::size_t, std::size_t>> selected_words(const Studio& studio,
                                                                  const Transcript& transcript) {
  // The anchor only has to be set; its value plays no part in the search below.
  if (!studio.wave.selection || !studio.words.anchor) return std::nullopt;
  const auto [start, end] = *studio.wave.selection;
  std::optional<std::size_t> first;
  std::size_t last = 0;
  for (std::size_t i = 0; i < transcript.words.size(); ++i) {
    const auto& word = transcript.words[i];
    // A word counts only if it lies wholly inside the range. With words at 0–100, 120–200 and
    // 210–300, a selection of 120 to 300 gives the pair 1, 2, while 130 to 300 leaves only word 2.
    if (word.start_sample >= start && word.end_sample <= end) {
      if (!first) first = i;
      last = i;
    }
  }
  // A selection that covers no whole word counts as none, which hides the action buttons.
  if (!first) return std::nullopt;
  return std::make_pair(*first, last);
}

// 1-based place among the visible lines of the first one with this id.
std::optional<std::size_t> visible_position(const Studio& studio, const std::string& id) {
  const auto& lines = studio.store.project.lines;
  for (std::size_t i = 0; i < studio.visible.size(); ++i) {
    if (studio.visible[i] < lines.size() && lines[studio.visible[i]].id == id) return i + 1;
  }
  return std::nullopt;
}

// Returns a row with no children when there is nothing to report. build_pane tests for that and
// drops the row, so don't add anything here unconditionally.
Node status_row(const Kit& kit, const Studio& studio) {
  Node bar = row(2);
  bar.height(30).padding(step(4), 0);
  if (recognising(studio)) {
    bar.add(text(kit, "Transcribing on this computer…", 12, 400, muted(kit)));
  }
  if (const auto& locale = studio.words.missing_model) {
    bar.add(text(kit, words::missing_model_text(*locale), 12, 400, kit.palette.warning()))
        .truncated()
        .min_width(0);
    Node again = button(kit, "install-model");
    again.padding(step(2), 0).height(26);
    again.add(text(kit, "Transcribe Again", 12, 500));
    bar.add(std::move(again));
  }
  const auto& view = studio.take_view;
  if (!view.matches.empty()) {
    bar.add(spacer());
    bar.add(icon_button(kit, "search-prev", "chevron-left", 26, 15));
    // The match counts from 0 and the label from 1: index 2 among 12 reads "3 of 12", and no
    // current match reads "0 of 12".
    const std::size_t current = view.match ? *view.match + 1 : 0;
    bar.add(text(kit, std::to_string(current) + " of " + std::to_string(view.matches.size()), 12,
                 400, muted(kit)));
    bar.add(icon_button(kit, "search-next", "chevron-right", 26, 15));
    bar.add(pill_button(kit, "select-match", "Select Match"));
  }
  return bar;
}

// Used only when the selection covers at least one whole word. The listen button keeps one command
// and changes just its label during playback.
Node selection_actions(const Kit& kit, const Studio& studio) {
  Node actions = row(step(2));
  actions.padding(step(4), step(1));
  actions.add(pill_button(kit, "listen-selection", studio.playback ? "Stop" : "Listen"));
  actions.add(pill_button(kit, "mute", "Silence"));
  actions.add(pill_button(kit, "delete", "Delete"));
  actions.add(pill_button(kit, "punch-in", "Record Over"));
  actions.add(primary_button(kit, "Generate", "Replace with Voice…"));
  actions.add(icon_button(kit, "clear-range", "x"));
  return actions;
}

Node section_header(const Kit& kit, const Studio& studio) {
  Node header = row(step(2));
  header.height(32).padding(step(3), 0);
  const bool open = studio.prefs.book_transcript;
  Node fold = button(kit, "book-transcript");
  fold.height(28).padding(step(1), 0);
  fold.add(icon(kit, open ? "chevron-down" : "chevron-right", 15, kit.palette.secondary()));
  fold.add(bold_text(kit, "Transcript", 13));
  header.add(std::move(fold));
  header.add(text(kit, "Select words to edit", 12, 400, muted(kit)));
  header.add(spacer());
  Node generate = button(kit, "Generate");
  generate.height(28).padding(step(2), 0);
  generate.add(icon(kit, "audio-lines", 15, kit.palette.secondary()));
  generate.add(text(kit, "Generate Take…", 13));
  header.add(std::move(generate));
  return header;
}

// A word flagged by the read check keeps the warning colour even if its confidence is low too. A
// word with no confidence value gets the normal colour.
uint32_t word_colour(const Kit& kit, const quorvel_core::transcript::Word& word, bool misheard) {
  if (misheard) return kit.palette.warning();
  if (word.recognition && word.recognition->confidence_percent &&
      *word.recognition->confidence_percent < kLowConfidence) {
    return kit.palette.tertiary();
  }
  return kit.palette.text();
}

// The heard words as wrapped rows of controls.
Node word_rows(const Kit& kit, const Studio& studio, const Transcript& transcript, float width) {
  const auto selection = selected_words(studio, transcript);
  std::set<uint64_t> misheard;
  if (const auto& check = studio.words.read_check) {
    // Both lists name words by their index in the transcript, so the loop below can look up i
    // directly.
    misheard.insert(check->unexpected.begin(), check->unexpected.end());
    for (const auto& entry : check->substitutions) misheard.insert(entry.first);
  }
  ImFont* font = kit.fonts.get(kWordSize);
  std::vector<float> widths;
  widths.reserve(transcript.words.size());
  for (const auto& word : transcript.words) {
    // Measured unwrapped, then widened by the padding on both sides: text 40 wide takes 46. The
    // button gets this same width, so the rows come out as wrap_words planned them.
    const float text_width =
        font ? font->CalcTextSizeA(kWordSize, FLT_MAX, 0, word.text.c_str()).x : kWordSize;
    widths.push_back(text_width + 2 * kWordPadX);
  }
  const bool shift = ImGui::GetIO().KeyShift;
  Node rows = column(kWordGap);
  for (const auto& line : wrap_words(widths, width, kWordGap)) {
    Node& words = rows.add(row(kWordGap));
    for (const std::size_t i : line) {
      const auto& word = transcript.words[i];
      const bool selected = selection && i >= selection->first && i <= selection->second;
      Node node = button(kit, (shift ? "word-extend:" : "word:") + std::to_string(i));
      node.padding(kWordPadX, kWordPadY).rounded(4);
      node.center_main_ = false;
      if (selected) node.fill(kit.palette.highlight());
      node.add(text(kit, word.text, kWordSize, 400, word_colour(kit, word, misheard.contains(i))));
      node.width(widths[i]);
      words.add(std::move(node));
    }
  }
  return rows;
}

Node counts_row(const Kit& kit, const Studio& studio, const quorvel_core::Take& take,
                const Transcript& transcript) {
  Node counts = row(step(2));
  counts.height(23).padding(step(4), 0);
  const std::size_t total = transcript.words.size();
  std::size_t chosen = 0;
  if (auto selection = selected_words(studio, transcript)) {
    // Both ends are included: words 4 to 6 make 3.
    chosen = selection->second - selection->first + 1;
  }
  counts.add(text(kit, duration_text(take.duration()), 12, 400, muted(kit)));
  counts.add(text(kit,
                  std::to_string(total) + (total == 1 ? " word" : " words") + "   ·   " +
                      std::to_string(chosen) + " of " + std::to_string(total),
                  12, 400, muted(kit)));
  return counts;
}

// Offers recognition when the take has no transcript, or an update when it has a partial one, and
// then adds what the read check found.
Node after_words(const Kit& kit, const Studio& studio, const quorvel_core::Take& take) {
  Node tail = column(step(1));
  tail.padding(step(4), step(1));
  if (!take.transcript) {
    Node transcribe = button(kit, "transcribe");
    transcribe.height(28).padding(step(2), 0).center_main_ = false;
    transcribe.add(icon(kit, "audio-lines", 15, kit.palette.secondary()));
    transcribe.add(text(kit, "Transcribe on this computer", 13));
    tail.add(row(0)).add(std::move(transcribe));
  } else if (take.transcript->partial) {
    tail.add(row(0)).add(pill_button(kit, "transcribe:partial", "Update after edits"));
  }
  const auto& check = studio.words.read_check;
  if (check && check->suggested_line) {
    // A suggested line outside the visible list has no number to show, so the hint is left out.
    if (auto position = visible_position(studio, *check->suggested_line)) {
      tail.add(
          text(kit, "May match line " + std::to_string(*position), 12, 400, kit.palette.warning()));
    }
  }
  if (check && take.transcript && differs(*check)) {
    Node& reading = tail.add(row(step(2)));
    reading.add(text(kit, "Check reading", 12, 400, muted(kit)));
    Node open = button(kit, "Check Recording");
    open.height(26).padding(step(2), 0);
    open.add(icon(kit, "triangle-alert", 14, kit.palette.warning()));
    open.add(text(kit, "Check Recording", 12, 500));
    reading.add(std::move(open));
  }
  return tail;
}

// One build of the pane. The words are kept apart from the top and tail because they are drawn in
// their own scrolling child window; when they are not set, that block and its margins are skipped.
struct Pane {
  Node top = column(0);
  std::optional<Node> words;  // the rows inside the scrolling container
  float words_height = 0;
  Node tail = column(0);
};

Pane build_pane(const Kit& kit, const Studio& studio, float width) {
  Pane pane;
  auto take = studio.active_take();
  if (!take) return pane;
  // The state row only while it has something to say.
  if (Node state = status_row(kit, studio); !state.children.empty()) pane.top.add(std::move(state));
  const Transcript* transcript = transcript_of(studio);
  if (transcript && selected_words(studio, *transcript)) {
    pane.top.add(selection_actions(kit, studio));
  }
  pane.top.add(section_header(kit, studio));
  if (studio.prefs.book_transcript && transcript && !transcript->words.empty()) {
    pane.top.add(counts_row(kit, studio, **take, *transcript));
    // Room for the scroll bar is set aside even when none is needed, so the words don't rewrap
    // once one appears. The floor of 1 keeps the width positive in a very narrow pane.
    const float room = std::max(1.0f, width - 2 * step(4) - ImGui::GetStyle().ScrollbarSize);
    pane.words = word_rows(kit, studio, *transcript, room);
    pane.words_height = std::min(layout_size(*pane.words, room).y, kTranscriptWordsHeight);
  }
  pane.tail = after_words(kit, studio, **take);
  return pane;
}

}  // namespace

// Breaks greedily and returns word indices by row. For widths 40, 50 and 30 with 100 available and
// a gap of 2, the first two use 92 and the third would need 124, so the rows are {0, 1} and {2}. A
// word wider than the whole row still gets a row to itself, and an empty list gives no rows.
std::vector<std::vector<std::size_t>> wrap_words(const std::vector<float>& widths, float available,
                                                 float gap) {
  std::vector<std::vector<std::size_t>> lines;
  float used = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const float width = std::max(0.0f, widths[i]);
    if (lines.empty() || (!lines.back().empty() && used + gap + width > available)) {
      lines.emplace_back();
      used = 0;
    } else if (!lines.back().empty()) {
      used += gap;
    }
    lines.back().push_back(i);
    used += width;
  }
  return lines;
}

bool transcript_pane_shown(const Studio& studio) {
  return studio.active_take().has_value();
}

float transcript_pane_height(const Kit& kit, const Studio& studio, float width) {
  Pane pane = build_pane(kit, studio, width);
  // These margins mirror the two step(2) moves that draw_transcript_pane makes around the words.
  // Change both together, or the drawing won't match the measured height.
  const float words = pane.words ? pane.words_height + 2 * step(2) : 0;
  return layout_size(pane.top, width).y + words + layout_size(pane.tail, width).y;
}

void draw_transcript_pane(const Kit& kit, const Studio& studio, ImVec2 min, ImVec2 size) {
  if (!transcript_pane_shown(studio)) return;
  ImDrawList& list = *ImGui::GetWindowDrawList();
  list.AddRectFilled(min, {min.x + size.x, min.y + size.y}, rgb(bar_colour(kit)));
  list.AddLine({min.x, min.y + 0.5f}, {min.x + size.x, min.y + 0.5f}, rgb(border_colour(kit)));
  kit.frame.place("transcript", min, {min.x + size.x, min.y + size.y});

  Pane pane = build_pane(kit, studio, size.x);
  ImVec2 at = min;
  draw_at(kit, pane.top, at, {size.x, Node::kAuto});
  // The extent is read after draw_at because that call lays the tree out.
  at.y += pane.top.extent.y;
  if (pane.words) {
    list.AddLine({min.x, at.y + 0.5f}, {min.x + size.x, at.y + 0.5f}, rgb(border_colour(kit)));
    at.y += step(2);
    ImGui::SetCursorScreenPos({at.x + step(4), at.y});
    ImGui::PushID("transcript-scroll");
    // A child window takes its identity from the ID stack, so pushing the line's id gives each
    // line its own scroll position.
    ImGui::PushID(studio.prefs.line.c_str());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::BeginChild("words", {size.x - 2 * step(4), pane.words_height}, false,
                      ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    draw(kit, *pane.words, ImGui::GetContentRegionAvail().x);
    // EndChild must run whatever BeginChild returned, and both PopID calls must follow, so don't
    // return early above.
    ImGui::EndChild();
    ImGui::PopID();
    ImGui::PopID();
    at.y += pane.words_height + step(2);
  }
  draw_at(kit, pane.tail, at, {size.x, Node::kAuto});
}

}  // namespace quorvel_gui::view
