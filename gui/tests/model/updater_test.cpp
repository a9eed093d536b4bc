/*
 * Runs the update check, the offer, a failing install and the relaunch step against a studio whose
 * network answers are scripted. studio() puts the FakeHttp into the updater's setup, and check()
 * starts a check and runs the executor. The tests then read the recorded dialogs, opened addresses
 * and requested URLs. These records pile up over the checks of one test, so a test that expects an
 * exact list either clears it or counts the earlier entries.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/gui/model/updater.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using testing::StudioFixture;
using testing::write_file;

// Answers the feed address with `feed` (or the error `feed_error`) and every download with
// `download_error`; remembers what was asked.
class FakeHttp final : public update::HttpClient {
 public:
  // The address is noted before the outcome is chosen, so failed requests count in asked too. A
  // non-empty feed_error wins over feed.
  Result<std::string> get(const std::string& url, uint64_t) override {
    asked.push_back(url);
    if (!feed_error.empty()) return quorvel_core::fail(feed_error);
    return feed;
  }
  // Nothing is written to the given path, so an accepted install gets no further than its
  // download.
  Status download(const std::string& url, const std::filesystem::path&, uint64_t) override {
    asked.push_back(url);
    return quorvel_core::fail(download_error);
  }
  std::string feed;
  std::string feed_error;
  std::string download_error = "Could not resolve host: downloads.test";
  std::vector<std::string> asked;
};

struct UpdaterTest : StudioFixture {
  // Work queued by opening is run before the setup is replaced, so it does not reach the fake
  // client. The program path points into a temporary folder that starts empty; tests add the files
  // they need.
  std::shared_ptr<Studio> studio() {
    script.save();
    auto opened = open();
    machine.executor.run_all();
    opened->updater.setup = {http, "https://feed.test/updates.json", "https://feed.test/",
                             std::string(64, '0'), program.path() / "quorvel-studio"};
    return opened;
  }
  // Runs a check to its end.
  void check(Studio& studio, bool manual) {
    // The manual flag decides whether failures and "up to date" are shown; a newer release is
    // offered either way.
    check_for_updates(studio, manual);
    machine.executor.run_all();
  }

  // Shared with the updater's setup, so a test can change the feed between checks and still read
  // asked afterwards.
  std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
  testing::TempFolder program;
};

using Messages = std::vector<std::pair<std::string, std::string>>;

TEST_F(UpdaterTest, FailuresAndUpToDateAreShownOnlyWhenAsked) {
  auto s = studio();
  http->feed_error = "Could not resolve host: feed.test";
  check(*s, false);
  EXPECT_TRUE(machine.dialogs.messages.empty());
  check(*s, true);
  EXPECT_EQ(machine.dialogs.messages,
            (Messages{{"Couldn’t check for updates", "Could not resolve host: feed.test"}}));

  machine.dialogs.messages.clear();
  http->feed_error.clear();
  // A release without a version is reported no more than a network failure when nobody asked for
  // the check.
  http->feed = R"({"releases": [{"url": "https://feed.test/q.zip"}]})";
  check(*s, false);
  EXPECT_TRUE(machine.dialogs.messages.empty());

  // The same version as the running one is not newer, so it leads to no offer.
  http->feed = R"({"releases": [{"version": "0.1.0", "url": "https://feed.test/q.zip"}]})";
  check(*s, false);
  EXPECT_TRUE(machine.dialogs.messages.empty());
  check(*s, true);
  EXPECT_EQ(machine.dialogs.messages,
            (Messages{{"Quorvel is up to date", "Version 0.1.0 is the latest."}}));
  EXPECT_TRUE(machine.dialogs.questions.empty());
  // Five checks ran above, the two failed ones included, and each asked for the feed once.
  EXPECT_EQ(http->asked, std::vector<std::string>(5, "https://feed.test/updates.json"));
}

TEST_F(UpdaterTest, TheFirstNewerReleaseIsOfferedWithEveryNewerOnesNotes) {
  auto s = studio();
  // Against the running 0.1.0, both 0.1.5 and 0.2 are newer. The offer takes 0.1.5 because it
  // comes first in the feed, not because it is the highest.
  http->feed = R"({"releases": [
      {"version": "0.1.5", "url": "https://feed.test/q-0.1.5.zip", "notes": ["Fixes", "Speed"]},
      {"version": "0.0.9", "url": "https://feed.test/old.zip"},
      {"version": "0.2", "url": "https://feed.test/q-0.2.zip"}]})";
  check(*s, false);
  ASSERT_EQ(machine.dialogs.questions.size(), 1u);
  const auto& offer = machine.dialogs.questions[0];
  EXPECT_EQ(offer.title, "Quorvel 0.1.5 is available");
  // 0.0.9 is left out as older, and 0.2, which has no notes, appears with its number alone.
  EXPECT_EQ(offer.text, "You have 0.1.0.\n\n0.1.5\n• Fixes\n• Speed\n\n0.2\n");
  EXPECT_EQ(offer.accept, "Install and Relaunch");
  EXPECT_EQ(offer.decline, "Later");
  // "Later" installs nothing.
  EXPECT_EQ(http->asked.size(), 1u);
  EXPECT_TRUE(machine.dialogs.messages.empty());

  // "Install and Relaunch" downloads the first newer release; its failure is told in full and
  // the home page opens.
  machine.dialogs.accept = true;
  // These two files make the folder pass as a packaged app; without them the install is refused
  // before any download, as the next test shows.
  write_file(program.path() / "version", "0.1.0");
  write_file(program.path() / "quorvel-studio", "old");
  check(*s, true);
  EXPECT_EQ(http->asked.back(), "https://feed.test/q-0.1.5.zip");
  EXPECT_EQ(machine.dialogs.messages,
            (Messages{{"Couldn’t install the update",
                       "Could not resolve host: downloads.test\n\nDownload it from "
                       "https://feed.test/"}}));
  EXPECT_EQ(machine.launcher.opened, std::vector<std::filesystem::path>{"https://feed.test/"});
  // A failed install must leave relaunch unset.
  EXPECT_FALSE(s->updater.relaunch);
}

TEST_F(UpdaterTest, AnInstallOutsideAPackagedFolderSaysSo) {
  auto s = studio();
  machine.dialogs.accept = true;
  http->feed = R"({"releases": [{"version": "0.2", "url": "https://feed.test/q.zip"}]})";
  check(*s, true);
  ASSERT_EQ(machine.dialogs.messages.size(), 1u);
  EXPECT_EQ(machine.dialogs.messages[0].second,
            "Updates install only into the packaged app\n\nDownload it from https://feed.test/");
  EXPECT_EQ(http->asked.size(), 1u);  // nothing downloaded
}

TEST_F(UpdaterTest, RelaunchStartsTheNewProgramOnlyWhenItCanRun) {
  auto s = studio();
  // The folder is still empty, so there is no program to start and the user is told to reopen the
  // app by hand.
  relaunch_after_update(*s, program.path());
  EXPECT_FALSE(s->updater.relaunch);
  EXPECT_EQ(machine.dialogs.messages,
            (Messages{{"Update installed", "Quit and reopen Quorvel to finish."}}));

  write_file(program.path() / "quorvel-studio", "#!/bin/sh\n");
  // Sets the execute bits, which the relaunch depends on. The script itself is not run here; only
  // the path stored in relaunch is compared.
  std::filesystem::permissions(program.path() / "quorvel-studio", std::filesystem::perms(0755));
  relaunch_after_update(*s, program.path());
  EXPECT_EQ(s->updater.relaunch, program.path() / "quorvel-studio");
}

TEST_F(UpdaterTest, WithoutAClientEveryCheckFails) {
  auto s = studio();
  // Must come after studio(), which installs the client. This drops only the setup's reference;
  // the fixture keeps its own.
  s->updater.setup.http.reset();
  check(*s, true);
  EXPECT_EQ(machine.dialogs.messages,
            (Messages{{"Couldn’t check for updates", "Updates are not available in this build"}}));
}

}  // namespace
}  // namespace quorvel_gui
