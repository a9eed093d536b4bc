#include "quorvel/core/record_json.hpp"

#include <gtest/gtest.h>

#include "quorvel/core/json_writer.hpp"

namespace quorvel_core {
namespace {

using json::Style;

template <class T>
std::string reread(const std::string& text, Style style = Style::compact) {
  auto record = json::read<T>(text);
  EXPECT_TRUE(record) << (record ? "" : record.error().text());
  return record ? json::write_record(*record, style) : "";
}

template <class T>
std::string error_of(std::string_view text) {
  auto record = json::read<T>(text);
  return record ? "read" : record.error().text();
}

TEST(ProjectJson, MinimalProjectGainsEveryKeyButEpisodes) {
  auto project = json::read<Project>(R"({"schema_version":1,"name":"P","lines":[]})");
  ASSERT_TRUE(project);
  EXPECT_EQ(project->locale, "en-US");
  EXPECT_EQ(project->audio, (Format{48000, 1, 24}));
  EXPECT_EQ(json::write_record(*project, Style::pretty),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"name\": \"P\",\n"
            "  \"locale\": \"en-US\",\n"
            "  \"audio\": {\n"
            "    \"sample_rate\": 48000,\n"
            "    \"channels\": 1,\n"
            "    \"bit_depth\": 24\n"
            "  },\n"
            "  \"export_defaults\": {},\n"
            "  \"chapters\": [],\n"
            "  \"characters\": [],\n"
            "  \"lines\": []\n"
            "}");
}

TEST(ProjectJson, RoundTripsByteForByte) {
  const std::string cases[] = {
      R"({"schema_version":1,"name":"Ünïcode \"q\" \\ é","locale":"fr-FR","audio":{"sample_rate":44100,"channels":2,"bit_depth":16},"export_defaults":{"a":[1,-2,3.5],"b":{"z":1,"a":2}},"chapters":[{"id":"c1","title":"One"}],"characters":["Ann"],"lines":[{"id":"l1","text":"Hi\n\tthere","file_stem":"s","chapter":"c1","scene":null,"character":"Ann","locale":null,"variant_of":null,"tags":["a","b"],"direction":"softly","status":"recorded","archived":false,"active_take_id":"t001","takes":[{"id":"t001","file":"takes/l1/t001_20260101T000000000Z.wav","recorded_at":"2026-01-01T00:00:00Z","duration_ms":18446744073709551615,"sample_rate":48000,"channels":1,"bit_depth":24,"peak_dbfs":-3.25,"clipped":false,"text_sha256":"ab","trashed":false,"notes":"","xruns":0,"edits":[{"muted":true,"source":"a.wav","start_sample":0,"end_sample":18446744073709551615},{"source":"b.wav","start_sample":1,"end_sample":2}],"transcript":{"engine":"e","locale":"en-US","words":[{"recognition":{"original":"Hey","confidence_percent":90,"alternatives":["hay"]},"text":"Hi","start_sample":0,"end_sample":10},{"recognition":{},"text":"there","start_sample":10,"end_sample":20}],"partial":true},"original_transcript":{"engine":"e","locale":"en-US","words":[]},"voice":{"z":1,"a":2}}],"alpha":1,"zeta":null}],"episodes":[{"id":"ep_001","title":"T","hosts":["A","B"],"tracks":["ep_001_a","ep_001_b"],"outline":"","notes":"n"}],"updated_at":"2026-01-01T00:00:00Z"})",
      R"({"schema_version":0,"name":"","locale":"","audio":{"sample_rate":0,"channels":0,"bit_depth":0},"export_defaults":{},"chapters":[],"characters":[],"lines":[]})",
  };
  for (const auto& text : cases) {
    EXPECT_EQ(reread<Project>(text), text);
    const std::string pretty = reread<Project>(text, Style::pretty);
    EXPECT_EQ(reread<Project>(pretty, Style::pretty), pretty);
    EXPECT_EQ(reread<Project>(pretty), text);
  }
}

TEST(RecordJson, ErrorsNameTheFieldAndPosition) {
  EXPECT_EQ(error_of<Project>(R"({"schema_version":1,"name":"P"})"),
            "missing field `lines` at line 1 column 31");
  EXPECT_EQ(error_of<Project>(R"({"schema_version":1})"),
            "missing field `name` at line 1 column 20");
  EXPECT_EQ(error_of<Take>("{\n  \"id\": \"t1\",\n  \"id\": \"t2\"}"),
            "duplicate field `id` at line 3 column 6");
  EXPECT_EQ(error_of<Take>(R"({"id":"t","file":"f","sample_rate":1,"sample_rate":2})"),
            "duplicate field `sample_rate` at line 1 column 50");
  EXPECT_EQ(error_of<Line>(R"(["l1","text"])"),
            "invalid type: sequence, expected struct Line at line 1 column 1");
  EXPECT_EQ(error_of<Project>("[]"),
            "invalid type: sequence, expected struct Project at line 1 column 1");
  EXPECT_EQ(error_of<Take>(R"({"id":"t","file":"f","duration_ms":1.5})"),
            "invalid type: floating point `1.5`, expected u64 at line 1 column 38");
  EXPECT_EQ(error_of<Take>(R"({"id":"t","file":"f","duration_ms":-1})"),
            "invalid value: integer `-1`, expected u64 at line 1 column 37");
  EXPECT_EQ(error_of<Take>(R"({"id":"t","file":"f","duration_ms":1.0})"),
            "invalid type: floating point `1.0`, expected u64 at line 1 column 38");
  EXPECT_EQ(error_of<Take>(R"({"id":"t","file":"f","channels":65536})"),
            "invalid value: integer `65536`, expected u16 at line 1 column 37");
  EXPECT_EQ(error_of<Take>(R"({"id":"t","file":"f","peak_dbfs":null})"),
            "invalid type: null, expected f64 at line 1 column 37");
  EXPECT_EQ(error_of<Line>(R"({"id":"l","text":"t","archived":"no"})"),
            "invalid type: string \"no\", expected a boolean at line 1 column 36");
  EXPECT_EQ(error_of<transcript::Word>(R"([null,"w",1])"),
            "invalid length 3, expected struct Word with 4 elements at line 1 column 12");
  EXPECT_EQ(error_of<Piece>(R"([false,"a.wav",1])"),
            "invalid length 3, expected struct Piece with 4 elements at line 1 column 17");
  EXPECT_EQ(error_of<episode::Episode>(
                R"({"id":"e","title":"t","hosts":["a","b","c"],"tracks":["x","y"]})")
                .substr(0, 45),
            "invalid length 3, expected an array of length");
  EXPECT_EQ(error_of<transcript::WordRecognition>(R"({"confidence_percent":256})"),
            "invalid value: integer `256`, expected u8 at line 1 column 25");
  EXPECT_EQ(error_of<Format>(R"([1,2,3,4])"),
            "invalid length 4, expected fewer elements in array at line 1 column 9");
  EXPECT_EQ(error_of<Format>(R"({"sample_rate":1} x)"), "trailing characters at line 1 column 19");
}

TEST(RecordJson, ErrorsFromValuesCarryNoPosition) {
  auto line = json::from_value<Line>(json::Value::parse(R"({"id":"l"})"));
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error().text(), "missing field `text`");
}

TEST(RecordJson, UnknownKeysKeptOnlyWhereRecordsHaveExtra) {
  const std::string text =
      R"({"schema_version":1,"name":"P","audio":{"sample_rate":44100,"x":1},"lines":[{"zeta":{"b":1,"a":2},"id":"l","alpha":1,"text":"t","alpha":3,"takes":[{"id":"t","file":"f","sample_rate":44100,"k":true,"edits":[{"source":"s","start_sample":0,"end_sample":1,"y":2}]}]}],"episodes":[{"id":"e","title":"t","hosts":["a","b"],"tracks":["c","d"],"q":1}],"top":[]})";
  const std::string written = reread<Project>(text);
  EXPECT_EQ(
      written,
      R"({"schema_version":1,"name":"P","locale":"en-US","audio":{"sample_rate":44100,"channels":1,"bit_depth":24},"export_defaults":{},"chapters":[],"characters":[],"lines":[{"id":"l","text":"t","file_stem":null,"chapter":null,"scene":null,"character":null,"locale":null,"variant_of":null,"tags":[],"direction":"","status":"unrecorded","archived":false,"active_take_id":null,"takes":[{"id":"t","file":"f","recorded_at":"","duration_ms":0,"sample_rate":44100,"channels":1,"bit_depth":24,"peak_dbfs":0.0,"clipped":false,"text_sha256":"","trashed":false,"notes":"","xruns":0,"edits":[{"source":"s","start_sample":0,"end_sample":1}],"k":true}],"alpha":3,"zeta":{"b":1,"a":2}}],"episodes":[{"id":"e","title":"t","hosts":["a","b"],"tracks":["c","d"],"outline":"","notes":""}],"top":[]})");
}

TEST(RecordJson, ArrayFormsAndOmissions) {
  auto piece = json::read<Piece>(R"([false,"a.wav",1,2])");
  ASSERT_TRUE(piece);
  EXPECT_EQ(json::write_record(*piece), R"({"source":"a.wav","start_sample":1,"end_sample":2})");
  auto format = json::read<Format>("[44100]");
  ASSERT_TRUE(format);
  EXPECT_EQ(*format, (Format{44100, 1, 24}));
  auto recognition = json::read<transcript::WordRecognition>("[]");
  ASSERT_TRUE(recognition);
  EXPECT_EQ(*recognition, transcript::WordRecognition{});
  EXPECT_EQ(
      reread<transcript::Transcript>(R"({"engine":"e","locale":"l","words":[],"partial":false})"),
      R"({"engine":"e","locale":"l","words":[]})");
  EXPECT_EQ(
      reread<Take>(R"({"id":"t","file":"f","transcript":null,"edits":[]})"),
      R"({"id":"t","file":"f","recorded_at":"","duration_ms":0,"sample_rate":48000,"channels":1,"bit_depth":24,"peak_dbfs":0.0,"clipped":false,"text_sha256":"","trashed":false,"notes":"","xruns":0})");
}

TEST(JsonWriter, NumbersAndStrings) {
  struct Case {
    double value;
    std::string text;
  };
  const Case floats[] = {{0.0, "0.0"},
                         {-3.0, "-3.0"},
                         {0.1, "0.1"},
                         {-120.0, "-120.0"},
                         {1.0 / 3, "0.3333333333333333"},
                         {5e-324, "5e-324"},
                         {-6.020599913279624, "-6.020599913279624"}};
  for (const auto& c : floats) {
    std::string out;
    json::append_double(out, c.value);
    EXPECT_EQ(out, c.text);
    auto back = json::parse(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get<double>(), c.value);
  }
  EXPECT_EQ(json::write(json::Value("a\x01\x1f\"\\/\n é\x7f")),
            "\"a\\u0001\\u001f\\\"\\\\/\\n é\x7f\"");
  EXPECT_EQ(json::write(json::Value(std::string("ok\xff\xc3(x"))),
            "\"ok\xEF\xBF\xBD\xEF\xBF\xBD(x\"");
  EXPECT_EQ(json::write(json::Value::parse("[18446744073709551615,-9223372036854775808,1.5]")),
            "[18446744073709551615,-9223372036854775808,1.5]");
  auto big = json::parse("18446744073709551616");
  ASSERT_TRUE(big);
  EXPECT_TRUE(big->is_number_float());
}

TEST(JsonReader, RefusesDeepNestingAndMalformedText) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto value = json::parse(deep);
  ASSERT_FALSE(value);
  EXPECT_NE(value.error().text().find("recursion limit exceeded"), std::string::npos);
  auto project = json::read<Project>(R"({"schema_version":1,"name":"P","lines":[],"x":)" +
                                     std::string(5000, '{'));
  ASSERT_FALSE(project);
  const char* bad[] = {"",   "{",  "[1,]", "{\"a\":1,}", "\"\\ud800\"", "\"a\x01\"",
                       "01", "1.", "tru",  "\"\xff\"",   "{\"a\" 1}",   "nul"};
  for (const char* text : bad) EXPECT_FALSE(json::parse(text)) << text;
  auto duplicate = json::parse(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(duplicate);
  EXPECT_EQ(json::write(*duplicate), R"({"a":3,"b":2})");
}

TEST(TranscriptCheck, TimingRules) {
  using transcript::Transcript;
  using transcript::Word;
  struct Case {
    std::vector<Word> words;
    bool ok;
  };
  const Case cases[] = {
      {{}, true},
      {{Word{{}, "a", 0, 5}, Word{{}, "b", 5, 9}}, true},
      {{Word{{}, "a", 0, 5}, Word{{}, "b", 4, 9}}, false},
      {{Word{{}, "a", 3, 3}}, false},
      {{Word{{}, " \t\u00a0\u3000", 0, 3}}, false},
  };
  for (const auto& c : cases) {
    Transcript t{"e", "en-US", c.words, false};
    auto checked = t.check();
    EXPECT_EQ(bool(checked), c.ok);
    if (!checked) {
      EXPECT_EQ(checked.error().text(), "Invalid word timing");
    }
  }
}

}  // namespace
}  // namespace quorvel_core
