/*
 * Checks `validate_arguments` by running JSON arguments against a schema and comparing the full
 * error message. The table test shares one schema and its rows fix both the wording and the order
 * of the checks, since each row with several faults expects only the first to be reported. The
 * last two tests bring their own small schemas, for types the validator does not know and for how
 * enum entries are printed.
 */
#include <string>

#include <gtest/gtest.h>

#include "quorvel/cli/mcp/validation.hpp"

namespace quorvel_cli::mcp {
namespace {

namespace json = quorvel_core::json;

// A tool schema with each property shape the catalogue builds.
const char* const tool_schema = R"({
  "type": "object",
  "properties": {
    "id": {"type": "string", "description": "Stable line ID"},
    "offset": {"type": "integer", "minimum": 0},
    "limit": {"type": "integer", "minimum": 1},
    "threshold": {"type": "number", "minimum": -120, "maximum": 0},
    "ratio": {"type": "number", "minimum": 0.5},
    "commit": {"type": "boolean"},
    "format": {"type": "string", "enum": ["wav", "mp3", "both"]},
    "ids": {"type": "array", "items": {"type": "string"}, "minItems": 1, "uniqueItems": true},
    "lines": {"type": "array", "items": {"type": "object",
              "properties": {"text": {"type": "string"}}, "required": ["text"]}}
  },
  "required": ["id"],
  "additionalProperties": false
})";

// One row of the table: `name` identifies it in failure output, and `error` is both the expected
// message and the sign of whether the arguments should pass.
struct Case {
  const char* name;
  const char* arguments;
  const char* error;  // empty when the arguments pass
};

// Missing names are reported first, then arguments in the order the caller wrote them, so a bad
// `limit` before an unknown `foo` wins. Type comes before bounds: -1 for `limit` fails as no
// "integer", while 0 reaches the minimum check. Bounds are inclusive, as -120 and 0.5 pass. 2.0 is
// refused as an integer, but -3 is accepted as a number.
const Case cases[] = {
    {"all shapes pass",
     R"({"id":"L1","offset":0,"limit":1,"threshold":-120,"ratio":0.5,"commit":true,
         "format":"mp3","ids":["a","b"],"lines":[{"text":"Hi"}]})",
     ""},
    {"missing required", R"({})", "Missing id"},
    {"required is checked before unknown names", R"({"foo":1})", "Missing id"},
    {"unknown argument", R"({"id":"L1","foo":1})", "Unexpected argument. Check tools/list."},
    {"arguments checked in the caller's order", R"({"id":"L1","limit":0,"foo":1})",
     "Invalid limit: Minimum value is 1"},
    {"wrong type", R"({"id":7})", R"(Invalid id: Expected "string")"},
    {"negative integer fails the type first", R"({"id":"L1","limit":-1})",
     R"(Invalid limit: Expected "integer")"},
    {"fraction is no integer", R"({"id":"L1","offset":2.0})",
     R"(Invalid offset: Expected "integer")"},
    {"below minimum", R"({"id":"L1","limit":0})", "Invalid limit: Minimum value is 1"},
    {"negative minimum", R"({"id":"L1","threshold":-121})",
     "Invalid threshold: Minimum value is -120"},
    {"fractional minimum", R"({"id":"L1","ratio":0.25})", "Invalid ratio: Minimum value is 0.5"},
    {"above maximum", R"({"id":"L1","threshold":0.5})", "Invalid threshold: Maximum value is 0"},
    {"number takes integers", R"({"id":"L1","threshold":-3})", ""},
    {"boolean", R"({"id":"L1","commit":"yes"})", R"(Invalid commit: Expected "boolean")"},
    {"enum", R"({"id":"L1","format":"ogg"})",
     R"(Invalid format: Choose one of [String("wav"), String("mp3"), String("both")])"},
    {"empty list", R"({"id":"L1","ids":[]})", "Invalid ids: Empty list"},
    {"duplicate item", R"({"id":"L1","ids":["a","a"]})", "Invalid ids: Duplicate item"},
    {"element failures carry no index", R"({"id":"L1","ids":["a",3]})",
     R"(Invalid ids: Expected "string")"},
    {"nested objects", R"({"id":"L1","lines":[{"text":1}]})",
     R"(Invalid lines: Invalid text: Expected "string")"},
    {"nested required", R"({"id":"L1","lines":[{}]})", "Invalid lines: Missing text"},
    {"arguments must be an object", R"([])", R"(Expected "object")"},
};

TEST(ValidateArguments, Table) {
  const json::Value schema = *json::parse(tool_schema);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto arguments = json::parse(c.arguments);
    // Stops on a row whose JSON is malformed, so that a typo in the table is not mistaken for a
    // validation failure.
    ASSERT_TRUE(arguments) << arguments.error().joined();
    const quorvel_core::Status checked = validate_arguments(*arguments, schema);
    if (*c.error == '\0') {
      EXPECT_TRUE(checked) << checked.error().joined(": ");
    } else {
      // Must be an `ASSERT`: the next line reads the error, which exists only when validation
      // failed.
      ASSERT_FALSE(checked);
      // Each level of nesting adds a part to the error. For `[{"text":1}]` the parts are "Invalid
      // lines", "Invalid text" and the type message, joined with ": ".
      EXPECT_EQ(checked.error().joined(": "), c.error);
    }
  }
}

TEST(ValidateArguments, SchemaTypesTheValidatorDoesNotKnow) {
  const json::Value value = json::Value::object();
  // An unknown type accepts nothing, not even the empty object, and is printed as JSON, which is
  // why "map" keeps its quotes.
  EXPECT_EQ(validate_arguments(value, *json::parse(R"({"type":"map"})")).error().joined(),
            R"(Expected "map")");
  // A schema without a type is not a wildcard: the absent type is printed as null and the value is
  // refused.
  EXPECT_EQ(validate_arguments(value, json::Value::object()).error().joined(), "Expected null");
  // JSON Schema allows a list of types, but this validator does not look inside it: an object
  // fails against `["object"]`.
  EXPECT_EQ(validate_arguments(value, *json::parse(R"({"type":["object"]})")).error().joined(),
            R"(Expected ["object"])");
}

TEST(ValidateArguments, EnumEntriesAreShownInDebugForm) {
  const json::Value schema =
      *json::parse(R"({"type":"string","enum":["say \"hi\"", 1, true, null]})");
  // "x" matches no entry, so the message lists them all. Each is shown with its kind, with quotes
  // inside strings escaped; null stands bare.
  EXPECT_EQ(validate_arguments("x", schema).error().joined(),
            R"(Choose one of [String("say \"hi\""), Number(1), Bool(true), Null])");
}

}  // namespace
}  // namespace quorvel_cli::mcp
