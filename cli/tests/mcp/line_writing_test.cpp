/*
 * Runs the tools that change a project's lines, script, voices and episodes, and checks both their
 * replies and what a reopened project holds afterwards. Each test starts from its own fixture
 * project, but the calls inside a test build on one another, so their order counts: L4 is moved
 * next to a line that an earlier call added. Revisions in replies are compared with the hash of
 * the project's bytes, and previews and refused calls must leave those bytes as they were.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/audio/voice.hpp"
#include "quorvel/core/hash.hpp"
#include "writing_fixture.hpp"

namespace quorvel_cli::mcp {
namespace {

using namespace testing;

// Keeps the order in which the project stores its lines, so comparing the result checks moves as
// well as membership.
std::vector<std::string> ids(const core::Project& project) {
  std::vector<std::string> out;
  for (const core::Line& line : project.lines) out.push_back(line.id);
  return out;
}

// Lists the keys in the order the object yields them. The expected lists are not all alphabetical,
// so these checks rely on replies keeping their own key order, and an added key fails them too.
std::vector<std::string> keys(const Value& object) {
  std::vector<std::string> out;
  for (const auto& item : object.items()) out.push_back(item.key());
  return out;
}

TEST(LineWriting, AddChangeMoveAndRenameLines) {
  WritingProject project;
  // The revision is the hash of the project's bytes. Passing it as if_revision succeeds here
  // because nothing has been written since it was taken.
  const std::string before = core::hash(project.bytes());
  const Value added = project.result(
      "add_lines",
      {{"lines",
        {{{"id", "N1"}, {"text", "New words."}, {"notes", "Say it softly"}},
         {{"id", "N2"}, {"text", "More words."}, {"character", "Ada"}, {"tags", {"a", "b"}}}}},
       {"if_revision", before}});
  EXPECT_EQ(added.at("imported"), 2);
  EXPECT_EQ(added.at("preview"), Value({"N1", "N2"}));
  EXPECT_NE(added.at("revision"), before);
  // The reply already carries the revision after the write, so a caller can use it for its next
  // if_revision without reading the project again.
  EXPECT_EQ(added.at("revision"), core::hash(project.bytes()));
  {
    const core::Project now = project.opened();
    // What the tool calls notes is stored on the line as the extra field line_notes; the later
    // batch update has to reach the same field.
    EXPECT_EQ(project.line(now, "N1").extra.at("line_notes"), "Say it softly");
    EXPECT_EQ(project.line(now, "N2").tags, (std::vector<std::string>{"a", "b"}));
  }

  // Changing recorded text flags the take: L1 is approved and read exactly.
  const Value approved =
      project.result("update_line", {{"id", "L1"}, {"changes", {{"status", "approved"}}}});
  // The approval comes first so that the text change has a status to take away: L1 goes from
  // approved to needs_rerecord.
  EXPECT_EQ(approved.at("line").at("status"), "approved");
  const Value revised =
      project.result("update_line", {{"id", "L1"}, {"changes", {{"text", "the slow brown fox"}}}});
  EXPECT_EQ(keys(revised), (std::vector<std::string>{"line", "revision"}));
  EXPECT_EQ(revised.at("line").at("status"), "needs_rerecord");
  EXPECT_EQ(revised.at("line").at("script_changed"), true);

  // One call changes different fields on different lines, and the count is of lines, not fields:
  // three fields on two lines give 2.
  const Value both = project.result(
      "update_lines", {{"updates",
                        {{{"id", "N1"}, {"changes", {{"chapter", "intro"}}}},
                         {{"id", "N2"}, {"changes", {{"notes", "Loud"}, {"archived", true}}}}}}});
  EXPECT_EQ(both.at("updated"), 2);
  {
    const core::Project now = project.opened();
    EXPECT_EQ(project.line(now, "N1").chapter, "intro");
    EXPECT_EQ(project.line(now, "N2").extra.at("line_notes"), "Loud");
    EXPECT_TRUE(project.line(now, "N2").archived);
  }

  const Value moved =
      project.result("move_line", {{"id", "N1"}, {"target", "L1"}, {"placement", "before"}});
  EXPECT_EQ(keys(moved), (std::vector<std::string>{"id", "placement", "target", "revision"}));
  EXPECT_EQ(moved.at("placement"), "before");
  // N1 already stands before L1, so placing L4 after N1 gives N1, L4, L1 and so on. N2 was never
  // moved and remains last, although it is archived by now.
  project.result("move_line", {{"id", "L4"}, {"target", "N1"}, {"placement", "after"}});
  EXPECT_EQ(ids(project.opened()),
            (std::vector<std::string>{"N1", "L4", "L1", "L2", "L3", "ep_001_a", "ep_001_b", "N2"}));

  // The take folder goes along with the new id.
  const Value renamed = project.result("rename_line", {{"id", "L2"}, {"new_id", "greeting"}});
  EXPECT_EQ(renamed.at("id"), "greeting");
  EXPECT_EQ(renamed.at("previous_id"), "L2");
  const core::Project now = project.opened();
  const core::Take* take = project.line(now, "greeting").active();
  // The checks below read through this pointer, so a renamed line without its take has to end the
  // test here.
  ASSERT_NE(take, nullptr);
  // The stored path and the folder on disk have to change together; a rename that did only one of
  // them would leave the take pointing at a missing file.
  EXPECT_EQ(take->file, "takes/greeting/t001.wav");
  EXPECT_TRUE(fs::exists(project.root() / take->file));
  EXPECT_FALSE(fs::exists(project.root() / "takes/L2"));
}

// The example pattern the catalogue gives is one the import takes.
TEST(LineWriting, IdPatternDescribedAsTheImportReadsIt) {
  WritingProject project;
  // The pattern is read from the tool list that clients see, so changing the example there without
  // the import accepting it fails this test.
  const Value tools = ask(project.path(), rpc(1, "tools/list")).at("result").at("tools");
  std::string description;
  for (const Value& tool : tools)
    if (tool.at("name") == "import_script")
      description = tool.at("inputSchema").at("properties").at("id_pattern").at("description");
  // If the tool were not listed, the description would be empty and this search would find
  // nothing. The example has to close the description, because everything after the last "such as
  // " is taken as the pattern; 8 is the length of that phrase with its trailing space.
  const size_t example = description.rfind("such as ");
  ASSERT_NE(example, std::string::npos) << description;
  const std::string pattern = description.substr(example + 8);
  EXPECT_EQ(pattern, "line_{03}");
  core::test_support::write_file(project.root() / "scripts/new.csv", "text\nFirst.\nSecond.\n");
  const Value preview =
      project.result("import_script", {{"file", "scripts/new.csv"}, {"id_pattern", pattern}});
  // The CSV has only a text column, so the ids come from the pattern: {03} becomes a number padded
  // to three digits, counting from 1, which gives line_001 and line_002.
  EXPECT_EQ(preview.at("preview"), Value::array({"line_001", "line_002"}));
}

TEST(LineWriting, ScriptImportPreviewsUntilCommitted) {
  WritingProject project;
  core::test_support::write_file(project.root() / "scripts/more.csv",
                                 "id,text,speaker\nS1,First imported.,Ada\nS2,Second one.,Bo\n");
  const std::string before = project.bytes();
  const Value preview = project.result("import_script", {{"file", "scripts/more.csv"}});
  EXPECT_EQ(keys(preview),
            (std::vector<std::string>{"ok", "imported", "preview", "warnings", "source_hash",
                                      "committed", "total", "revision"}));
  EXPECT_EQ(preview.at("imported"), 2);
  EXPECT_EQ(preview.at("committed"), false);
  // The total counts the project as it would be after the import: the six lines of the fixture
  // plus the two in the file, though nothing is saved yet.
  EXPECT_EQ(preview.at("total"), 8);
  EXPECT_EQ(preview.at("source_hash"),
            core::hash(core::test_support::read_file(project.root() / "scripts/more.csv")));
  EXPECT_EQ(project.bytes(), before);
  // A preview reports the revision of the unchanged project, which the commit further down passes
  // back as if_revision.
  EXPECT_EQ(preview.at("revision"), core::hash(before));

  // The reviewed text is what gets imported; a file changed since is refused before parsing.
  core::test_support::write_file(project.root() / "scripts/more.csv", "not,a\nscript");
  EXPECT_EQ(project.error("import_script", {{"file", "scripts/more.csv"},
                                            {"source_hash", preview.at("source_hash")},
                                            {"commit", true}}),
            "The script file changed. Preview it again.");
  EXPECT_EQ(project.bytes(), before);

  // Writing the same bytes back makes the previewed source_hash match again. The revision still
  // holds too, since neither the preview nor the refusal wrote to the project.
  core::test_support::write_file(project.root() / "scripts/more.csv",
                                 "id,text,speaker\nS1,First imported.,Ada\nS2,Second one.,Bo\n");
  const Value done = project.result("import_script", {{"file", "scripts/more.csv"},
                                                      {"source_hash", preview.at("source_hash")},
                                                      {"commit", true},
                                                      {"if_revision", preview.at("revision")}});
  EXPECT_EQ(done.at("committed"), true);
  EXPECT_EQ(done.at("revision"), core::hash(project.bytes()));
  EXPECT_EQ(project.line(project.opened(), "S2").character, "Bo");

  // Generated ids and a replace that archives recorded lines the script no longer holds.
  core::test_support::write_file(project.root() / "scripts/only.md",
                                 "| text |\n| --- |\n| Just this. |\n");
  // No source_hash is sent here, so a commit does not depend on an earlier preview; the hash is
  // compared when a caller supplies it.
  const Value replaced = project.result("import_script", {{"file", "scripts/only.md"},
                                                          {"mode", "replace"},
                                                          {"id_pattern", "row_{01}"},
                                                          {"commit", true}});
  ASSERT_EQ(replaced.at("preview").size(), 1u);
  const core::Project now = project.opened();
  // The generated id is taken from the reply, so this checks that the id reported is the one
  // saved.
  EXPECT_TRUE(now.line(replaced.at("preview").at(0).get<std::string>()));
  // Replacing does not delete L1: it can still be looked up, and its archived flag is what
  // changed.
  EXPECT_TRUE(project.line(now, "L1").archived);
}

TEST(LineWriting, VoicesAndEpisodes) {
  WritingProject project;
  const Value voice = project.result(
      "set_voice",
      {{"speaker", "Ada"}, {"provider", "local"}, {"voice", "af_heart"}, {"model", "kokoro-2"}});
  EXPECT_EQ(voice.at("speaker"), "Ada");
  EXPECT_EQ(
      voice.at("voice"),
      Value({{"provider", "local"}, {"id", "af_heart"}, {"model", "kokoro-2"}, {"name", ""}}));
  // Reads the voice back through the audio library's own lookup on a reopened project, so the tool
  // has to store it in the form that library resolves.
  auto saved = quorvel_audio::voice::Voice::assigned(project.opened(), "Ada");
  ASSERT_TRUE(saved) << saved.error().joined();
  EXPECT_EQ(saved->id, "af_heart");
  // Without a model the provider's own stays.
  EXPECT_EQ(project.result("set_voice", {{"speaker", "Bo"}, {"provider", "local"}, {"voice", "x"}})
                .at("voice")
                .at("model"),
            "kokoro");

  const Value created = project.result(
      "save_episode", {{"title", "Second"}, {"host_a", "Cy"}, {"host_b", "Di"}, {"notes", "N"}});
  // This refers into created, which therefore has to live until the last use of episode at the end
  // of the test.
  const Value& episode = created.at("episode");
  // The fixture already holds ep_001, so the new episode gets the next number.
  EXPECT_EQ(episode.at("id"), "ep_002");
  EXPECT_EQ(episode.at("hosts"), Value({"Cy", "Di"}));
  EXPECT_EQ(episode.at("notes"), "N");
  EXPECT_EQ(episode.at("outline"), "");
  // Giving episode_id makes this a change and not another new episode, which is why two episodes
  // are expected below: ep_001 and ep_002.
  const Value changed =
      project.result("save_episode", {{"episode_id", "ep_002"}, {"outline", "Agenda"}});
  EXPECT_EQ(changed.at("episode").at("outline"), "Agenda");
  EXPECT_EQ(changed.at("episode").at("notes"), "N");  // left as it was
  EXPECT_EQ(changed.at("episode").at("title"), "Second");
  const core::Project now = project.opened();
  ASSERT_EQ(now.episodes.size(), 2u);
  // An episode's tracks are ids of lines in the same project, so creating the episode has to add
  // those lines as well.
  EXPECT_TRUE(now.line(episode.at("tracks").at(0).get<std::string>()));
}

// Every refusal of the writing tools, one session: none of them touches project.json.
TEST(LineWriting, RefusalsLeaveTheProjectFileAsItWas) {
  WritingProject project;
  // These files are put in place before the bytes are taken, so the comparison at the end covers
  // the tool calls alone.
  core::test_support::write_file(project.root() / "scripts/ok.csv", "id,text\nS1,Fine.\n");
  fs::create_directories(project.root() / "outside");
  // A well-formed script outside the project: its refusal has to come from where it lies, not from
  // what it holds.
  core::test_support::write_file(project.folder.path().parent_path() / "elsewhere.csv",
                                 "id,text\nX,Out.\n");
  // Leads to that same outside folder through a path without "..", so a check of the path's text
  // alone would let it through.
  fs::create_symlink(project.folder.path().parent_path(), project.root() / "linked");
  // One channel only, for the episode import that needs a separate host on each of two channels.
  project.write_audio("mono.wav", 1, std::vector<float>(4800, 0.1f));
  const std::string before = project.bytes();
  // Goes with a rename of L1 to L5 that is otherwise acceptable, so the revision alone causes that
  // refusal.
  const std::string stale(64, '0');

  // Each row holds a tool, its arguments and the exact message. Several batches start with a valid
  // change and fail on the second, so unchanged bytes show that a batch is applied whole or not at
  // all. Rows are numbered from 1 without the CSV header: the column map swaps id and text, which
  // makes "Fine." the id on row 1. That row also asks to commit, so the refusal must come before
  // the write.
  const std::vector<Refusal> refusals = {
      {"add_lines",
       {{"lines", {{{"id", "L1"}, {"text", "Again."}}}}},
       "Invalid or duplicate id 'L1' on row 1"},
      {"add_lines",
       {{"lines", {{{"id", "N1"}, {"text", "New."}}, {{"id", "N1"}, {"text", "Twice."}}}}},
       "Invalid or duplicate id 'N1' on row 2"},
      {"update_line", {{"id", "L9"}, {"changes", {{"text", "x"}}}}, "Unknown line L9"},
      {"update_line",
       {{"id", "ep_001_a"}, {"changes", {{"text", "x"}}}},
       "Change podcast titles and host names through episode settings"},
      {"update_lines",
       {{"updates",
         {{{"id", "L1"}, {"changes", {{"text", "a"}}}},
          {{"id", "L1"}, {"changes", Value::object()}}}}},
       "Duplicate update for L1"},
      {"update_lines",
       {{"updates", {{{"id", "L1"}, {"changes", {{"text", "a"}}}}, {{"id", "L2"}}}}},
       "Provide changes for L2"},
      {"update_lines",
       {{"updates",
         {{{"id", "L1"}, {"changes", {{"text", "a"}}}},
          {{"id", "L2"}, {"changes", {{"file_stem", "L1"}}}}}}},
       "Duplicate export name"},
      {"update_lines", {{"updates", {{{"changes", {{"text", "a"}}}}}}}, "Provide id"},
      {"move_line",
       {{"id", "L1"}, {"target", "L9"}, {"placement", "after"}},
       "Destination has moved"},
      {"rename_line", {{"id", "ep_001_a"}, {"new_id", "host"}}, "Host IDs belong to an episode"},
      {"rename_line", {{"id", "L1"}, {"new_id", "bad id"}}, "Illegal or duplicate ID 'bad id'"},
      {"rename_line", {{"id", "L1"}, {"new_id", "L2"}}, "Illegal or duplicate ID 'L2'"},
      {"rename_line",
       {{"id", "L1"}, {"new_id", "L5"}, {"if_revision", stale}},
       "The project changed. Read it again and review the new plan."},
      {"import_script", {{"file", "../elsewhere.csv"}}, "Unsafe relative path ../elsewhere.csv"},
      {"import_script",
       {{"file", "linked/elsewhere.csv"}},
       "Refusing symlink " + (project.root() / "linked").string()},
      {"import_script",
       {{"file", ".quorvel/project.lock"}},
       "Unsafe relative path .quorvel/project.lock"},
      {"import_script",
       {{"file", "scripts/ok.csv"},
        {"mode", "append"},
        {"commit", true},
        {"column_map", "id=text,text=id"}},
       "Invalid or duplicate id 'Fine.' on row 1"},
      {"import_script",
       {{"file", "scripts/ok.csv"}, {"source_hash", "abc"}, {"commit", true}},
       "The script file changed. Preview it again."},
      {"set_voice",
       {{"speaker", "Ada"}, {"provider", "apple"}, {"voice", "-x"}},
       "Choose an installed system voice"},
      {"set_voice", {{"speaker", " "}, {"provider", "apple"}, {"voice", "x"}}, "Provide speaker"},
      {"save_episode", {{"episode_id", "ep_009"}, {"title", "x"}}, "Choose an episode"},
      {"save_episode", {{"title", "x"}, {"host_a", "A"}}, "Provide host_b"},
      {"import_episode",
       {{"episode_id", "ep_001"}, {"file", "../elsewhere.csv"}},
       "Unsafe relative path ../elsewhere.csv"},
      {"import_episode", {{"episode_id", "ep_009"}, {"file", "mono.wav"}}, "Choose an episode"},
      {"import_episode",
       {{"episode_id", "ep_001"}, {"file", "mono.wav"}},
       "Choose a stereo recording with a different host on each channel"},
  };
  // Stops the test if the helper hit a fatal failure, since the byte comparison says little when
  // not every call was made.
  ASSERT_NO_FATAL_FAILURE(project.expect_refused(refusals));
  EXPECT_EQ(project.bytes(), before);
  // A preview of a good file writes nothing either.
  EXPECT_EQ(project.result("import_script", {{"file", "scripts/ok.csv"}}).at("committed"), false);
  EXPECT_EQ(project.bytes(), before);
}

}  // namespace
}  // namespace quorvel_cli::mcp
