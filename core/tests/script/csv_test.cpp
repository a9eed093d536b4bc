/*
 * Fixes the CSV dialect in both directions: what the writer quotes, what the reader accepts, and
 * which line an error names. Records written by append must come back from read unchanged, even
 * with quotes and line breaks in their fields. Reading also compares a record's width with that of
 * the first one, the header.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/csv.hpp"

namespace quorvel_core {
namespace {

TEST(Csv, WriterQuotesOnlyWhenNeeded) {
  struct Case {
    std::string field;
    std::string written;
  };
  // Commas, quotes, LF and CR call for quoting, and inner quotes are doubled; outer spaces and
  // non-ASCII letters do not.
  const std::vector<Case> cases = {
      {"plain text", "plain text"},
      {"", ""},
      {" spaced ", " spaced "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"café", "café"},
  };
  for (const Case& c : cases) EXPECT_EQ(csv::field(c.field), c.written) << c.field;
}

TEST(Csv, WrittenRecordsReadBack) {
  const std::vector<csv::Record> records = {
      {"id", "text", "tags"},
      {"a", "Hello, \"you\"\nthere", "x;y"},
      {"", "", ""},
      {"b", "\r\n", "end,"},
  };
  std::string text;
  for (const csv::Record& record : records) csv::append(text, record);
  EXPECT_EQ(text.substr(0, 13), "id,text,tags\n");
  auto read = csv::read(text);
  ASSERT_TRUE(read) << read.error().joined();
  EXPECT_EQ(*read, records);
}

TEST(Csv, LoneEmptyFieldIsNotAnEmptyLine) {
  std::string text;
  csv::append(text, {"text"});
  // A bare line break would look like an empty line, so a record of one empty field is written as
  // two quotes.
  csv::append(text, {""});
  EXPECT_EQ(text, "text\n\"\"\n");
  auto read = csv::read(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (std::vector<csv::Record>{{"text"}, {""}}));
}

TEST(Csv, ReaderEdges) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<csv::Record> records;
  };
  const std::vector<Case> cases = {
      {"trailing comma gives an empty last field", "a,b\n1,\n", {{"a", "b"}, {"1", ""}}},
      {"lone CR ends a record", "a\rb\r", {{"a"}, {"b"}}},
      {"quote inside an unquoted field is kept", "a\nsay \"hi\"\n", {{"a"}, {"say \"hi\""}}},
      {"quoted empty field", "a,b\n\"\",x\n", {{"a", "b"}, {"", "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = csv::read(c.text);
    ASSERT_TRUE(read) << read.error().joined();
    EXPECT_EQ(*read, c.records);
  }
}

TEST(Csv, ErrorsNameTheLine) {
  // The line of an unclosed quote is where it opened, after line breaks in earlier fields.
  auto read = csv::read("a,b\n\"one\ntwo\",x\ny,\"open\n\n");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "Invalid CSV at line 4: a quoted field is not closed");
  read = csv::read("a,b\n\"one\ntwo\",x\ny,z,w\n");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "Invalid CSV at line 4: 3 fields, but the header has 2");
}

}  // namespace
}  // namespace quorvel_core
