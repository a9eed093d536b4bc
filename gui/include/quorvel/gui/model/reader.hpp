#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The audiobook reader's page: one passage to read from, scrolled by itself at the reader's pace
// while a take records, until the reader takes over with the wheel or the page keys.
namespace quorvel_gui {
struct Studio;
}

namespace quorvel_gui::reader {

inline constexpr uint16_t kMinWpm = 60;
inline constexpr uint16_t kMaxWpm = 300;
inline constexpr uint16_t kWpmStep = 10;
// Page up and down move this share of the visible height.
inline constexpr float kPageShare = 0.8f;

// What the page's scroll area and the model share: the view writes what it laid out, the model
// asks for a position. A fresh handle belongs to a fresh page.
struct ScrollHandle {
  float position = 0;            // scroll distance as last drawn, px
  float viewport = 0;            // visible height, px
  float item_height = 0;         // height of the page's first item; 0 until laid out
  std::optional<float> request;  // where the next frame scrolls to
};

struct ReaderState {
  bool anchored = false;   // a start point for automatic scrolling is set
  uint64_t anchor_ms = 0;  // recording time of the last automatic step
  double offset = 0;       // scroll distance reached so far, px
  std::string passage;     // line id the state belongs to
  std::shared_ptr<ScrollHandle> scroll = std::make_shared<ScrollHandle>();
  bool manual = false;  // the reader took over scrolling during this take
};

// Words separated by white space.
std::size_t word_count(std::string_view text);

// The speed one step slower or faster, held to 60..300; a stored value under the range reads
// as its floor.
uint16_t slower(uint16_t wpm);
uint16_t faster(uint16_t wpm);

// One automatic step at recording time `now_ms`: the page moves its first item's full height
// over the time `words` words take at `wpm`. Nothing before that item is laid out. True when the
// offset was set.
bool advance(ReaderState& state, uint16_t wpm, std::size_t words, uint64_t now_ms);

// The reader takes over: scrolling stops until "toggle" resumes it.
void take_over(ReaderState& state);
// "toggle" during a live take: resumes from where the page stands when scrolling was off or
// taken over, else takes over. `autoscroll` is the setting it turns on.
void toggle_live(ReaderState& state, bool& autoscroll, uint64_t now_ms);
// Page up or down by 0.8 of the visible height, from where the page stands.
void page(ReaderState& state, bool down);

// Whether a take records for real: a capture is open, not a test recording, and not paused.
bool live(const Studio& studio);

// Every frame in the audiobook studio with the prompter on: a fresh page when the passage
// changed, then the automatic step while live with autoscroll on and not taken over.
void follow(Studio& studio);

}  // namespace quorvel_gui::reader
