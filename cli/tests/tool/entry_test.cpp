/*
 * Pins how the tool turns errors and JSON results into exit codes, how it spots JSON mode in the
 * raw arguments, and which of two streams a result is printed to. The tests are tables whose rows
 * go straight to the functions under test, without starting a process. Errors are built with
 * `chain` or `Error::os`, results are parsed from JSON text, and `printed` captures both streams
 * so that a test can also demand that one stays empty.
 */
#include <errno.h>

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "quorvel/cli/entry.hpp"

namespace quorvel_cli {
namespace {

namespace json = quorvel_core::json;
using quorvel_core::Error;

// The messages keep the order given, and the cases depend on it: an audio message in first place
// gives 5, the same message in second place gives 3.
Error chain(std::initializer_list<const char*> messages) {
  Error error;
  for (const char* message : messages) error.chain.emplace_back(message);
  return error;
}

// Matching is by text and is case-sensitive. An operating system error comes before the audio
// rule: ENOENT under "Audio decoding error" still gives 4, not 5.
TEST(ExitCode, OfErrors) {
  const struct {
    const char* name;
    Error error;
    int code;
  } cases[] = {
      {"plain", chain({"Unknown line L1"}), 3},
      {"audio first", chain({"Audio device error", "no device"}), 5},
      {"audio in lower case", chain({"audio device error"}), 3},
      {"audio not first", chain({"Cannot open", "Audio device error"}), 3},
      {"LAME anywhere", chain({"Export failed", "LAME refused the rate"}), 5},
      {"MP3 anywhere", chain({"Export failed", "bad MP3 frame"}), 5},
      {"mp3 in lower case", chain({"Export failed", "bad mp3 frame"}), 3},
      {"missing file under an audio message",
       Error::os("Cannot open take.wav", ENOENT).context("Audio decoding error"), 4},
      {"permission denied", Error::os("Cannot write project.json", EACCES), 4},
  };
  for (const auto& c : cases) EXPECT_EQ(exit_code(c.error), c.code) << c.name;
}

// Failure takes an object whose `ok` is the boolean false. The string "false", a missing key, an
// object inside an array and a bare false all count as success.
TEST(ExitCode, OfResults) {
  const struct {
    const char* value;
    int code;
  } cases[] = {
      {R"({"ok":false,"errors":["x"]})", 3},
      {R"({"ok":true})", 0},
      {R"({"ok":"false"})", 0},
      {R"({"errors":[]})", 0},
      {R"([{"ok":false}])", 0},
      {"false", 0},
  };
  // The parse result is dereferenced unchecked, so each row has to be valid JSON.
  for (const auto& c : cases) EXPECT_EQ(exit_code(*json::parse(c.value)), c.code) << c.value;
}

// The flag is looked for in the raw arguments, with no knowledge of the grammar, so "--json"
// counts even as the value of `--text` or as the very first element.
TEST(JsonMode, ExactArgumentAnywhere) {
  const struct {
    std::vector<std::string> args;
    bool on;
  } cases[] = {
      {{"quorvel", "--json", "list"}, true},
      {{"quorvel", "list", "--json"}, true},
      {{"quorvel", "edit-line", "L1", "--text", "--json"}, true},
      {{"--json"}, true},
      {{"quorvel", "--json=true", "list"}, false},
      {{"quorvel", "--JSON", "list"}, false},
      {{"quorvel", " --json", "list"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json_mode(c.args), c.on) << ::testing::PrintToString(c.args);
}

struct Printed {
  std::string out;
  std::string err;
};

Printed printed(const char* value, int code, bool as_json) {
  std::ostringstream out, err;
  print(*json::parse(value), code, as_json, out, err);
  return {out.str(), err.str()};
}

TEST(Print, LineListingInText) {
  // Two characters longer than the id column of 28 (L1 plus 26 spaces), to show that a long id is
  // kept whole and pushes the rest of its row right. The status column is 16 wide: recorded is 8
  // letters plus 8 spaces.
  const std::string long_id(30, 'x');
  const Printed got =
      printed((R"({"ok":true,"count":3,"lines":[{"id":"L1","status":"recorded","text":"Hello."},)"
               R"({"id":")" +
               long_id +
               R"(","status":"needs_rerecord","text":"Bye."},)"
               R"({"id":"Ärger","status":"unrecorded","text":"Tschüß."}]})")
                  .c_str(),
              0, false);
  const auto spaces = [](size_t n) { return std::string(n, ' '); };
  // Widths count characters: the 5 letters of Ärger take 6 bytes.
  EXPECT_EQ(got.out, "L1" + spaces(26) + " recorded" + spaces(8) + " Hello.\n" +  //
                         long_id + " needs_rerecord" + spaces(2) + " Bye.\n" +    //
                         "\xC3\x84rger" + spaces(23) + " unrecorded" + spaces(6) +
                         " Tsch\xC3\xBC\xC3\x9F.\n");
  EXPECT_EQ(got.err, "");
}

// Standard error is used when the code is not 0 and the mode is text. In JSON mode a failure stays
// on standard output, compact and on one line, so a caller has one stream to parse.
TEST(Print, ChannelsByModeAndCode) {
  const struct {
    const char* name;
    const char* value;
    int code;
    bool as_json;
    const char* out;
    const char* err;
  } cases[] = {
      {"empty listing prints nothing", R"({"ok":true,"count":0,"lines":[]})", 0, false, "", ""},
      {"other values pretty", R"({"ok":true,"path":"a"})", 0, false,
       "{\n  \"ok\": true,\n  \"path\": \"a\"\n}\n", ""},
      {"a failure in text goes to stderr", R"({"ok":false,"error":"Nope"})", 3, false, "",
       "{\n  \"ok\": false,\n  \"error\": \"Nope\"\n}\n"},
      {"a failure in json goes to stdout", R"({"ok":false,"error":"Nope"})", 3, true,
       "{\"ok\":false,\"error\":\"Nope\"}\n", ""},
      {"listing in json stays whole", R"({"ok":true,"lines":[{"id":"L1"}]})", 0, true,
       "{\"ok\":true,\"lines\":[{\"id\":\"L1\"}]}\n", ""},
      {"lines that are not an array", R"({"ok":true,"lines":3})", 0, false,
       "{\n  \"ok\": true,\n  \"lines\": 3\n}\n", ""},
  };
  for (const auto& c : cases) {
    const Printed got = printed(c.value, c.code, c.as_json);
    EXPECT_EQ(got.out, c.out) << c.name;
    EXPECT_EQ(got.err, c.err) << c.name;
  }
}

TEST(Failure, KeysInOrder) {
  // Compares the written text, so the order of the keys counts as well as their values.
  EXPECT_EQ(json::write(failure("A: b")), R"({"ok":false,"error":"A: b"})");
}

}  // namespace
}  // namespace quorvel_cli
