/*
 * Drives the built tool through two tables of command lines and compares exit code, output stream
 * and content with what each row expects. A row is plain data: its marks are replaced by real
 * paths, the tool is run once, and one shared function does the checking. Project and scratch
 * folder are made anew for each row, so rows may write freely and stand in any order. New
 * behaviour that fits one command and one result needs only a new row.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_match.hpp"
#include "spawn.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_cli::testing {

namespace core = quorvel_core;
using namespace quorvel_core::test_support;

namespace {

// Names the one stream a run may write to; output on the other fails the case.
enum class Stream { out, err };

// One run of the tool on a fresh demo project. In the arguments, {P} is the project folder, {T}
// a scratch folder beside it and {S} a two-line CSV script there.
struct Case {
  // Shown with each failure inside the case, which is how a failing row is found in the table.
  const char* name;
  // Kept with the marks in place. The check also looks here for "--json" to decide whether compact
  // output is due.
  std::vector<std::string> args;
  int code;
  Stream stream;          // where the output goes; the other stream stays empty
  // Rows are filled in by position, so one that needs a later field must give "" for those it
  // skips, as the stdin rows do for `text`. An empty string turns the check off; a null pointer is
  // not allowed, because the first character is read.
  const char* json = "";  // when given, the output is JSON holding this
  const char* text = "";  // when given, the output contains this text
  // Standard input for the tool. When it is empty the pipe is closed at once and the tool reads
  // end of file.
  const char* input = "";
};

// Replaces marks anywhere in an argument, so "{T}/new" and "--project={P}" both work, and an
// argument without marks comes back unchanged.
std::string filled(std::string arg, const std::string& project, const std::string& scratch) {
  const std::pair<std::string, std::string> marks[] = {
      {"{P}", project}, {"{T}", scratch}, {"{S}", scratch + "/script.csv"}};
  // The 3 is the length of each mark. The search starts from the beginning after every
  // replacement, so the paths put in must not contain a mark themselves: a value holding its own
  // mark would be replaced without end.
  for (const auto& [mark, value] : marks)
    for (size_t at; (at = arg.find(mark)) != std::string::npos;) arg.replace(at, 3, value);
  return arg;
}

// Cases settled while the command line is parsed, which is why most name no project. Rejected
// input ends with 2, requested help and version with 0; running with no arguments prints the help
// but still counts as a failure. The error moves to standard output as JSON when --json appears,
// even after the subcommand or where another option expects its value. The number cases sit
// outside their types: 70000 is above 65535, the largest u16, and -1 is below zero.
const Case usage_cases[] = {
    {"no arguments shows the help as a failure", {}, 2, Stream::err, "", "Usage: quorvel "},
    {"json without a subcommand",
     {"--json"},
     2,
     Stream::out,
     R"({"ok":false})",
     "A subcommand is required"},
    {"help", {"--help"}, 0, Stream::out, "", "Subcommands:"},
    {"help wins over json", {"--json", "--help"}, 0, Stream::out, "", "Usage: quorvel "},
    {"help of a subcommand", {"list", "-h"}, 0, Stream::out, "", "Usage: quorvel list"},
    {"help subcommand", {"help", "import"}, 0, Stream::out, "", "--mode MODE"},
    {"help of an unknown subcommand", {"help", "record"}, 2, Stream::err, "", "record"},
    {"version", {"-V"}, 0, Stream::out, "", "quorvel-cli 0.1.0\n"},
    {"long version", {"--version"}, 0, Stream::out, "", "quorvel-cli 0.1.0\n"},
    {"unknown subcommand", {"record"}, 2, Stream::err, "", "Usage: quorvel "},
    {"init without a name", {"init", "{T}/new"}, 2, Stream::err, "", "--name is required"},
    {"init without a name, json after",
     {"init", "{T}/new", "--json"},
     2,
     Stream::out,
     R"({"ok":false})",
     "--name is required"},
    {"json as the value of another option",
     {"edit-line", "L1", "--archived", "--json"},
     2,
     Stream::out,
     R"({"ok":false})",
     "--archived"},
    {"add-line without id or stdin",
     {"--project", "{P}", "add-line", "--text", "Hi"},
     2,
     Stream::err,
     "",
     "--id is required"},
    {"export line with all", {"export", "--line", "L1", "--all"}, 2, Stream::err, "", "--all"},
    {"negative u32", {"export", "--bitrate", "-1"}, 2, Stream::err, "", "--bitrate"},
    {"u16 out of range", {"export", "--channels", "70000"}, 2, Stream::err, "", "--channels"},
    {"u32 not a number", {"export", "--pad-head-ms", "ten"}, 2, Stream::err, "", "--pad-head-ms"},
    {"archived without a value",
     {"edit-line", "L1", "--archived"},
     2,
     Stream::err,
     "",
     "--archived"},
    {"archived not a boolean",
     {"edit-line", "L1", "--archived", "yes"},
     2,
     Stream::err,
     "",
     "--archived"},
    {"mode not a choice", {"import", "x.csv", "--mode", "upsert"}, 2, Stream::err, "", "--mode"},
    {"take action not a choice", {"take", "keep", "L1", "t001"}, 2, Stream::err, "", "ACTION"},
    {"export-script without format", {"export-script"}, 2, Stream::err, "", "--format"},
    {"flag given a value", {"import", "x.csv", "--dry-run=false"}, 2, Stream::err, "", "dry"},
    {"missing positional", {"rename-id", "L1"}, 2, Stream::err, "", "NEW"},
    {"extra positional", {"rename-id", "L1", "L2", "L3"}, 2, Stream::err, "", "L3"},
    {"option before its subcommand",
     {"--name", "N", "init", "{T}/new"},
     2,
     Stream::err,
     "",
     "--name"},
};

// Cases that get past the parser. Code 3 is a request refused by the project's rules or bad line
// JSON, 4 a file or project that cannot be opened, 5 an audio failure and 1 a failed agent server.
// Reports are JSON in text mode too, only indented, and a failed one goes to standard error unless
// --json is given. The demo has three lines, one of them archived: plain listings and the status
// totals count 2, so one recorded line gives 50.0 percent. In "--search=-hello" the minus excludes
// L2, whose text has that word, and leaves L1.
const Case subcommand_cases[] = {
    // The parser takes the negative number; the fixture's takes then fail to decode.
    {"negative number passes the parser",
     {"--project", "{P}", "export", "--normalize-lufs", "-16"},
     5,
     Stream::err,
     R"({"ok":false,"error":"Audio decoding error: Not a WAV file"})"},
    // Later subcommands say so instead of pretending to succeed.
    {"purge-trash needs no line",
     {"--project", "{P}", "take", "purge-trash"},
     0,
     Stream::out,
     R"({"ok":true,"purged":[]})"},
    // The agent server's failure is a plain line on standard error, JSON mode or not.
    {"mcp",
     {"--project", "{T}/none", "mcp", "--read-only"},
     1,
     Stream::err,
     "",
     "Quorvel MCP error: Cannot open "},
    {"mcp in json mode",
     {"--json", "--project", "{T}/none", "mcp"},
     1,
     Stream::err,
     "",
     "Quorvel MCP error: Cannot open "},

    {"init",
     {"init", "{T}/new", "--name", "New"},
     0,
     Stream::out,
     R"({"ok":true,"project_name":"New"})"},
    {"init over a project",
     {"init", "{P}", "--name", "Again"},
     3,
     Stream::err,
     R"({"ok":false,"error":"Project already exists"})"},
    {"import dry run",
     {"--project", "{P}", "import", "{S}", "--dry-run"},
     0,
     Stream::out,
     R"({"ok":true,"imported":2,"preview":["S1","S2"],"warnings":[],"dry_run":true})"},
    {"import",
     {"import", "--json", "{S}", "--project={P}"},
     0,
     Stream::out,
     R"({"ok":true,"imported":2,"dry_run":false})"},
    {"import of a missing file",
     {"--project", "{P}", "import", "{T}/none.csv"},
     4,
     Stream::err,
     R"({"ok":false})"},
    {"add-line",
     {"--project", "{P}", "add-line", "--id", "L3", "--text", "New.", "--tags", "a, b"},
     0,
     Stream::out,
     R"({"ok":true,"imported":1,"preview":["L3"]})"},
    {"add-line with a taken id",
     {"--project", "{P}", "add-line", "--id", "l1", "--text", "New."},
     3,
     Stream::err,
     R"({"ok":false,"error":"Invalid or duplicate id 'l1' on row 1"})"},
    {"add-line from stdin",
     {"--project", "{P}", "add-line", "--stdin-json"},
     0,
     Stream::out,
     R"({"ok":true,"imported":1,"preview":["J1"]})",
     "",
     R"({"id":"J1","text":"From JSON."})"},
    {"add-line lines from stdin",
     {"--project", "{P}", "add-line", "--stdin-json"},
     0,
     Stream::out,
     R"({"ok":true,"imported":2})",
     "",
     R"({"lines":[{"id":"J1","text":"One."},{"id":"J2","text":"Two."}]})"},
    {"add-line stdin and options",
     {"--project", "{P}", "add-line", "--stdin-json", "--id", "J1"},
     3,
     Stream::err,
     R"({"ok":false})",
     "not both",
     R"({"text":"x"})"},
    {"add-line bad stdin",
     {"--project", "{P}", "add-line", "--stdin-json"},
     3,
     Stream::err,
     R"({"ok":false})",
     "Invalid line JSON",
     "{nope"},
    {"edit-line",
     {"--project", "{P}", "edit-line", "L2", "--text", "Hi again.", "--archived", "false"},
     0,
     Stream::out,
     R"({"ok":true,"line":{"id":"L2","text":"Hi again.","archived":false}})"},
    {"edit-line status",
     {"--project", "{P}", "edit-line", "L1", "--status", "approved"},
     0,
     Stream::out,
     R"({"ok":true,"line":{"id":"L1","status":"approved"}})"},
    {"edit-line unrecorded with a take",
     {"--project", "{P}", "edit-line", "L1", "--status", "unrecorded"},
     3,
     Stream::err,
     R"({"ok":false,"error":"Trash or move the active takes first"})"},
    {"edit-line unknown",
     {"--project", "{P}", "edit-line", "NOPE"},
     3,
     Stream::err,
     R"({"ok":false,"error":"Unknown line NOPE"})"},
    {"edit-line unknown destination",
     {"--project", "{P}", "edit-line", "L2", "--before", "NOPE"},
     3,
     Stream::err,
     R"({"ok":false,"error":"Unknown destination"})"},
    {"rename-id",
     {"--project", "{P}", "rename-id", "L2", "L5"},
     0,
     Stream::out,
     R"({"ok":true,"old":"L2","new":"L5"})"},
    {"rename-id to a taken id",
     {"--project", "{P}", "rename-id", "L2", "L1"},
     3,
     Stream::err,
     R"({"ok":false,"error":"Illegal or duplicate ID 'L1'"})"},
    {"rename-id unknown",
     {"rename-id", "NOPE", "L9", "--project", "{P}"},
     3,
     Stream::err,
     R"({"ok":false,"error":"Unknown line NOPE"})"},
    {"list, json after the subcommand",
     {"list", "--json", "--project", "{P}"},
     0,
     Stream::out,
     R"({"ok":true,"count":2,"lines":[{"id":"L1","status":"recorded","take_count":1},{"id":"L2"}]})"},
    {"list archived too",
     {"--json", "--project", "{P}", "list", "--include-archived"},
     0,
     Stream::out,
     R"({"ok":true,"count":3})"},
    {"list by status",
     {"--json", "--project", "{P}", "list", "--status", "recorded"},
     0,
     Stream::out,
     R"({"ok":true,"count":1,"lines":[{"id":"L1"}]})"},
    {"list by character",
     {"--json", "--project", "{P}", "list", "--character", "Ben"},
     0,
     Stream::out,
     R"({"ok":true,"count":1,"lines":[{"id":"L2"}]})"},
    {"list with a negated search",
     {"--json", "--project", "{P}", "list", "--search=-hello"},
     0,
     Stream::out,
     R"({"ok":true,"count":1,"lines":[{"id":"L1"}]})"},
    {"list, last value counts",
     {"--json", "--project", "{P}", "list", "--chapter", "None", "--chapter", "Chapter 1"},
     0,
     Stream::out,
     R"({"ok":true,"count":2})"},
    {"list in text", {"--project", "{P}", "list"}, 0, Stream::out, "", "Welcome to the studio.\n"},
    {"list of a missing folder",
     {"--project", "{T}/nothing", "list"},
     4,
     Stream::err,
     R"({"ok":false})"},
    {"list of a folder without a project",
     {"--project", "{T}", "list"},
     4,
     Stream::err,
     R"({"ok":false})",
     "project.json"},
    {"status",
     {"--project", "{P}", "status"},
     0,
     Stream::out,
     R"({"ok":true,"project_name":"Demo","totals":{"lines":2,"recorded":1,"approved":0,)"
     R"("unrecorded":1,"needs_rerecord":0,"script_changed":0,"completion_pct":50.0},)"
     R"("by_chapter":[{"chapter":"Chapter 1","lines":2,"recorded_or_approved":1,"unrecorded":1}]})"},
    {"validate",
     {"--project", "{P}", "validate", "--json"},
     0,
     Stream::out,
     R"({"ok":true,"errors":[],"warnings":[]})"},
    {"line",
     {"--project", "{P}", "line", "L1"},
     0,
     Stream::out,
     R"({"ok":true,"line":{"id":"L1","takes":[{"id":"t001"}]}})"},
    {"line unknown",
     {"--project", "{P}", "--json", "line", "NOPE"},
     3,
     Stream::out,
     R"({"ok":false,"error":"Unknown line NOPE"})"},
    {"export-script",
     {"--project", "{P}", "export-script", "--format", "md", "--out", "{T}/s.md"},
     0,
     Stream::out,
     R"({"ok":true})",
     "s.md"},
    {"export-script into the takes folder",
     {"--project", "{P}", "export-script", "--format", "csv", "--out", "{P}/takes/s.csv"},
     3,
     Stream::err,
     R"({"ok":false})",
     "Protected project path"},
};

// Runs one row from start to end. It returns void because ASSERT_TRUE needs that; a failed
// assertion leaves only this call, and the loop in the test goes on to the next row.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  Demo demo;
  demo.save();
  TempFolder scratch;
  // The script behind {S}. Its two rows are what the import cases count as "imported":2 and
  // preview as S1 and S2.
  write_file(scratch.path() / "script.csv", "id,text\nS1,First.\nS2,Second.\n");
  std::vector<std::string> args;
  for (const std::string& arg : c.args)
    args.push_back(filled(arg, demo.path(), scratch.path().string()));

  const Ran ran = run_tool(args, c.input);
  EXPECT_EQ(ran.code, c.code) << ran.out << ran.err;
  // From here on the checks speak of the expected stream and the other one, so rows for standard
  // output and standard error share the same code.
  const std::string& shown = c.stream == Stream::out ? ran.out : ran.err;
  const std::string& quiet = c.stream == Stream::out ? ran.err : ran.out;
  // Compared with nothing at all, so even a stray warning on the wrong stream fails the case.
  EXPECT_EQ(quiet, "");
  EXPECT_FALSE(shown.empty());
  if (*c.text) {
    EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
  }
  // The whole output has to parse as one JSON value, so text before or after the report fails
  // here. The assertion protects the dereference below.
  if (*c.json) {
    auto value = quorvel_core::json::parse(shown);
    ASSERT_TRUE(value) << shown;
    // Fields that the row leaves out are not compared. The row's own JSON is dereferenced without
    // a check, so it has to be valid.
    EXPECT_TRUE(holds(*value, *quorvel_core::json::parse(c.json))) << shown;
    // Counts the exact argument, wherever it stands, since the flag is accepted before and after
    // the subcommand. Text mode is left out because its JSON spans several lines.
    const bool json_mode = std::count(c.args.begin(), c.args.end(), "--json") > 0;
    if (json_mode) {
      // One compact line.
      EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
      // Together with the count of one above, this places the only newline at the very end. The
      // output cannot be empty here, because it has already parsed as JSON.
      EXPECT_EQ(shown.back(), '\n');
    }
  }
}

// All rows run inside one test, so a failing row does not stop those after it.
TEST(ToolTable, UsageFailuresHelpAndVersion) {
  for (const Case& c : usage_cases) check(c);
}

// Each row starts the tool anew, so a row that renames or edits L2 does not affect a later one
// that lists it.
TEST(ToolTable, Subcommands) {
  for (const Case& c : subcommand_cases) check(c);
}

}  // namespace
}  // namespace quorvel_cli::testing
