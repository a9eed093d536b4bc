/*
 * Tests the small layout and widget kit that the views are built from. Most tests describe a tree
 * of nodes, let a headless window lay it out and draw it at (10, 10), and then check positions,
 * shown texts or clicked commands. The button style test builds nodes without drawing them and
 * reads their fields, while the palette test needs no window at all. Expected positions are
 * written as sums that start from the drawing origin, so a change to that origin shifts them all.
 */
#include "quorvel/gui/views/kit.hpp"

#include <gtest/gtest.h>

#include "headless.hpp"
#include "line_states.hpp"
#include "quorvel/gui/views/icons.hpp"
#include "quorvel/gui/views/palette.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using view::Kit;
using view::Node;

// A full-display window in which `build` makes a tree that is then drawn at (10, 10).
Headless::View screen(Headless& ui, std::function<Node(const Kit&)> build, Node* drawn = nullptr,
                      bool dark = true) {
  // The view keeps a reference to ui and the raw drawn pointer, so both must outlive it; build and
  // dark are copied in.
  return [&ui, build, drawn, dark](view::Frame& frame) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1100, 720});
    ImGui::Begin("kit", nullptr, ImGuiWindowFlags_NoDecoration);
    // Made anew in each frame, because the kit refers to the frame being built.
    const Kit kit{ui.fonts(), view::palette(dark), frame};
    Node root = build(kit);
    ImGui::SetCursorScreenPos({10, 10});
    view::draw(kit, root);
    // Copied after drawing, when the layout has filled in positions and extents; an earlier copy
    // would lack them.
    if (drawn) *drawn = root;
    ImGui::End();
  };
}

TEST(KitLayout, RowsPlaceColumnsStackAndGrowShares) {
  Headless ui;
  Node drawn;
  const auto view = screen(
      ui,
      [](const Kit&) {
        Node outer = view::row(8);
        // Padding is given as horizontal, then vertical: 4 at the left and right, 2 at the top and
        // bottom.
        outer.width(300).padding(4, 2);
        outer.add(view::custom(50, 20, nullptr));
        outer.add(view::spacer());
        // The reference points into the outer node's children, so it is used up before another
        // child is added there.
        Node& stack = outer.add(view::column(5));
        stack.add(view::custom(30, 10, nullptr));
        stack.add(view::custom(40, 10, nullptr));
        return outer;
      },
      &drawn);
  ui.frame(view);
  ASSERT_EQ(drawn.children.size(), 3u);
  const Node& fixed = drawn.children[0];
  const Node& space = drawn.children[1];
  const Node& stack = drawn.children[2];
  EXPECT_EQ(drawn.extent.x, 300);
  EXPECT_EQ(drawn.extent.y, 25 + 4);  // the column's two children, the gap and the padding
  EXPECT_EQ(fixed.pos.x, 14);
  // The inner height is 25 and the child is 20 high, which leaves 2.5 above it.
  EXPECT_EQ(fixed.pos.y, 10 + 2 + 2.5f);  // centred on the cross axis
  EXPECT_EQ(stack.extent.x, 40);
  EXPECT_EQ(stack.pos.x, 10 + 300 - 4 - 40);  // the spacer took the rest
  // What remains of 300 after 8 of padding, children of 50 and 40 and two gaps of 8 is 186.
  EXPECT_EQ(space.extent.x, 300 - 8 - 50 - 40 - 16);
  // The first child's height of 10 and the gap of 5.
  EXPECT_EQ(stack.children[1].pos.y, stack.pos.y + 15);
  // The column is 40 wide after its widest child, yet the narrower one is not stretched to fit.
  EXPECT_EQ(stack.children[0].extent.x, 30);  // a fixed width is kept
}

TEST(KitLayout, LongTextsTruncateInsteadOfWidening) {
  Headless ui;
  Node drawn;
  const std::string long_text(300, 'w');
  const auto view = screen(
      ui,
      [&](const Kit& kit) {
        Node line = view::row(4);
        line.width(200);
        line.add(view::custom(20, 10, nullptr));
        // The column may grow into the free space, and its minimum width of 0 lets it become
        // narrower than its text. Without that minimum the long text could push the last element
        // out of the row.
        line.add(view::column())
            .grow()
            .min_width(0)
            .add(view::text(kit, long_text, 12))
            .truncated();
        line.add(view::custom(18, 18, nullptr));
        return line;
      },
      &drawn);
  const auto frame = ui.frame(view);
  EXPECT_EQ(drawn.extent.x, 200);
  // The two fixed children take 38 and the two gaps of 4 take 8, so 154 remain for the text.
  EXPECT_EQ(drawn.children[1].extent.x, 200 - 20 - 18 - 8);
  // The last child still ends at the row's right edge: it starts at 192 and is 18 wide.
  EXPECT_EQ(drawn.children[2].pos.x, 10 + 200 - 18);
  ASSERT_EQ(frame.texts().size(), 1u);
  const auto& shown = frame.texts()[0].text;
  EXPECT_TRUE(shown.ends_with("\u2026")) << shown;
  // Sizes are in bytes, and the ellipsis alone takes three in UTF-8.
  EXPECT_LT(shown.size(), long_text.size());
}

TEST(KitText, ProjectTextsAreDrawnWholeNeverAsLabels) {
  Headless ui;
  // ImGui hides what follows "##" in a label and printf-style calls expand "%", so these texts
  // would come out changed if they were passed on as labels or formats.
  const std::vector<std::string> texts{"Say ## twice", "100%s done %d", "###", "%", "caf\xC3\xA9"};
  const auto view = screen(ui, [&](const Kit& kit) {
    Node stack = view::column();
    for (const auto& value : texts) {
      Node line = view::button(kit, "say:" + value);
      line.add(view::text(kit, value));
      stack.add(std::move(line));
    }
    return stack;
  });
  const auto frame = ui.frame(view);
  for (const auto& value : texts) {
    // The text is looked up within its own button, so one drawn under the wrong command fails as
    // well.
    EXPECT_EQ(frame.texts_in("say:" + value), std::vector<std::string>{value});
  }
  // Buttons whose commands hold "##" are still told apart.
  EXPECT_EQ(ui.click(view, "say:###"), std::vector<std::string>{"say:###"});
  EXPECT_EQ(ui.click(view, "say:Say ## twice"), std::vector<std::string>{"say:Say ## twice"});
}

TEST(KitButtons, AClickOnAnInnerButtonRunsOnlyItsCommand) {
  Headless ui;
  const auto view = screen(ui, [](const Kit& kit) {
    Node outer = view::button(kit, "go:4");
    // The inner button lies within this area, so a click on it hits both rectangles and must still
    // give one command.
    outer.size_to(300, 53);
    outer.add(view::text(kit, "row"));
    outer.add(view::spacer());
    outer.add(view::icon_button(kit, "choose:L5", "circle", 18, 13));
    return outer;
  });
  EXPECT_EQ(ui.click(view, "choose:L5"), std::vector<std::string>{"choose:L5"});
  EXPECT_EQ(ui.click(view, "go:4"), std::vector<std::string>{"go:4"});
}

TEST(KitButtons, IconButtonsShowTheirTooltipWhileHovered) {
  Headless ui;
  const auto view = screen(ui, [](const Kit& kit) {
    Node bar = view::row();
    bar.add(view::icon_button(kit, "track:3:split", "scissors"));
    bar.add(view::icon_button(kit, "track:3:", "ellipsis"));
    return bar;
  });
  const auto first = ui.frame(view);
  // No pointer has been placed yet, so the tooltip must not be among the texts.
  EXPECT_FALSE(first.shows("Split at playhead   Ctrl+B"));
  for (const auto& [id, tip] : std::vector<std::pair<std::string, std::string>>{
           {"track:3:split", "Split at playhead   Ctrl+B"}, {"track:3:", "More options"}}) {
    const auto* element = first.find(id);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->max.x - element->min.x, 29);
    const ImVec2 over{element->min.x + 5, element->min.y + 5};
    // The first frame moves the pointer onto the button; the tooltip is read from the next.
    ui.frame(view, over);
    EXPECT_EQ(ui.frame(view, over).texts_in(id), std::vector<std::string>{tip}) << id;
  }
}

TEST(KitButtons, PillsChipsAndBadgesLookAsTheirRoleSays) {
  Headless ui;
  // Kept outside the view so that the nodes can be read once the frame is over; each build
  // replaces them.
  std::vector<Node> made;
  const auto build = [&](bool dark) {
    // dark is captured by value and the rest by reference, which is enough because the view runs
    // before build returns.
    Headless::View view = [&, dark](view::Frame& frame) {
      const Kit kit{ui.fonts(), view::palette(dark), frame};
      made = {view::pill_button(kit, "filter", "Clear Filters"),
              view::primary_button(kit, "next:live", "Record Next"),
              view::chip(kit, "scope:all", "All", true), view::chip(kit, "scope:one", "One", false),
              view::badge(kit, "New", 0x62DCAA)};
    };
    ui.frame(view);
  };
  build(true);
  // Backgrounds carry their opacity in the last byte, here FF for solid, while text colours are
  // plain RGB without one.
  EXPECT_EQ(made[0].background_, 0x45454AFFu);
  EXPECT_EQ(made[0].height_, 30);
  EXPECT_EQ(made[0].pad_x_, 12);
  EXPECT_EQ(made[1].background_, 0x007AFFFFu);
  EXPECT_EQ(made[1].children[0].color, 0xFFFFFFu);
  EXPECT_EQ(made[2].children[0].color, 0xF4F4F6u);
  EXPECT_TRUE(made[2].shadow_);
  EXPECT_EQ(made[3].children[0].color, 0xA2A4ABu);
  // A chip that is not selected has no fill at all: zero is fully transparent.
  EXPECT_EQ(made[3].background_, 0u);
  // The badge's own colour at opacity 0x19, which is 25 of 255 or about a tenth.
  EXPECT_EQ(made[4].background_, 0x62DCAA19u);
  EXPECT_EQ(made[4].children[0].size, 11);
  build(false);
  EXPECT_EQ(made[0].background_, 0xE9EAEEFFu);
  // The primary button keeps its blue in both palettes.
  EXPECT_EQ(made[1].background_, 0x007AFFFFu);
  EXPECT_EQ(made[2].children[0].color, 0x1D1D20u);
  EXPECT_EQ(made[3].children[0].color, 0x71737Bu);
  // In the light palette hovering and pressing lay black over the button, at 13 and 27 of 255.
  EXPECT_EQ(made[0].hover_, 0x0000000Du);
  EXPECT_EQ(made[0].pressed_, 0x0000001Bu);
}

TEST(KitPalette, SpeakerAndStatusColours) {
  using quorvel_core::test_support::make_line;
  const auto& dark = view::dark_palette();
  const auto& light = view::light_palette();
  EXPECT_TRUE(dark.dark());
  EXPECT_FALSE(light.dark());

  auto narrator = make_line("L1");
  // The speaker's colour comes from the sum of the name's character codes, modulo 5. Here the sum
  // is 841, so entry 1 is used, and a name keeps its entry from run to run.
  EXPECT_EQ(view::speaker_color(narrator, dark),
            dark.speaker((78 + 97 + 114 + 114 + 97 + 116 + 111 + 114) % 5));
  EXPECT_NE(view::speaker_color(narrator, dark), view::speaker_color(narrator, light));

  const LineStates states;
  // The names bind by position, so they must follow the order of the members in LineStates.
  const auto& [blank, recorded, approved, rerecord, changed] = states;
  const std::vector<std::pair<const quorvel_core::Line*, uint32_t>> cases{
      {&blank, 0xA2A4AB},    {&recorded, 0x68AFFF}, {&approved, 0x62DCAA},
      {&rerecord, 0xFFBE66}, {&changed, 0xFFBE66},
  };
  for (const auto& [line, colour] : cases) {
    EXPECT_EQ(view::line_status_color(*line, dark), colour) << line->status;
  }
  EXPECT_EQ(view::line_status_color(approved, light), 0x137C56u);
}

TEST(KitFonts, EverySizeEveryFaceAndTheIcons) {
  Headless ui;
  const auto& fonts = ui.fonts();
  for (const float size : {12.0f, 16.0f, 36.0f, 48.0f}) {
    ImFont* regular = fonts.get(size);
    ImFont* bold = fonts.get(size, 600);
    ImFont* serif = fonts.get(size, 400, view::Family::Serif);
    // Fatal, because the pointers are followed right below.
    ASSERT_TRUE(regular && bold && serif) << size;
    EXPECT_EQ(regular->FontSize, size);
    EXPECT_EQ(serif->FontSize, size);
    EXPECT_NE(regular, bold);
    EXPECT_NE(regular, serif);
    // Letters and the ellipsis at every size; the icons in the regular faces.
    for (const ImWchar glyph : {ImWchar('A'), ImWchar(0x00E9), ImWchar(0x2026)}) {
      // The lookup without fallback gives null for a missing glyph; the usual one would return a
      // substitute and hide the gap.
      EXPECT_NE(regular->FindGlyphNoFallback(glyph), nullptr) << size << " " << glyph;
      EXPECT_NE(serif->FindGlyphNoFallback(glyph), nullptr) << size << " " << glyph;
    }
    for (const char* name : {"circle.fill", "stop.fill", "square-check", "audio-lines", "radio"}) {
      // Checked first, because an unknown name falls back to another icon's glyph and the font
      // check would then pass for the wrong icon.
      ASSERT_TRUE(view::known_icon(name)) << name;
      EXPECT_NE(regular->FindGlyphNoFallback(view::icon_code(name)), nullptr) << name;
    }
  }
  // Every face fits one texture that any OpenGL 3 driver takes.
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  EXPECT_LE(atlas.TexWidth, 4096) << atlas.TexWidth << "x" << atlas.TexHeight;
  EXPECT_LE(atlas.TexHeight, 8192) << atlas.TexWidth << "x" << atlas.TexHeight;
  EXPECT_FALSE(view::known_icon("no-such-icon"));
  // An unknown name draws the ellipsis icon instead of failing, so known_icon is the way to notice
  // a misspelt one.
  EXPECT_EQ(view::icon_glyph("no-such-icon"), view::icon_glyph("ellipsis"));
}

}  // namespace
}  // namespace quorvel_gui::testing
