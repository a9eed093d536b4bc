/*
 * Defines the command line and turns the arguments into either a typed CommandLine or a message
 * with an exit code. A Grammar builds the parser and one record per subcommand, and the options
 * write straight into those records while the parser runs. Afterwards parse finds the chosen
 * subcommand, moves its record out and adds the global options. Help, version and usage errors
 * leave by the other result, with usage lines built from the subcommands reached so far. Since the
 * options refer to the records, a Grammar must stay in place from its construction to the end of
 * the parse.
 */
#include "quorvel/cli/grammar.hpp"

#include <charconv>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include <CLI/CLI.hpp>

#include "quorvel/audio/export_settings.hpp"

namespace quorvel_cli {

namespace {

// Decimal digits only (a leading "+" allowed), within the type's range. The parser's own
// conversion also takes octal, hexadecimal and wrapped negative numbers, which a bitrate or a
// sample rate never is.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  // from_chars takes no leading "+", so one is removed: "+5" gives 5, while "+" alone and "++5"
  // are refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Checking the end refuses trailing text, such as "12k", where from_chars stops at the k. A
  // value too large for T, such as 70000 for 16 bits, comes back as an error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A validator reports success with an empty string; other text is the message of the parse error.
// It tests with the same function that later converts, so the two can't disagree.
template <class T>
CLI::Validator unsigned_check() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (parse_unsigned<T>(text)) return {};
        return "Value " + text + " is not an unsigned integer from 0 to " +
               std::to_string(std::numeric_limits<T>::max());
      },
      "", "unsigned");
}

// A decimal number, negative allowed (a leading "+" too), finite and within the range of a
// double. The parser's own conversion also takes hexadecimal, leading blanks, "nan" and "inf",
// none of which a loudness or level setting can mean.
std::optional<double> parse_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this test "+-3" would pass as -3, since from_chars accepts a minus sign.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  // from_chars stops at the x of "0x10", which the end check refuses, and it does accept "nan" and
  // "inf", which only isfinite keeps out. "-14.5" and "1e3" pass.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Tests form and finiteness only; the ranges named in the help texts are not looked at during the
// parse.
CLI::Validator number_check() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (parse_number(text)) return {};
        return "Value " + text + " is not a finite number";
      },
      "", "number");
}

const char* const statuses = "unrecorded, recorded, approved or needs_rerecord";

// Adds the options of one subcommand; every value lands in the typed record it was made for.
class Options {
 public:
  // Keeps a plain pointer; the parser owns the subcommand. The callbacks capture their target and
  // not this object, so an Options may be a temporary, but each target must outlive the parse.
  explicit Options(CLI::App* app) : app_(app) {}

  // The callback runs only when the option is given, so an empty target afterwards means it was
  // left out.
  CLI::Option* text(const std::string& name, const std::string& value_name,
                    std::optional<std::string>& target, const std::string& help) {
    return app_
        ->add_option_function<std::string>(
            "--" + name, [&target](const std::string& value) { target = value; }, help)
        ->type_name(value_name);
  }
  // `shown_default` is only help text. What applies when the option is missing is the value the
  // record already holds, so the two have to agree.
  CLI::Option* text(const std::string& name, const std::string& value_name, std::string& target,
                    const std::string& shown_default, const std::string& help) {
    auto* option = app_->add_option("--" + name, target, help)->type_name(value_name);
    option->default_str(shown_default);
    return option;
  }
  CLI::Option* path(const std::string& name, const std::string& value_name,
                    std::optional<std::filesystem::path>& target, const std::string& help) {
    return app_
        ->add_option_function<std::string>(
            "--" + name, [&target](const std::string& value) { target = value; }, help)
        ->type_name(value_name);
  }
  // The comparison is exact, so "wav" passes and "WAV" is a usage error.
  CLI::Option* choice(const std::string& name, const std::string& value_name,
                      std::optional<std::string>& target, std::vector<std::string> choices,
                      const std::string& help) {
    return text(name, value_name, target, help)->check(CLI::IsMember(std::move(choices)));
  }
  template <class T>
  CLI::Option* whole(const std::string& name, const std::string& value_name,
                     std::optional<T>& target, const std::string& help) {
    // The value is taken as text to keep the parser's own number conversion out of it. The check
    // runs before the callback; without it a bad number would leave the target empty, as if the
    // option had not been given.
    return app_
        ->add_option_function<std::string>(
            "--" + name, [&target](const std::string& value) { target = parse_unsigned<T>(value); },
            help)
        ->type_name(value_name)
        ->check(unsigned_check<T>());
  }
  CLI::Option* number(const std::string& name, const std::string& value_name,
                      std::optional<double>& target, const std::string& help) {
    // Works like `whole`: text in, checked, then converted by parse_number, so the target holds a
    // value whenever the callback has run.
    return app_
        ->add_option_function<std::string>(
            "--" + name, [&target](const std::string& value) { target = parse_number(value); },
            help)
        ->type_name(value_name)
        ->check(number_check());
  }
  // Giving the flag sets the target to true; leaving it out keeps the record's own value.
  CLI::Option* flag(const std::string& name, bool& target, const std::string& help) {
    return app_->add_flag("--" + name, target, help);
  }
  // The empty type name keeps a type label such as TEXT from being printed beside the positional
  // in the help.
  CLI::Option* positional(const std::string& name, std::string& target, const std::string& help) {
    return app_->add_option(name, target, help)->type_name("");
  }
  CLI::Option* positional(const std::string& name, std::filesystem::path& target,
                          const std::string& help) {
    return app_
        ->add_option_function<std::string>(
            name, [&target](const std::string& value) { target = value; }, help)
        ->type_name("");
  }
  // For a positional that may be left out: the target then stays empty, as LINE does in `take
  // purge-trash`.
  CLI::Option* positional(const std::string& name, std::optional<std::string>& target,
                          const std::string& help) {
    return app_
        ->add_option_function<std::string>(
            name, [&target](const std::string& value) { target = value; }, help)
        ->type_name("");
  }

  // Shared by `list` and `export`, so both offer the same filter options.
  void filter(Filter& filter) {
    text("chapter", "CHAPTER", filter.chapter, "only lines of this chapter");
    text("scene", "SCENE", filter.scene, "only lines of this scene");
    text("character", "CHARACTER", filter.character, "only lines this character speaks");
    text("tag", "TAG", filter.tag, "only lines with this tag");
    text("status", "STATUS", filter.status,
         std::string("only lines with this status: ") + statuses);
    text("search", "SEARCH", filter.search,
         "only lines matching every search term (-term excludes, key:value matches a field)");
    flag("include-archived", filter.include_archived, "include archived lines");
  }

  // Shared by `add-line` and `edit-line`. Every field is optional here, so a field that wasn't
  // given can be told from one that was.
  void fields(Fields& fields) {
    text("text", "TEXT", fields.text, "the words to record");
    text("chapter", "CHAPTER", fields.chapter, "the chapter the line belongs to");
    text("scene", "SCENE", fields.scene, "the scene the line belongs to");
    text("character", "CHARACTER", fields.character, "who speaks the line");
    text("direction", "DIRECTION", fields.direction, "a note on how to read the line");
    text("file-stem", "FILE_STEM", fields.file_stem,
         "the exported file's name without extension (default: the id)");
    text("locale", "LOCALE", fields.locale, "the line's language, such as en-US");
    text("tags", "TAGS", fields.tags, "tags, separated by commas or semicolons");
    text("variant-of", "VARIANT_OF", fields.variant_of, "the id of the line this one varies");
  }

 private:
  CLI::App* app_;
};

const char* const take_help =
    "Actions:\n"
    "  select LINE TAKE            make TAKE the line's active take\n"
    "  trash LINE TAKE             move TAKE to the trash\n"
    "  restore LINE TAKE           bring TAKE back from the trash\n"
    "  purge-trash [LINE]          delete the trashed takes (of LINE only, when given)\n"
    "  import LINE FILE            add the audio FILE to LINE as its new active take\n\n";

const char* const global_help =
    "Global options (before or after the subcommand):\n"
    "  --project PROJECT           the project folder (default \".\")\n"
    "  --json                      JSON output";

// The whole grammar with the records its options fill. Options hold references into it, so it
// stays where it was made.
struct Grammar {
  // Declared before `app`, whose initializer reads it; members are initialized in the order of
  // their declaration.
  std::string program;
  CLI::App app;
  CommandLine line;
  // Parsed as plain text and copied into the resulting CommandLine by `parse`. Of `line` above,
  // only the JSON flag is taken over.
  std::string project = ".";
  std::string archived;
  // Owned by `app`. Kept so that `parse` and `answer_help` can recognize the `help` subcommand by
  // its address.
  CLI::App* help = nullptr;
  std::vector<std::string> help_topics;
  // A deque, so the records stay in place while more are added.
  std::deque<std::pair<CLI::App*, Command>> commands;

  // A copy's options would still write into the first grammar's records. With copying deleted
  // there is no implicit move either.
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;

  // `program` is the name the tool was run by, which its help and usage lines show.
  explicit Grammar(std::string run_as)
      : program(std::move(run_as)), app(program_description, program) {
    app.set_version_flag("-V,--version", std::string(program_name) + " " + program_version);
    // Exactly one subcommand is taken. Once it is found, a later word that is also a subcommand's
    // name counts as an argument, which is how `help list` and `take import` work.
    app.require_subcommand(1);
    // Global options may also follow the subcommand.
    app.fallthrough();
    // Subcommands inherit these defaults and the fallthrough setting when they are created, so all
    // of them must be set before the first one is added. A repeated option uses its last value:
    // `--out a --out b` means b.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Refuses a value on a flag, such as `--json=false`; a flag is either given or not.
    app.option_defaults()->disable_flag_override();
    app.add_option("--project", project, "the project folder")
        ->type_name("PROJECT")
        ->default_str(".");
    app.add_flag("--json", line.json, "JSON output");

    {
      // The pattern of the blocks below: `add` stores the record, std::get reaches the typed
      // record inside it, and the options bind to its members. The record must keep this
      // alternative until the parse is over, or those references would dangle.
      auto& command =
          add("mcp", Mcp{}, "Serve this project over Model Context Protocol on stdin/stdout");
      auto& args = std::get<Mcp>(command.second);
      Options(command.first)
          .flag("read-only", args.read_only, "Expose only local inspection tools and resources");
    }
    {
      auto& command = add("init", Init{}, "Create a new project in a folder");
      auto& args = std::get<Init>(command.second);
      Options options(command.first);
      options.positional("DIR", args.dir, "the folder of the new project")->required();
      command.first->add_option("--name", args.name, "the project name")
          ->type_name("NAME")
          ->required();
      options.text("locale", "LOCALE", args.locale, "en-US", "the script's language");
    }
    {
      auto& command = add("import", Import{}, "Import a CSV, JSON or Markdown script");
      auto& args = std::get<Import>(command.second);
      Options options(command.first);
      options.positional("FILE", args.file, "the script file (.csv, .json, .md)")->required();
      options
          .text("mode", "MODE", args.mode, "merge",
                "append adds new lines; merge also updates lines of the same id; replace also "
                "archives recorded lines the script leaves out and removes unrecorded ones")
          ->check(CLI::IsMember(std::vector<std::string>{"append", "merge", "replace"}));
      options.text("column-map", "COLUMN_MAP", args.column_map, "",
                   "the script's column for a field, such as id=Key,text=Line");
      options.text("auto-id-pattern", "AUTO_ID_PATTERN", args.auto_id_pattern, "",
                   "ids for rows without one: {chapter}, {scene}, {character}, and {01} to {012} "
                   "for the row number padded to that many digits, such as line_{03}");
      options.flag("sanitize", args.sanitize, "repair unusable or clashing ids and file names");
      options.flag("archive-missing", args.archive_missing,
                   "archive lines the script no longer holds");
      options.flag("dry-run", args.dry_run, "show what would change without saving");
    }
    {
      auto& command = add("add-line", AddLine{}, "Add a line at the end of the script");
      auto& args = std::get<AddLine>(command.second);
      Options options(command.first);
      options.text("id", "ID", args.id, "the new line's id (required without --stdin-json)");
      options.fields(args.fields);
      options.flag("stdin-json", args.stdin_json,
                   "read the line, or {\"lines\": [...]}, as JSON from standard input");
      // Either --id or --stdin-json is needed, which required() on one option can't express. The
      // callback runs inside the parse, once the options are read, so its exception ends as an
      // ordinary usage error with exit code 2.
      command.first->callback([&args] {
        if (!args.id && !args.stdin_json) throw CLI::RequiredError("--id");
      });
    }
    {
      auto& command = add("edit-line", EditLine{}, "Change a line's fields, status or place");
      auto& args = std::get<EditLine>(command.second);
      Options options(command.first);
      options.positional("ID", args.id, "the line to change")->required();
      options.fields(args.fields);
      // Takes a word instead of being a flag, so there are three cases: true, false, and not
      // given, where the callback doesn't run. The check admits just the two words, so anything
      // but "true" here is "false".
      command.first
          ->add_option_function<std::string>(
              "--archived", [&args](const std::string& value) { args.archived = value == "true"; },
              "true archives the line, false restores it")
          ->type_name("ARCHIVED")
          ->check(CLI::IsMember(std::vector<std::string>{"true", "false"}));
      options.text("status", "STATUS", args.status, std::string("the new status: ") + statuses);
      options.text("before", "BEFORE", args.before, "move the line before the line with this id");
      options.flag("acknowledge", args.acknowledge,
                   "keep the active take for the line's changed text");
    }
    {
      auto& command = add("rename-id", RenameId{}, "Rename a line's id, with its take files");
      auto& args = std::get<RenameId>(command.second);
      Options options(command.first);
      options.positional("OLD", args.old, "the line's id")->required();
      options.positional("NEW", args.new_, "the id it gets")->required();
    }
    {
      auto& command = add("list", List{}, "List the lines that pass the filter");
      Options(command.first).filter(std::get<List>(command.second).filter);
    }
    // These three have no options of their own, so the record needs no further binding.
    add("status", StatusCommand{}, "Show how far the recording is, in total and by chapter");
    add("validate", Validate{}, "Check the project file and its audio files");
    add("devices", Devices{}, "List the audio input and output devices");
    {
      auto& command = add("line", LineCommand{}, "Show one line with its takes");
      auto& args = std::get<LineCommand>(command.second);
      Options options(command.first);
      options.positional("ID", args.id, "the line")->required();
      options.flag("include-trashed", args.include_trashed, "list trashed takes too");
    }
    {
      auto& command =
          add("take", TakeCommand{}, "Select, trash, restore or import a take, or empty the trash");
      // Replaces the footer that `add` has set, so the global options have to be appended again.
      command.first->footer(std::string(take_help) + global_help);
      auto& args = std::get<TakeCommand>(command.second);
      Options options(command.first);
      // Only ACTION is required. How many of the next two are needed depends on the action, so
      // they stay optional and the grammar doesn't compare them with it.
      options.positional("ACTION", args.action, "what to do (see Actions)")
          ->required()
          ->check(CLI::IsMember(
              std::vector<std::string>{"select", "trash", "restore", "purge-trash", "import"}));
      options.positional("ID", args.id, "the line");
      options.positional("TAKE", args.take, "the take's id, or for import the audio file");
    }
    {
      auto& command =
          add("export-script", ExportScript{}, "Write the script as CSV, Markdown or JSON");
      auto& args = std::get<ExportScript>(command.second);
      Options options(command.first);
      command.first->add_option("--format", args.format, "the file format")
          ->type_name("FORMAT")
          ->required()
          ->check(CLI::IsMember(std::vector<std::string>{"csv", "md", "json"}));
      options.path("out", "OUT", args.out,
                   "the file to write (default: script.FORMAT in the project)");
    }
    {
      auto& command =
          add("export", Export{}, "Export the recorded lines as audio files with manifests");
      auto& args = std::get<Export>(command.second);
      Options options(command.first);
      options.filter(args.filter);
      auto* line_option =
          options.text("line", "LINE", args.line, "export only this line (not with --all)");
      auto* all =
          options.flag("all", args.all, "export every line that passes the filter (the default)");
      // The exclusion works both ways, so giving --line and --all together is a usage error in
      // either order.
      line_option->excludes(all);
      // The descriptions say it; the parser's own note would run into them.
      line_option->option_text("LINE");
      // A blank, because an empty text would count as unset and bring back the parser's own note.
      all->option_text(" ");
      options.path("out", "OUT", args.out, "the delivery folder (default: exports in the project)");
      // Accepts any name at this point; an unknown preset is refused when the export builds its
      // settings.
      options.text("preset", "PRESET", args.preset,
                   "start from a preset: " + quorvel_audio::export_::preset_choices() +
                       " (default: the project's settings)");
      options.flag("overwrite", args.overwrite, "replace files the delivery folder already holds");
      options.choice("format", "FORMAT", args.format, {"wav", "mp3", "both"}, "the file format");
      options.choice("structure", "STRUCTURE", args.structure, {"flat", "by-chapter", "by-scene"},
                     "one folder, or a folder per chapter or scene");
      // Checked only for being a whole number in range of its type, not for being a bit rate MP3
      // knows.
      options.whole("bitrate", "BITRATE", args.bitrate, "constant MP3 bit rate in kbps");
      // Stays text because "V2", "v2" and "2" are all accepted; the export command turns it into a
      // digit.
      options.text("vbr", "VBR", args.vbr, "variable MP3 quality, V0 to V4");
      options.flag("trim-silence", args.trim_silence, "trim quiet edges");
      options.flag("manifest", args.manifest, "write manifest.json");
      options.flag("no-manifest", args.no_manifest, "write no manifest.json");
      options.flag("manifest-csv", args.manifest_csv, "also write manifest.csv");
      options.flag("no-id3", args.no_id3, "leave MP3 files untagged");
      options.number("normalize-lufs", "NORMALIZE_LUFS", args.normalize_lufs,
                     "loudness target in LUFS, -70 to 0");
      options.number("normalize-peak", "NORMALIZE_PEAK", args.normalize_peak,
                     "peak target in dBFS, -120 to 0");
      options.number("true-peak-db", "TRUE_PEAK_DB", args.true_peak_db,
                     "true-peak ceiling with loudness targets, -120 to 0 dB");
      options.number("silence-threshold", "SILENCE_THRESHOLD", args.silence_threshold,
                     "level below which edges count as quiet, -120 to 0 dB");
      options.whole("pad-head-ms", "PAD_HEAD_MS", args.pad_head_ms,
                    "silence kept before the sound after trimming");
      options.whole("pad-tail-ms", "PAD_TAIL_MS", args.pad_tail_ms,
                    "silence kept after the sound after trimming");
      options.whole("cut-head-ms", "CUT_HEAD_MS", args.cut_head_ms,
                    "fixed cut at the start of every recording");
      options.whole("cut-tail-ms", "CUT_TAIL_MS", args.cut_tail_ms,
                    "fixed cut at the end of every recording");
      options.whole("sample-rate", "SAMPLE_RATE", args.sample_rate, "output sample rate in Hz");
      options.whole("bit-depth", "BIT_DEPTH", args.bit_depth,
                    "WAV bits per sample: 16, 24 or 32 (float)");
      options.whole("channels", "CHANNELS", args.channels, "output channels: 1 or 2");
    }

    // Made without `add`, so it has no record and isn't in `commands`; `parse` must handle it
    // apart.
    help = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
    // Collects any number of names, so a path of nested subcommands can be given, one word for
    // each level.
    help->add_option("SUBCOMMAND", help_topics)->type_name("");
  }

  std::pair<CLI::App*, Command>& add(const std::string& name, Command record,
                                     const std::string& description = "") {
    CLI::App* sub = app.add_subcommand(name, description);
    sub->footer(global_help);
    // Adding at the end of a deque leaves references to earlier elements valid, so options already
    // bound keep their targets. The reference returned here stays good in the same way.
    commands.emplace_back(sub, std::move(record));
    return commands.back();
  }

  // The innermost subcommand the parser reached, with the name its usage line shows.
  std::pair<const CLI::App*, std::string> reached() const {
    // Called without a filter, get_subcommands gives those met on the command line, not all that
    // exist. After a parse of `list` the name becomes the program's name followed by "list"; if
    // none was reached, the tool itself is the answer.
    const CLI::App* at = &app;
    std::string name = program;
    while (!at->get_subcommands().empty()) {
      at = at->get_subcommands().front();
      name += " " + at->get_name();
    }
    return {at, name};
  }

  // Calls the formatter directly so that the full name, program included, can be passed for a
  // subcommand.
  std::string help_text(const CLI::App& of, const std::string& name) const {
    return app.get_formatter()->make_help(&of, name, CLI::AppFormatMode::Normal);
  }

  // Reads how far the parse got, so an error inside `export` shows the usage of `export` and a
  // mistake before any subcommand shows that of the tool.
  std::string usage_failure(const std::string& what) const {
    const auto [at, name] = reached();
    return "error: " + what + "\n\n" + CLI::Formatter().make_usage(at, name) +
           "\nFor more information, try '--help'.\n";
  }

  // `help` alone shows the tool's help; `help list` that of a subcommand.
  Parsed answer_help() const {
    const CLI::App* at = &app;
    std::string name = program;
    for (const std::string& topic : help_topics) {
      const CLI::App* next = nullptr;
      // The filter that accepts everything lists all defined subcommands. Without it only those on
      // the command line would be searched, and these don't include the topic.
      for (const CLI::App* sub : at->get_subcommands([](const CLI::App*) { return true; })) {
        if (sub->get_name() == topic) next = sub;
      }
      // The topic `help` is refused like an unknown name. So is a word after the last level: in
      // `help list x`, `list` has no subcommands to search.
      if (!next || next == help) {
        return ParseExit{2, usage_failure("unrecognized subcommand '" + topic + "'"), false};
      }
      at = next;
      name += " " + topic;
    }
    // Without topics the loop doesn't run and `at` is still the tool itself.
    return ParseExit{0, help_text(*at, name), true};
  }
};

// The name the tool was run by, as a shell shows it: the last part of the path.
std::string run_name(const std::vector<std::string>& args) {
  // Falls back to the built-in name when there is no usable first argument.
  if (args.empty() || args.front().empty()) return program_name;
  std::string name = std::filesystem::path(args.front()).filename().string();
  // A path that ends in a slash has an empty file name, so it gets the built-in name too.
  return name.empty() ? program_name : name;
}

}  // namespace

// Expects the program name as the first argument. Ordinary failures are returned as a ParseExit,
// with code 2 for usage errors and 0 for help and version.
Parsed parse(const std::vector<std::string>& args) {
  auto grammar = std::make_unique<Grammar>(run_name(args));
  // A bare call prints the help but counts as a usage error: code 2, and not marked as requested
  // help, so the caller doesn't treat it as normal output.
  if (args.size() <= 1)
    return ParseExit{2, grammar->help_text(grammar->app, grammar->program), false};

  // The parser takes the arguments last first and leaves out the program name.
  std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
  try {
    // For {"prog", "list", "--json"} the parser receives {"--json", "list"}. While it runs, the
    // bound options fill the records in the grammar.
    grammar->app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // Uses the innermost subcommand reached, so `list --help` describes `list` and a plain
    // `--help` the whole tool.
    const auto [at, name] = grammar->reached();
    return ParseExit{0, grammar->help_text(*at, name), true};
  } catch (const CLI::CallForAllHelp&) {
    return ParseExit{0, grammar->help_text(grammar->app, grammar->program), true};
  } catch (const CLI::CallForVersion& version) {
    return ParseExit{0, std::string(version.what()) + "\n", true};
  } catch (const CLI::ParseError& error) {
    // A mistyped subcommand name reads better as such than as a missing subcommand.
    const auto left = grammar->app.remaining();
    // All three conditions are needed. The missing --id of `add-line` is a RequiredError too, but
    // a subcommand was reached there. For `lst` none was reached and the word is left over, so it
    // is named in the message.
    if (grammar->app.get_subcommands().empty() && !left.empty() &&
        dynamic_cast<const CLI::RequiredError*>(&error)) {
      return ParseExit{2, grammar->usage_failure("unrecognized subcommand '" + left.front() + "'"),
                       false};
    }
    return ParseExit{2, grammar->usage_failure(error.what()), false};
  }

  const auto chosen = grammar->app.get_subcommands();
  if (chosen.empty())
    return ParseExit{2, grammar->usage_failure("A subcommand is required"), false};
  // Must come before the search below, which would not find `help` among the records.
  if (chosen.front() == grammar->help) return grammar->answer_help();
  // Matches by address: `commands` holds the same pointers that the parser returns for the
  // subcommands it has met.
  for (auto& [app, record] : grammar->commands) {
    if (app != chosen.front()) continue;
    CommandLine line;
    line.project = grammar->project;
    line.json = grammar->line.json;
    // The record can be moved out because the parse is over and the callbacks that refer to it
    // won't run again. The result holds the record itself, so it doesn't depend on the grammar,
    // which is destroyed on return.
    line.command = std::move(record);
    return line;
  }
  // Reached only by a subcommand that was created without `add` and isn't `help`.
  return ParseExit{2, grammar->usage_failure("Unknown subcommand"), false};
}

}  // namespace quorvel_cli
