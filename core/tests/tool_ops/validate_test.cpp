#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../support/project_fixture.hpp"
#include "quorvel/core/tool_ops.hpp"

namespace quorvel_core::test_support {
namespace {

// The report reads the store in memory, so projects that `Project::check` would refuse (two
// ids differing only in case, a path with "..") can be put in front of it too.
struct Folder {
  TempFolder folder;
  Project project = make_project();

  json::Value report() const { return validate(Store{folder.path(), project, {}}); }

  // Adds a line with one recorded take whose file exists.
  Line& recorded(std::string id) {
    Line line = make_line(std::move(id));
    record(line);
    write_file(folder.path() / line.takes.back().file);
    project.lines.push_back(line);
    return project.lines.back();
  }
};

std::string written(const json::Value& value) {
  return json::write(value);
}

TEST(ValidateProject, CleanProjectWithoutTakesFolder) {
  Folder f;
  f.project.lines.push_back(make_line("L1"));
  EXPECT_EQ(written(f.report()), R"({"ok":true,"errors":[],"warnings":[]})");
}

TEST(ValidateProject, ExportNameCollisions) {
  const struct {
    const char* name;
    const char* first_id;
    const char* first_stem;
    const char* second_id;
    bool archive_one;
    const char* errors;
  } cases[] = {
      {"ids in two cases", "Intro", nullptr, "intro", false, R"(["Filename collision: intro"])"},
      {"stem against id", "L1", "scene1", "Scene1", false, R"(["Filename collision: Scene1"])"},
      {"one archived", "Intro", nullptr, "intro", true, "[]"},
  };
  for (const auto& c : cases) {
    Folder f;
    Line first = make_line(c.first_id);
    if (c.first_stem) first.file_stem = c.first_stem;
    first.archived = c.archive_one;
    f.project.lines.push_back(first);
    f.project.lines.push_back(make_line(c.second_id));
    EXPECT_EQ(written(f.report()["errors"]), c.errors) << c.name;
  }
}

TEST(ValidateProject, MissingAudioAndParents) {
  Folder f;
  Line& gone = f.recorded("gone");
  fs::remove(f.folder.path() / gone.takes.back().file);
  Line& escaping = f.recorded("escaping");
  escaping.takes.back().file = "takes/../../outside.wav";
  Line variant = make_line("variant");
  variant.variant_of = "nobody";
  f.project.lines.push_back(variant);

  const json::Value report = f.report();
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(written(report["errors"]),
            R"(["Missing audio: takes/gone/t001_20240101T000000000Z.wav",)"
            R"("Missing audio: takes/../../outside.wav","Missing parent: nobody"])");
}

TEST(ValidateProject, TrashedTakesCheckTheirFileButNotTheirEdits) {
  Folder f;
  Line line = make_line("L1");
  Take trashed = make_take(line, "t001", true);
  trashed.edits.push_back({false, "takes/L1/t001_cut.wav", 0, 10});
  line.takes.push_back(trashed);
  f.project.lines.push_back(line);
  // The edit source exists but nothing that counts refers to it, so it is an orphan.
  write_file(f.folder.path() / "takes/L1/t001_cut.wav");

  const json::Value report = f.report();
  EXPECT_EQ(written(report["errors"]),
            R"(["Missing audio: trash/L1/t001_20240101T000000000Z.wav"])");
  EXPECT_EQ(written(report["warnings"]), R"(["Orphan WAV: takes/L1/t001_cut.wav"])");
}

TEST(ValidateProject, OrphansAreWavFilesNoTakeNames) {
  Folder f;
  Line& line = f.recorded("L1");
  line.takes.back().edits.push_back({false, "takes/L1/t001_20240101T000000000Z.wav", 0, 10});
  const fs::path takes = f.folder.path() / "takes";
  write_file(takes / "L1/imports/clip.wav");           // an imported clip: never an orphan
  write_file(takes / "L1/.20240101T000000Z.wav.tmp");  // an unfinished recording: not a WAV
  write_file(takes / "L1/notes.txt");
  write_file(takes / "L2/LOUD.WAV");
  // A linked folder is not walked into.
  write_file(f.folder.path() / "elsewhere/far.wav");
  fs::create_directory_symlink(f.folder.path() / "elsewhere", takes / "L2/linked");

  const json::Value report = f.report();
  EXPECT_EQ(report["ok"], true);
  EXPECT_EQ(written(report["warnings"]), R"(["Orphan WAV: takes/L2/LOUD.WAV"])");
}

TEST(ValidateProject, ChangedScriptIsOnlyAWarning) {
  Folder f;
  Line& line = f.recorded("L1");
  line.status = "approved";
  line.text = "Other words.";
  write_file(f.folder.path() / "takes/stray.wav");
  EXPECT_EQ(
      written(f.report()),
      R"({"ok":true,"errors":[],"warnings":["script_changed: L1","Orphan WAV: takes/stray.wav"]})");
}

// Temporary files that killed writers left are counted with their size, so a user knows why the
// folder is large; links, folders and files that are still being written are not.
TEST(ValidateProject, WarnsAboutLeftoverTemporaryFiles) {
  Folder f;
  f.recorded("L1");
  const fs::path root = f.folder.path();
  write_file(root / ".project.json.tmp-a1b2c3", std::string(1536, 'x'));
  write_file(root / ".quorvel/history/.0a1b.json.tmp-zz99yy", std::string(512, 'x'));
  write_file(root / "exports/book/.export-abc123.tmp", std::string(1024, 'x'));
  fs::create_symlink(root / "takes", root / ".project.json.tmp-link01");
  fs::create_directories(root / ".project.json.tmp-dir001");
  write_file(root / "exports/.notes.tmp-abc123", "not ours");
  // An export still writing holds a lock on its staging file.
  write_file(root / "exports/book/.export-live01.tmp", "live");
  const int live = ::open((root / "exports/book/.export-live01.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_SH), 0);

  const json::Value report = f.report();
  ::close(live);
  EXPECT_EQ(report["ok"], true);
  EXPECT_EQ(written(report["warnings"]), R"x(["Leftover temporary files: 3 (3.0 KiB)"])x");
  // Reporting removes nothing.
  EXPECT_TRUE(fs::exists(root / ".project.json.tmp-a1b2c3"));
}

// What killed commits, imports and exports leave: the record of a commit's moves, clips no take,
// edit or history names, and the set-aside copies of replaced delivery files.
TEST(ValidateProject, WarnsAboutWhatKilledCommitsImportsAndExportsLeft) {
  Folder f;
  Line& line = f.recorded("L1");
  const fs::path root = f.folder.path();
  write_file(root / ".quorvel/commit.json", std::string(512, 'x'));
  write_file(root / "takes/L1/imports/clip-stray1.wav", std::string(1024, 'x'));
  write_file(root / "exports/book/.previous-old001", std::string(1536, 'x'));
  // Clips an edit or a history names are the take's audio.
  write_file(root / "takes/L1/imports/clip-edit01.wav");
  write_file(root / "takes/L1/imports/clip-undo01.wav");
  line.takes.front().edits = {Piece{false, "takes/L1/imports/clip-edit01.wav", 0, 1}};
  write_file(root / ".quorvel/history/0a1b.json",
             R"({"undo":["takes/L1/imports/clip-undo01.wav"]})");

  const json::Value report = f.report();
  EXPECT_EQ(written(report["warnings"]), R"x(["Leftover temporary files: 3 (3.0 KiB)"])x");
  EXPECT_TRUE(fs::exists(root / "takes/L1/imports/clip-stray1.wav"));
}

}  // namespace
}  // namespace quorvel_core::test_support
