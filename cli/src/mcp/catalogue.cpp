/*
 * Builds the list of tools an agent is shown, each entry with a name, description, input schema
 * and behaviour hints. Shape functions make JSON Schema fragments, property functions pair them
 * with an argument name, and groups such as selection and export_options gather them into lists.
 * The tools function arranges these as rows, and build_catalog passes the rows in order to
 * add_tool, which drops what a read-only connection does not get and writes the final entry.
 * Defaults named in a description are prose for the agent; the operations have to apply them.
 */
#include "quorvel/cli/mcp/catalogue.hpp"

#include <initializer_list>
#include <utility>

namespace quorvel_cli::mcp {

namespace json = quorvel_core::json;
using json::Value;

namespace {

// -- property shapes --

Value described(Value schema, const char* description) {
  // The schema is taken by value, so callers can pass a temporary or move one in. A description
  // already present is replaced.
  schema["description"] = description;
  return schema;
}

Value text(const char* description) {
  // The nested braces make an object with one member, not an array: a list made up of pairs that
  // start with a string is read as an object.
  return described({{"type", "string"}}, description);
}

Value flag(const char* description) {
  return described({{"type", "boolean"}}, description);
}

Value count(const char* description) {
  // For amounts and offsets, where 0 is meaningful. The minimum lets validation reject a negative
  // number, which args::count would otherwise treat as if the argument were absent.
  return described({{"type", "integer"}, {"minimum", 0}}, description);
}

Value position(const char* description) {
  // For numbers that start at 1, such as word positions, and for settings where 0 makes no sense,
  // such as a sample rate or channel count.
  return described({{"type", "integer"}, {"minimum", 1}}, description);
}

Value decibels(const char* description) {
  // Accepts fractions, and both bounds are included: -16.5 passes and 3 does not. The one range
  // serves loudness targets, peak ceilings and the silence threshold alike.
  return described({{"type", "number"}, {"minimum", -120}, {"maximum", 0}}, description);
}

Value list(const char* description) {
  // There is no minimum length, so an empty list is valid; the ids argument gives that the meaning
  // of all lines.
  return described({{"type", "array"}, {"items", {{"type", "string"}}}}, description);
}

Value choice(std::initializer_list<const char*> entries, const char* description) {
  Value schema = {{"type", "string"}};
  // Set to an array before the loop so that "enum" has the right type whatever the number of
  // entries.
  schema["enum"] = Value::array();
  for (const char* entry : entries) schema["enum"].push_back(entry);
  return described(std::move(schema), description);
}

// An object argument: its members are checked like a tool's own arguments.
Value object(std::vector<Property> members, std::vector<std::string> required,
             const char* description) {
  // Builds the same kind of schema that add_tool writes for a whole tool, which lets objects be
  // nested inside lists and other objects.
  Value schema = {{"type", "object"}};
  schema["properties"] = Value::object();
  // Members are stored by name, so a second member with the same name replaces the first. The
  // shapes are moved out of the by-value list.
  for (auto& [name, member] : members) schema["properties"][name] = std::move(member);
  // Stays an empty array when nothing is required; without this line the key would be missing
  // altogether.
  schema["required"] = Value::array();
  for (const std::string& name : required) schema["required"].push_back(name);
  schema["additionalProperties"] = false;
  return described(std::move(schema), description);
}

Value items_of(Value item, const char* description) {
  // Unlike `list`, each element can have a shape of its own, such as a timed word or a line to
  // append. An empty array fits this schema.
  return described({{"type", "array"}, {"items", std::move(item)}}, description);
}

// -- arguments shared by several tools --

Property id() {
  // This function and the ones below return a new value on every call, because the shapes are
  // moved into the finished catalogue and cannot be shared between tools.
  return {"id", text("Stable line ID, never the row number")};
}
Property take() {
  // For tools where the take is optional. manage_take writes its own entry, since there the take
  // is required and has no default.
  return {"take", text("Take ID; defaults to the line's active take")};
}
Property offset() {
  return {"offset", count("Zero based")};
}
Property limit() {
  // The page size and its upper bound differ between tools, so neither is stated here. The schema
  // lets 0 through; args::limit is what refuses it, in the tools that use it.
  return {"limit", count("Page size")};
}
Property episode_id() {
  return {"episode_id", text("Podcast episode ID")};
}
Property folder() {
  // One folder name, not a path. The schema checks only that it is text; delivery_folder is where
  // the name is resolved.
  return {"folder", text("Single folder name inside exports; defaults to exports itself")};
}
Property overwrite() {
  // Leaving it out means true, so an agent that wants to keep existing files has to pass false.
  return {"overwrite", flag("Replace existing files. Default true.")};
}
Property file() {
  // The schema cannot tell a relative path from an absolute one, so that rule is left to the
  // operation.
  return {"file", text("Path relative to the project folder")};
}
Property commit() {
  // Leaving it out must stay harmless: the description promises a plan unless the agent passes
  // true.
  return {"commit", flag("Default false returns a plan. Set true to execute it.")};
}
Property gap_ms() {
  // The upper bound of 10000 appears in the description alone; the schema itself enforces just the
  // minimum of 0.
  return {"gap_ms", count("Silence between lines in milliseconds, up to 10000. Default 350.")};
}

Property range(const char* name = "range", const char* description =
                                               "Part of the take: either first_word/last_word or "
                                               "start_ms/end_ms") {
  // Nothing is required because either pair may be used, and the schema does not express that
  // choice. The ends differ in kind: words 3 to 5 include word 5, while 1000 to 1500 ms stops just
  // before 1500. Name and description can be set because edit_audio takes two ranges and other
  // tools word theirs differently.
  return {name, object({{"first_word", position("One-based word position")},
                        {"last_word", position("One-based, inclusive. Defaults to first_word.")},
                        {"start_ms", count("Milliseconds from the take start")},
                        {"end_ms", count("Exclusive end in milliseconds")}},
                       {}, description)};
}

// Line selection of the tools that work on many lines.
std::vector<Property> selection(std::vector<Property> more = {}) {
  // Each tool that selects lines starts with these three arguments, which select_lines reads, so a
  // change here reaches all of them at once.
  std::vector<Property> out = {
      {"query", text("Search query, such as chapter:intro is:missing -is:approved")},
      {"ids", list("Stable line IDs; all lines when absent or empty")},
      {"include_archived", flag("Include archived lines")},
  };
  // A tool's own arguments follow the shared ones. One with the same name as a shared argument
  // would replace it when the schema is built.
  for (Property& property : more) out.push_back(std::move(property));
  return out;
}

// Shared by new_line and changes, so a field added here is offered by add_lines, update_line and
// update_lines together. The id is left out on purpose of the split: a new line carries it as a
// field, while an update names it beside the changes.
std::vector<Property> line_fields() {
  return {
      {"text", text("Spoken dialogue or passage")},
      {"character", text("Speaker")},
      {"chapter", text("Chapter ID")},
      {"scene", text("Scene")},
      {"direction", text("Performance direction")},
      {"tags", list("Tags")},
      {"locale", text("BCP 47 language")},
      {"file_stem", text("Export name without extension")},
      {"variant_of", text("Parent ID")},
      {"notes", text("Line notes, kept separate from direction and dialogue")},
  };
}

Value new_line() {
  std::vector<Property> fields = line_fields();
  // Placed in front of the shared fields. The schema marks no field as required, so an item
  // without an id still passes it.
  fields.insert(fields.begin(), id());
  return object(std::move(fields), {}, "A line to append");
}

Value changes() {
  std::vector<Property> fields = line_fields();
  // These two fields are offered for existing lines only; add_lines has no way to set them.
  fields.emplace_back("archived", flag("Archive or restore the line"));
  fields.emplace_back(
      "status", choice({"unrecorded", "recorded", "approved", "needs_rerecord"}, "Review status"));
  // With nothing required, an agent can send a single field, and an empty object also fits the
  // schema.
  return object(std::move(fields), {}, "Fields to change; others stay as they are");
}

// The export settings an agent may override, then the selection and delivery folder.
std::vector<Property> export_options(std::vector<Property> more) {
  // plan_export and export_audio both build on this list, so arguments tried in a plan can be sent
  // unchanged to the export. All settings are optional. The LUFS, dBFS and dBTP values share the
  // -120 to 0 range of `decibels`, and limits such as 4 for vbr or the three allowed bit depths
  // are given in words, not enforced by the schema.
  std::vector<Property> out = selection({
      {"preset", choice({"game-wav", "game-mp3", "wav-master"},
                        "Start from a preset instead of the project's export defaults")},
      {"format", choice({"wav", "mp3", "both"}, "Delivery file format")},
      {"structure", choice({"flat", "by-chapter", "by-scene"}, "Folder structure")},
      {"bitrate_kbps", position("Constant MP3 bit rate")},
      {"vbr", count("Variable MP3 quality, 0 (best) to 4")},
      {"trim_silence", flag("Trim quiet edges")},
      {"silence_threshold", decibels("Level in dBFS below which edges count as quiet")},
      {"pad_head_ms", count("Silence kept before the first sound after trimming")},
      {"pad_tail_ms", count("Silence kept after the last sound after trimming")},
      {"cut_head_ms", count("Fixed cut at the start of every recording")},
      {"cut_tail_ms", count("Fixed cut at the end of every recording")},
      {"normalize_lufs", decibels("Integrated loudness target in LUFS")},
      {"normalize_peak", decibels("Sample peak target in dBFS")},
      {"true_peak_db", decibels("True peak ceiling in dBTP with loudness normalization")},
      {"sample_rate", position("Output sample rate")},
      {"bit_depth", position("WAV bits: 16, 24 or 32 (float)")},
      {"channels", position("Output channels")},
      {"manifest", flag("Write manifest.json")},
      {"manifest_csv", flag("Write manifest.csv")},
      {"id3", flag("Tag MP3 files")},
      folder(),
  });
  // The plan adds overwrite, offset and limit here, and the export adds overwrite alone.
  for (Property& property : more) out.push_back(std::move(property));
  return out;
}

// One row of the tool table. The two flags decide both which connections see the tool and which
// hints it carries.
struct Tool {
  // Must equal the name an operation is registered under, or a call to the tool ends in "Unknown
  // operation".
  const char* name;
  bool read;   // only reads
  bool world;  // may contact an outside service
  // Each name should also appear in `properties`; the two lists are not compared when the entry is
  // built.
  std::vector<std::string> required;
  const char* description;
  // Leave if_revision out of this list, since add_tool appends it to every tool that writes.
  std::vector<Property> properties;
};

// Returns new rows on each call, so the caller is free to move their contents away. The order of
// the rows is the order of the catalogue. A tool that writes anything, even just an export file,
// must have `read` false, because that flag alone brings in the revision guard and hides the tool
// from read-only connections.
std::vector<Tool> tools() {
  return {
      {"project_status",
       true,
       false,
       {},
       "Project, progress, audio settings and revision. Writable connections also report "
       "elevenlabs_status (disabled, key_required or configured) without contacting the "
       "provider.",
       {}},
      {"validate_project",
       true,
       false,
       {},
       "Check paths, missing files, duplicate export names and stale scripts.",
       {}},
      {"list_lines",
       true,
       false,
       {},
       "Find lines in recording order. Pagination defaults to 100 and supports up to 500.",
       selection({offset(), limit()})},
      {"find_audio",
       true,
       false,
       {"phrase"},
       "Find all whole-word occurrences of a spoken phrase, including overlapping repetitions. "
       "Ignores case, punctuation and accents. Results include an edit-ready range, time, "
       "context and revision. Only active transcripts are searched.",
       [] {
         // Built in a lambda called on the spot, because selection puts extra arguments after its
         // own and the required phrase goes ahead of them here.
         std::vector<Property> out = {{"phrase", text("Words as spoken")}};
         for (Property& property : selection({offset(), limit()}))
           out.push_back(std::move(property));
         return out;
       }()},
      {"get_line",
       true,
       false,
       {"id"},
       "Read a line, including takes, source files, edit pieces, timestamps and script "
       "comparison.",
       {id()}},
      {"get_transcript",
       true,
       false,
       {"id"},
       "Read timed words, recognition alternatives and script differences. Word numbers start "
       "at 1. Listen before accepting any suggested spelling.",
       {id(), take(), {"first_word", position("First word of the page. Default 1.")}, limit()}},
      {"audit_audio",
       true,
       false,
       {},
       "Measure edited takes, loudness (LUFS), true peak (dBTP) and report missing audio, "
       "silence, clipping, pickups, stale scripts and reading errors. Follow next_offset until "
       "null.",
       selection({offset(),
                  limit(),
                  {"all_takes", flag("Also check every other take outside the trash")},
                  {"only_issues", flag("Leave out lines without issues")}})},
      {"listen",
       true,
       false,
       {"id"},
       "Return WAV audio of a full take or a timed word or millisecond range. For longer clips, "
       "request up to 30 seconds at once.",
       {id(),
        take(),
        range(),
        {"context_ms", count("Audio added before and after the range, up to 5000")}}},
      {"listen_sequence",
       true,
       false,
       {},
       "Hear recorded dialogue or narration in script order as WAV, skipping missing lines. No "
       "file is written. Follow next_start_ms for subsequent sections.",
       selection({gap_ms(),
                  {"start_ms", count("Position in the sequence in milliseconds. Default 0.")},
                  {"duration_ms", count("Length of the section, up to 30000. Default 30000.")}})},
      {"add_lines",
       false,
       false,
       {"lines"},
       "Append lines atomically. Existing line IDs cannot be overwritten.",
       {{"lines", items_of(new_line(), "Lines to append in order")}}},
      {"update_line",
       false,
       false,
       {"id", "changes"},
       "Update only supplied fields. Changing recorded text flags the take for review.",
       {id(), {"changes", changes()}}},
      {"update_lines",
       false,
       false,
       {"updates"},
       "Apply a set of line changes together in one save, or none if a line is invalid. Each "
       "stable ID can appear once.",
       {{"updates", items_of(object({id(), {"changes", changes()}}, {}, "One line's changes"),
                             "Line changes in order")}}},
      {"move_line",
       false,
       false,
       {"id", "target", "placement"},
       "Move an entire line relative to another ID without detaching takes.",
       {id(),
        {"target", text("Stable ID of the line to move next to")},
        {"placement", choice({"before", "after"}, "Before or after the target")}}},
      {"import_script",
       false,
       false,
       {"file"},
       "Preview or import a relative CSV, JSON or Markdown file from this project. Replace "
       "archives omitted recorded lines and removes omitted unrecorded lines.",
       {file(),
        {"mode", choice({"merge", "append", "replace"}, "Import mode. Default merge.")},
        {"column_map", text("Column names, such as id=Key,text=Line")},
        {"sanitize", flag("Turn unusable IDs into safe ones")},
        {"id_pattern",
         text("Pattern for the IDs of rows without one: {chapter}, {scene}, {character}, and "
              "{01} to {012} for the row number padded to that many digits, such as line_{03}")},
        {"source_hash", text("source_hash of the reviewed preview")},
        commit()}},
      {"import_audio",
       false,
       false,
       {"id", "file"},
       "Add a project-relative sound file as a new take, or splice it into the specified range. "
       "Originals stay on disk.",
       {id(), file(), range("range", "Part of the active take to replace")}},
      {"manage_take",
       false,
       false,
       {"id", "take", "action"},
       "Select, trash, restore, copy, or move a take. Moving requires the active take and a "
       "destination line.",
       {id(),
        {"take", text("Take ID")},
        {"action", choice({"select", "trash", "restore", "copy", "move"}, "What to do")},
        {"target", text("Destination line for copy and move")}}},
      {"transcribe",
       false,
       false,
       {},
       "Transcribe current takes on this computer using On-device speech, preserving the "
       "script. Requires installed speech assets unless download is explicitly requested.",
       selection({{"refresh", flag("Also transcribe takes that have a complete transcript")},
                  {"download_model", flag("Install the speech model when it is missing")}})},
      {"set_transcript",
       false,
       false,
       {"id", "words"},
       "Import timed words from another speech recognizer for the active take. Times must be "
       "ordered, non-overlapping and within the edited audio. Undo with edit_audio.",
       {id(),
        {"words", items_of(object({{"text", text("One word")},
                                   {"start_ms", count("Milliseconds from the take start")},
                                   {"end_ms", count("Exclusive end in milliseconds")}},
                                  {"text", "start_ms", "end_ms"}, "A timed word"),
                           "Timed words in order")},
        {"locale", text("BCP 47 language of the words")}}},
      {"correct_word",
       false,
       false,
       {"id", "word", "text"},
       "Fix a recognizer error without changing audio, timing or script.",
       {id(), {"word", position("One-based word position")}, {"text", text("Corrected word")}}},
      {"edit_audio",
       false,
       false,
       {"id", "action"},
       "Edit the active take without overwriting the source. Use exactly one of "
       "first_word/last_word or start_ms/end_ms per range. Mute preserves synchronization with "
       "other hosts. Replace/insert copies audio from source_id. Revert restores the original.",
       {id(),
        {"action",
         choice({"trim", "delete", "mute", "split", "replace", "insert", "revert", "undo", "redo"},
                "Edit to make")},
        range(),
        {"source_id", text("Line whose active take supplies the audio")},
        range("source_range", "Part of the source take to copy; all of it when absent")}},
      {"list_voices",
       true,
       true,
       {"provider"},
       "List voices on this computer, a local model with /v1/audio/voices, or ElevenLabs. Only "
       "the latter contacts ElevenLabs.",
       {{"provider", choice({"apple", "local", "elevenlabs"}, "Voice provider")}}},
      {"generate_speech",
       false,
       true,
       {"provider"},
       "Plan or generate missing takes. Use cast for each speaker's saved provider, voice and "
       "model. Review the plan, then pass if_revision and confirm_billing for approved paid "
       "requests. For pickups select one ID and a range. Never send credentials in arguments. "
       "Existing takes stay available.",
       [] {
         // The provider is required, so an agent has to choose one for every request. The value
         // "cast" is offered here alone; list_voices and set_voice need an actual provider.
         std::vector<Property> out = {
             {"provider", choice({"apple", "local", "elevenlabs", "cast"},
                                 "Voice provider, or cast for each speaker's saved voice")},
             {"voice", text("Voice ID of the provider")},
             {"model", text("Model of the local server or ElevenLabs")}};
         // commit and confirm_billing are separate arguments: the first asks for the plan to be
         // carried out, the second approves a paid request. The range, trim_edges and match_level
         // arguments concern pickups, which replace part of an existing take.
         for (Property& property : selection({
                  {"missing_only", flag("Only lines without a take. Default true without range.")},
                  {"text", text("Words to speak instead of the line's text")},
                  range("range", "Part of the active take to replace with a pickup"),
                  {"trim_edges", flag("Trim quiet edges of a pickup. Default true.")},
                  {"match_level", flag("Match a pickup's level to the take. Default true.")},
                  commit(),
                  {"confirm_billing", flag("Approval for a paid ElevenLabs request")},
              }))
           out.push_back(std::move(property));
         return out;
       }()},
      {"plan_export",
       true,
       false,
       {},
       "Preview an export without writing. Shows resolved settings, proposed paths, existing "
       "files (including manifests), selected takes and skipped rows. Use the revision on "
       "export_audio.",
       export_options({overwrite(), offset(), limit()})},
      {"export_audio",
       false,
       false,
       {},
       "Export per-line WAV, MP3 or both to the project exports folder. Use plan_export with "
       "the same settings to review names first.",
       export_options({overwrite()})},
      {"rename_line",
       false,
       false,
       {"id", "new_id"},
       "Change a stable line ID and move its files and references. Prefer update_line to revise "
       "spoken text.",
       {id(), {"new_id", text("New stable line ID")}}},
      {"set_voice",
       false,
       false,
       {"speaker", "provider", "voice"},
       "Remember a voice for a speaker in the project. No speech is generated. The agent still "
       "chooses the provider on every generation.",
       {{"speaker", text("Speaker name")},
        {"provider", choice({"apple", "local", "elevenlabs"}, "Voice provider")},
        {"voice", text("Voice ID of the provider")},
        {"model", text("Model of the local server or ElevenLabs")}}},
      {"export_sequence",
       false,
       false,
       {"name"},
       "Write a continuous WAV and a timed JSON cue sheet in script order. Use a query to "
       "export a chapter or scene.",
       selection({{"name", text("File name of the sequence without extension")},
                  gap_ms(),
                  folder(),
                  overwrite()})},
      {"get_episode",
       true,
       false,
       {},
       "List podcast episodes. Supply episode_id for one episode, including both track IDs, "
       "notes, agenda and time-ordered turns.",
       {episode_id(), offset(), limit()}},
      {"listen_episode",
       true,
       false,
       {"episode_id"},
       "Hear the two host tracks together, with timed turns and host names, without rendering "
       "an export. Use next_start_ms for the next page.",
       {episode_id(),
        {"start_ms", count("Milliseconds from the episode start. Default 0.")},
        {"duration_ms", count("Length of the window, up to 30000. Default 30000.")}}},
      {"save_episode",
       false,
       false,
       {},
       "Create a two-host podcast episode, or edit an existing one when episode_id is supplied. "
       "Omitted fields stay unchanged on update.",
       {episode_id(),
        {"title", text("Episode title")},
        {"host_a", text("First host's name")},
        {"host_b", text("Second host's name")},
        {"outline", text("Agenda")},
        {"notes", text("Episode notes")}}},
      {"import_episode",
       false,
       false,
       {"episode_id", "file"},
       "Split a project-relative stereo file into two separate host takes. Left is host one, "
       "right is host two.",
       {episode_id(), file()}},
      {"export_episode",
       false,
       false,
       {"episode_id"},
       "Export the active host mix to WAV with the conversation transcript, agenda and notes in "
       "JSON. Use export_audio with the two track IDs to export separately.",
       {episode_id(), folder(), overwrite()}},
      {"export_script",
       false,
       false,
       {"format"},
       "Export the script as CSV, Markdown or JSON inside exports.",
       {{"format", choice({"csv", "md", "json"}, "Script format")}, folder(), overwrite()}},
  };
}

}  // namespace

// Appends one finished entry to `catalogue`, or nothing when the connection does not get the tool.
// `read_only` describes the connection and `read_only_tool` the tool, two neighbouring ideas that
// are easy to swap in a call.
void add_tool(Value& catalogue, bool read_only, const std::string& name,
              const std::string& description, std::vector<Property> properties,
              const std::vector<std::string>& required, bool read_only_tool, bool open_world) {
  // A read-only connection gets tools that neither write nor reach outside. list_voices only reads
  // but may contact a service, so it is dropped as well; generate_speech fails both tests.
  if (read_only && (!read_only_tool || open_world)) return;
  // Added for writing tools and never put in `required`, so the guard is optional for the agent.
  // call_tool does the comparison, before the operation runs.
  if (!read_only_tool)
    properties.emplace_back("if_revision",
                            text("Apply only if this project revision is still current"));
  Value schema = Value::object();
  schema["type"] = "object";
  schema["properties"] = Value::object();
  // Assigned by name, so of two properties with the same name the later one wins. The shapes are
  // moved, which is why the list is taken by value.
  for (auto& [property, shape] : properties) schema["properties"][property] = std::move(shape);
  // Tools without required arguments get an empty array here rather than no key at all.
  schema["required"] = Value::array();
  for (const std::string& argument : required) schema["required"].push_back(argument);
  // Declares the listed properties to be the full set, so a new argument must be added to the
  // tool's row before an agent can be expected to send it.
  schema["additionalProperties"] = false;

  Value annotations = Value::object();
  // Three of the four hints follow from the one flag. add_lines, for example, is marked as not
  // read-only, destructive and not idempotent, even though it only appends; a writing tool cannot
  // ask for milder hints.
  annotations["readOnlyHint"] = read_only_tool;
  annotations["destructiveHint"] = !read_only_tool;
  annotations["idempotentHint"] = read_only_tool;
  // Independent of the other hints: list_voices is both read-only and open to the outside.
  annotations["openWorldHint"] = open_world;

  Value tool = Value::object();
  // find_tool returns the first entry with a matching name, so a second tool with the same name
  // would be listed but not found.
  tool["name"] = name;
  tool["description"] = description;
  tool["inputSchema"] = std::move(schema);
  tool["annotations"] = std::move(annotations);
  catalogue.push_back(std::move(tool));
}

// Builds the whole catalogue anew on each call and keeps nothing between calls. The result is an
// array in table order, shorter for a read-only connection.
Value build_catalog(bool read_only) {
  Value catalogue = Value::array();
  // The temporary table lives until the loop ends, and the reference is not const so that each
  // row's properties can be moved instead of copied.
  for (Tool& tool : tools())
    add_tool(catalogue, read_only, tool.name, tool.description, std::move(tool.properties),
             tool.required, tool.read, tool.world);
  return catalogue;
}

}  // namespace quorvel_cli::mcp
