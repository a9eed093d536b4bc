#include "quorvel/gui/views/listeners.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "headless.hpp"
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

TEST_F(ListenersTest, ATakeDraggedOntoAnotherRowMovesThere) {
  studio->select_visible_line(0);
  const std::size_t first = takes("L1");
  drag("move-take", "track:1:select-row", 0.5f);
  EXPECT_EQ(takes("L2"), 1u) << studio->status;
  EXPECT_EQ(takes("L1"), first - 1);
  EXPECT_FALSE(studio->drops.hint.line);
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
  };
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
  studio->recording = Recording{"L1"};
  EXPECT_TRUE(shows_tip(window, "record", "Stop and save   Space"));
  studio->recording.reset();
  studio->prefs.mode = modes::Workspace::Audiobook;
  studio->prefs.prompter = true;
  EXPECT_TRUE(shows_tip(window, "reader:toggle", "Scroll while recording   S"));
}

}  // namespace
}  // namespace quorvel_gui::testing
