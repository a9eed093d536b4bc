/*
 * Keeps the bounded list of undoable actions and converts it to and from JSON. Entries carry no
 * type tag: read_entry tells them apart by shape, so the writers in EntryValue and the readers
 * must change together. decode_journal first scans the raw text for repeated keys, then parses it
 * and builds each entry; read_journal turns a failure into an empty journal. check_paths is a
 * separate step that the caller runs before replaying an entry, since decoding checks shapes and
 * not file paths.
 */
#include "quorvel/gui/model/undo_journal.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "quorvel/core/json_reader.hpp"
#include "quorvel/core/paths.hpp"
#include "quorvel/core/record_json.hpp"
#include "quorvel/gui/model/prefs.hpp"

namespace quorvel_gui::journal {

namespace {

using quorvel_core::fail;
using quorvel_core::Piece;
using quorvel_core::json::Value;
namespace transcript = quorvel_core::transcript;

// -- reading by shape --

bool non_negative_integer(const Value& value) {
  // Accepts either integer storage as long as the value is not negative: 0 and 3 pass, -1 and 3.0
  // do not.
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
}

// Returns a pointer into the object, or null if the key is missing. It is valid only while the
// object lives unchanged.
const Value* member(const Value& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// A missing key and a value of another type both give nullopt, so callers treat them as the same
// failure.
std::optional<std::string> text_member(const Value& object, const char* name) {
  const Value* value = member(object, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Missing and null both read as none.
bool optional_text_member(const Value& object, const char* name, std::optional<std::string>& out) {
  // False means a value of the wrong type. With true, `out` may still be empty.
  const Value* value = member(object, name);
  if (value == nullptr || value->is_null()) return true;
  if (!value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

// The id, status and script are required; the active take may be absent, meaning none was
// selected. Other keys are ignored.
std::optional<Selection> read_selection(const Value& value) {
  if (!value.is_object()) return std::nullopt;
  Selection selection;
  auto id = text_member(value, "id");
  auto status = text_member(value, "status");
  auto script = text_member(value, "script");
  if (!id || !status || !script || !optional_text_member(value, "active", selection.active))
    return std::nullopt;
  selection.id = std::move(*id);
  selection.status = std::move(*status);
  selection.script = std::move(*script);
  return selection;
}

std::optional<quorvel_audio::fragment::Edit> read_edit(const Value& value) {
  if (!value.is_object()) return std::nullopt;
  const Value* parts = member(value, "parts");
  if (parts == nullptr || !parts->is_array()) return std::nullopt;
  quorvel_audio::fragment::Edit edit;
  for (const auto& element : *parts) {
    auto piece = quorvel_core::json::from_value<Piece>(element);
    // One unreadable piece rejects the whole edit, since restoring only some of the parts would
    // give different audio.
    if (!piece) return std::nullopt;
    edit.parts.push_back(std::move(*piece));
  }
  // A missing or null transcript means the edit had none, but one that is present and malformed
  // fails the edit.
  if (const Value* words = member(value, "transcript"); words != nullptr && !words->is_null()) {
    auto read = quorvel_core::json::from_value<transcript::Transcript>(*words);
    if (!read) return std::nullopt;
    edit.transcript = std::move(*read);
  }
  return edit;
}

// The counterpart of timeline_value. All three members are required, as undo needs the selection,
// the old edit and the fingerprint together.
std::optional<Timeline> read_timeline(const Value& value) {
  if (!value.is_object()) return std::nullopt;
  const Value* selection = member(value, "selection");
  const Value* old = member(value, "old");
  auto after = text_member(value, "after");
  if (selection == nullptr || old == nullptr || !after) return std::nullopt;
  auto read_sel = read_selection(*selection);
  auto read_old = read_edit(*old);
  if (!read_sel || !read_old) return std::nullopt;
  return Timeline{std::move(*read_sel), std::move(*read_old), std::move(*after)};
}

// The usual enum form: an object whose single key names the variant.
std::optional<DropTarget> read_target(const Value& value) {
  // An object with two keys, such as both Insert and Added, is ambiguous and refused.
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  // Taken from the object itself: the pair `items()` gives lives only as long as its iterator.
  const auto first = value.begin();
  const std::string& name = first.key();
  const Value& body = first.value();
  if (name == "Insert") {
    auto timeline = read_timeline(body);
    if (!timeline) return std::nullopt;
    return Insert{std::move(*timeline)};
  }
  // Insert was handled above because read_timeline checks its own shape; the two variants below
  // look up members directly and need an object.
  if (!body.is_object()) return std::nullopt;
  if (name == "Added") {
    const Value* previous = member(body, "previous");
    auto take = text_member(body, "take");
    auto file = text_member(body, "file");
    if (previous == nullptr || !take || !file) return std::nullopt;
    auto selection = read_selection(*previous);
    if (!selection) return std::nullopt;
    return Added{std::move(*selection), std::move(*take), std::move(*file)};
  }
  if (name == "Move") {
    const Value* previous = member(body, "previous");
    const Value* origin = member(body, "origin");
    const Value* index = member(body, "original_index");
    auto file = text_member(body, "original_file");
    auto hash = text_member(body, "original_hash");
    auto after = text_member(body, "after");
    // The index is checked here so that the unsigned read further down cannot meet a negative or
    // fractional value.
    if (previous == nullptr || origin == nullptr || index == nullptr ||
        !non_negative_integer(*index) || !file || !hash || !after)
      return std::nullopt;
    auto read_previous = read_selection(*previous);
    auto read_origin = read_selection(*origin);
    if (!read_previous || !read_origin) return std::nullopt;
    return Move{std::move(*read_previous), std::move(*read_origin), std::move(*file),
                std::move(*hash),          index->get<uint64_t>(),  std::move(*after)};
  }
  return std::nullopt;
}

// Picks the variant by shape: ["a","b"] is a Take, "a" is Archived, ["a",2] is an Order, an object
// with a target is a Transfer, and one with line and take is Edited. The two array forms differ
// only in the type of their second element.
std::optional<Removed> read_entry(const Value& value) {
  if (value.is_array() && value.size() == 2 && value[0].is_string() && value[1].is_string())
    return Take{value[0].get<std::string>(), value[1].get<std::string>()};
  if (value.is_string()) return Archived{value.get<std::string>()};
  if (value.is_array() && value.size() == 2 && value[0].is_string() &&
      non_negative_integer(value[1]))
    return Order{value[0].get<std::string>(), value[1].get<uint64_t>()};
  if (!value.is_object()) return std::nullopt;
  // A target or cut that does not read is not an error yet; the object still gets its chance as
  // Edited below.
  if (const Value* target = member(value, "target")) {
    Transfer transfer;
    auto read = read_target(*target);
    bool fits = read.has_value();
    // A null cut is what the writer stores for a transfer without one, so it counts as absent.
    if (const Value* cut = member(value, "cut"); fits && cut != nullptr && !cut->is_null()) {
      transfer.cut = read_timeline(*cut);
      fits = transfer.cut.has_value();
    }
    if (fits) {
      transfer.target = std::move(*read);
      return transfer;
    }
  }
  auto line = text_member(value, "line");
  auto take = text_member(value, "take");
  if (line && take) return Edited{std::move(*line), std::move(*take)};
  return std::nullopt;
}

// A key given twice fails the record that knows it; the in-memory value keeps only one of the
// two, so duplicates are found on the text first.
bool unique_keys(quorvel_core::json::Reader& reader) {
  using Kind = quorvel_core::json::Reader::Kind;
  // Walks one value and whatever is nested in it, consuming it from the reader. False means either
  // a repeated key or text that the reader rejects.
  auto kind = reader.peek();
  if (!kind) return false;
  if (*kind == Kind::object) {
    if (!reader.begin_object()) return false;
    // Each object has its own set, so {"a":{"a":1}} passes while {"a":1,"a":2} fails.
    std::set<std::string, std::less<>> seen;
    for (;;) {
      auto key = reader.next_key();
      if (!key) return false;
      // An empty key marks the end of the object, as opposed to a failed read just above.
      if (!*key) return true;
      if (!seen.emplace(**key).second || !unique_keys(reader)) return false;
    }
  }
  if (*kind == Kind::array) {
    if (!reader.begin_array()) return false;
    for (;;) {
      auto more = reader.next_element();
      if (!more) return false;
      if (!*more) return true;
      if (!unique_keys(reader)) return false;
    }
  }
  return reader.skip().has_value();
}

// -- writing --

Value selection_value(const Selection& selection) {
  Value out = Value::object();
  out["id"] = selection.id;
  // Written as null when no take was selected, which optional_text_member reads back as none.
  out["active"] = selection.active ? Value(*selection.active) : Value(nullptr);
  out["status"] = selection.status;
  out["script"] = selection.script;
  return out;
}

// Writes the form read_timeline expects, with the old edit nested under its own key.
Value timeline_value(const Timeline& timeline) {
  Value parts = Value::array();
  for (const auto& piece : timeline.old.parts) parts.push_back(quorvel_core::json::to_value(piece));
  Value old = Value::object();
  old["parts"] = std::move(parts);
  old["transcript"] = timeline.old.transcript
                          ? quorvel_core::json::to_value(*timeline.old.transcript)
                          : Value(nullptr);
  Value out = Value::object();
  out["selection"] = selection_value(timeline.selection);
  out["old"] = std::move(old);
  out["after"] = timeline.after;
  return out;
}

// Visits both the entry variant and, inside a Transfer, the target variant. The shapes written
// must stay distinct, because read_entry has nothing else to go by.
struct EntryValue {
  Value operator()(const Take& take) const { return Value::array({take.line, take.take}); }
  Value operator()(const Archived& archived) const { return Value(archived.line); }
  Value operator()(const Order& order) const { return Value::array({order.line, order.index}); }
  Value operator()(const Edited& edited) const {
    Value out = Value::object();
    out["line"] = edited.line;
    out["take"] = edited.take;
    return out;
  }
  Value operator()(const Transfer& transfer) const {
    Value out = Value::object();
    out["cut"] = transfer.cut ? timeline_value(*transfer.cut) : Value(nullptr);
    // The same visitor is applied to the inner variant and lands in the Insert, Added or Move
    // overload below.
    out["target"] = std::visit(*this, transfer.target);
    return out;
  }
  // The target forms wrap their body in a single key, the name read_target matches on.
  Value operator()(const Insert& insert) const {
    Value out = Value::object();
    out["Insert"] = timeline_value(insert.timeline);
    return out;
  }
  Value operator()(const Added& added) const {
    Value body = Value::object();
    body["previous"] = selection_value(added.previous);
    body["take"] = added.take;
    body["file"] = added.file;
    Value out = Value::object();
    out["Added"] = std::move(body);
    return out;
  }
  Value operator()(const Move& move) const {
    Value body = Value::object();
    body["previous"] = selection_value(move.previous);
    body["origin"] = selection_value(move.origin);
    body["original_file"] = move.original_file;
    body["original_hash"] = move.original_hash;
    body["original_index"] = move.original_index;
    body["after"] = move.after;
    Value out = Value::object();
    out["Move"] = std::move(body);
    return out;
  }
};

// -- replay checks --

Status check_file(const std::filesystem::path& root, const std::string& line,
                  const std::string& file) {
  const auto refuse = [&](quorvel_core::Error error) {
    return fail(std::move(error).context("Cannot undo: the journal names " + file));
  };
  // The id is checked before it is used to build the prefixes below; one containing a slash would
  // otherwise change which folder they name.
  if (!quorvel_core::legal(line, false))
    return refuse(quorvel_core::Error::message("Invalid line id " + line));
  // The closing slash matters: for line a1 it accepts takes/a1/x.wav and refuses takes/a10/x.wav.
  if (!file.starts_with("takes/" + line + "/") && !file.starts_with("trash/" + line + "/"))
    return refuse(quorvel_core::Error::message("Only files of line " + line + " can be restored"));
  // The prefix says nothing about the rest of the path, such as a later "..", so the whole path is
  // resolved against the root too.
  if (auto path = quorvel_core::local(root, file); !path) return refuse(std::move(path).error());
  return {};
}

// Each piece must belong to the line the timeline was recorded on. An edit with no parts passes,
// as it names no files.
Status check_timeline(const std::filesystem::path& root, const Timeline& timeline) {
  for (const auto& piece : timeline.old.parts)
    if (auto checked = check_file(root, timeline.selection.id, piece.source); !checked)
      return checked;
  return {};
}

}  // namespace

// Drops the oldest entries, at the front, when a loaded list is too long. With two more than
// max_entries, the first two go.
Journal::Journal(std::vector<Removed> entries) : entries_(std::move(entries)) {
  if (entries_.size() > max_entries)
    entries_.erase(entries_.begin(),
                   entries_.begin() + static_cast<std::ptrdiff_t>(entries_.size() - max_entries));
}

void Journal::push(Removed entry) {
  // Removing one entry is enough, because the constructor and this method keep the list within the
  // limit.
  if (entries_.size() >= max_entries) entries_.erase(entries_.begin());
  entries_.push_back(std::move(entry));
}

// The pointer refers into the list, so a later push, pop or forget_edit can invalidate it. Null
// means there is nothing to undo.
const Removed* Journal::newest() const {
  return entries_.empty() ? nullptr : &entries_.back();
}

void Journal::pop() {
  if (!entries_.empty()) entries_.pop_back();
}

// Removes the newest Edited entry for this take and leaves older ones in place. Nothing happens if
// none matches.
void Journal::forget_edit(std::string_view line, std::string_view take) {
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    const auto* edited = std::get_if<Edited>(&*entry);
    if (edited != nullptr && edited->line == line && edited->take == take) {
      // A reverse iterator's base is one past its element, and erase needs a forward one. For the
      // last of three entries, base() is position 3, while next(entry).base() is position 2, the
      // entry itself.
      entries_.erase(std::next(entry).base());
      return;
    }
  }
}

// Entries are written oldest first, the order the constructor and newest() rely on when the list
// is read back.
Value to_value(const Journal& journal) {
  Value out = Value::array();
  for (const auto& entry : journal.entries()) out.push_back(std::visit(EntryValue{}, entry));
  return out;
}

std::string journal_text(const Journal& journal) {
  return quorvel_core::json::write(to_value(journal));
}

Result<Journal> decode_journal(std::string_view text) {
  quorvel_core::json::Reader reader(text);
  // This pass looks at the text alone; finish also refuses anything left after the first value.
  if (!unique_keys(reader) || !reader.finish()) return fail("The undo journal is not valid");
  auto value = quorvel_core::json::parse(text);
  if (!value) return fail(std::move(value).error());
  if (!value->is_array()) return fail("The undo journal is not a list");
  std::vector<Removed> entries;
  for (const auto& element : *value) {
    auto entry = read_entry(element);
    // One unknown entry fails the whole list, so undo cannot silently skip a step and reverse an
    // older one out of turn.
    if (!entry) return fail("data did not match any variant of untagged enum Removed");
    entries.push_back(std::move(*entry));
  }
  return Journal(std::move(entries));
}

// A missing file and one that does not decode both give an empty journal, so the caller sees no
// error for a damaged one.
Journal read_journal(const std::filesystem::path& project_root) {
  const auto text = read_project_state(project_root, ".quorvel/undo.json");
  if (!text) return {};
  return decode_journal(*text).value_or(Journal{});
}

// Checks the file names an entry would put back into use. Only a Transfer holds any; the other
// entries name lines, takes or positions and pass at once.
Status check_paths(const std::filesystem::path& project_root, const Removed& entry) {
  const auto* transfer = std::get_if<Transfer>(&entry);
  if (transfer == nullptr) return {};
  if (transfer->cut)
    if (auto checked = check_timeline(project_root, *transfer->cut); !checked) return checked;
  if (const auto* insert = std::get_if<Insert>(&transfer->target))
    return check_timeline(project_root, insert->timeline);
  if (const auto* added = std::get_if<Added>(&transfer->target))
    return check_file(project_root, added->previous.id, added->file);
  // The file returns to the line it was moved from, so it is checked against the origin and not
  // the destination.
  const auto& move = std::get<Move>(transfer->target);
  return check_file(project_root, move.origin.id, move.original_file);
}

}  // namespace quorvel_gui::journal
