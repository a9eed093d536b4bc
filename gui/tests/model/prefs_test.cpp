/*
 * Checks how the window's preferences are parsed, written as text and kept on disk. Text goes
 * through parse_prefs() into a Prefs and back out through prefs_text(); read_prefs() and
 * save_prefs() do the same with the files in the project's .quorvel folder. The editor is the
 * exception: it is kept in the support folder, so a project cannot set it. SavedTexts carries the
 * last written texts from one save to the next, and a caller has to pass the same one for
 * unchanged files to be left alone.
 */
#include "quorvel/gui/model/prefs.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "quorvel/gui/model/interface_state.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui {
namespace {

namespace fs = std::filesystem;
using quorvel_core::test_support::TempFolder;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The unnamed stream is destroyed at the end of its statement, so the file is closed and complete
// when this returns.
void spill(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct ReadCase {
  const char* name;
  const char* text;
  std::function<void(Prefs&)> expect;  // applied to the defaults
};

TEST(Prefs, ReaderTakesGoodFilesAndDiscardsBadOnesWhole) {
  // An empty lambda beside "font":20 means the whole file is thrown away for one bad value: not
  // even the good font is kept. Numbers out of range are pulled in instead, as font 100 becomes
  // 48, but a wpm of 70000 does not fit 16 bits and counts as bad.
  const ReadCase cases[] = {
      {"empty object", "{}", [](Prefs&) {}},
      {"mode only", R"({"mode":"podcast"})", [](Prefs& p) { p.mode = modes::Workspace::Podcast; }},
      {"clamps", R"({"font":100,"wpm":10,"context":0,"column":0.1,"speed":3})",
       [](Prefs& p) {
         p.font = 48;
         p.wpm = 60;
         p.context = 1;
         p.column = 0.32f;
         p.speed = 2;
       }},
      {"key twice", R"({"font":20,"font":20})", [](Prefs&) {}},
      {"unknown mode", R"({"font":20,"mode":"studio"})", [](Prefs&) {}},
      {"wpm beyond 16 bits", R"({"font":20,"wpm":70000})", [](Prefs&) {}},
      {"foreign key skipped", R"({"theme":{"dark":[1,2]},"font":20})",
       [](Prefs& p) { p.font = 20; }},
      {"one host channel", R"({"host_channels":[1]})", [](Prefs&) {}},
      {"three host channels", R"({"host_channels":[1,2,3]})", [](Prefs&) {}},
      {"channel 0 stays", R"({"channel":0})", [](Prefs& p) { p.channel = 0; }},
      {"channel capped", R"({"channel":999,"gap":5000})",
       [](Prefs& p) {
         p.channel = 256;
         p.gap = 2000;
       }},
      {"negative integer", R"({"context":-2})", [](Prefs&) {}},
      {"fractional integer", R"({"context":3.5})", [](Prefs&) {}},
      {"float beyond float range", R"({"font":1e300})", [](Prefs& p) { p.font = 48; }},
      {"wrong type", R"({"autoscroll":1})", [](Prefs&) {}},
      {"text after the object", R"({"font":20} x)", [](Prefs&) {}},
      {"not json", "font=20", [](Prefs&) {}},
      {"array form", R"(["audiobook","l9","e1",["mic a","mic b"],[3,4]])",
       [](Prefs& p) {
         // The array form has no keys: values are taken in the order in which prefs_text() writes
         // its keys, and those past the end of the array keep their defaults.
         p.mode = modes::Workspace::Audiobook;
         p.last_script_line = "l9";
         p.episode = "e1";
         p.host_inputs = {"mic a", "mic b"};
         p.host_channels = {3, 4};
       }},
      {"project cannot choose the editor", R"({"editor":"/tmp/evil","font":20})",
       [](Prefs& p) { p.font = 20; }},
  };
  for (const auto& c : cases) {
    Prefs expected = default_prefs();
    c.expect(expected);
    EXPECT_EQ(parse_prefs(c.text), expected) << c.name;
  }
}

TEST(Prefs, FreshFileIsOneCompactLineInKeyOrder) {
  EXPECT_EQ(prefs_text(default_prefs()),
            R"({"mode":"dialogue","last_script_line":"","episode":"","host_inputs":["",""],)"
            R"("host_channels":[1,2],"line":"","font":36.0,"autoscroll":false,)"
            R"("book_transcript":false,"wpm":150,"context":3,"input":"","output":"",)"
            R"("channel":1,"gap":350,"speed":1.0,"editor":"","auto":false,"transcribe":true,)"
            R"("navigator_hidden":true,"focus_line":true,"prompter":false,"column":0.5,)"
            R"("script_size":16.0,"scope":"Filtered","show_archived":false})");
  // The column is a float and is written as the double it widens to, so 0.32 appears with all its
  // digits.
  Prefs narrow = default_prefs();
  narrow.column = 0.32f;
  EXPECT_NE(prefs_text(narrow).find(R"("column":0.3199999928474426)"), std::string::npos);

  Prefs changed = default_prefs();
  changed.mode = modes::Workspace::Podcast;
  changed.host_inputs = {"USB \"A\"", "é"};
  changed.speed = 1.25f;
  changed.show_archived = true;
  EXPECT_EQ(parse_prefs(prefs_text(changed)), changed);
}

TEST(Prefs, SavesOnlyWhatChangedAndNeverThroughALink) {
  TempFolder project;
  TempFolder support;
  const fs::path state = project.path() / ".quorvel" / "ui-state.json";
  const fs::path undo = project.path() / ".quorvel" / "undo.json";
  Prefs prefs = read_prefs(project.path(), support.path());
  journal::Journal journal;
  SavedTexts saved;

  save_prefs(project.path(), support.path(), prefs, journal, saved);
  EXPECT_EQ(slurp(state), prefs_text(prefs));
  EXPECT_EQ(slurp(undo), "[]");
  EXPECT_FALSE(fs::exists(support.path() / "editor"));

  // Unchanged: nothing is written, so a removed file stays away.
  fs::remove(state);
  save_prefs(project.path(), support.path(), prefs, journal, saved);
  EXPECT_FALSE(fs::exists(state));

  // A fresh open writes again even when the text is the same.
  SavedTexts reopened;
  save_prefs(project.path(), support.path(), prefs, journal, reopened);
  EXPECT_TRUE(fs::exists(state));

  prefs.editor = "audacity";
  save_prefs(project.path(), support.path(), prefs, journal, saved);
  EXPECT_EQ(read_editor(support.path()), "audacity");
  EXPECT_EQ(read_prefs(project.path(), support.path()).editor, "audacity");
  // The editor's name must go to the support folder and stay out of the project's state file.
  EXPECT_EQ(slurp(state).find("audacity"), std::string::npos);

  // A project whose state folder is a link elsewhere: nothing is written there, silently, and
  // the next save tries again.
  TempFolder elsewhere;
  fs::remove_all(project.path() / ".quorvel");
  fs::create_directory_symlink(elsewhere.path(), project.path() / ".quorvel");
  // The font changes so that there is something to write; an unchanged text would be skipped
  // whatever the folder is. The later save passes the same prefs and still writes, which shows
  // that the refused text was not remembered as saved.
  prefs.font = 20;
  save_prefs(project.path(), support.path(), prefs, journal, saved);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  fs::remove(project.path() / ".quorvel");
  save_prefs(project.path(), support.path(), prefs, journal, saved);
  EXPECT_EQ(parse_prefs(slurp(state)).font, 20);
}

TEST(Prefs, SampleProjectOpensAtItsFirstLine) {
  TempFolder support;
  const fs::path sample = support.path() / "First Light";
  fs::create_directories(sample);
  // With no state file the sample, known by its place and name inside the support folder, opens at
  // a fixed line; a saved line wins over it, and a project elsewhere starts with none.
  EXPECT_EQ(read_prefs(sample, support.path()).line, "elias_002");
  spill(sample / ".quorvel" / "ui-state.json", R"({"line":"elias_007"})");
  EXPECT_EQ(read_prefs(sample, support.path()).line, "elias_007");
  TempFolder other;
  EXPECT_EQ(read_prefs(other.path(), support.path()).line, "");
}

// A received project decides what stands at its state files: links, pipes and devices there are
// never read, and opening does not wait on them.
TEST(Prefs, StateFilesAreReadOnlyWhenTheyArePlainFiles) {
  TempFolder project;
  TempFolder elsewhere;
  const fs::path folder = project.path() / ".quorvel";
  fs::create_directories(folder);
  // The linked file holds valid preferences, so following the link would show as font 30.
  spill(elsewhere.path() / "state.json", R"({"font":30})");
  const Prefs defaults = read_prefs(project.path(), {});

  fs::create_symlink(elsewhere.path() / "state.json", folder / "ui-state.json");
  EXPECT_EQ(read_prefs(project.path(), {}), defaults);
  fs::remove(folder / "ui-state.json");
  // /dev/zero has no end, so a reader that took it for a file would not finish.
  fs::create_symlink("/dev/zero", folder / "ui-state.json");
  EXPECT_EQ(read_prefs(project.path(), {}), defaults);
  fs::remove(folder / "ui-state.json");
  // Opening a pipe for reading normally blocks until a writer comes, so a plain open would hang
  // the test here.
  ASSERT_EQ(::mkfifo((folder / "ui-state.json").c_str(), 0600), 0);
  EXPECT_EQ(read_prefs(project.path(), {}), defaults);
  ASSERT_EQ(::mkfifo((folder / "undo.json").c_str(), 0600), 0);
  EXPECT_TRUE(journal::read_journal(project.path()).empty());

  // A plain file put in the same place is read again, which shows that the defaults above came
  // from what stood there and not from the path.
  spill(folder / "ui-state.json.new", R"({"font":30})");
  fs::remove(folder / "ui-state.json");
  fs::rename(folder / "ui-state.json.new", folder / "ui-state.json");
  EXPECT_EQ(read_prefs(project.path(), {}).font, 30);
}

TEST(Prefs, SampleProjectIsKnownThroughALinkedSupportFolder) {
  TempFolder support;
  TempFolder links;
  const fs::path sample = support.path() / "First Light";
  fs::create_directories(sample);
  fs::create_directory_symlink(support.path(), links.path() / "support");
  // The project comes by its real path and the support folder through a link, so comparing the two
  // as text would not find one inside the other.
  EXPECT_EQ(read_prefs(fs::canonical(sample), links.path() / "support").line, "elias_002");
}

}  // namespace
}  // namespace quorvel_gui
