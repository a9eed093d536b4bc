/*
 * Checks which project opens when the application starts, against real files in a temporary
 * folder. The functions under test build on each other: one resolves the command-line argument,
 * the `recent` file or "Untitled", the next falls back to the sample project and carries the error
 * along, and the last also shows that error in a dialog. The tests build their own Machine, so a
 * project created or damaged in one is not seen by another. Results are read from the returned
 * store or by starting a second time in the same support folder.
 */
#include "quorvel/gui/model/startup.hpp"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui {
namespace {

namespace fs = std::filesystem;
using quorvel_core::test_support::create;
using quorvel_core::test_support::make_project;
using quorvel_core::test_support::read_file;
using quorvel_core::test_support::TempFolder;
using quorvel_core::test_support::write_file;

// Runs with the working directory set to `folder` and puts the old one back.
class InFolder {
 public:
  // The initializer reads the old directory before the body changes it. The working directory
  // belongs to the whole process, so leaving it changed would affect later tests.
  explicit InFolder(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// A machine with two projects "work" and "other" (each named after its folder), a folder
// "empty" without a project, a damaged project "broken" and the application-support folder
// "support".
struct Machine {
  TempFolder folder;
  // Must stay below `folder`: members are initialized in the order of declaration, and this one
  // calls folder.path().
  fs::path support = folder.path() / "support";

  Machine() {
    create(folder.path() / "work", make_project("work"));
    create(folder.path() / "other", make_project("other"));
    fs::create_directories(folder.path() / "empty");
    // The file exists but cannot be parsed, which differs from "empty", where there is no file.
    // When `recent` names them, "broken" gives an error while "empty" leads to Untitled.
    write_file(folder.path() / "broken" / "project.json", "{ not json");
    fs::create_directories(support);
  }
  fs::path at(const std::string& name) const { return folder.path() / name; }
};

struct Case {
  const char* name;
  std::optional<std::string> argument;  // "@" stands for the machine's folder
  // Without a value no `recent` file is written at all; an empty text writes an empty file. The
  // table covers both.
  std::optional<std::string> recent;    // the text of `recent`, "@" as above
  const char* opened;                   // the project name opened, or empty for an error
};

// Replaces the first "@" only and returns other text unchanged. With root "/tmp/m", "@/work"
// becomes "/tmp/m/work", while "-psn_0_1" stays as it is.
std::string expand(std::string text, const fs::path& root) {
  if (const auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, root.string());
  return text;
}

// An argument that names a path decides alone: if it fails, its error comes back even when
// `recent` names a good project. An argument starting with a dash counts as none.
TEST(ResolveStartupProject, ChoosesByArgumentThenRecentThenUntitled) {
  const std::vector<Case> cases{
      {"argument folder", "@/work", "@/other", "work"},
      {"argument project.json file opens its folder", "@/work/project.json", std::nullopt, "work"},
      {"argument without project: its error, no fallback", "@/empty", "@/other", ""},
      {"argument missing folder: its error", "@/missing", std::nullopt, ""},
      {"dash argument is ignored: recent opens", "-psn_0_1", "@/other", "other"},
      {"no argument: recent", std::nullopt, "@/other", "other"},
      {"recent with a line end names another folder: Untitled", std::nullopt, "@/other\n",
       "Untitled"},
      {"recent naming a damaged project: its error", std::nullopt, "@/broken", ""},
      {"recent naming a folder without project: Untitled", std::nullopt, "@/empty", "Untitled"},
      {"empty recent: Untitled", std::nullopt, "", "Untitled"},
      {"no recent: Untitled created", std::nullopt, std::nullopt, "Untitled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case, or the Untitled created by one case would already exist in the
    // next.
    Machine machine;
    // The text is written exactly as given, because the whole content counts as the path.
    // "@/other\n" therefore names a folder that does not exist, and Untitled opens.
    if (c.recent) write_file(machine.support / "recent", expand(*c.recent, machine.folder.path()));
    // Owns the expanded text. The call below only gets a view of it, so this string has to live
    // until the call returns.
    std::optional<std::string> argument;
    if (c.argument) argument = expand(*c.argument, machine.folder.path());
    auto store = resolve_startup_project(
        argument ? std::optional<std::string_view>(*argument) : std::nullopt, machine.support);
    // An empty name marks a case that must fail; there is no store to look at then, so the rest is
    // skipped.
    if (std::string(c.opened).empty()) {
      EXPECT_FALSE(store);
      continue;
    }
    ASSERT_TRUE(store) << store.error().joined();
    EXPECT_EQ(store->project.name, c.opened);
    if (std::string(c.opened) == "Untitled") {
      // The root is compared in canonical form, since a temporary folder may be reached through a
      // symbolic link.
      EXPECT_EQ(store->root, fs::canonical(machine.support / "Untitled"));
      EXPECT_TRUE(fs::exists(machine.support / "Untitled" / "project.json"));
    }
  }
}

TEST(ResolveStartupProject, ARelativeProjectJsonOpensTheWorkingFolder) {
  Machine machine;
  // Declared after the machine and so destroyed before it: the process leaves the folder before
  // the machine goes away.
  InFolder inside(machine.at("work"));
  // The argument has no folder part, so the folder can only come from the working directory.
  auto store = resolve_startup_project(std::string_view("project.json"), machine.support);
  ASSERT_TRUE(store) << store.error().joined();
  EXPECT_EQ(store->root, fs::canonical(machine.at("work")));
}

TEST(ResolveStartupProject, AnExistingUntitledIsOpenedNotRecreated) {
  Machine machine;
  auto first = resolve_startup_project(std::nullopt, machine.support);
  ASSERT_TRUE(first);
  // This line marks the project. An Untitled built anew by the second call would lack it, and the
  // count of one also shows that a new Untitled starts without lines.
  first->project.lines.push_back(quorvel_core::test_support::make_line("kept"));
  ASSERT_TRUE(first->commit());
  auto again = resolve_startup_project(std::nullopt, machine.support);
  ASSERT_TRUE(again) << again.error().joined();
  ASSERT_EQ(again->project.lines.size(), 1u);
  EXPECT_EQ(again->project.lines[0].id, "kept");
}

TEST(ChooseInitialProject, FallsBackToTheSampleProjectWithTheErrorToShow) {
  Machine machine;
  const std::string argument = machine.at("broken").string();
  // Succeeds although the argument names a damaged project: the error travels in `open_error`
  // beside the sample's store. The result itself fails only when the sample cannot be opened
  // either.
  auto startup = choose_initial_project(std::string_view(argument), machine.support);
  ASSERT_TRUE(startup) << startup.error().joined();
  EXPECT_EQ(startup->store.project.name, "First Light");
  ASSERT_TRUE(startup->open_error);
  EXPECT_FALSE(startup->open_error->empty());

  // A damaged Untitled takes the same road.
  Machine damaged;
  // Valid JSON, but an array and no project object. With no argument and no `recent`, the damaged
  // Untitled is the one that gets opened.
  write_file(damaged.support / "Untitled" / "project.json", "[]");
  auto fallback = choose_initial_project(std::nullopt, damaged.support);
  ASSERT_TRUE(fallback) << fallback.error().joined();
  EXPECT_EQ(fallback->store.project.name, "First Light");
  EXPECT_TRUE(fallback->open_error);
}

TEST(OpenInitialProject, TellsTheUserBeforeTheSampleProjectOpens) {
  Machine machine;
  testing::FakeDialogs dialogs;
  const std::string broken = machine.at("broken").string();
  auto store = open_initial_project(std::string_view(broken), machine.support, dialogs);
  ASSERT_TRUE(store) << store.error().joined();
  EXPECT_EQ(store->project.name, "First Light");
  ASSERT_EQ(dialogs.messages.size(), 1u);
  // A message is a pair of title and text; the text must at least say something.
  EXPECT_EQ(dialogs.messages[0].first, "Couldn’t open project");
  EXPECT_FALSE(dialogs.messages[0].second.empty());

  // A project that opens shows nothing.
  const std::string work = machine.at("work").string();
  ASSERT_TRUE(open_initial_project(std::string_view(work), machine.support, dialogs));
  // The fake keeps its earlier messages, so a count still at one means the second call added none.
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST(ChooseInitialProject, StopsWhenTheSampleProjectCannotBeOpenedEither) {
  Machine machine;
  // The application-support "folder" is a file: nothing can be created in it.
  const fs::path support = machine.at("support-file");
  write_file(support, "x");
  auto startup = choose_initial_project(std::nullopt, support);
  ASSERT_FALSE(startup);
  EXPECT_EQ(startup.error().text(), kNoAppSupport);
}

TEST(CreateSampleProject, BuildsFirstLightOnceAndKeepsItsChanges) {
  Machine machine;
  auto sample = create_sample_project(machine.support);
  ASSERT_TRUE(sample) << sample.error().joined();
  const auto& lines = sample->project.lines;
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[1].id, "elias_002");
  EXPECT_EQ(lines[1].text, "It did. So tell me, Mara… who’s keeping the light on?");
  EXPECT_EQ(lines[5].scene, "pier");
  EXPECT_EQ(lines[6].scene, "fog");
  EXPECT_EQ(lines[10].chapter, "ch02");
  EXPECT_EQ(lines[11].id, "elias_012");
  ASSERT_EQ(sample->project.chapters.size(), 2u);
  EXPECT_EQ(sample->project.chapters[0]["scenes"][1]["title"], "Into the Fog");

  // Archiving a line and saving it tells opening from rebuilding: a sample built again would have
  // the flag cleared.
  sample->project.lines[0].archived = true;
  ASSERT_TRUE(sample->commit());
  auto again = create_sample_project(machine.support);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->project.lines[0].archived);
}

}  // namespace
}  // namespace quorvel_gui
