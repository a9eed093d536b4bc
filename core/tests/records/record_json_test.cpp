#include "quorvel/core/record_json.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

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

TEST(RecordJson, EveryRecordRoundTripsByteForByte) {
  struct Case {
    std::string (*reread)(const std::string&, Style);
    std::string text;
  };
  const Case cases[] = {
      {reread<Line>,
       R"({"id":"l","text":"","file_stem":null,"chapter":null,"scene":null,"character":null,"locale":null,"variant_of":null,"tags":[],"direction":"","status":"unrecorded","archived":true,"active_take_id":null,"takes":[],"line_notes":[{"b":null,"a":-1.5e-7}]})"},
      {reread<Take>,
       R"({"id":"t","file":"f","recorded_at":"","duration_ms":0,"sample_rate":4294967295,"channels":65535,"bit_depth":65535,"peak_dbfs":-0.0,"clipped":true,"text_sha256":"","trashed":true,"notes":"\u0000\u001f","xruns":18446744073709551615})"},
      {reread<Piece>,
       R"({"source":"a b/é.wav","start_sample":18446744073709551614,"end_sample":18446744073709551615})"},
      {reread<Format>, R"({"sample_rate":0,"channels":0,"bit_depth":0})"},
      {reread<episode::Episode>,
       R"({"id":"ep_1000","title":"T","hosts":["",""],"tracks":["a","b"],"outline":"o\n","notes":""})"},
      {reread<transcript::Transcript>,
       R"({"engine":"mixed","locale":"","words":[{"text":"a","start_sample":0,"end_sample":1}],"partial":true})"},
      {reread<transcript::Word>,
       R"({"recognition":{"confidence_percent":255},"text":"w","start_sample":18446744073709551615,"end_sample":0})"},
      {reread<transcript::WordRecognition>, R"({"original":"","alternatives":["x",""]})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.reread(c.text, Style::compact), c.text);
    const std::string pretty = c.reread(c.text, Style::pretty);
    EXPECT_EQ(c.reread(pretty, Style::pretty), pretty);
    EXPECT_EQ(c.reread(pretty, Style::compact), c.text);
  }
}

TEST(RecordJson, LineWithoutOptionalTextsReadsBackTheSame) {
  Line line;
  line.id = "l";
  line.text = "t";
  const std::string text = json::write_record(line);
  EXPECT_EQ(
      text,
      R"({"id":"l","text":"t","file_stem":null,"chapter":null,"scene":null,"character":null,"locale":null,"variant_of":null,"tags":[],"direction":"","status":"unrecorded","archived":false,"active_take_id":null,"takes":[]})");
  auto back = json::read<Line>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, line);
  auto from_value = json::from_value<Line>(json::to_value(line));
  ASSERT_TRUE(from_value);
  EXPECT_EQ(*from_value, line);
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
  // Width limits of the unsigned fields.
  EXPECT_EQ(error_of<Take>(R"({"id":"t","file":"f","sample_rate":4294967296})"),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 45");
  EXPECT_EQ(error_of<Take>(R"({"id":"t","file":"f","xruns":18446744073709551616})"),
            "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 "
            "column 49");
  EXPECT_EQ(error_of<Take>(R"({"id":"t","file":"f","xruns":1e400})"),
            "invalid type: floating point `1e400`, expected u64 at line 1 column 34");
  EXPECT_EQ(
      error_of<Piece>(R"({"source":"s","start_sample":0,"end_sample":-18446744073709551616})"),
      "invalid type: floating point `-18446744073709551616.0`, expected u64 at line 1 "
      "column 65");
  // The format keys of a take are read after its own keys: a missing required key or a
  // repeated take key is reported first, then format problems in the order they came.
  EXPECT_EQ(error_of<Take>(R"({"id":"t","sample_rate":"x"})"),
            "missing field `file` at line 1 column 28");
  EXPECT_EQ(error_of<Take>(R"({"sample_rate":1,"sample_rate":2,"id":"a","id":"b","file":"f"})"),
            "duplicate field `id` at line 1 column 46");
  EXPECT_EQ(error_of<Take>(R"({"id":"t","file":"f","channels":1.5,"channels":2})"),
            "invalid type: floating point `1.5`, expected u16 at line 1 column 35");
  EXPECT_EQ(error_of<Take>(R"({"id":"t","file":"f","bit_depth":8,"channels":2,"channels":"x"})"),
            "duplicate field `channels` at line 1 column 58");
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
      reread<transcript::Word>(
          R"({"text":"w","start_sample":1,"end_sample":2,"recognition":{"alternatives":[]}})"),
      R"({"recognition":{},"text":"w","start_sample":1,"end_sample":2})");
  EXPECT_EQ(reread<transcript::Word>(
                R"({"recognition":null,"text":"w","start_sample":1,"end_sample":2})"),
            R"({"text":"w","start_sample":1,"end_sample":2})");
  // Keys the transcript records do not know are dropped.
  EXPECT_EQ(
      reread<transcript::Transcript>(
          R"({"x":1,"engine":"e","locale":"l","words":[{"text":"w","start_sample":1,"end_sample":2,"y":[],"recognition":{"z":{}}}]})"),
      R"({"engine":"e","locale":"l","words":[{"recognition":{},"text":"w","start_sample":1,"end_sample":2}]})");
  auto transcript = json::read<transcript::Transcript>(R"(["e","l",[]])");
  ASSERT_TRUE(transcript);
  EXPECT_FALSE(transcript->partial);
  EXPECT_EQ(error_of<transcript::Transcript>(R"(["e","l"])"),
            "invalid length 2, expected struct Transcript with 4 elements at line 1 column 9");
  auto episode = json::read<episode::Episode>(R"(["e","t",["a","b"],["c","d"]])");
  ASSERT_TRUE(episode);
  EXPECT_EQ(episode->outline, "");
  EXPECT_EQ(episode->notes, "");
  EXPECT_EQ(error_of<episode::Episode>(R"(["e","t",["a","b"]])"),
            "invalid length 3, expected struct Episode with 6 elements at line 1 column 19");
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
                         {-6.020599913279624, "-6.020599913279624"},
                         // Plain decimals, with ".0" on integral values, between 1e-5 and 1e16.
                         {100000.0, "100000.0"},
                         {-1e15, "-1000000000000000.0"},
                         {123456789012.0, "123456789012.0"},
                         {12.5, "12.5"},
                         {0.00001, "0.00001"},
                         {-0.000123, "-0.000123"},
                         {1e16, "1e16"},
                         {-2.5e20, "-2.5e20"},
                         {1e-6, "1e-6"},
                         {1.5e-7, "1.5e-7"},
                         {1.7976931348623157e308, "1.7976931348623157e308"}};
  for (const auto& c : floats) {
    std::string out;
    json::append_double(out, c.value);
    EXPECT_EQ(out, c.text);
    auto back = json::parse(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get<double>(), c.value);
  }
  // Any double reads back unchanged.
  std::mt19937_64 bits(7);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::bit_cast<double>(bits());
    if (!std::isfinite(value)) continue;
    std::string out;
    json::append_double(out, value);
    auto back = json::parse(out);
    ASSERT_TRUE(back) << out;
    EXPECT_EQ(back->get<double>(), value) << out;
    EXPECT_NE(out.find_first_of(".e"), std::string::npos) << out;
  }
  auto loud = json::read<Take>(R"({"id":"t","file":"f","peak_dbfs":1e5})");
  ASSERT_TRUE(loud);
  EXPECT_NE(json::write_record(*loud, json::Style::compact).find(R"("peak_dbfs":100000.0,)"),
            std::string::npos);
  EXPECT_EQ(json::write(json::Value("a\x01\x1f\"\\/\n é\x7f")),
            "\"a\\u0001\\u001f\\\"\\\\/\\n é\x7f\"");
  EXPECT_EQ(json::write(json::Value(std::string("ok\xff\xc3(x"))),
            "\"ok\xEF\xBF\xBD\xEF\xBF\xBD(x\"");
  EXPECT_EQ(json::write(json::Value::parse("[18446744073709551615,-9223372036854775808,1.5]")),
            "[18446744073709551615,-9223372036854775808,1.5]");
  auto big = json::parse("18446744073709551616");
  ASSERT_TRUE(big);
  EXPECT_TRUE(big->is_number_float());
  // Too small for a double reads as zero; too large is refused.
  EXPECT_EQ(json::write(json::parse("[1e-400,-1e-400,0.0000000000e-99999999999999999999]").value()),
            "[0.0,-0.0,0.0]");
  EXPECT_FALSE(json::parse("1e400"));
  EXPECT_FALSE(json::parse("-123.4e99999999999999999999"));
  auto take = json::read<Take>(R"({"id":"t","file":"f","peak_dbfs":-1e-400})");
  ASSERT_TRUE(take) << take.error().text();
  EXPECT_EQ(take->peak_dbfs, 0.0);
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
  // The same in an object large enough to be indexed while it is read.
  std::string many = "{";
  std::string expected = "{";
  for (int i = 0; i < 100; ++i) {
    many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    expected += "\"k" + std::to_string(i) + "\":" + (i == 3 || i == 40 ? "-1" : std::to_string(i));
    expected += i == 99 ? "}" : ",";
  }
  many += R"("k40":-1,"k3":-1})";
  auto large = json::parse(many);
  ASSERT_TRUE(large);
  EXPECT_EQ(json::write(*large), expected);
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
