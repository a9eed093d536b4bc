/*
 * Feeds CSV, JSON and Markdown scripts to the reader and checks the line objects or the error that
 * come back. Most cases are table rows: the helpers write the bytes to a temporary folder,
 * read_script picks a parser by extension, and the rows are compared as one JSON array. Refusals
 * are compared by their full message, so rewording an error means changing the tables here. The
 * last tests cover failures of the file itself, the size cap, and parse_script, which takes text
 * without opening a file.
 */
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/record_json.hpp"
#include "quorvel/core/script.hpp"
#include "script_files.hpp"
#include "script_project.hpp"

namespace quorvel_core {
namespace {

using testing::as_array;
using testing::ScriptFolder;

struct Readable {
  const char* name;
  // The extension alone selects the format, in any letter case; most cases share one file name.
  std::string file;
  std::string bytes;
  // Comma-separated field=header pairs, such as "id=key,text=spoken"; when empty, only the
  // built-in aliases apply.
  std::string column_map;
  std::string expected;  // the line objects as a JSON array
};

// Runs the cases in one folder, where a repeated file name simply overwrites the previous script.
// A failed ASSERT_TRUE returns from this helper, so the cases after a refused script do not run,
// while a mere mismatch in the rows lets the loop go on.
void expect_reads(const std::vector<Readable>& cases) {
  ScriptFolder folder;
  for (const Readable& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = folder.read(c.file, c.bytes, c.column_map);
    ASSERT_TRUE(rows) << rows.error().joined();
    // Both sides are parsed values, so spacing and line breaks inside the expected JSON do not
    // matter.
    EXPECT_EQ(as_array(*rows), json::Value::parse(c.expected)) << json::write(as_array(*rows));
  }
}

struct Refused {
  const char* name;
  std::string file;
  std::string bytes;
  std::string message;
};

// Passes no column map, so these scripts fail under the built-in aliases alone. A script that is
// accepted by mistake ends the loop, since it has no error to compare.
void expect_refused(const std::vector<Refused>& cases) {
  ScriptFolder folder;
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = folder.read(c.file, c.bytes);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().text(), c.message) << rows.error().joined();
  }
}

// The column map is tried before the aliases: "direction=speaker" turns Speaker into direction,
// not character. A pair splits at its first equals sign, so "text=a=b" maps the header "a=b".
// Entries without an equals sign are skipped, and the field comes back as the map spells it, hence
// "Text". A header that matches neither is trimmed and lowercased, beyond ASCII too, as Über
// shows.
TEST(Column, AliasesAndColumnMap) {
  struct Case {
    std::string header;
    std::string map;
    std::string field;
  };
  const std::vector<Case> cases = {
      {" Speaker ", "", "character"},
      {"LINE", "", "text"},
      {"Prompt", "", "text"},
      {"content", "", "text"},
      {"Dialogue", "", "text"},
      {"Notes", "", "direction"},
      {"comments", "", "direction"},
      {"Line_ID", "", "id"},
      {"FileName", "", "id"},
      {"file_name", "", "id"},
      {"Language", "", "locale"},
      {"Tags", "", "tags"},
      {"Mood Board", "", "mood board"},
      {"SPOKEN", "text=Spoken", "text"},
      {"spoken", "junk, text = SPOKEN ", "text"},
      {"Speaker", "direction=speaker", "direction"},
      {"a=b", "text=a=b", "text"},
      {"Said", "Text=said", "Text"},
      {"Other", "text=Spoken", "other"},
      {"ÉCRIT", "text=écrit", "text"},
      // The map's header is compared ignoring ASCII case only.
      {"écrit", "text=ÉCRIT", "écrit"},
      {"\u3000Speaker\u00A0", "", "character"},
      {"Über", "", "über"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header + " / " + c.map);
    EXPECT_EQ(script::column(c.header, c.map), c.field);
  }
}

// Inside quotes a doubled quote stands for one, and commas and line breaks are kept as they are,
// CRLF included. When two headers mean the same field, the first fixes its position and the last
// supplies the value: Notes "one" and Comments "two" give a leading direction of "two". An empty
// file and a lone header are valid scripts with no lines.
TEST(ReadScript, Csv) {
  expect_reads({
      {"aliases", "script.csv", "Speaker,Line\nAda,Hello\n", "",
       R"([{"character":"Ada","text":"Hello"}])"},
      {"column map", "script.csv", "ID,SPOKEN\nx1,Hi\n", "text=Spoken",
       R"([{"id":"x1","text":"Hi"}])"},
      {"quoted fields", "script.csv",
       "id,text,notes\r\na,\"Hello, \"\"you\"\"\r\nthere\",\"\"\r\nb,plain,x\r\n", "",
       R"([{"id":"a","text":"Hello, \"you\"\r\nthere","direction":""},
           {"id":"b","text":"plain","direction":"x"}])"},
      {"byte order mark", "script.csv", "\xEF\xBB\xBFid,text\na,Hi\n", "",
       R"([{"id":"a","text":"Hi"}])"},
      {"repeated field keeps its place and the last cell", "script.csv",
       "Notes,text,Comments\none,Hi,two\n", "", R"([{"direction":"two","text":"Hi"}])"},
      {"no final line break, blank lines skipped", "script.csv", "id,text\n\na,Hi\n\nb,Yo", "",
       R"([{"id":"a","text":"Hi"},{"id":"b","text":"Yo"}])"},
      {"header only", "script.csv", "id,text\n", "", "[]"},
      {"empty file", "script.csv", "", "", "[]"},
      {"extension in capitals", "SCRIPT.CSV", "id,text\na,Hi\n", "", R"([{"id":"a","text":"Hi"}])"},
  });
}

TEST(ReadScript, Json) {
  Project project = Project::create("Demo");
  project.lines.push_back(testing::make_line("a", "Hello"));
  project.lines[0].character = "Ada";
  // The expected text comes from the same serializer that writes the project, so the case keeps
  // matching when a line record gains fields.
  const json::Value written = json::to_value(project.lines[0]);
  // Values keep their JSON type, so the id 7 stays a number. Keys are renamed as CSV headers are,
  // and a second key for the same field replaces the value but not the position.
  expect_reads({
      {"array with aliases", "script.json", R"([{"Speaker":"Ada","prompt":"Hi","id":7}])", "",
       R"([{"character":"Ada","text":"Hi","id":7}])"},
      {"object with lines", "script.json", R"({"name":"x","lines":[{"text":"Hi","tags":["a"]}]})",
       "", R"([{"text":"Hi","tags":["a"]}])"},
      {"a later key for the same field replaces the value in place", "script.json",
       R"([{"line":"first","id":"x","Text":"second"}])", "", R"([{"text":"second","id":"x"}])"},
      {"column map", "script.json", R"([{"Said":"Hi"}])", "text=said", R"([{"text":"Hi"}])"},
      {"a whole project file", "project.json", json::write_record(project), "",
       "[" + json::write(written) + "]"},
      {"byte order mark", "script.json", "\xEF\xBB\xBF[]", "", "[]"},
  });
}

// A backslash decides whether a pipe is text or a border. In the row a|x\|| the first pipe after x
// is escaped and the second closes the row, leaving "x|"; in a row that ends with \| the pipe
// belongs to the cell and the outer border is simply absent. Blank lines between rows do not end
// the table, and <br> becomes a line break.
TEST(ReadScript, MarkdownTable) {
  expect_reads({
      {"aliases, escaped pipes and line breaks", "script.md",
       "\n\n| ID | Speaker | Line |\n|---|:--:|--:|\n| a | Ada | Hi \\| there<br>next |\n\n"
       "| b | Bo | Yo |\n",
       "", R"([{"id":"a","character":"Ada","text":"Hi | there\nnext"},
              {"id":"b","character":"Bo","text":"Yo"}])"},
      {"escaped pipe at the end of the last cell", "script.markdown", "id|text\n-|-\na|x\\||\n", "",
       R"([{"id":"a","text":"x|"}])"},
      {"escaped pipe ending a row without its outer pipe", "script.md",
       "| id | text |\n|---|---|\n| a | x \\|\n", "", R"([{"id":"a","text":"x |"}])"},
      {"control characters are cell text", "script.md", "| id | text |\n|---|---|\n| a | \x01 |\n",
       "", R"([{"id":"a","text":"\u0001"}])"},
      {"column map", "script.md", "| Key | Spoken |\n| --- | --- |\n| k | Hi |\n",
       "id=key,text=spoken", R"([{"id":"k","text":"Hi"}])"},
  });
}

// Headings of level one, two and three open a chapter, a scene and a line; deeper ones are
// ordinary text. Names become ids in lower case with runs of white space as one underscore, unless
// braces give the id: "{p1}" sets p1 and "{}" sets an empty one. A new chapter resets the scene.
// In the first case the Speaker line stays in the text although the field lines after it are still
// taken out, and the text is trimmed at its ends but keeps inner indents.
TEST(ReadScript, MarkdownDialogue) {
  expect_reads({
      {"headings, names and field lines", "script.md",
       "# Part One {p1}\n\n## The Market\n\n### intro_001\n**Character:** Ada\n"
       "**Speaker:** Bo\n**Variant of:** x\n**File name:** f.a\n**Direction:** a<br>b\n\n"
       "Hello\n  there  \n\n### intro_002\nBye\n",
       "",
       R"([{"id":"intro_001","chapter":"p1","scene":"the_market",
            "text":"**Speaker:** Bo\n\nHello\n  there","character":"Ada","variant_of":"x",
            "file_stem":"f.a","direction":"a\nb"},
           {"id":"intro_002","chapter":"p1","scene":"the_market","text":"Bye"}])"},
      {"a chapter heading clears the scene", "script.md",
       "# C1\n### a\nx\n## Scene  Two\n### b\ny\n#### not a heading\n# C2 {}\n### c\nz\n", "",
       R"([{"id":"a","chapter":"c1","scene":"","text":"x"},
           {"id":"b","chapter":"c1","scene":"scene_two","text":"y\n#### not a heading"},
           {"id":"c","chapter":"","scene":"","text":"z"}])"},
      {"names split at any white space", "script.md",
       "# Act\u00A0One\n## \u3000The\u2003Market\u00A0\n### a\nx\u00A0\n", "",
       R"([{"id":"a","chapter":"act_one","scene":"the_market","text":"x"}])"},
      {"fields may set the id and text", "script.md", "###\n**ID:** z\n**Text:** Hi\nmore\n", "",
       R"([{"id":"z","chapter":"","scene":"","text":"Hi\nmore"}])"},
  });
}

TEST(ReadScript, RefusesMalformedFiles) {
  expect_refused({
      {"unknown extension", "script.txt", "id,text\n", "Choose a CSV, JSON or Markdown script"},
      {"no extension", "script", "id,text\n", "Choose a CSV, JSON or Markdown script"},
      {"truncated quote", "script.csv", "id,text\na,\"Hello\nb,c\n",
       "Invalid CSV at line 2: a quoted field is not closed"},
      {"too many fields", "script.csv", "id,text\na,b\nc,d,e\n",
       "Invalid CSV at line 3: 3 fields, but the header has 2"},
      {"too few fields", "script.csv", "id,text\na\n",
       "Invalid CSV at line 2: 1 fields, but the header has 2"},
      {"text after a closing quote", "script.csv", "id,text\na,\"b\"c\n",
       "Invalid CSV at line 2: text after a closing quote"},
      {"JSON object without lines", "script.json", R"({"name":"x"})",
       "Expected a JSON array of lines"},
      {"JSON lines that are no array", "script.json", R"({"lines":{}})",
       "Expected a JSON array of lines"},
      {"JSON number", "script.json", "3", "Expected a JSON array of lines"},
      {"JSON item that is no object", "script.json", R"([{"text":"a"},"b"])",
       "Expected a line object"},
      {"table without a text column", "script.md", "| id | who |\n|---|---|\n| a | b |\n",
       "Invalid Markdown table at line 1 or 2"},
      {"table without a header", "script.md", "|---|---|\n| a | Hi |\n",
       "Invalid Markdown table at line 1 or 2"},
      {"table without a separator", "script.md", "| id | text |\n| a | Hi |\n",
       "Invalid Markdown table at line 1 or 2"},
      {"table row with another cell count", "script.md",
       "\n| id | text |\n|---|---|\n| a | Hi |\n| b |\n", "Invalid table at line 5"},
      {"table without rows", "script.md", "| id | text |\n|---|---|\n\n",
       "No Markdown dialogue at line 1"},
      {"stray text before the first line", "script.md", "\n\n# C\n\nstray\n",
       "Unexpected Markdown at line 5"},
      {"headings only", "script.md", "# C\n## S\n", "No Markdown dialogue at line 1"},
      {"empty Markdown", "script.md", "\n  \n", "No Markdown dialogue at line 1"},
      {"not UTF-8", "script.csv", "id,text\na,caf\xE9\n", "Script is not UTF-8 text"},
      {"overlong UTF-8", "script.md", "### a\n\xC0\xAF\n", "Script is not UTF-8 text"},
  });
}

TEST(ReadScript, JsonSyntaxErrorIsTheReadersMessage) {
  ScriptFolder folder;
  auto rows = folder.read("script.json", "[{\"text\": }]");
  ASSERT_FALSE(rows);
  // Checks only the position part of the message, because the rest is worded by the JSON reader.
  EXPECT_NE(rows.error().text().find(" at line 1 column "), std::string::npos)
      << rows.error().joined();
}

TEST(ReadScript, MissingFileIsAnInputOutputError) {
  ScriptFolder folder;
  auto rows = script::read_script(folder.path() / "missing.csv", "");
  ASSERT_FALSE(rows);
  // The io flag marks a failure to read the file, as distinct from a script with bad content.
  EXPECT_TRUE(rows.error().io);
  EXPECT_EQ(rows.error().text(), "Cannot read " + (folder.path() / "missing.csv").string());
}

TEST(ReadScript, RefusesAFileAboveTheSizeCap) {
  ScriptFolder folder;
  const std::filesystem::path path = folder.write("huge.csv", "id,text\n");
  // Sparse, so the test costs no disk space; only the cap's worth is ever read.
  std::filesystem::resize_file(path, 200u << 20);
  // The file is now 200 MiB, well over the cap. Its header is valid CSV, so size is the reason for
  // the refusal.
  auto rows = script::read_script(path, "");
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().text(), "Script is larger than 64 MiB");

  // One byte over the cap, given as text. The run of letters is no valid Markdown dialogue either,
  // so the message also shows that size is checked before the content.
  const std::string text(script::max_script_bytes + 1, 'a');
  auto parsed = script::parse_script("big.md", text, "");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().text(), "Script is larger than 64 MiB");
}

// The path only supplies the extension here; no such folder or file exists.
TEST(ParseScript, TextWithoutAFile) {
  auto rows = script::parse_script("folder/Script.Markdown", "### a\nHi\n", "");
  ASSERT_TRUE(rows) << rows.error().joined();
  EXPECT_EQ(as_array(*rows),
            json::Value::parse(R"([{"id":"a","chapter":"","scene":"","text":"Hi"}])"));
  // The byte FF never occurs in UTF-8, so text passed in directly gets the encoding check too.
  EXPECT_FALSE(script::parse_script("script.csv", "id,text\na,\xFF\n", ""));
}

}  // namespace
}  // namespace quorvel_core
