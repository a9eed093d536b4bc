#include "quorvel/cli/grammar.hpp"

#include <charconv>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include <CLI/CLI.hpp>

namespace quorvel_cli {

namespace {

// Decimal digits only (a leading "+" allowed), within the type's range. The parser's own
// conversion also takes octal, hexadecimal and wrapped negative numbers, which a bitrate or a
// sample rate never is.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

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
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

CLI::Validator number_check() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (parse_number(text)) return {};
        return "Value " + text + " is not a finite number";
      },
      "", "number");
}

// Adds the options of one subcommand; every value lands in the typed record it was made for.
class Options {
 public:
  explicit Options(CLI::App* app) : app_(app) {}

  CLI::Option* text(const std::string& name, const std::string& value_name,
                    std::optional<std::string>& target) {
    return app_
        ->add_option_function<std::string>("--" + name,
                                           [&target](const std::string& value) { target = value; })
        ->type_name(value_name);
  }
  CLI::Option* text(const std::string& name, const std::string& value_name, std::string& target,
                    const std::string& shown_default) {
    auto* option = app_->add_option("--" + name, target)->type_name(value_name);
    option->default_str(shown_default);
    return option;
  }
  CLI::Option* path(const std::string& name, const std::string& value_name,
                    std::optional<std::filesystem::path>& target) {
    return app_
        ->add_option_function<std::string>("--" + name,
                                           [&target](const std::string& value) { target = value; })
        ->type_name(value_name);
  }
  CLI::Option* choice(const std::string& name, const std::string& value_name,
                      std::optional<std::string>& target, std::vector<std::string> choices) {
    return text(name, value_name, target)->check(CLI::IsMember(std::move(choices)));
  }
  template <class T>
  CLI::Option* whole(const std::string& name, const std::string& value_name,
                     std::optional<T>& target) {
    return app_
        ->add_option_function<std::string>(
            "--" + name, [&target](const std::string& value) { target = parse_unsigned<T>(value); })
        ->type_name(value_name)
        ->check(unsigned_check<T>());
  }
  CLI::Option* number(const std::string& name, const std::string& value_name,
                      std::optional<double>& target) {
    return app_
        ->add_option_function<std::string>(
            "--" + name, [&target](const std::string& value) { target = parse_number(value); })
        ->type_name(value_name)
        ->check(number_check());
  }
  CLI::Option* flag(const std::string& name, bool& target, const std::string& help = "") {
    return app_->add_flag("--" + name, target, help);
  }
  CLI::Option* positional(const std::string& name, std::string& target) {
    return app_->add_option(name, target)->type_name("");
  }
  CLI::Option* positional(const std::string& name, std::filesystem::path& target) {
    return app_
        ->add_option_function<std::string>(name,
                                           [&target](const std::string& value) { target = value; })
        ->type_name("");
  }
  CLI::Option* positional(const std::string& name, std::optional<std::string>& target) {
    return app_
        ->add_option_function<std::string>(name,
                                           [&target](const std::string& value) { target = value; })
        ->type_name("");
  }

  void filter(Filter& filter) {
    text("chapter", "CHAPTER", filter.chapter);
    text("scene", "SCENE", filter.scene);
    text("character", "CHARACTER", filter.character);
    text("tag", "TAG", filter.tag);
    text("status", "STATUS", filter.status);
    text("search", "SEARCH", filter.search);
    flag("include-archived", filter.include_archived);
  }

  void fields(Fields& fields) {
    text("text", "TEXT", fields.text);
    text("chapter", "CHAPTER", fields.chapter);
    text("scene", "SCENE", fields.scene);
    text("character", "CHARACTER", fields.character);
    text("direction", "DIRECTION", fields.direction);
    text("file-stem", "FILE_STEM", fields.file_stem);
    text("locale", "LOCALE", fields.locale);
    text("tags", "TAGS", fields.tags);
    text("variant-of", "VARIANT_OF", fields.variant_of);
  }

 private:
  CLI::App* app_;
};

const char* const global_help =
    "Global options (before or after the subcommand):\n"
    "  --project PROJECT           the project folder (default \".\")\n"
    "  --json                      JSON output";

// The whole grammar with the records its options fill. Options hold references into it, so it
// stays where it was made.
struct Grammar {
  CLI::App app{program_description, program_name};
  CommandLine line;
  std::string project = ".";
  std::string archived;
  CLI::App* help = nullptr;
  std::vector<std::string> help_topics;
  // A deque, so the records stay in place while more are added.
  std::deque<std::pair<CLI::App*, Command>> commands;

  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;

  Grammar() {
    app.set_version_flag("-V,--version", std::string(program_name) + " " + program_version);
    app.require_subcommand(1);
    // Global options may also follow the subcommand.
    app.fallthrough();
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.option_defaults()->disable_flag_override();
    app.add_option("--project", project, "the project folder")
        ->type_name("PROJECT")
        ->default_str(".");
    app.add_flag("--json", line.json, "JSON output");

    {
      auto& command =
          add("mcp", Mcp{}, "Serve this project over Model Context Protocol on stdin/stdout");
      auto& args = std::get<Mcp>(command.second);
      Options(command.first)
          .flag("read-only", args.read_only, "Expose only local inspection tools and resources");
    }
    {
      auto& command = add("init", Init{});
      auto& args = std::get<Init>(command.second);
      Options options(command.first);
      options.positional("DIR", args.dir)->required();
      command.first->add_option("--name", args.name)->type_name("NAME")->required();
      options.text("locale", "LOCALE", args.locale, "en-US");
    }
    {
      auto& command = add("import", Import{});
      auto& args = std::get<Import>(command.second);
      Options options(command.first);
      options.positional("FILE", args.file)->required();
      options.text("mode", "MODE", args.mode, "merge")
          ->check(CLI::IsMember(std::vector<std::string>{"append", "merge", "replace"}));
      options.text("column-map", "COLUMN_MAP", args.column_map, "");
      options.text("auto-id-pattern", "AUTO_ID_PATTERN", args.auto_id_pattern, "");
      options.flag("sanitize", args.sanitize);
      options.flag("archive-missing", args.archive_missing);
      options.flag("dry-run", args.dry_run);
    }
    {
      auto& command = add("add-line", AddLine{});
      auto& args = std::get<AddLine>(command.second);
      Options options(command.first);
      options.text("id", "ID", args.id);
      options.fields(args.fields);
      options.flag("stdin-json", args.stdin_json);
      command.first->callback([&args] {
        if (!args.id && !args.stdin_json) throw CLI::RequiredError("--id");
      });
    }
    {
      auto& command = add("edit-line", EditLine{});
      auto& args = std::get<EditLine>(command.second);
      Options options(command.first);
      options.positional("ID", args.id)->required();
      options.fields(args.fields);
      command.first
          ->add_option_function<std::string>(
              "--archived", [&args](const std::string& value) { args.archived = value == "true"; })
          ->type_name("ARCHIVED")
          ->check(CLI::IsMember(std::vector<std::string>{"true", "false"}));
      options.text("status", "STATUS", args.status);
      options.text("before", "BEFORE", args.before);
      options.flag("acknowledge", args.acknowledge);
    }
    {
      auto& command = add("rename-id", RenameId{});
      auto& args = std::get<RenameId>(command.second);
      Options options(command.first);
      options.positional("OLD", args.old)->required();
      options.positional("NEW", args.new_)->required();
    }
    {
      auto& command = add("list", List{});
      Options(command.first).filter(std::get<List>(command.second).filter);
    }
    add("status", StatusCommand{});
    add("validate", Validate{});
    add("devices", Devices{});
    {
      auto& command = add("line", LineCommand{});
      auto& args = std::get<LineCommand>(command.second);
      Options options(command.first);
      options.positional("ID", args.id)->required();
      options.flag("include-trashed", args.include_trashed);
    }
    {
      auto& command = add("take", TakeCommand{});
      auto& args = std::get<TakeCommand>(command.second);
      Options options(command.first);
      options.positional("ACTION", args.action)
          ->required()
          ->check(CLI::IsMember(
              std::vector<std::string>{"select", "trash", "restore", "purge-trash", "import"}));
      options.positional("ID", args.id);
      options.positional("TAKE", args.take);
    }
    {
      auto& command = add("export-script", ExportScript{});
      auto& args = std::get<ExportScript>(command.second);
      Options options(command.first);
      command.first->add_option("--format", args.format)
          ->type_name("FORMAT")
          ->required()
          ->check(CLI::IsMember(std::vector<std::string>{"csv", "md", "json"}));
      options.path("out", "OUT", args.out);
    }
    {
      auto& command = add("export", Export{});
      auto& args = std::get<Export>(command.second);
      Options options(command.first);
      options.filter(args.filter);
      auto* line_option = options.text("line", "LINE", args.line);
      auto* all = options.flag("all", args.all);
      line_option->excludes(all);
      options.path("out", "OUT", args.out);
      options.text("preset", "PRESET", args.preset);
      options.choice("format", "FORMAT", args.format, {"wav", "mp3", "both"});
      options.choice("structure", "STRUCTURE", args.structure, {"flat", "by-chapter", "by-scene"});
      options.whole("bitrate", "BITRATE", args.bitrate);
      options.text("vbr", "VBR", args.vbr);
      options.flag("trim-silence", args.trim_silence);
      options.flag("manifest", args.manifest);
      options.flag("no-manifest", args.no_manifest);
      options.flag("manifest-csv", args.manifest_csv);
      options.flag("no-id3", args.no_id3);
      options.number("normalize-lufs", "NORMALIZE_LUFS", args.normalize_lufs);
      options.number("normalize-peak", "NORMALIZE_PEAK", args.normalize_peak);
      options.number("true-peak-db", "TRUE_PEAK_DB", args.true_peak_db);
      options.number("silence-threshold", "SILENCE_THRESHOLD", args.silence_threshold);
      options.whole("pad-head-ms", "PAD_HEAD_MS", args.pad_head_ms);
      options.whole("pad-tail-ms", "PAD_TAIL_MS", args.pad_tail_ms);
      options.whole("cut-head-ms", "CUT_HEAD_MS", args.cut_head_ms);
      options.whole("cut-tail-ms", "CUT_TAIL_MS", args.cut_tail_ms);
      options.whole("sample-rate", "SAMPLE_RATE", args.sample_rate);
      options.whole("bit-depth", "BIT_DEPTH", args.bit_depth);
      options.whole("channels", "CHANNELS", args.channels);
    }

    help = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
    help->add_option("SUBCOMMAND", help_topics)->type_name("");
  }

  std::pair<CLI::App*, Command>& add(const std::string& name, Command record,
                                     const std::string& description = "") {
    CLI::App* sub = app.add_subcommand(name, description);
    sub->footer(global_help);
    commands.emplace_back(sub, std::move(record));
    return commands.back();
  }

  // The innermost subcommand the parser reached, with the name its usage line shows.
  std::pair<const CLI::App*, std::string> reached() const {
    const CLI::App* at = &app;
    std::string name = program_name;
    while (!at->get_subcommands().empty()) {
      at = at->get_subcommands().front();
      name += " " + at->get_name();
    }
    return {at, name};
  }

  std::string help_text(const CLI::App& of, const std::string& name) const {
    return app.get_formatter()->make_help(&of, name, CLI::AppFormatMode::Normal);
  }

  std::string usage_failure(const std::string& what) const {
    const auto [at, name] = reached();
    return "error: " + what + "\n\n" + CLI::Formatter().make_usage(at, name) +
           "\nFor more information, try '--help'.\n";
  }

  // `help` alone shows the tool's help; `help list` that of a subcommand.
  Parsed answer_help() const {
    const CLI::App* at = &app;
    std::string name = program_name;
    for (const std::string& topic : help_topics) {
      const CLI::App* next = nullptr;
      for (const CLI::App* sub : at->get_subcommands([](const CLI::App*) { return true; })) {
        if (sub->get_name() == topic) next = sub;
      }
      if (!next || next == help) {
        return ParseExit{2, usage_failure("unrecognized subcommand '" + topic + "'"), false};
      }
      at = next;
      name += " " + topic;
    }
    return ParseExit{0, help_text(*at, name), true};
  }
};

}  // namespace

Parsed parse(const std::vector<std::string>& args) {
  auto grammar = std::make_unique<Grammar>();
  if (args.size() <= 1) return ParseExit{2, grammar->help_text(grammar->app, program_name), false};

  // The parser takes the arguments last first and leaves out the program name.
  std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
  try {
    grammar->app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    const auto [at, name] = grammar->reached();
    return ParseExit{0, grammar->help_text(*at, name), true};
  } catch (const CLI::CallForAllHelp&) {
    return ParseExit{0, grammar->help_text(grammar->app, program_name), true};
  } catch (const CLI::CallForVersion& version) {
    return ParseExit{0, std::string(version.what()) + "\n", true};
  } catch (const CLI::ParseError& error) {
    // A mistyped subcommand name reads better as such than as a missing subcommand.
    const auto left = grammar->app.remaining();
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
  if (chosen.front() == grammar->help) return grammar->answer_help();
  for (auto& [app, record] : grammar->commands) {
    if (app != chosen.front()) continue;
    CommandLine line;
    line.project = grammar->project;
    line.json = grammar->line.json;
    line.command = std::move(record);
    return line;
  }
  return ParseExit{2, grammar->usage_failure("Unknown subcommand"), false};
}

}  // namespace quorvel_cli
