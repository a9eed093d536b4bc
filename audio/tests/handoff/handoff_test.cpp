#include "quorvel/audio/handoff.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "handoff_fixtures.hpp"
#include "quorvel/audio/take.hpp"
#include "quorvel/core/hash.hpp"

namespace quorvel_audio::handoff_testing {
namespace {

using quorvel_core::Piece;

constexpr const char* kStamp = "20250102T030405123Z";

// Polls once and expects nothing new.
void expect_nothing(Handoff& handoff, quorvel_core::Store& store) {
  auto polled = Handoff::poll(handoff, store);
  ASSERT_TRUE(polled) << polled.error().joined();
  EXPECT_FALSE(polled->has_value());
}

// Saves `clip` over the working copy as the editor would, with its own modification time.
void save(const HandoffProject& project, const Handoff& handoff, const Clip& clip, int64_t mtime) {
  write_wav(project / handoff.path, clip);
  set_mtime(project / handoff.path, mtime);
}

// The save is seen at one poll and imported at the next.
HandoffImport import_after_two_polls(Handoff& handoff, quorvel_core::Store& store) {
  expect_nothing(handoff, store);
  auto polled = Handoff::poll(handoff, store);
  EXPECT_TRUE(polled) << polled.error().joined();
  if (!polled || !polled->has_value()) {
    ADD_FAILURE() << "nothing imported";
    return {};
  }
  return **polled;
}

const quorvel_core::Take* find_take(const quorvel_core::Line& line, const std::string& id) {
  for (const auto& take : line.takes) {
    if (take.id == id) return &take;
  }
  return nullptr;
}

TEST(HandoffPrepare, WritesBackupAndWorkingCopyNamedByTakeAndStamp) {
  HandoffProject project;
  // A second take t002 over the middle of t001's file, selected.
  auto line = project.store.project.edit("L");
  ASSERT_TRUE(line);
  quorvel_core::Take second = (*line)->takes[0];
  second.id = "t002";
  second.file = "takes/L/t002_20240101T000000000Z.wav";
  fs::copy_file(project / (*line)->takes[0].file, project / second.file);
  second.edits = {Piece{false, second.file, 1000, 3000}};
  (*line)->takes.push_back(second);
  (*line)->select("t002");
  ASSERT_TRUE(project.store.commit());
  const auto before = read_text(project / "project.json");

  auto handoff = Handoff::prepare(project.store, "L", kStamp);
  ASSERT_TRUE(handoff) << handoff.error().joined();
  EXPECT_EQ(handoff->line, "L");
  EXPECT_EQ(handoff->path, "backups/L/t002_working_20250102T030405123Z.wav");
  EXPECT_EQ(handoff->take, second);
  EXPECT_FALSE(handoff->pending);

  // The backup is the recorded file byte for byte; the working copy is the edited audio.
  EXPECT_EQ(read_text(project / "backups/L/t002_pre_edit_20250102T030405123Z.wav"),
            read_text(project / second.file));
  auto working = Clip::read(project / handoff->path);
  ASSERT_TRUE(working) << working.error().joined();
  EXPECT_EQ(working->sample_rate, 48000u);
  EXPECT_EQ(working->channels, 1u);
  EXPECT_EQ(working->bits, 16u);
  const Clip full = ramp(48000);
  EXPECT_EQ(working->samples,
            std::vector<float>(full.samples.begin() + 1000, full.samples.begin() + 3000));

  struct stat info {};
  ASSERT_EQ(::stat((project / handoff->path).c_str(), &info), 0);
  EXPECT_EQ(handoff->seen.size, static_cast<uint64_t>(info.st_size));
  EXPECT_EQ(handoff->seen.seconds, info.st_mtim.tv_sec);
  EXPECT_EQ(handoff->seen.nanoseconds, static_cast<uint32_t>(info.st_mtim.tv_nsec));
  EXPECT_EQ(read_text(project / "project.json"), before);
}

TEST(HandoffPrepare, RefusesToOverwriteAnEarlierHandoff) {
  HandoffProject project;
  ASSERT_TRUE(Handoff::prepare(project.store, "L", kStamp));
  const auto working = read_text(project / "backups/L/t001_working_20250102T030405123Z.wav");
  auto again = Handoff::prepare(project.store, "L", kStamp);
  ASSERT_FALSE(again);
  EXPECT_EQ(read_text(project / "backups/L/t001_working_20250102T030405123Z.wav"), working);
}

// Files may grow only to `bytes` while it lives, as on a full disk; writes past it fail.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previous_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &previous_), 0);
    const rlimit tight{bytes, previous_.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previous_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  sighandler_t previous_signal_ = SIG_DFL;
};

// The recorded file is 96,044 bytes; the working copy of a take that plays it twice is twice as
// large. A write that fails part-way leaves no partial file behind.
TEST(HandoffPrepare, AFailedWriteLeavesNoPartialFile) {
  struct Case {
    const char* name;
    rlim_t limit;
    bool backup_kept;  // a whole backup stays, as for any failure after it
  };
  for (const Case& c :
       {Case{"working copy cut short", 150000, true}, Case{"backup cut short", 50000, false}}) {
    SCOPED_TRACE(c.name);
    HandoffProject project;
    auto line = project.store.project.edit("L");
    ASSERT_TRUE(line);
    const std::string file = (*line)->takes[0].file;
    (*line)->takes[0].edits = {Piece{false, file, 0, 48000}, Piece{false, file, 0, 48000}};
    ASSERT_TRUE(project.store.commit());
    Result<Handoff> handoff = quorvel_core::fail("not prepared");
    {
      FileSizeLimit limit(c.limit);
      handoff = Handoff::prepare(project.store, "L", kStamp);
    }
    ASSERT_FALSE(handoff);
    EXPECT_FALSE(fs::exists(project / "backups/L/t001_working_20250102T030405123Z.wav"));
    const auto backup = read_text(project / "backups/L/t001_pre_edit_20250102T030405123Z.wav");
    EXPECT_EQ(backup.has_value(), c.backup_kept);
    if (backup) {
      EXPECT_EQ(backup, read_text(project / file));
    }
    // Nothing stands in the way of the next try.
    EXPECT_TRUE(Handoff::prepare(project.store, "L", "20250102T030405124Z"));
  }
}

TEST(HandoffPrepare, Refusals) {
  struct Case {
    const char* name;
    std::string line;
    void (*change)(quorvel_core::Store&, const fs::path&);
    std::string message;
  };
  const std::vector<Case> cases = {
      {"unknown line", "nope", nullptr, "Unknown line nope"},
      {"no active take", "L",
       [](quorvel_core::Store& store, const fs::path&) {
         (*store.project.edit("L"))->select(std::nullopt);
       },
       "Select a take to edit"},
      {"trashed active take", "L",
       [](quorvel_core::Store& store, const fs::path&) {
         (*store.project.edit("L"))->takes[0].trashed = true;
       },
       "Select a take to edit"},
      {"take without frames", "L",
       [](quorvel_core::Store& store, const fs::path& root) {
         write_wav(root / (*store.project.line("L"))->takes[0].file, make_clip({}));
       },
       "This recording is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandoffProject project;
    if (c.change) c.change(project.store, project.root());
    auto handoff = Handoff::prepare(project.store, c.line, kStamp);
    ASSERT_FALSE(handoff);
    EXPECT_EQ(handoff.error().text(), c.message);
    EXPECT_FALSE(fs::exists(project / "backups/L/t001_working_20250102T030405123Z.wav"));
  }
}

TEST(HandoffPoll, ImportsASaveAtTheSecondPollAfterIt) {
  HandoffProject project;
  auto handoff = Handoff::prepare(project.store, "L", kStamp);
  ASSERT_TRUE(handoff) << handoff.error().joined();
  expect_nothing(*handoff, project.store);
  expect_nothing(*handoff, project.store);

  const Clip edited = ramp(24000, 7);
  save(project, *handoff, edited, 1000);
  const HandoffImport first = import_after_two_polls(*handoff, project.store);
  EXPECT_EQ(first, (HandoffImport{"t002", true}));

  auto reopened = quorvel_core::Store::open(project.root());
  ASSERT_TRUE(reopened) << reopened.error().joined();
  const quorvel_core::Line& line = **reopened->project.line("L");
  EXPECT_EQ(line.active_take_id, "t002");
  EXPECT_EQ(line.status, "recorded");
  const quorvel_core::Take* take = find_take(line, "t002");
  ASSERT_TRUE(take);
  EXPECT_EQ(take->notes, "External edit of t001");
  EXPECT_EQ(take->text_sha256, quorvel_core::hash("Hello there."));
  auto stored = Clip::read(project / take->file);
  ASSERT_TRUE(stored) << stored.error().joined();
  EXPECT_EQ(stored->samples, edited.samples);
  // The handed-off take and its file are left as they were.
  EXPECT_EQ(*find_take(line, "t001"), project.line("L").takes[0]);
  EXPECT_EQ(read_text(project / "takes/L/t001_20240101T000000000Z.wav"),
            read_text(project / "backups/L/t001_pre_edit_20250102T030405123Z.wav"));
  EXPECT_EQ(handoff->take, *take);
  EXPECT_FALSE(handoff->pending);

  // Further polls of the same saved file add nothing.
  expect_nothing(*handoff, project.store);
  expect_nothing(*handoff, project.store);
  EXPECT_EQ(project.line("L").takes.size(), 2u);

  // Another save comes back as an edit of the take the first save made.
  save(project, *handoff, ramp(12000, 3), 2000);
  const HandoffImport second = import_after_two_polls(*handoff, project.store);
  EXPECT_EQ(second, (HandoffImport{"t003", true}));
  EXPECT_EQ(find_take(project.line("L"), "t003")->notes, "External edit of t002");
  EXPECT_EQ(project.line("L").takes.size(), 3u);
}

TEST(HandoffPoll, AFileThatKeepsChangingIsNotImported) {
  HandoffProject project;
  auto handoff = Handoff::prepare(project.store, "L", kStamp);
  ASSERT_TRUE(handoff);
  for (int64_t step = 0; step < 4; ++step) {
    save(project, *handoff, ramp(1000 + step), 1000 + step);
    expect_nothing(*handoff, project.store);
  }
  EXPECT_EQ(project.line("L").takes.size(), 1u);
}

TEST(HandoffPoll, KeepsTheSelectionWhenTheLineMovedOn) {
  struct Case {
    const char* name;
    void (*change)(quorvel_core::Store&);
    std::string active;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"another take selected",
       [](quorvel_core::Store& store) {
         auto added = ramp(500).attach_with(store, "L", "", Adjustment{adjust::Plain{}});
         ASSERT_TRUE(added) << added.error().joined();
       },
       "t002", "recorded"},
      {"handed-off take edited",
       [](quorvel_core::Store& store) {
         auto& take = (*store.project.edit("L"))->takes[0];
         take.edits = {Piece{false, take.file, 0, 100}};
         ASSERT_TRUE(store.commit());
       },
       "t001", "recorded"},
      {"script text changed",
       [](quorvel_core::Store& store) {
         (*store.project.edit("L"))->takes[0].text_sha256 = quorvel_core::hash("Other words.");
         ASSERT_TRUE(store.commit());
       },
       "t001", "recorded"},
      {"line approved then archived",
       [](quorvel_core::Store& store) {
         auto line = *store.project.edit("L");
         line->status = "approved";
         line->archived = true;
         ASSERT_TRUE(store.commit());
       },
       "t001", "approved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandoffProject project;
    auto handoff = Handoff::prepare(project.store, "L", kStamp);
    ASSERT_TRUE(handoff);
    c.change(project.store);
    const quorvel_core::Take handed = handoff->take;
    const size_t takes = project.line("L").takes.size();

    save(project, *handoff, ramp(3000, 5), 1000);
    const HandoffImport imported = import_after_two_polls(*handoff, project.store);
    EXPECT_FALSE(imported.active);
    const quorvel_core::Line& line = project.line("L");
    EXPECT_EQ(line.takes.size(), takes + 1);
    EXPECT_EQ(line.active_take_id, c.active);
    EXPECT_EQ(line.status, c.status);
    EXPECT_EQ(find_take(line, imported.take_id)->notes, "External edit of t001");
    EXPECT_TRUE(fs::exists(project / find_take(line, imported.take_id)->file));
    EXPECT_EQ(handoff->take, handed);
  }
}

TEST(HandoffPoll, AnEmptySaveIsRefusedUntilSavedAgain) {
  HandoffProject project;
  auto handoff = Handoff::prepare(project.store, "L", kStamp);
  ASSERT_TRUE(handoff);
  const FileState prepared = handoff->seen;
  save(project, *handoff, make_clip({}), 1000);
  expect_nothing(*handoff, project.store);
  for (int poll = 0; poll < 2; ++poll) {
    auto polled = Handoff::poll(*handoff, project.store);
    ASSERT_FALSE(polled);
    EXPECT_EQ(polled.error().text(), "The external editor saved an empty file");
  }
  EXPECT_EQ(handoff->seen, prepared);
  save(project, *handoff, ramp(100), 2000);
  EXPECT_EQ(import_after_two_polls(*handoff, project.store), (HandoffImport{"t002", true}));
}

TEST(HandoffPoll, APodcastTrackKeepsItsLength) {
  HandoffProject project;
  auto handoff = Handoff::prepare(project.store, project.track, kStamp);
  ASSERT_TRUE(handoff) << handoff.error().joined();

  // One frame short: refused at every poll while the file stays so.
  save(project, *handoff, ramp(47999), 1000);
  expect_nothing(*handoff, project.store);
  for (int poll = 0; poll < 3; ++poll) {
    auto polled = Handoff::poll(*handoff, project.store);
    ASSERT_FALSE(polled);
    EXPECT_EQ(polled.error().text(),
              "Keep the same length for a podcast track to preserve host sync");
  }
  EXPECT_EQ(project.line(project.track).takes.size(), 1u);

  // The same second at another rate and in stereo is converted to the track's format.
  Clip other = make_clip(std::vector<float>(44100 * 2, 0.25f), 2, 44100, 24);
  save(project, *handoff, other, 2000);
  const HandoffImport imported = import_after_two_polls(*handoff, project.store);
  EXPECT_EQ(imported, (HandoffImport{"t002", true}));
  const quorvel_core::Take* take = find_take(project.line(project.track), "t002");
  ASSERT_TRUE(take);
  EXPECT_EQ(take->format, (quorvel_core::Format{48000, 1, 16}));
  auto stored = Clip::read(project / take->file);
  ASSERT_TRUE(stored) << stored.error().joined();
  EXPECT_EQ(stored->frames(), 48000u);
}

TEST(HandoffPoll, NothingWhileTheWorkingCopyIsMissingOrNotAFile) {
  HandoffProject project;
  auto handoff = Handoff::prepare(project.store, "L", kStamp);
  ASSERT_TRUE(handoff);
  const fs::path working = project / handoff->path;
  fs::remove(working);
  for (int poll = 0; poll < 3; ++poll) expect_nothing(*handoff, project.store);

  fs::create_directory(working);
  for (int poll = 0; poll < 3; ++poll) expect_nothing(*handoff, project.store);
  EXPECT_EQ(project.line("L").takes.size(), 1u);
}

TEST(HandoffPoll, ErrorsOfTheLineAndTheFile) {
  HandoffProject project;
  auto handoff = Handoff::prepare(project.store, "L", kStamp);
  ASSERT_TRUE(handoff);

  // A link put in place of the working copy is refused, never followed.
  write_wav(project / "elsewhere.wav", ramp(100));
  fs::remove(project / handoff->path);
  fs::create_symlink(project / "elsewhere.wav", project / handoff->path);
  for (int poll = 0; poll < 2; ++poll) {
    auto polled = Handoff::poll(*handoff, project.store);
    ASSERT_FALSE(polled);
    EXPECT_NE(polled.error().text().find("Refusing symlink"), std::string::npos);
  }
  fs::remove(project / handoff->path);

  // Not audio at all: the reader's error, tried again while it stays.
  write_text(project / handoff->path, "not audio");
  set_mtime(project / handoff->path, 1000);
  expect_nothing(*handoff, project.store);
  EXPECT_FALSE(Handoff::poll(*handoff, project.store));
  EXPECT_FALSE(Handoff::poll(*handoff, project.store));

  // The line is gone from the project.
  save(project, *handoff, ramp(100), 2000);
  auto& lines = project.store.project.lines;
  lines.erase(lines.begin());
  expect_nothing(*handoff, project.store);
  auto polled = Handoff::poll(*handoff, project.store);
  ASSERT_FALSE(polled);
  EXPECT_EQ(polled.error().text(), "Unknown line L");
}

}  // namespace
}  // namespace quorvel_audio::handoff_testing
