/*
 * Scrolls the audiobook page at a speed in words per minute and lets the user take the scrolling
 * over. `follow`, run from the poll tick, starts fresh state when the selected line changes, then
 * has `advance` turn recording time into a scroll request. `reader_command` maps action names onto
 * the same state, whose `manual` flag holds `follow` back until `toggle_live` or a reset clears
 * it.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "quorvel/gui/model/reader.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// The audiobook reader: its speed, the automatic scroll while a take records, and the reader's
// own scrolling, which stops the automatic one for the rest of the take.
namespace quorvel_gui {

namespace reader {

namespace {

// Compares plain characters because `std::isspace` depends on the locale and is undefined for
// negative chars, which UTF-8 bytes can be.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool reader_shown(const Studio& studio) {
  return studio.prefs.mode == modes::Workspace::Audiobook && studio.prefs.prompter;
}

}  // namespace

std::size_t word_count(std::string_view text) {
  std::size_t count = 0;
  bool inside = false;
  for (const char c : text) {
    const bool space = is_space(c);
    if (!space && !inside) ++count;
    inside = !space;
  }
  return count;
}

// Compares before subtracting, so the result can't wrap or pass the minimum. A speed above the
// maximum comes back at the maximum at most.
uint16_t slower(uint16_t wpm) {
  if (wpm < kMinWpm + kWpmStep) return kMinWpm;
  return std::min<uint16_t>(static_cast<uint16_t>(wpm - kWpmStep), kMaxWpm);
}

uint16_t faster(uint16_t wpm) {
  if (wpm >= kMaxWpm - kWpmStep) return kMaxWpm;
  return std::max<uint16_t>(static_cast<uint16_t>(wpm + kWpmStep), kMinWpm);
}

// Adds the distance for the time since the anchor, or since zero when unanchored. At 150 words a
// minute, 1000 ms over 300 words on a 6000 high page adds 50. A clock that went back adds nothing,
// and zero words count as one to avoid dividing by zero.
bool advance(ReaderState& state, uint16_t wpm, std::size_t words, uint64_t now_ms) {
  const float height = state.scroll->item_height;
  // Leaves before the anchor moves, so time spent without a usable height is made up by a later
  // call.
  if (!(height > 0) || !std::isfinite(height)) return false;
  const uint64_t elapsed =
      state.anchored ? (now_ms > state.anchor_ms ? now_ms - state.anchor_ms : 0) : now_ms;
  const double count = static_cast<double>(std::max<std::size_t>(words, 1));
  const double speed = std::clamp<double>(wpm, kMinWpm, kMaxWpm);
  state.offset += speed * static_cast<double>(elapsed) * height / (count * 60000.0);
  // The page cannot scroll past its content; a huge offset only has to stay a number.
  state.offset = std::min(state.offset, static_cast<double>(std::numeric_limits<float>::max()));
  state.anchored = true;
  state.anchor_ms = now_ms;
  state.scroll->request = static_cast<float>(state.offset);
  return true;
}

void take_over(ReaderState& state) {
  state.manual = true;
  state.anchored = false;
}

// Pausing sets `manual` and leaves `autoscroll` on. Resuming anchors at the present time and
// position, so the page doesn't jump by what passed meanwhile.
void toggle_live(ReaderState& state, bool& autoscroll, uint64_t now_ms) {
  if (autoscroll && !state.manual) return take_over(state);
  autoscroll = true;
  state.manual = false;
  state.anchored = true;
  state.anchor_ms = now_ms;
  state.offset = state.scroll->position;
}

void page(ReaderState& state, bool down) {
  const ScrollHandle& handle = *state.scroll;
  // Starts from a request still waiting, so two quick presses move two pages.
  const float from = handle.request.value_or(handle.position);
  const float distance = kPageShare * std::max(0.0f, handle.viewport);
  state.scroll->request = std::max(0.0f, down ? from + distance : from - distance);
}

bool live(const Studio& studio) {
  if (!studio.recording || !studio.recording->capture || studio.test_recording) return false;
  return !studio.live_levels().paused;
}

void follow(Studio& studio) {
  if (!reader_shown(studio)) return;
  if (studio.prefs.line != studio.reader.passage) studio.reset_reader();
  if (!live(studio) || !studio.prefs.autoscroll || studio.reader.manual) return;
  const quorvel_core::Line* line = studio.selected_line();
  const std::size_t words = line ? word_count(line->text) : 1;
  advance(studio.reader, studio.prefs.wpm, words, studio.recording_ms());
}

}  // namespace reader

void Studio::reset_reader() {
  if (prefs.mode != modes::Workspace::Audiobook) return;
  reader = reader::ReaderState{};
  reader.passage = prefs.line;
  // The page of a passage seen before would keep its old place.
  reader.scroll->request = 0;
}

Status reader_command(Studio& studio, std::string_view action) {
  if (!reader::reader_shown(studio)) return {};
  Prefs& prefs = studio.prefs;
  const bool live = reader::live(studio);
  if (action == "slower") {
    prefs.wpm = reader::slower(prefs.wpm);
  } else if (action == "faster") {
    prefs.wpm = reader::faster(prefs.wpm);
  } else if (action == "toggle") {
    if (live) {
      reader::toggle_live(studio.reader, prefs.autoscroll, studio.recording_ms());
    } else {
      prefs.autoscroll = !prefs.autoscroll;
    }
  } else if (action == "manual") {
    if (live) reader::take_over(studio.reader);
  } else if (action == "up" || action == "down") {
    // Outside a live take, paging leaves `manual` alone and so doesn't hold back the automatic
    // scroll later.
    if (live) reader::take_over(studio.reader);
    reader::page(studio.reader, action == "down");
  }
  return {};
}

}  // namespace quorvel_gui
