#include "quorvel/gui/views/listeners.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "headless.hpp"
#include "quorvel/audio/clip.hpp"
#include "quorvel/gui/views/main_window.hpp"
#include "studio_fixture.hpp"
#include "track_list.hpp"

namespace quorvel_gui::testing {
namespace {

using listeners::Zone;

struct ListenersTest : StudioFixture {
  Headless ui;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    script.save();
    studio = open();
  }
  Headless::View tracks() { return track_list_view(ui, *studio); }

  // The visible lines in script order.
  std::vector<std::string> order() const {
    std::vector<std::string> ids;
    for (const std::size_t index : studio->visible)
      ids.push_back(studio->store.project.lines[index].id);
    return ids;
  }
  std::size_t takes(const std::string& line) const {
    return (*studio->store.project.line(line))->takes.size();
  }
  ImVec2 centre(const view::Frame& frame, const std::string& id) {
    const view::Element* element = frame.find(id);
    EXPECT_NE(element, nullptr) << id;
    if (!element) return {-1, -1};
    return {(element->min.x + element->max.x) / 2, (element->min.y + element->max.y) / 2};
  }
  // Presses the element `grip` and lets it go at `fraction` of the height of the element `to`.
  void drag(const std::string& grip, const std::string& to, float fraction) {
    ui.frame(tracks());
    const auto placed = ui.frame(tracks());
    const ImVec2 from = centre(placed, grip);
    const view::Element* target = placed.find(to);
    ASSERT_NE(target, nullptr) << to;
    const ImVec2 end{target->min.x + 150,
                     target->min.y + (target->max.y - target->min.y) * fraction};
    ui.frame(tracks(), from, true);
    ui.frame(tracks(), {from.x, from.y + 12}, true);
    for (int i = 0; i < 3; ++i) ui.frame(tracks(), end, true);
    ui.frame(tracks(), end, false);
    ui.frame(tracks());
  }
  void drag_row(std::size_t from, std::size_t to, float fraction) {
    drag("track:" + std::to_string(from) + ":choose", "track:" + std::to_string(to) + ":select-row",
         fraction);
  }
  // Rests the pointer on the element `id` of `view`; whether its tooltip reads `tip`.
  bool shows_tip(const Headless::View& view, const std::string& id, const std::string& tip) {
    ui.frame(view);
    const ImVec2 at = centre(ui.frame(view), id);
    ui.frame(view, at);
    const auto shown = ui.frame(view, at).texts_in(id);
    return std::find(shown.begin(), shown.end(), tip) != shown.end();
  }
  // A tenth of a second, as if cut or copied in the waveform editor.
  void copy_to_clipboard() {
    quorvel_audio::Clip clip;
    clip.bits = 24;
    clip.samples.assign(4800, 0.25f);
    studio->wave.clipboard = quorvel_audio::fragment::Fragment(std::move(clip));
  }
  fs::path wav(const std::string& name) {
    const fs::path path = support_folder.path() / name;
    write_file(path, silent_wav(48000));
    return path;
  }
};

TEST_F(ListenersTest, ARowDraggedOverAnotherLandsOnTheSideOfItsMiddle) {
  ASSERT_EQ(order(), (std::vector<std::string>{"L1", "L2", "L3", "L4"}));
  drag_row(0, 1, 0.8f);  // the lower half of L2: after it
  EXPECT_EQ(order(), (std::vector<std::string>{"L2", "L1", "L3", "L4"}));
  drag_row(3, 1, 0.2f);  // the upper half of L1 (now row 1): before it
  EXPECT_EQ(order(), (std::vector<std::string>{"L2", "L4", "L1", "L3"}));
  EXPECT_FALSE(studio->drops.reorder);
  // The window lets the payloads go once no drag is under way.
  ui.frame([this](view::Frame& frame) {
    view::settle_drags(*studio);
    tracks()(frame);
  });
  EXPECT_TRUE(studio->drops.rows.empty());
}

TEST_F(ListenersTest, ATakeOrTheClipboardDraggedOntoAnotherRowLandsThere) {
  studio->select_visible_line(0);
  const std::size_t first = takes("L1");
  drag("move-take", "track:1:select-row", 0.5f);
  EXPECT_EQ(takes("L2"), 1u) << studio->status;
  EXPECT_EQ(takes("L1"), first - 1);
  EXPECT_FALSE(studio->drops.hint.line);

  // The last cut or copy: a handle of its own on the selected row (now L2's), a new take where
  // it lands.
  EXPECT_EQ(ui.frame(tracks()).find("move-clipboard"), nullptr);
  copy_to_clipboard();
  const std::size_t before = takes("L3");
  drag("move-clipboard", "track:2:select-row", 0.5f);
  EXPECT_EQ(takes("L3"), before + 1) << studio->status;
  EXPECT_TRUE(studio->wave.clipboard);

  // Another row's take is dragged by its overview.
  const std::size_t fourth = takes("L4");
  drag("track:1:open-wave", "track:3:select-row", 0.5f);
  EXPECT_EQ(takes("L4"), fourth + 1) << studio->status;
  EXPECT_EQ(takes("L2"), 0u);
}

TEST_F(ListenersTest, TheDividerKeepsBothPanesWideEnoughAndIsSavedOnRelease) {
  const struct {
    float width;  // of the pane area
    float to;     // the pointer let go there, from the area's left edge
    float share;
  } cases[] = {
      {700, 60, 0.5f},  // too narrow for both panes' widths: the middle, whatever the pointer
      {700, 650, 0.5f},
      {745, 60, 0.5f},  // wide enough for one: right of the middle only
      {745, 700, 1 - 365.0f / 745},
      {1050, 60, 380.0f / 1050},  // wide: the script keeps 380 px, the lanes 365 px
      {1050, 1000, 1 - 365.0f / 1050},
      {1050, 420, 0.4f},
      {1600, 60, 0.32f},  // very wide: no further than the saved range, which opening restores
      {1600, 1580, 0.72f},
  };
  float saved = 0.5f;
  for (const auto& c : cases) {
    studio->prefs.column = 0.5f;
    const Headless::View view = track_list_view(ui, *studio, 700, c.width);
    ui.frame(view);
    const auto placed = ui.frame(view);
    const view::Element* row = placed.find("track:0:select-row");
    ASSERT_NE(row, nullptr);
    const ImVec2 grip = centre(placed, "separator");
    EXPECT_NEAR(grip.x - row->min.x, std::round(c.width / 2), 0.5f) << c.width;
    const ImVec2 end{row->min.x + c.to, grip.y + 40};
    ui.frame(view, grip, true);
    ui.frame(view, {grip.x + 3, grip.y}, true);
    ui.frame(view, end, true);
    EXPECT_NEAR(studio->prefs.column, c.share, 1e-4f) << c.width << " " << c.to;
    EXPECT_NEAR(open()->prefs.column, saved, 1e-4f);  // saved only once let go
    ui.frame(view, end, false);
    saved = c.share;

    // The rows follow, and so does a studio opened again.
    const auto drawn = ui.frame(view);
    const view::Element* lane = drawn.find("track:2:open-wave");
    ASSERT_NE(lane, nullptr);
    const float script = lane->min.x - drawn.find("track:2:select-row")->min.x;
    EXPECT_NEAR(script, std::round(c.width * c.share), 0.5f) << c.width << " " << c.to;
    if (c.width > 760) {
      EXPECT_GE(script, 380);
      EXPECT_GE(c.width - script, 365);
    }
    auto reopened = open();
    EXPECT_NEAR(reopened->prefs.column, c.share, 1e-4f) << c.width << " " << c.to;
    const Headless::View shown = track_list_view(ui, *reopened, 700, c.width);
    ui.frame(shown);
    const auto redrawn = ui.frame(shown);
    ASSERT_NE(redrawn.find("track:2:open-wave"), nullptr);
    EXPECT_NEAR(
        redrawn.find("track:2:open-wave")->min.x - redrawn.find("track:2:select-row")->min.x,
        script, 0.5f);
  }
}

TEST_F(ListenersTest, AStaleSideOfAnotherRowIsNotReused) {
  studio->drops.reorder = tracks::Reorder{2, true};
  listeners::drop_row(*studio, {"L1", "Hello"}, 1, "L2");
  EXPECT_EQ(order(), (std::vector<std::string>{"L1", "L2", "L3", "L4"}));  // before L2: no move
  EXPECT_FALSE(studio->drops.reorder);
}

TEST_F(ListenersTest, FilesDroppedOnARowOrTheListBecomeTakesOrSayWhatIsMissing) {
  ui.frame(tracks());
  const auto frame = ui.frame(tracks());
  const view::Element* row = frame.find("track:1:select-row");
  ASSERT_NE(row, nullptr);
  const ImVec2 on_row{row->min.x + 150, row->max.y - 6};
  const auto zone = view::drop_zone_at(*studio, frame, on_row);
  EXPECT_EQ(zone.zone, Zone::TrackRow);
  EXPECT_EQ(zone.line, "L2");

  const std::size_t before = takes("L2");
  listeners::drop_files(*studio, zone, {wav("one.wav")}, false, on_row.x);
  EXPECT_EQ(takes("L2"), before + 1);
  // Two files: two takes, one after the other.
  listeners::drop_files(*studio, zone, {wav("two.wav"), wav("three.wav")}, false, on_row.x);
  EXPECT_EQ(takes("L2"), before + 3);
  // A missing second file stops the drop there; the first stays imported.
  listeners::drop_files(*studio, zone, {wav("four.wav"), support_folder.path() / "gone.wav"}, false,
                        on_row.x);
  EXPECT_EQ(takes("L2"), before + 4);

  studio->row_editor_open = true;
  listeners::drop_files(*studio, zone, {wav("five.wav")}, false, on_row.x);
  EXPECT_EQ(studio->status, listeners::kSaveOrCancelLine);
  EXPECT_EQ(takes("L2"), before + 4);
  studio->row_editor_open = false;

  studio->visible.clear();
  listeners::drop_files(*studio, {Zone::List, {}, false, {}}, {wav("six.wav")}, false, 0);
  EXPECT_EQ(studio->status, listeners::kAddLineFirst);
}

TEST_F(ListenersTest, OneFileOnALaneGoesUnderThePointerAndTwoBecomeTakes) {
  ui.frame(tracks());
  const auto frame = ui.frame(tracks());
  const view::Element* lane = frame.find("track:2:open-wave");
  ASSERT_NE(lane, nullptr);
  const ImVec2 middle{(lane->min.x + lane->max.x) / 2, (lane->min.y + lane->max.y) / 2};
  const auto zone = view::drop_zone_at(*studio, frame, middle);
  ASSERT_EQ(zone.zone, Zone::Track);
  EXPECT_EQ(zone.line, "L3");

  const std::size_t before = takes("L3");
  listeners::drop_files(*studio, zone, {wav("one.wav")}, false, middle.x);
  EXPECT_EQ(studio->status, kAudioPlaced);
  EXPECT_EQ(takes("L3"), before);  // inserted into the take
  listeners::drop_files(*studio, zone, {wav("two.wav"), wav("three.wav")}, false, middle.x);
  EXPECT_EQ(takes("L3"), before + 2);
}

TEST_F(ListenersTest, AScriptDroppedAnywhereOpensTheImportPreview) {
  const fs::path csv = support_folder.path() / "script.csv";
  write_file(csv, "id,text\nN1,One.\n");
  for (const Zone zone : {Zone::TrackRow, Zone::Track, Zone::ScriptRow, Zone::Editor, Zone::List}) {
    studio->sheet.clear();
    studio->sheet_state.script_import.reset();
    const std::size_t before = takes("L1");
    listeners::drop_files(*studio, {zone, "L1", false, {0, 0, 100, 100}}, {csv}, false, 10);
    EXPECT_EQ(studio->sheet, "Import Script") << static_cast<int>(zone);
    EXPECT_EQ(takes("L1"), before) << static_cast<int>(zone);
  }
}

TEST_F(ListenersTest, TheRowElementsShowTheirTooltips) {
  studio->select_visible_line(0);
  const struct {
    const char* id;
    const char* tip;
  } rows[] = {
      {"track:1:choose", "Drag to reorder · Click to select multiple lines"},
      {"track:0:record", "Record this line   Space"},
      {"move-take", "Drag take to a line · Alt to copy"},
      {"move-clipboard", "Drag the last cut or copy to a line"},
  };
  copy_to_clipboard();
  for (const auto& row : rows) EXPECT_TRUE(shows_tip(tracks(), row.id, row.tip)) << row.id;
}

TEST_F(ListenersTest, TheWindowElementsShowTheirTooltips) {
  studio->select_visible_line(0);
  studio->prefs.navigator_hidden = false;
  const Headless::View window = [this](view::Frame& frame) {
    view::render_main_window(*studio, ui.fonts(), frame);
  };
  EXPECT_TRUE(shows_tip(window, "record", "Record   Space"));
  EXPECT_TRUE(shows_tip(window, "missing", "Next unrecorded line   N"));
  EXPECT_TRUE(shows_tip(window, "conversation", "Listen in script order · Skips unrecorded lines"));
  studio->recording = Recording{"L1"};
  EXPECT_TRUE(shows_tip(window, "record", "Stop and save   Space"));
  studio->recording.reset();
  studio->prefs.mode = modes::Workspace::Audiobook;
  studio->prefs.prompter = true;
  EXPECT_TRUE(shows_tip(window, "reader:toggle", "Scroll while recording   S"));
  ASSERT_TRUE(studio->handle_command("Generate"));
  EXPECT_TRUE(shows_tip(window, "input:Voice", "Enter a voice ID"));
}

}  // namespace
}  // namespace quorvel_gui::testing
