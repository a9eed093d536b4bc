#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using namespace std::chrono_literals;
using testing::StudioFixture;

struct StatusTest : StudioFixture {};

TEST_F(StatusTest, MessagesLastFiveSecondsAndHintsThree) {
  script.save();
  auto studio = open();
  studio->show_status("Take moved to Trash");
  machine.clock.advance(4s);
  studio->show_status("Line archived");  // replaces the first at once, with its own 5 s
  EXPECT_EQ(studio->status, "Line archived");
  machine.clock.advance(4999ms);
  EXPECT_FALSE(studio->expire_status());
  machine.clock.advance(1ms);
  EXPECT_TRUE(studio->expire_status());
  EXPECT_EQ(studio->status, "");
  EXPECT_FALSE(studio->expire_status());

  studio->show_hint("Project updated");
  EXPECT_TRUE(studio->status_hint);
  machine.clock.advance(2999ms);
  EXPECT_FALSE(studio->expire_status());
  machine.clock.advance(1ms);
  EXPECT_TRUE(studio->expire_status());
}

TEST_F(StatusTest, TheBannerShowsTextExportProgressOrNothing) {
  script.save();
  auto studio = open();
  using Kind = Banner::Kind;
  EXPECT_EQ(studio->render_status().kind, Kind::None);

  studio->show_status("Exported 3 files");
  EXPECT_EQ(studio->render_status(), (Banner{Kind::Text, "Exported 3 files", true}));
  studio->show_status("Export failed");
  EXPECT_EQ(studio->render_status(), (Banner{Kind::Text, "Export failed", false}));

  // Hints go to a toolbar of their own where there is one, unless a sheet covers it.
  studio->show_hint("Review complete");
  EXPECT_EQ(studio->render_status().kind, Kind::Text);
  studio->native_toolbar = true;
  EXPECT_EQ(studio->render_status().kind, Kind::None);
  studio->sheet = "Review";
  EXPECT_EQ(studio->render_status().kind, Kind::Text);
  studio->sheet.clear();

  // A running export shows its progress instead, once it has run a moment and no sheet is open.
  studio->export_run = ExportRun{machine.clock.now()};
  machine.clock.advance(450ms);
  EXPECT_EQ(studio->render_status().kind, Kind::None);
  machine.clock.advance(1ms);
  EXPECT_EQ(studio->render_status().kind, Kind::ExportProgress);
  studio->sheet = "Export";
  EXPECT_EQ(studio->render_status(), (Banner{Kind::Text, "Review complete", false}));
}

TEST_F(StatusTest, AnErrorShowsItsChainStopsPlaybackAndReadsTheProjectAgain) {
  script.save();
  auto studio = open();
  studio->playback = Playback{};
  studio->review_queue = {"L1", "L3"};
  // Unsaved changes in memory and a newer file on disk: the disk wins.
  (*studio->store.project.edit("L2"))->text = "Changed in memory.";
  auto other = quorvel_core::Store::open(script.root());
  ASSERT_TRUE(other);
  (*other->project.edit("L4"))->text = "Changed by the tool.";
  ASSERT_TRUE(other->commit());

  studio->report_and_reload(
      quorvel_core::Error::message("Disk full").context("Couldn’t save the take"));
  EXPECT_EQ(studio->status, "Couldn’t save the take: Disk full");
  EXPECT_FALSE(studio->status_hint);
  EXPECT_FALSE(studio->playback);
  EXPECT_TRUE(studio->review_queue.empty());
  EXPECT_EQ((*studio->store.project.line("L2"))->text, "Good morning.");
  EXPECT_EQ((*studio->store.project.line("L4"))->text, "Changed by the tool.");
  EXPECT_FALSE(studio->store.changed());

  // A project that can no longer be read keeps the one in memory.
  quorvel_core::test_support::write_file(script.root() / "project.json", "{");
  studio->report_and_reload(quorvel_core::Error::message("Unknown line X"));
  EXPECT_EQ(studio->status, "Unknown line X");
  EXPECT_EQ(studio->store.project.lines.size(), 5u);
}

TEST_F(StatusTest, ClosingAndQuittingFinishTheRecordingFirst) {
  script.save();
  auto studio = open();
  EXPECT_TRUE(studio->finish_recording_on_close());

  // A recording that cannot be saved keeps the window open with the reason in the banner.
  // A capture whose writer never started stands for one that cannot be saved.
  studio->recording = Recording{"L2", quorvel_audio::device::Capture{}, {}};
  EXPECT_FALSE(studio->finish_recording_on_close());
  EXPECT_EQ(studio->status, quorvel_audio::device::kWriterUnavailableMessage);
  studio->recording = Recording{"L2", quorvel_audio::device::Capture{}, {}};

  // Quitting goes on; the reason can only go to standard error.
  std::ostringstream errors;
  studio->finish_recording_on_quit(errors);
  EXPECT_EQ(errors.str(), std::string("Couldn’t finish recording: ") +
                              quorvel_audio::device::kWriterUnavailableMessage + "\n");
  EXPECT_TRUE(studio->finish_recording_on_close());  // the application is quitting

  auto quiet = open();
  std::ostringstream none;
  quiet->finish_recording_on_quit(none);
  EXPECT_EQ(none.str(), "");
}

}  // namespace
}  // namespace quorvel_gui
