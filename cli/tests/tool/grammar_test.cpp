/*
 * Feeds argument lists to `parse` in the same process and checks the typed command that comes
 * back, or the refusal. Accepted command lines go through `parsed_as`, which unwraps the result to
 * the subcommand expected. `RefusedNumbers` calls `parse` itself, because there the `ParseExit` is
 * what it wants to see. The cases cover the syntax of values; limits such as the highest allowed
 * peak are not applied at this stage.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/cli/grammar.hpp"

namespace quorvel_cli {
namespace {

// Returns a copy of the command, since the parse result dies with this call. A refusal or another
// subcommand is noted as a failure and gives a default T, so the caller's later checks still run
// and may fail as well.
template <class T>
T parsed_as(std::vector<std::string> args, CommandLine* whole = nullptr) {
  // The program name goes first, so the tests can list just what a user would type after it.
  args.insert(args.begin(), "quorvel");
  Parsed parsed = parse(args);
  if (auto* ended = std::get_if<ParseExit>(&parsed)) {
    ADD_FAILURE() << "refused: " << ended->message;
    return T{};
  }
  CommandLine& line = std::get<CommandLine>(parsed);
  // Filled before the subcommand is checked, so the globals arrive even when the type is wrong.
  // After a refusal `whole` keeps what it held before.
  if (whole) *whole = line;
  const T* command = std::get_if<T>(&line.command);
  if (!command) {
    ADD_FAILURE() << "another subcommand";
    return T{};
  }
  return *command;
}

TEST(Grammar, GlobalsBeforeOrAfterTheSubcommand) {
  CommandLine line;
  parsed_as<List>({"list"}, &line);
  EXPECT_EQ(line.project, ".");
  EXPECT_FALSE(line.json);
  parsed_as<List>({"list", "--project", "/p", "--json"}, &line);
  EXPECT_EQ(line.project, "/p");
  EXPECT_TRUE(line.json);
  // `--json` takes no value: the "a" after it is still read as the old id.
  const RenameId rename =
      parsed_as<RenameId>({"--project=/q", "rename-id", "--json", "a", "b"}, &line);
  EXPECT_EQ(line.project, "/q");
  EXPECT_EQ(rename.old, "a");
  EXPECT_EQ(rename.new_, "b");
}

// Options left out must be recognisable as such. Some have a default, such as "merge" or "en-US",
// some are an empty string, and others hold no value at all.
TEST(Grammar, DefaultsAndAbsentOptions) {
  const Init init = parsed_as<Init>({"init", "d", "--name", "N"});
  EXPECT_EQ(init.dir, "d");
  EXPECT_EQ(init.name, "N");
  EXPECT_EQ(init.locale, "en-US");

  const Import import = parsed_as<Import>({"import", "s.csv"});
  EXPECT_EQ(import.file, "s.csv");
  EXPECT_EQ(import.mode, "merge");
  EXPECT_EQ(import.column_map, "");
  EXPECT_EQ(import.auto_id_pattern, "");
  EXPECT_FALSE(import.sanitize || import.archive_missing || import.dry_run);

  const EditLine edit = parsed_as<EditLine>({"edit-line", "L1"});
  // Tests whether values are present, not what they are. An edit has to tell a text that was not
  // given from one set to something empty.
  EXPECT_FALSE(edit.archived || edit.status || edit.before || edit.fields.text);
  EXPECT_FALSE(edit.acknowledge);

  const AddLine add = parsed_as<AddLine>({"add-line", "--stdin-json"});
  EXPECT_TRUE(add.stdin_json);
  EXPECT_FALSE(add.id);

  const TakeCommand take = parsed_as<TakeCommand>({"take", "purge-trash"});
  EXPECT_EQ(take.action, "purge-trash");
  EXPECT_FALSE(take.id || take.take);

  const Export exported = parsed_as<Export>({"export"});
  EXPECT_FALSE(exported.bitrate || exported.normalize_lufs || exported.channels || exported.line);
  EXPECT_FALSE(exported.all || exported.manifest || exported.no_id3);
}

TEST(Grammar, TypedValues) {
  // Mixes both spellings, `--name value` and `--name=value`. `--archived` is no plain flag: it
  // takes the word true or false, so an edit can also take a line out of the archive.
  const EditLine edit = parsed_as<EditLine>(
      {"edit-line", "L1", "--archived", "false", "--status=approved", "--before", "L0", "--text",
       "A", "--text", "B", "--tags", "a, b", "--file-stem", "", "--acknowledge"});
  EXPECT_EQ(edit.archived, false);
  EXPECT_EQ(edit.status, "approved");
  EXPECT_EQ(edit.before, "L0");
  EXPECT_EQ(edit.fields.text, "B");  // the last one counts
  EXPECT_EQ(edit.fields.tags, "a, b");
  // An empty value is accepted as given and does not make the parser take the next option for it.
  EXPECT_EQ(edit.fields.file_stem, "");
  EXPECT_TRUE(edit.acknowledge);
  EXPECT_EQ(parsed_as<EditLine>({"edit-line", "L1", "--archived", "true"}).archived, true);

  // "-16" after a space has to be read as a value and not as an option. 65535 is the largest
  // 16-bit number; 70000 is refused in the test below. A leading plus is allowed for whole numbers
  // and for decimals.
  const Export exported = parsed_as<Export>({"export",
                                             "--normalize-lufs",
                                             "-16",
                                             "--true-peak-db=-1.5",
                                             "--bitrate",
                                             "192",
                                             "--channels",
                                             "65535",
                                             "--sample-rate",
                                             "+48000",
                                             "--pad-head-ms",
                                             "0010",
                                             "--line",
                                             "L1",
                                             "--format",
                                             "mp3",
                                             "--structure",
                                             "by-scene",
                                             "--vbr",
                                             "2",
                                             "--no-manifest",
                                             "--status",
                                             "recorded",
                                             "--include-archived",
                                             "--normalize-peak",
                                             "+0.5",
                                             "--silence-threshold",
                                             "-6e1"});
  EXPECT_EQ(exported.normalize_lufs, -16.0);
  EXPECT_EQ(exported.true_peak_db, -1.5);
  // Above full scale, yet it parses. The export command checks the level ranges itself and ends
  // with 3, where a grammar refusal has code 2.
  EXPECT_EQ(exported.normalize_peak, 0.5);
  // Exponents are allowed for decimals: -6e1 is -6 * 10 = -60. For whole numbers they are refused,
  // see 1e3 below.
  EXPECT_EQ(exported.silence_threshold, -60.0);
  EXPECT_EQ(exported.bitrate, 192u);
  EXPECT_EQ(exported.channels, 65535u);
  EXPECT_EQ(exported.sample_rate, 48000u);
  EXPECT_EQ(exported.pad_head_ms, 10u);  // decimal, never octal
  EXPECT_EQ(exported.line, "L1");
  EXPECT_EQ(exported.format, "mp3");
  EXPECT_EQ(exported.structure, "by-scene");
  // Stays text, so that "2" and "V2" can both get through the grammar.
  EXPECT_EQ(exported.vbr, "2");
  EXPECT_TRUE(exported.no_manifest);
  EXPECT_EQ(exported.filter.status, "recorded");
  EXPECT_TRUE(exported.filter.include_archived);

  const ExportScript script = parsed_as<ExportScript>({"export-script", "--format", "json"});
  EXPECT_EQ(script.format, "json");
  EXPECT_FALSE(script.out);
}

// Values that a lenient conversion would let through. 4294967296 is 2^32, one more than 32 bits
// hold. In 32-bit unsigned arithmetic -1 would wrap to 4294967295 and -4294967295 to 1, so a minus
// is refused outright, even in -0. 1e400 is beyond the range of a double, and " 5" has a leading
// blank that the C conversion functions would skip.
TEST(Grammar, RefusedNumbers) {
  const struct {
    const char* option;
    const char* value;
  } cases[] = {
      {"--bitrate", "-1"},
      {"--bitrate", "4294967296"},
      {"--bitrate", "0x10"},
      {"--bitrate", "1e3"},
      {"--bitrate", ""},
      {"--bitrate", "12abc"},
      {"--bitrate", "-4294967295"},
      {"--channels", "70000"},
      {"--bit-depth", "-0"},
      {"--normalize-lufs", "nan"},
      {"--normalize-lufs", "-inf"},
      {"--true-peak-db", "1e400"},
      {"--true-peak-db", "0x10"},
      {"--normalize-peak", " 5"},
      {"--normalize-peak", "+-5"},
      {"--silence-threshold", ""},
      {"--silence-threshold", "5dB"},
  };
  for (const auto& c : cases) {
    // Joined with "=" so that an empty value or one starting with a minus clearly belongs to the
    // option, and the refusal comes from the number itself.
    Parsed parsed = parse({"quorvel", "export", std::string(c.option) + "=" + c.value});
    auto* ended = std::get_if<ParseExit>(&parsed);
    // Fatal, because `ended` is null when the value was accepted and the next lines read through
    // it.
    ASSERT_TRUE(ended) << c.option << " " << c.value;
    EXPECT_EQ(ended->code, 2) << c.option << " " << c.value;
    // Tells a refusal from the other early end, where the user asked for help or the version.
    EXPECT_FALSE(ended->help_or_version);
    EXPECT_NE(ended->message.find(c.option), std::string::npos) << ended->message;
  }
}

}  // namespace
}  // namespace quorvel_cli
