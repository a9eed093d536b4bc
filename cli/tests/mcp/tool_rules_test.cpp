/*
 * Exercises the rules behind the tools in process, without a session: which lines, take, frames,
 * page and paths a set of arguments selects, and when a revision blocks a call. Arguments are
 * written as JSON text and go through `parsed`. Most checks flatten the outcome to one string,
 * either the value or the error's text, so a table row can expect success or failure in the same
 * column. The last test goes through `call_tool` and needs the project saved first, because
 * revisions come from the file on disk.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/selection.hpp"
#include "quorvel/cli/mcp/tools.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_cli::mcp {
namespace {

using namespace quorvel_core::test_support;
namespace core = quorvel_core;
using core::json::Value;

// A typo in a test's JSON is recorded as a failure and yields a null value. `EXPECT` is used since
// `ASSERT` cannot appear in a function that returns a value.
Value parsed(const char* text) {
  auto value = core::json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : Value();
}

std::string joined(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids) out += (out.empty() ? "" : ",") + id;
  return out;
}

TEST(ToolRules, LineSelection) {
  Demo demo;
  const core::Project& project = demo.project;
  // Results come in project order with duplicates dropped: L2, L1, L2 gives "L1,L2". An empty
  // `ids` or a `query` that is not text counts as absent. Archived A1 is left out by default;
  // asking for it by ID is refused unless `include_archived` is set, while the query `is:archived`
  // finds it without that flag.
  const struct {
    const char* arguments;
    const char* expected;
    uint64_t length = 48000;  // one second
  } cases[] = {
      {"{}", "L1,L2"},
      {R"({"ids":[]})", "L1,L2"},
      {R"({"ids":["L2","L1","L2"]})", "L1,L2"},
      {R"({"ids":["L2"]})", "L2"},
      {R"({"query":"is:recorded"})", "L1"},
      {R"({"query":"-is:recorded"})", "L2"},
      {R"({"query":7})", "L1,L2"},
      {R"({"include_archived":true})", "L1,L2,A1"},
      {R"({"query":"is:archived"})", "A1"},
      {R"({"ids":["A1"]})", "Restore A1 before working on it"},
      {R"({"ids":["A1"],"include_archived":true})", "A1"},
      {R"({"ids":["L1","NOPE"]})", "Unknown line NOPE"},
  };
  for (const auto& row : cases) {
    auto selected = select_lines(project, parsed(row.arguments));
    // A failed selection is compared by its message, so an error row passes only when the call
    // fails with exactly that text.
    EXPECT_EQ(selected ? joined(*selected) : selected.error().text(), row.expected)
        << row.arguments;
  }
}

TEST(ToolRules, TakeChoice) {
  Demo demo;
  core::Line& line = demo.project.lines[0];
  // This second take is in the trash. It is the later of the two, so the default choice below
  // shows that trashed takes are skipped.
  line.takes.push_back(make_take(line, "t002", true));
  const core::Line& waiting = demo.project.lines[1];
  const auto choose = [](const core::Line& of, const char* arguments) {
    auto take = choose_take(of, parsed(arguments));
    return take ? (*take)->id : take.error().text();
  };
  EXPECT_EQ(choose(line, "{}"), "t001");
  EXPECT_EQ(choose(line, R"({"take":"t001"})"), "t001");
  // A trashed take and one that never existed give the same message.
  EXPECT_EQ(choose(line, R"({"take":"t002"})"), "Unknown take or take in trash");
  EXPECT_EQ(choose(line, R"({"take":"t009"})"), "Unknown take or take in trash");
  // With no recording at all, the message asks for another line rather than another take.
  EXPECT_EQ(choose(waiting, "{}"), "Choose a recorded line");
}

TEST(ToolRules, Ranges) {
  core::Take take;
  take.format.sample_rate = 48000;
  take.transcript = core::transcript::Transcript{};
  // Word bounds are frames; at 48000 Hz, 4800 frames are 100 ms. The gap from 9600 to 12000 shows
  // whether a range over several words keeps the silence between them.
  take.transcript->words = {{std::nullopt, "one", 0, 4800},
                            {std::nullopt, "two", 4800, 9600},
                            {std::nullopt, "three", 12000, 19200}};
  core::Take silent = take;
  silent.transcript.reset();
  // One millisecond is 48 frames, so 10 to 20 ms gives 480-960. `first_word` alone selects just
  // that word. In a 48000-frame take, 1001 ms lands at 48048, a full millisecond past the end, and
  // is refused. The largest 64-bit start must be refused too, not wrap around to a small frame
  // when multiplied. A negative start counts as absent.
  const struct {
    const char* range;
    // Asks for one position instead of a span: both ends come out equal, no end is needed, and a
    // `last_word` before `first_word` is ignored. Without it, a range whose ends are equal is
    // refused.
    bool point;
    const char* expected;
    uint64_t length = 48000;  // one second
  } cases[] = {
      {R"({"first_word":2})", false, "4800-9600"},
      {R"({"first_word":1,"last_word":3})", false, "0-19200"},
      {R"({"first_word":3,"last_word":1})", false, "Select words in reading order"},
      {R"({"first_word":4})", false, "Choose the first word"},
      {R"({"first_word":0})", false, "Word positions start at 1"},
      {R"({"first_word":1,"start_ms":0})", false, "Choose either words or milliseconds"},
      {R"({"last_word":2})", false, "Specify first_word"},
      {R"({})", false, "Specify first_word or start_ms"},
      {R"({"start_ms":10})", false, "Specify end_ms"},
      {R"({"start_ms":10,"end_ms":20})", false, "480-960"},
      {R"({"start_ms":0,"end_ms":1000})", false, "0-48000"},
      {R"({"start_ms":0,"end_ms":1001})", false, "Range exceeds the take"},
      // 1000.25 ms of frames: 1000 rounds to the end, 1001 lies less than a millisecond past it.
      {R"({"start_ms":0,"end_ms":1000})", false, "0-48012", 48012},
      {R"({"start_ms":0,"end_ms":1001})", false, "0-48012", 48012},
      {R"({"start_ms":0,"end_ms":1002})", false, "Range exceeds the take", 48012},
      {R"({"start_ms":1001})", true, "48012-48012", 48012},
      {R"({"start_ms":20,"end_ms":20})", false, "Choose an ordered range in this take"},
      {R"({"start_ms":30,"end_ms":20})", false, "Choose an ordered range in this take"},
      {R"({"start_ms":18446744073709551615,"end_ms":1})", false, "Range exceeds the take"},
      {R"({"start_ms":-5,"end_ms":20})", false, "Specify first_word or start_ms"},
      {R"({"start_ms":250})", true, "12000-12000"},
      {R"({"start_ms":1000})", true, "48000-48000"},
      {R"({"first_word":3,"last_word":1})", true, "12000-12000"},
  };
  for (const auto& row : cases) {
    auto frames = parse_range(parsed(row.range), take, row.length, row.point);
    EXPECT_EQ(frames ? std::to_string(frames->first) + "-" + std::to_string(frames->second)
                     : frames.error().text(),
              row.expected)
        << row.range;
  }
  // Word positions cannot be resolved without a transcript, so the request fails before any frame
  // is chosen.
  auto words = parse_range(parsed(R"({"first_word":1})"), silent, 48000);
  ASSERT_FALSE(words);
  EXPECT_EQ(words.error().text(), "Transcribe this line first");
}

TEST(ToolRules, PagingAndCounts) {
  // An absent limit gives the page's default, 100 here, while the largest accepted value is 500,
  // inclusive. Values outside 1 to 500 are refused, not clamped.
  EXPECT_EQ(*args::limit(parsed("{}"), args::kLinePage), 100u);
  EXPECT_EQ(*args::limit(parsed(R"({"limit":500})"), args::kLinePage), 500u);
  for (const char* bad : {R"({"limit":0})", R"({"limit":501})"})
    EXPECT_EQ(args::limit(parsed(bad), args::kLinePage).error().text(),
              "Use 1 to 500 lines per page");
  // Anything but a whole number from zero up counts as absent.
  EXPECT_EQ(*args::limit(parsed(R"({"limit":2.5})"), args::kMatchPage), 50u);
  EXPECT_EQ(args::offset(parsed(R"({"offset":-1})")), 0u);
  // The first argument is where the next page would start and the second is the total. Reaching
  // the total gives null, which marks the last page.
  EXPECT_EQ(args::next_offset(10, 10), Value(nullptr));
  EXPECT_EQ(args::next_offset(5, 10), Value(5));
  EXPECT_EQ(args::required_text(parsed(R"({"id":"  "})"), "id").error().text(), "Provide id");
  EXPECT_EQ(args::required_text(parsed(R"({"id":3})"), "id").error().text(), "Provide id");
  // Blank text is refused, but accepted text comes back with its spaces intact; nothing is trimmed
  // for the caller.
  EXPECT_EQ(*args::required_text(parsed(R"({"id":" L1 "})"), "id"), " L1 ");
}

TEST(ToolRules, DeliveryFolderAndProjectFiles) {
  Demo demo;
  demo.save();
  auto store = core::Store::open(demo.root());
  ASSERT_TRUE(store);
  std::filesystem::create_directory(demo.root() / "elsewhere");
  // The link's target lies inside the project, so the refusal checked at the end is about the link
  // itself and not about leaving the folder.
  std::filesystem::create_directory_symlink(demo.root() / "elsewhere", demo.root() / "linked");
  const auto folder = [&](const char* arguments) {
    auto path = delivery_folder(*store, parsed(arguments));
    // Results are shown relative to the project root, which keeps the expected strings independent
    // of where the fixture lives.
    return path ? path->lexically_relative(demo.root()).string() : path.error().text();
  };
  EXPECT_EQ(folder("{}"), "exports");
  EXPECT_EQ(folder(R"({"folder":"take-2.final"})"), "exports/take-2.final");
  // The folder must be a single name: separators, `..`, an empty name and the Windows device name
  // CON are refused. A number is refused as well, not treated as absent and replaced by the
  // default.
  for (const char* bad : {R"({"folder":"a/b"})", R"({"folder":".."})", R"({"folder":""})",
                          R"({"folder":"CON"})", R"({"folder":3})"})
    EXPECT_EQ(folder(bad), "Choose a single safe folder name") << bad;

  const auto file = [&](const char* arguments) {
    // The last argument is the key to read, and it reappears in the message "Provide file".
    auto path = project_file(*store, parsed(arguments), "file");
    return path ? path->lexically_relative(demo.root()).string() : path.error().text();
  };
  EXPECT_EQ(file(R"({"file":"scripts/cast.csv"})"), "scripts/cast.csv");
  EXPECT_EQ(file("{}"), "Provide file");
  EXPECT_EQ(file(R"({"file":"../outside.csv"})"), "Unsafe relative path ../outside.csv");
  EXPECT_EQ(file(R"({"file":"/etc/passwd"})"), "Unsafe relative path /etc/passwd");
  // The path stays within the project, yet files under `.quorvel` cannot be named by a caller.
  EXPECT_EQ(file(R"({"file":".quorvel/project.lock"})"),
            "Unsafe relative path .quorvel/project.lock");
  // The message names the link found on the way, not the file asked for below it.
  EXPECT_EQ(file(R"({"file":"linked/cast.csv"})"),
            "Refusing symlink " + (demo.root() / "linked").string());
}

TEST(ToolRules, RevisionGuardAppliesToEveryOperation) {
  Demo demo;
  demo.save();
  Context context;
  context.project = demo.root();
  const std::string current = core::hash(demo.bytes());
  // `list_lines` changes nothing and its schema offers no `if_revision`, but the guard in
  // `call_tool` still applies when one is passed.
  auto fresh =
      call_tool(context, "list_lines", parsed(("{\"if_revision\":\"" + current + "\"}").c_str()));
  ASSERT_TRUE(fresh) << fresh.error().joined();
  EXPECT_EQ(fresh->result.at("revision"), current);
  // Another program saves in between.
  auto other = core::Store::open(demo.root());
  ASSERT_TRUE(other);
  other->project.lines[1].text = "Changed elsewhere.";
  // The commit rewrites the project file, so `current` no longer matches its hash. The next call
  // must notice this although it uses the same `context`.
  ASSERT_TRUE(other->commit());
  auto stale =
      call_tool(context, "list_lines", parsed(("{\"if_revision\":\"" + current + "\"}").c_str()));
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().text(), kProjectChanged);
  // A revision that is not text is no check.
  EXPECT_TRUE(call_tool(context, "exported_lines", parsed(R"({"if_revision":5})")));
  // `text()` leaves out the requested name, which `joined()` would append.
  auto unknown = call_tool(context, "no_such_tool", Value::object());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "Unknown operation");
}

}  // namespace
}  // namespace quorvel_cli::mcp
