/*
 * Small builders that add controls to a parent Node, and helpers that tint an element already
 * built. Many builders take a shown flag and add nothing when it is false, so a caller can list
 * them in display order without branching. They keep no state: a button only names its command,
 * and the caller passes in what decides its look. The highlight helpers return the element they
 * were given, so calls can be chained.
 */
#include "quorvel/gui/views/window_pieces.hpp"

#include <array>

#include "quorvel/gui/model/display.hpp"

namespace quorvel_gui::view {

namespace {

constexpr uint32_t kSystemBlue = 0x007AFF;
constexpr uint32_t kDragBlue = 0x236AB4;
constexpr uint32_t kWhite = 0xFFFFFF;

uint32_t muted(const Kit& kit) {
  return kit.palette.pick(0xA2A4AB, 0x71737B);
}

}  // namespace

// The card equal to current gets a thicker border, a fill and accent ink; a value that matches no
// card leaves them all plain. The cards all grow, so they share the row's width.
void studio_cards(const Kit& kit, Node& parent, modes::Workspace current) {
  struct Card {
    modes::Workspace workspace;
    const char* command;
    const char* icon;
    const char* label;
  };
  static constexpr std::array<Card, 3> kCards{{
      {modes::Workspace::Dialogue, "workspace:dialogue", "messages-square", "Dialogue"},
      {modes::Workspace::Audiobook, "workspace:audiobook", "book-open", "Audiobook"},
      {modes::Workspace::Podcast, "workspace:podcast", "radio", "Podcast"},
  }};
  Node& cards = parent.add(row(step(2)));
  for (const auto& card : kCards) {
    const bool on = card.workspace == current;
    const Palette& palette = kit.palette;
    Node node = button(kit, card.command);
    // Stacks the icon above the label.
    node.axis = Node::Axis::Column;
    node.gap(step(2)).height(98).grow().center_cross().rounded(8);
    node.border(on ? palette.accent() : palette.border(), on ? 2 : 1);
    if (on) node.fill(palette.highlight());
    const uint32_t ink = on ? palette.accent() : palette.tertiary();
    node.add(icon(kit, card.icon, 30, ink));
    node.add(text(kit, card.label, 15, 600, ink));
    cards.add(std::move(node));
  }
}

void previous_button(const Kit& kit, Node& parent, bool shown) {
  if (shown) parent.add(icon_button(kit, "prev", "skip-back"));
}

// Adds both or neither. next_button adds the same next control where no abort is wanted.
void abort_and_next(const Kit& kit, Node& parent, bool shown) {
  if (!shown) return;
  parent.add(icon_button(kit, "abort", "x"));
  parent.add(icon_button(kit, "next", "skip-forward"));
}

void next_button(const Kit& kit, Node& parent, bool shown) {
  if (shown) parent.add(icon_button(kit, "next", "skip-forward"));
}

// Only the icon follows the playing flag. The command is "play" in both states, so its handler has
// to tell starting from pausing.
void play_button(const Kit& kit, Node& parent, bool shown, bool playing) {
  if (shown) parent.add(icon_button(kit, "play", playing ? "pause" : "play"));
}

void export_running(const Kit& kit, Node& parent, bool shown) {
  if (shown) parent.add(colored_text(kit, "Exporting…", muted(kit)));
}

// Sends "next:live" where next_button sends "next", which lets a handler tell the two apart.
void record_next_button(const Kit& kit, Node& parent, bool shown) {
  if (shown) parent.add(primary_button(kit, "next:live", "Record Next   ↩"));
}

// The command is "filter", not the "filter:clear" that filter_bar sends, so the two are handled as
// separate commands.
void clear_filters_button(const Kit& kit, Node& parent, bool shown) {
  if (shown) parent.add(pill_button(kit, "filter", "Clear Filters"));
}

void add_line_button(const Kit& kit, Node& parent, bool shown) {
  if (!shown) return;
  Node node = button(kit, "Add Line");
  node.height(28).padding(step(2), 0);
  node.add(icon(kit, "plus", 15, kit.palette.secondary()));
  node.add(text(kit, "Passage", 13, 400, kit.palette.secondary()));
  parent.add(std::move(node));
}

void script_changed_text(const Kit& kit, Node& parent, bool shown) {
  if (shown) parent.add(colored_text(kit, "Script changed", kit.palette.warning()));
}

void correct_word_button(const Kit& kit, Node& parent, bool shown) {
  if (!shown) return;
  Node node = button(kit, "Correct Word");
  node.height(28).padding(step(2), 0);
  node.add(text(kit, "Correct Text…", 13, 400, kit.palette.secondary()));
  parent.add(std::move(node));
}

// The target page travels in the command: a next of 3 sends "words-page:3". An empty optional
// leaves out that arrow, while page 0 is a real target and still gets one.
void word_pages(const Kit& kit, Node& parent, std::optional<std::size_t> previous,
                std::optional<std::size_t> next) {
  if (previous) {
    parent.add(icon_button(kit, "words-page:" + std::to_string(*previous), "chevron-left", 22));
  }
  if (next) {
    parent.add(icon_button(kit, "words-page:" + std::to_string(*next), "chevron-right", 22));
  }
}

void reader_speed(const Kit& kit, Node& parent, bool shown, unsigned wpm) {
  if (!shown) return;
  parent.add(icon_button(kit, "reader-slower", "minus"));
  parent.add(text(kit, std::to_string(wpm) + " wpm", 13, 400, kit.palette.secondary()));
  parent.add(icon_button(kit, "reader-faster", "plus"));
}

// While pinned, a notice takes the place of the match count, so the matches value goes unused. The
// spacer keeps the clear button at the far end.
void filter_bar(const Kit& kit, Node& parent, bool shown, std::size_t matches, bool pinned) {
  if (!shown) return;
  Node bar = row();
  bar.height(20);
  bar.add(colored_text(kit, pinned ? "Keeping edit in view" : match_count_text(matches),
                       kit.palette.secondary(), 12));
  bar.add(spacer());
  Node clear = button(kit, "filter:clear");
  clear.padding(step(1), 0).height(20);
  clear.add(colored_text(kit, "Clear All", kit.palette.accent(), 12));
  bar.add(std::move(clear));
  parent.add(std::move(bar));
}

void prompter_paragraph(const Kit& kit, Node& parent, bool shown, std::string_view value,
                        uint32_t rgb_value) {
  if (shown) parent.add(text(kit, value, 15, 400, rgb_value)).wrapped(21);
}

// Scales with the reader's text at three quarters: a reader size of 32 gives 24, with 26.4 passed
// to wrapped, and two lines at most. Only a missing passage adds nothing; an empty string still
// adds the rule and the button.
void next_passage(const Kit& kit, Node& parent, const std::optional<std::string>& passage,
                  float reader_size) {
  if (!passage) return;
  Node& rule = parent.add(Node{});
  rule.height(1).max_width(700).margin_top(step(3)).fill(kit.palette.border());
  Node next = button(kit, "next:passage");
  next.axis = Node::Axis::Column;
  next.center_main_ = false;
  const float size = reader_size * 0.75f;
  next.add(text(kit, *passage, size, 400, kit.palette.tertiary(), Family::Serif))
      .wrapped(size * 1.1f)
      .lines(2);
  parent.add(std::move(next));
}

// Adds nothing without a label. The colours are constants rather than palette entries, so the
// preview looks the same in both themes.
void dragged_audio_preview(const Kit& kit, Node& parent, const std::optional<std::string>& label) {
  if (!label) return;
  Node preview = row();
  preview.height(36).padding(step(3), 0).fill(kDragBlue).rounded(8).shadowed();
  preview.add(icon(kit, "audio-lines", 16, kWhite));
  preview.add(text(kit, *label, 13, 400, kWhite));
  parent.add(std::move(preview));
}

// When the flag is off, the element keeps the fill it had; nothing is reset. The same goes for the
// highlight helpers below.
Node& selection_highlight(const Kit& kit, Node& element, bool on) {
  return on ? element.fill(kit.palette.pick(0x203E5A, 0xE6F1FF)) : element;
}

Node& neutral_highlight(const Kit& kit, Node& element, bool on) {
  return on ? element.fill(kit.palette.pick(0x3E454A, 0xE9EAEE)) : element;
}

Node& green_highlight(Node& element, bool on) {
  return on ? element.fill(0x288453) : element;
}

// Takes an eight-digit colour where the fills take six. The last two digits are the alpha: 0x55 is
// 85 of 255, about a third, so what lies behind shows through.
Node& amber_highlight(Node& element, bool on) {
  return on ? element.background(0xFFC21D55) : element;
}

// The strong flag matters only when the highlight is on; it picks the fixed system blue over the
// palette's accent.
Node& accent_highlight(const Kit& kit, Node& element, bool on, bool strong) {
  if (!on) return element;
  return element.fill(strong ? kSystemBlue : kit.palette.accent());
}

Node& palette_highlight(const Kit& kit, Node& element, bool on) {
  return on ? element.fill(kit.palette.highlight()) : element;
}

}  // namespace quorvel_gui::view
