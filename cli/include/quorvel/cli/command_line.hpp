/*
 * Plain data that the parser hands over as one CommandLine: the global options and a variant whose
 * active record tells which subcommand was given. Groups of arguments that several subcommands
 * take are shared as nested records. Nothing here checks a value or a combination, so names of
 * modes, formats and statuses stay raw text for the code that reads them.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

// The typed command line of the tool: one record per subcommand, fields named as the arguments.
// Optional arguments are absent unless given, flags false unless given, defaults filled in.
namespace quorvel_cli {

// Which lines `list` and `export` work on.
struct Filter {
  std::optional<std::string> chapter;
  std::optional<std::string> scene;
  std::optional<std::string> character;
  std::optional<std::string> tag;
  std::optional<std::string> status;
  std::optional<std::string> search;
  bool include_archived = false;
};

// The script fields `add-line` and `edit-line` set.
struct Fields {
  // Absent and empty are different: an empty text was given, an absent one was not.
  std::optional<std::string> text;
  std::optional<std::string> chapter;
  std::optional<std::string> scene;
  std::optional<std::string> character;
  std::optional<std::string> direction;
  std::optional<std::string> file_stem;
  std::optional<std::string> locale;
  std::optional<std::string> tags;  // one text; commas or semicolons separate the tags
  std::optional<std::string> variant_of;
};

struct Mcp {
  bool read_only = false;
};

struct Init {
  std::filesystem::path dir;
  std::string name;
  std::string locale = "en-US";
};

struct Import {
  std::filesystem::path file;
  std::string mode = "merge";
  std::string column_map;
  std::string auto_id_pattern;
  bool sanitize = false;
  bool archive_missing = false;
  bool dry_run = false;
};

struct AddLine {
  std::optional<std::string> id;
  Fields fields;
  bool stdin_json = false;
};

struct EditLine {
  std::string id;
  Fields fields;
  // Three states, unlike the plain flags: absent, true and false, so an edit can also ask to undo
  // archiving.
  std::optional<bool> archived;
  std::optional<std::string> status;
  std::optional<std::string> before;
  bool acknowledge = false;
};

struct RenameId {
  std::string old;
  std::string new_;  // `new` is taken by the language
};

struct List {
  Filter filter;
};

// These carry no arguments but must be distinct types, as the variant tells subcommands apart by
// type.
struct StatusCommand {};
struct Validate {};
struct Devices {};

struct LineCommand {
  std::string id;
  bool include_trashed = false;
};

struct TakeCommand {
  // Only the action is sure to be set; test the other two before using them.
  std::string action;
  std::optional<std::string> id;
  std::optional<std::string> take;
};

struct ExportScript {
  std::string format;
  std::optional<std::filesystem::path> out;
};

struct Export {
  Filter filter;
  std::optional<std::string> line;
  bool all = false;
  std::optional<std::filesystem::path> out;
  std::optional<std::string> preset;
  std::optional<std::string> format;
  std::optional<std::string> structure;
  std::optional<uint32_t> bitrate;
  std::optional<std::string> vbr;
  bool trim_silence = false;
  bool manifest = false;
  // Separate from `manifest`, so that neither being given can be seen; the type does not stop both
  // from being true.
  bool no_manifest = false;
  bool manifest_csv = false;
  bool no_id3 = false;
  bool overwrite = false;
  std::optional<double> normalize_lufs;
  std::optional<double> normalize_peak;
  std::optional<double> true_peak_db;
  std::optional<double> silence_threshold;
  // Zero is a given value here, not the same as absent.
  std::optional<uint32_t> pad_head_ms;
  std::optional<uint32_t> pad_tail_ms;
  std::optional<uint32_t> cut_head_ms;
  std::optional<uint32_t> cut_tail_ms;
  std::optional<uint32_t> sample_rate;
  std::optional<uint16_t> bit_depth;
  std::optional<uint16_t> channels;
};

using Command = std::variant<Mcp, Init, Import, AddLine, EditLine, RenameId, List, StatusCommand,
                             Validate, Devices, LineCommand, TakeCommand, ExportScript, Export>;

struct CommandLine {
  // Relative, so it follows the working directory of the process.
  std::filesystem::path project = ".";
  bool json = false;
  // A default CommandLine holds Mcp, the variant's first alternative; reordering the list changes
  // that.
  Command command;
};

}  // namespace quorvel_cli
