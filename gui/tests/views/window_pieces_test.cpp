/*
 * Tests small window pieces on their own, without a studio. Each test passes build() a function
 * that adds pieces to an empty column; build() draws the column once and keeps both the node tree
 * and the finished frame. Tests then read the tree for colours, sizes and positions, and the frame
 * for commands and texts. A further build() replaces both, so anything read from them must be used
 * before the next call.
 */
#include "quorvel/gui/views/window_pieces.hpp"

#include <gtest/gtest.h>

#include "headless.hpp"

namespace quorvel_gui::testing {
namespace {

using view::Kit;
using view::Node;

// Builds pieces into one row per frame, the way a screen would, and keeps the row.
struct PiecesTest : ::testing::Test {
  Headless ui;
  Node built;
  view::Frame frame;

  // The callback receives the frame being filled as f; the member frame is assigned only once the
  // callback has returned. Code in add must therefore not read the member, which still holds the
  // previous result.
  void build(const std::function<void(const Kit&, Node&)>& add, bool dark = true) {
    frame = ui.frame([&](view::Frame& f) {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1100, 720});
      ImGui::Begin("pieces", nullptr, ImGuiWindowFlags_NoDecoration);
      const Kit kit{ui.fonts(), view::palette(dark), f};
      // Starts from a fresh column each time, so no piece from an earlier call is left in the
      // tree.
      built = view::column(4);
      add(kit, built);
      // Drawn only after add has filled the column. The tree itself is drawn, not a copy made
      // beforehand, so the positions tests read from it are those of this layout.
      view::draw(kit, built, 900);
      ImGui::End();
    });
  }
};

TEST_F(PiecesTest, AClearFlagLeavesTheParentAlone) {
  // Most pieces are switched off by a false flag; the page buttons, the passage and the drag
  // preview get empty values instead. The remaining arguments are often filled in on purpose: play
  // is told it is playing and the filter bar has 3 matches, yet both must add nothing.
  const std::vector<std::pair<const char*, std::function<void(const Kit&, Node&)>>> pieces{
      {"previous", [](const Kit& k, Node& p) { view::previous_button(k, p, false); }},
      {"abort", [](const Kit& k, Node& p) { view::abort_and_next(k, p, false); }},
      {"next", [](const Kit& k, Node& p) { view::next_button(k, p, false); }},
      {"play", [](const Kit& k, Node& p) { view::play_button(k, p, false, true); }},
      {"export", [](const Kit& k, Node& p) { view::export_running(k, p, false); }},
      {"record next", [](const Kit& k, Node& p) { view::record_next_button(k, p, false); }},
      {"clear", [](const Kit& k, Node& p) { view::clear_filters_button(k, p, false); }},
      {"add line", [](const Kit& k, Node& p) { view::add_line_button(k, p, false); }},
      {"changed", [](const Kit& k, Node& p) { view::script_changed_text(k, p, false); }},
      {"correct", [](const Kit& k, Node& p) { view::correct_word_button(k, p, false); }},
      {"pages", [](const Kit& k, Node& p) { view::word_pages(k, p, {}, {}); }},
      {"speed", [](const Kit& k, Node& p) { view::reader_speed(k, p, false, 150); }},
      {"filter", [](const Kit& k, Node& p) { view::filter_bar(k, p, false, 3, false); }},
      {"prompter", [](const Kit& k, Node& p) { view::prompter_paragraph(k, p, false, "x", 0); }},
      {"passage", [](const Kit& k, Node& p) { view::next_passage(k, p, {}, 36); }},
      {"drag", [](const Kit& k, Node& p) { view::dragged_audio_preview(k, p, {}); }},
  };
  for (const auto& [name, piece] : pieces) {
    build(piece);
    // Checked as well as the elements because a piece of text alone makes no element, so the
    // frame's element list would miss it.
    EXPECT_TRUE(built.children.empty()) << name;
    EXPECT_TRUE(frame.elements().empty()) << name;
  }
}

TEST_F(PiecesTest, CommandsAndTextsOfThePieces) {
  // Both lists are exact and in drawing order: an empty one means that the piece must produce
  // none. The export text, for instance, must show without offering a command.
  struct Case {
    const char* name;
    std::function<void(const Kit&, Node&)> piece;
    std::vector<std::string> commands;
    std::vector<std::string> texts;
  };
  // Some rows pin down values. word_pages with 1 and 3 puts those very numbers in its commands,
  // not steps to add to a page. The filter bar says "1 match" but "0 matches", and when pinned it
  // drops the count, so the 4 never appears.
  const std::vector<Case> cases{
      {"previous", [](auto& k, auto& p) { view::previous_button(k, p, true); }, {"prev"}, {}},
      {"abort", [](auto& k, auto& p) { view::abort_and_next(k, p, true); }, {"abort", "next"}, {}},
      {"export", [](auto& k, auto& p) { view::export_running(k, p, true); }, {}, {"Exporting…"}},
      {"record next",
       [](auto& k, auto& p) { view::record_next_button(k, p, true); },
       {"next:live"},
       {"Record Next   ↩"}},
      {"clear",
       [](auto& k, auto& p) { view::clear_filters_button(k, p, true); },
       {"filter"},
       {"Clear Filters"}},
      {"add line",
       [](auto& k, auto& p) { view::add_line_button(k, p, true); },
       {"Add Line"},
       {"Passage"}},
      {"correct",
       [](auto& k, auto& p) { view::correct_word_button(k, p, true); },
       {"Correct Word"},
       {"Correct Text…"}},
      {"pages",
       [](auto& k, auto& p) { view::word_pages(k, p, 1, 3); },
       {"words-page:1", "words-page:3"},
       {}},
      {"speed",
       [](auto& k, auto& p) { view::reader_speed(k, p, true, 180); },
       {"reader-slower", "reader-faster"},
       {"180 wpm"}},
      {"one match",
       [](auto& k, auto& p) { view::filter_bar(k, p, true, 1, false); },
       {"filter:clear"},
       {"1 match", "Clear All"}},
      {"no match",
       [](auto& k, auto& p) { view::filter_bar(k, p, true, 0, false); },
       {"filter:clear"},
       {"0 matches", "Clear All"}},
      {"pinned",
       [](auto& k, auto& p) { view::filter_bar(k, p, true, 4, true); },
       {"filter:clear"},
       {"Keeping edit in view", "Clear All"}},
      {"passage",
       [](auto& k, auto& p) { view::next_passage(k, p, "The next one.", 36); },
       {"next:passage"},
       {"The next one."}},
      {"drag",
       [](auto& k, auto& p) { view::dragged_audio_preview(k, p, "Take t002"); },
       {},
       {"Take t002"}},
      {"cards",
       [](auto& k, auto& p) { view::studio_cards(k, p, modes::Workspace::Audiobook); },
       {"workspace:dialogue", "workspace:audiobook", "workspace:podcast"},
       {"Dialogue", "Audiobook", "Podcast"}},
  };
  for (const auto& c : cases) {
    build(c.piece);
    std::vector<std::string> commands;
    for (const auto& element : frame.elements()) commands.push_back(element.id);
    std::vector<std::string> texts;
    for (const auto& drawn : frame.texts()) texts.push_back(drawn.text);
    EXPECT_EQ(commands, c.commands) << c.name;
    EXPECT_EQ(texts, c.texts) << c.name;
  }
}

TEST_F(PiecesTest, TheCurrentWorkspaceCardAloneIsAccented) {
  for (const auto current :
       {modes::Workspace::Dialogue, modes::Workspace::Audiobook, modes::Workspace::Podcast}) {
    build([&](const Kit& k, Node& p) { view::studio_cards(k, p, current); });
    // studio_cards adds one row to the column, and the three cards are the children of that row.
    const auto& cards = built.children.at(0).children;
    ASSERT_EQ(cards.size(), 3u);
    int accented = 0;
    for (std::size_t i = 0; i < cards.size(); ++i) {
      // Relies on the cards standing in the order of the Workspace values; reordering one without
      // the other breaks this match.
      const bool on = static_cast<int>(i) == static_cast<int>(current);
      accented += on;
      EXPECT_EQ(cards[i].border_width_, on ? 2 : 1);
      // These are the dark colours, since build() uses the dark palette unless told otherwise.
      EXPECT_EQ(cards[i].background_, on ? 0x273E5AFFu : 0u);
      EXPECT_EQ(cards[i].children[1].color, on ? 0x68AFFFu : 0xA2A4ABu);
      // The height is the same with either border, so choosing another workspace does not move
      // what lies below.
      EXPECT_EQ(cards[i].height_, 98);
    }
    EXPECT_EQ(accented, 1);
    // Side by side, sharing the width.
    EXPECT_EQ(cards[0].extent.x, cards[2].extent.x);
    EXPECT_LT(cards[0].pos.x, cards[1].pos.x);
  }
}

TEST_F(PiecesTest, PlayShowsPauseOnlyWhilePlaying) {
  for (const bool playing : {false, true}) {
    build([&](const Kit& k, Node& p) { view::play_button(k, p, true, playing); });
    // Must hold before the first child is indexed below.
    ASSERT_EQ(built.children.size(), 1u);
    // The command stays "play" in both states, so the one button both starts and stops; only its
    // inner text changes.
    EXPECT_EQ(built.children[0].command, "play");
    EXPECT_EQ(built.children[0].children[0].text, playing ? "pause" : "play");
  }
}

TEST_F(PiecesTest, HighlightsAndTheirThemes) {
  // Collects the backgrounds in the order of the calls, for one theme. The list is filled while
  // build() runs and returned afterwards, so the callback may hold it by reference.
  const auto colours = [&](bool dark) {
    std::vector<uint32_t> found;
    build(
        [&](const Kit& k, Node& p) {
          Node element;
          // Each call returns the node with its new background, which is copied into the list at
          // once. The same element can then be reused: the next highlight overwrites the colour,
          // but not the copy.
          found.push_back(view::selection_highlight(k, element, true).background_);
          found.push_back(view::neutral_highlight(k, element, true).background_);
          found.push_back(view::green_highlight(element, true).background_);
          found.push_back(view::amber_highlight(element, true).background_);
          // The last flag picks between two accents. With true both themes give 0x007AFFFF; with
          // false the dark theme gives 0x68AFFFFF and the light one 0x0068D8FF.
          found.push_back(view::accent_highlight(k, element, true, true).background_);
          found.push_back(view::accent_highlight(k, element, true, false).background_);
          found.push_back(view::palette_highlight(k, element, true).background_);
          // A fresh node is needed here: the other already has a background, which would hide
          // whether a highlight that is off leaves it at 0.
          Node plain;
          found.push_back(view::selection_highlight(k, plain, false).background_);
          // Moved into the parent last, since the calls above still use the element.
          p.add(std::move(element));
        },
        dark);
    return found;
  };
  EXPECT_EQ(colours(true), (std::vector<uint32_t>{0x203E5AFF, 0x3E454AFF, 0x288453FF, 0xFFC21D55,
                                                  0x007AFFFF, 0x68AFFFFF, 0x273E5AFF, 0}));
  // Green and amber take no kit, so their values match the dark list. The selection and palette
  // highlights differ in the dark theme, 0x203E5AFF and 0x273E5AFF, but share 0xE6F1FFFF here.
  EXPECT_EQ(colours(false), (std::vector<uint32_t>{0xE6F1FFFF, 0xE9EAEEFF, 0x288453FF, 0xFFC21D55,
                                                   0x007AFFFF, 0x0068D8FF, 0xE6F1FFFF, 0}));
}

}  // namespace
}  // namespace quorvel_gui::testing
