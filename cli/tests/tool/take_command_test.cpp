// The `take` subcommand through the built program.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_files.hpp"
#include "json_match.hpp"
#include "quorvel/audio/clip.hpp"
#include "spawn.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_cli::testing {

namespace core = quorvel_core;
namespace json = quorvel_core::json;
using namespace quorvel_core::test_support;

namespace {

// The demo project with L1 holding t001 (active), t002 and t003 (in the trash).
struct TakeDemo : Demo {
  // The added takes and their states exist only in memory until save() writes them, so a test that
  // uses this fixture starts from a saved project. It must save again only if it changes `project`
  // itself.
  TakeDemo() {
    core::Line& line = project.lines.at(0);
    line.takes.push_back(make_take(line, "t002"));
    line.takes.push_back(make_take(line, "t003", true));
    save();
  }
};

// One command line and its expected outcome. `json` names only the fields that matter to the case,
// since the check asks whether the output holds them, not whether it equals them.
struct ActionCase {
  const char* name;
  std::vector<std::string> args;  // after --project and --json
  int code;
  const char* json;
};

// The successes fix which take ends up active. Trashing the active t001 hands the role to t002,
// the one take left outside the trash, while restoring t003 makes t003 active although t001 held
// the role before. The failures all end with 3 and their exact message.
TEST(TakeCommand, ActionsGiveTheirResultAndExitCode) {
  const ActionCase cases[] = {
      {"select",
       {"take", "select", "L1", "t002"},
       0,
       R"({"ok":true,"action":"select","line":"L1","take":"t002","active_take_id":"t002",)"
       R"("status":"recorded"})"},
      {"trash the active take",
       {"take", "trash", "L1", "t001"},
       0,
       R"({"ok":true,"action":"trash","active_take_id":"t002"})"},
      {"restore", {"take", "restore", "L1", "t003"}, 0, R"({"ok":true,"active_take_id":"t003"})"},
      {"select without a take",
       {"take", "select", "L1"},
       3,
       R"({"ok":false,"error":"Usage: take ACTION LINE TAKE"})"},
      {"import without a file",
       {"take", "import", "L1"},
       3,
       R"({"ok":false,"error":"Usage: take ACTION LINE TAKE"})"},
      {"select a trashed take",
       {"take", "select", "L1", "t003"},
       3,
       R"({"ok":false,"error":"Take is in trash"})"},
      {"unknown line",
       {"take", "trash", "L9", "t001"},
       3,
       R"({"ok":false,"error":"Unknown line L9"})"},
      {"unknown take",
       {"take", "trash", "L1", "t009"},
       3,
       R"({"ok":false,"error":"Unknown take"})"},
      {"restore what is not trashed",
       {"take", "restore", "L1", "t001"},
       3,
       R"({"ok":false,"error":"Take already in requested state"})"},
      {"purge-trash of an unknown line",
       {"take", "purge-trash", "L9"},
       3,
       R"({"ok":false,"error":"Unknown line L9"})"},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new project for each case keeps the cases independent: "select" would otherwise change the
    // active take that "restore" starts from.
    TakeDemo demo;
    const std::string before = demo.bytes();
    // With --json a failure report goes to standard output as well, so the same parse of `ran.out`
    // serves both outcomes.
    std::vector<std::string> args = {"--project", demo.path(), "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran ran = run_tool(args);
    EXPECT_EQ(ran.code, c.code) << ran.out << ran.err;
    EXPECT_TRUE(holds(parsed(ran.out), parsed(c.json))) << ran.out;
    // Successful actions rewrite the project, so only a refused one can be held to unchanged
    // bytes.
    if (c.code != 0) {
      EXPECT_EQ(demo.bytes(), before);
    }
  }
}

// The file keeps its name and only changes between takes/L1 and trash/L1. The exit codes are
// asserted because the restore makes sense only after a trash that worked.
TEST(TakeCommand, TrashAndRestoreMoveTheFile) {
  TakeDemo demo;
  ASSERT_EQ(run_tool({"--project", demo.path(), "take", "trash", "L1", "t001"}).code, 0);
  EXPECT_FALSE(fs::exists(demo.root() / "takes/L1/t001_20240101T000000000Z.wav"));
  EXPECT_TRUE(fs::exists(demo.root() / "trash/L1/t001_20240101T000000000Z.wav"));
  ASSERT_EQ(run_tool({"--project", demo.path(), "take", "restore", "L1", "t001"}).code, 0);
  EXPECT_TRUE(fs::exists(demo.root() / "takes/L1/t001_20240101T000000000Z.wav"));
}

// The folder "none" is never created. Code 4 must win over complaints about the other arguments:
// the last one is a file path, which `select` would otherwise read as a take id and refuse with 3.
TEST(TakeCommand, BadProjectIsAnInputOutputFailure) {
  TempFolder folder;
  for (const char* action : {"select", "purge-trash", "import"}) {
    const Ran ran = run_tool({"--project", (folder.path() / "none").string(), "--json", "take",
                              action, "L1", (folder.path() / "tone.wav").string()});
    EXPECT_EQ(ran.code, 4) << action << ran.out;
  }
}

// Each format goes through the same import and must come out in the project's own audio format,
// whatever the source was.
TEST(TakeCommand, ImportedAudioBecomesTheActiveTake) {
  for (const char* extension : {"wav", "flac", "mp3"}) {
    SCOPED_TRACE(extension);
    TakeDemo demo;
    // The tone lies beside the project folder, so the import has to bring it in from outside.
    // Building its name from the project folder's name keeps demos in different folders from
    // sharing a file.
    const fs::path tone =
        demo.root().parent_path() / (demo.root().filename().string() + "-tone." + extension);
    make_tone(tone, 1.5);
    const Ran ran =
        run_tool({"--project", demo.path(), "--json", "take", "import", "L2", tone.string()});
    // Removed before the first assertion, which could return early and leave the file behind. It
    // also means that the later checks can only be reading the project's own copy.
    fs::remove(tone);
    ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
    const json::Value result = parsed(ran.out);
    // Take ids count per line: L2 had no takes, so its first is t001 even though L1 has a t001
    // too.
    EXPECT_TRUE(holds(result, parsed(R"({"ok":true,"line":"L2","take_id":"t001"})"))) << ran.out;

    // The tool ran in another process, so `demo.project` knows nothing of the import; the saved
    // state has to be loaded again. `line` and `take` below refer into this object.
    const core::Project project = demo.reopened();
    const core::Line& line = **project.line("L2");
    ASSERT_EQ(line.active_take_id, "t001");
    EXPECT_EQ(line.status, "recorded");
    const core::Take& take = line.takes.at(0);
    EXPECT_EQ(take.format, project.audio);
    // The take records the hash of the text it was imported for, which ties it to the wording of
    // the line at that time.
    EXPECT_EQ(take.text_sha256, core::hash(line.text));
    // MP3 decoders may keep a few milliseconds of the encoder's padding.
    EXPECT_NEAR(static_cast<double>(take.duration_ms), 1500.0, 30.0);
    // Decoding the stored file checks the recorded values against the audio itself. The duration
    // must match exactly here; the tolerance above is only for the distance from the nominal 1500
    // ms.
    auto clip = quorvel_audio::Clip::read(demo.root() / take.file);
    ASSERT_TRUE(clip) << clip.error().joined();
    EXPECT_EQ(clip->sample_rate, project.audio.sample_rate);
    EXPECT_EQ(clip->channels, project.audio.channels);
    EXPECT_EQ(clip->ms(), take.duration_ms);
    // The imports folder may stay, but only empty. The order matters: is_empty throws for a path
    // that does not exist.
    EXPECT_FALSE(fs::exists(demo.root() / "takes/L2/imports") &&
                 !fs::is_empty(demo.root() / "takes/L2/imports"));
  }
}

// The file has the right extension and the wrong content, so the failure comes from decoding (5)
// and not from opening the file (4).
TEST(TakeCommand, UnreadableAudioIsAnAudioFailure) {
  TakeDemo demo;
  const std::string before = demo.bytes();
  const fs::path junk = demo.root() / "notes.wav";
  write_file(junk, "this is not audio at all, only words");
  const Ran ran =
      run_tool({"--project", demo.path(), "--json", "take", "import", "L2", junk.string()});
  EXPECT_EQ(ran.code, 5) << ran.out;
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test; the decoder's own detail may follow.
  EXPECT_EQ(parsed(ran.out)["error"].get<std::string>().rfind("Audio decoding error", 0), 0u)
      << ran.out;
  EXPECT_EQ(demo.bytes(), before);
  // A failed import must not leave even an empty folder for the line.
  EXPECT_FALSE(fs::exists(demo.root() / "takes/L2"));

  // A file that is not there is an input/output failure, whatever wraps it.
  const Ran missing = run_tool({"--project", demo.path(), "--json", "take", "import", "L2",
                                (demo.root() / "gone.wav").string()});
  EXPECT_EQ(missing.code, 4) << missing.out;
  EXPECT_EQ(demo.bytes(), before);
}

// No line is named, so the purge covers the whole project. Of L1's three takes only the trashed
// t003 goes, which leaves two and the active take as it was.
TEST(TakeCommand, PurgeTrashRemovesTrashedTakesAndTheirFiles) {
  TakeDemo demo;
  const Ran ran = run_tool({"--project", demo.path(), "--json", "take", "purge-trash"});
  ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
  // Compared as a whole string, so the order of the keys, the compact form and the final newline
  // are fixed too.
  EXPECT_EQ(ran.out, R"({"ok":true,"purged":[{"line":"L1","take":"t003"}],)"
                     R"("removed_files":["trash/L1/t003_20240101T000000000Z.wav"],"warnings":[]})"
                     "\n");
  EXPECT_FALSE(fs::exists(demo.root() / "trash/L1/t003_20240101T000000000Z.wav"));
  EXPECT_TRUE(fs::exists(demo.root() / "takes/L1/t002_20240101T000000000Z.wav"));
  const core::Project project = demo.reopened();
  const core::Line& line = **project.line("L1");
  ASSERT_EQ(line.takes.size(), 2u);
  EXPECT_EQ(line.active_take_id, "t001");
}

// The purge has to stop at the link: neither the link nor the file it points to may be removed,
// and the project stays as it was.
TEST(TakeCommand, PurgeTrashRefusesALinkPlantedInTrash) {
  TakeDemo demo;
  TempFolder elsewhere;
  const fs::path precious = elsewhere.path() / "precious.wav";
  write_file(precious, "keep me");
  const fs::path planted = demo.root() / "trash/L1/t003_20240101T000000000Z.wav";
  // create_symlink fails when the path is taken, so the real take file has to go first.
  fs::remove(planted);
  fs::create_symlink(precious, planted);
  const std::string before = demo.bytes();

  const Ran ran = run_tool({"--project", demo.path(), "--json", "take", "purge-trash"});
  EXPECT_EQ(ran.code, 3) << ran.out;
  EXPECT_TRUE(holds(parsed(ran.out), parsed(R"({"ok":false})"))) << ran.out;
  EXPECT_NE(ran.out.find("Refusing symlink"), std::string::npos) << ran.out;
  // is_symlink looks at the link itself, where exists would follow it to the target.
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_EQ(read_file(precious), "keep me");
  EXPECT_EQ(demo.bytes(), before);
}

}  // namespace
}  // namespace quorvel_cli::testing
