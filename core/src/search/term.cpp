/*
 * Parses one query token into a term and decides whether a line satisfies it. The field name picks
 * a test through a table, and a term without a field tries the text tests in turn until one hits.
 * Most of these fold the line's text into a per-thread buffer and look for the value there, first
 * as it stands and then in compact form. Negation is only recorded here; the callers in Search
 * compare it with the result.
 */
#include <algorithm>
#include <array>

#include "characters.hpp"
#include "line_facts.hpp"
#include "quorvel/core/search.hpp"

namespace quorvel_core::search {

namespace {

// What a field tests; names that behave alike share one test.
enum class Test {
  none,
  filter,
  id,
  file,
  text,
  note,
  locale,
  tag,
  character,
  chapter,
  scene,
  heard
};

struct FieldName {
  std::string_view name;
  Test test;
};

// Names are compared exactly with query text that is already folded, so they are written in lower
// case. A row added beyond the 16 does not compile until the count is raised.
constexpr std::array<FieldName, 16> field_names = {{
    {"is", Test::filter},
    {"id", Test::id},
    {"tag", Test::tag},
    {"text", Test::text},
    {"note", Test::note},
    {"file", Test::file},
    {"scene", Test::scene},
    {"notes", Test::note},
    {"heard", Test::heard},
    {"status", Test::filter},
    {"script", Test::text},
    {"locale", Test::locale},
    {"speaker", Test::character},
    {"chapter", Test::chapter},
    {"character", Test::character},
    {"transcript", Test::heard},
}};

// An empty name means a plain word and gives Test::none, while an unknown name gives nullopt.
// Term::parse treats both as no field, but Term::matches tries all text tests for the first and
// fails on the second.
std::optional<Test> test_of(std::string_view field) {
  if (field.empty()) return Test::none;
  for (const auto& known : field_names) {
    if (known.name == field) return known.test;
  }
  return std::nullopt;
}

// The result points into the object and must not outlive it. A value that is not a string gives
// null, just like a missing key.
const std::string* string_at(const json::Value& object, std::string_view key) {
  for (auto member = object.begin(); member != object.end(); ++member) {
    if (member.key() == key) {
      return member->is_string() ? member->get_ptr<const std::string*>() : nullptr;
    }
  }
  return nullptr;
}

// A missing or non-string id counts as absent, so it equals an absent line field.
bool same_id(const json::Value& object, const std::optional<std::string>& wanted) {
  const std::string* id = string_at(object, "id");
  if (!id) return !wanted.has_value();
  return wanted.has_value() && *id == *wanted;
}

// The first match wins. A line without a chapter is paired with the first chapter object that has
// no string id, because same_id treats two absent ids as equal.
const json::Value* chapter_object(const Project& project, const Line& line) {
  for (const auto& chapter : project.chapters) {
    if (chapter.is_object() && same_id(chapter, line.chapter)) return &chapter;
  }
  return nullptr;
}

// Folding goes into one buffer per thread, so testing a line allocates nothing once warm.
const std::string& folded(std::string_view text) {
  thread_local std::string buffer;
  detail::fold_into(text, buffer);
  return buffer;
}

// Unlike Term::hits, this has no compact fallback, so ids and file names must contain the value as
// typed, punctuation included.
bool contains(std::string_view text, std::string_view value) {
  return folded(text).find(value) != std::string::npos;
}

// The names tested here come before the line's own status, so they win over a status spelled the
// same. Any other value must equal that status in full.
bool filter_matches(std::string_view value, const Line& line) {
  const Take* active = detail::active_take(line);
  if (value == "pickup") return line.status == "needs_rerecord";
  if (value == "edited") return active && !active->edits.empty();
  if (value == "podcast") return detail::is_track_line(line);
  if (value == "missing" || value == "unrecorded") return !active;
  if (value == "recorded") return active != nullptr;
  if (value == "changed" || value == "stale_script") return detail::script_changed(line);
  if (value == "clipped") return active && active->clipped;
  if (value == "archived") return line.archived;
  if (value == "mismatch" || value == "mismatched") return detail::mismatched(line);
  // Only the presence of the key counts, not what it holds.
  if (value == "generated") return active && active->extra.contains("voice");
  if (value == "transcribed") {
    return active && active->transcript && !active->transcript->words.empty();
  }
  // A partial transcript that already has words satisfies both transcribed and untranscribed.
  if (value == "untranscribed") {
    return active && (!active->transcript || active->transcript->words.empty() ||
                      active->transcript->partial);
  }
  return line.status == value;
}

// The field tests, one per field family; plain words try them all in this order.
struct FieldTests {
  const Term& term;
  // May be null; the tests then see only what the line itself stores.
  const Project* project;
  const Line& line;

  // The folded text lies in the one shared buffer, so it must be used up here before the next call
  // to folded overwrites it.
  bool hits(std::string_view text) const { return term.hits(folded(text)); }

  bool id() const { return contains(line.id, term.value); }
  bool file() const { return contains(line.file_stem.value_or(line.id), term.value); }
  bool text() const { return hits(line.text); }

  bool notes() const {
    if (hits(line.direction)) return true;
    if (const auto found = line.extra.find("line_notes");
        found != line.extra.end() && found->second.is_string() &&
        hits(found->second.get_ref<const std::string&>())) {
      return true;
    }
    // Notes of all takes outside the trash count, not just those of the active take.
    return std::any_of(line.takes.begin(), line.takes.end(),
                       [&](const Take& take) { return !take.trashed && hits(take.notes); });
  }

  bool locale() const {
    // A line's own locale hides the project's: with one set, a search for the project's locale
    // does not fall through to it.
    if (line.locale) return hits(*line.locale);
    return project && hits(project->locale);
  }

  bool tag() const {
    return std::any_of(line.tags.begin(), line.tags.end(),
                       [&](const std::string& tag) { return hits(tag); });
  }

  bool character() const {
    // The stored name is tried first. It also serves as the id for finding display names in the
    // project, so a line without a character can match through an entry whose id is Narrator.
    const std::string name = line.character.value_or("Narrator");
    if (hits(name)) return true;
    if (!project) return false;
    for (const auto& character : project->characters) {
      if (!character.is_object()) continue;
      const std::string* id = string_at(character, "id");
      if (!id || *id != name) continue;
      if (const std::string* shown = string_at(character, "name"); shown && hits(*shown)) {
        return true;
      }
    }
    return false;
  }

  bool chapter() const {
    if (line.chapter && hits(*line.chapter)) return true;
    if (!project) return false;
    const json::Value* chapter = chapter_object(*project, line);
    if (!chapter) return false;
    const std::string* title = string_at(*chapter, "title");
    return title && hits(*title);
  }

  bool scene() const {
    if (line.scene && hits(*line.scene)) return true;
    if (!project) return false;
    // Scene titles are looked up only inside the line's own chapter, so an equal scene id in
    // another chapter does not count.
    const json::Value* chapter = chapter_object(*project, line);
    if (!chapter) return false;
    const auto scenes = chapter->find("scenes");
    if (scenes == chapter->end() || !scenes->is_array()) return false;
    for (const auto& scene : *scenes) {
      if (!scene.is_object() || !same_id(scene, line.scene)) continue;
      if (const std::string* title = string_at(scene, "title"); title && hits(*title)) {
        return true;
      }
    }
    return false;
  }

  // The transcript's text is its words joined by single spaces.
  bool heard() const {
    const Take* active = detail::active_take(line);
    if (!active || !active->transcript) return false;
    // Joining the words lets a phrase span them: good and night become good night. This buffer
    // must stay separate from the one in folded, which would otherwise be read and overwritten at
    // once.
    thread_local std::string text;
    text.clear();
    const auto& words = active->transcript->words;
    for (std::size_t index = 0; index < words.size(); ++index) {
      if (index > 0) text.push_back(' ');
      text += words[index].text;
    }
    return term.hits(folded(text));
  }

  bool any() const {
    // Filters are left out, so the plain word clipped searches for that text and not for clipped
    // takes.
    return id() || file() || text() || notes() || locale() || tag() || character() || chapter() ||
           scene() || heard();
  }
};

}  // namespace

Term Term::parse(std::string_view token) {
  Term term;
  // A lone minus stays a plain word, as there is nothing to negate. Only one minus is removed, so
  // --a is negated with the value -a.
  if (token.size() >= 2 && token.front() == '-') {
    term.negated = true;
    token.remove_prefix(1);
  }
  const auto colon = token.find(':');
  // The field is split off only when its name is known and something follows the colon. So tag:a:b
  // gives the field tag and the value a:b, while tag: and 10:30 stay whole as plain words.
  if (colon != std::string_view::npos && colon + 1 < token.size() &&
      test_of(token.substr(0, colon)).value_or(Test::none) != Test::none) {
    term.field = std::string(token.substr(0, colon));
    term.value = std::string(token.substr(colon + 1));
  } else {
    term.value = std::string(token);
  }
  term.compact = search::compact(term.value);
  return term;
}

// These must be the same names as the Test::filter rows of field_names, or include_archived and
// include_podcasts would overlook a filter that matches applies.
bool Term::is_filter() const {
  return field == "is" || field == "status";
}

namespace {

// The longest run of letters and digits of a compact text.
std::string_view longest_run(std::string_view compacted) {
  std::string_view longest;
  while (!compacted.empty()) {
    const auto space = compacted.find(' ');
    const std::string_view run = compacted.substr(0, space);
    // Sizes are in bytes, and the earlier run wins a tie: for the big room the sizes are 3, 3 and
    // 4, so room is returned.
    if (run.size() > longest.size()) longest = run;
    if (space == std::string_view::npos) break;
    compacted.remove_prefix(space + 1);
  }
  return longest;
}

}  // namespace

bool Term::hits(std::string_view folded) const {
  if (folded.find(value) != std::string_view::npos) return true;
  // A value with an empty compact form can match only as written. Without this test the last find
  // would succeed on every text.
  if (compact.empty()) return false;
  // Without an apostrophe to join across, every run of the compact value lies in the text as it
  // is, so a missing run settles it without building the compact text.
  if (folded.find('\'') == std::string_view::npos &&
      folded.find(longest_run(compact)) == std::string_view::npos) {
    return false;
  }
  // Kept apart from the buffer in folded, since the argument may be a view into that one.
  thread_local std::string compacted;
  detail::compact_into(folded, compacted);
  return compacted.find(compact) != std::string::npos;
}

bool Term::matches(const Project* project, const Line& line) const {
  const auto test = test_of(field);
  // Term::parse and Search::phrase set only known fields. A term given an unknown one fails here,
  // and Search::matches then accepts the line if the term is negated.
  if (!test) return false;
  const FieldTests tests{*this, project, line};
  switch (*test) {
    case Test::none:
      return tests.any();
    case Test::filter:
      return filter_matches(value, line);
    case Test::id:
      return tests.id();
    case Test::file:
      return tests.file();
    case Test::text:
      return tests.text();
    case Test::note:
      return tests.notes();
    case Test::locale:
      return tests.locale();
    case Test::tag:
      return tests.tag();
    case Test::character:
      return tests.character();
    case Test::chapter:
      return tests.chapter();
    case Test::scene:
      return tests.scene();
    case Test::heard:
      return tests.heard();
  }
  return false;
}

}  // namespace quorvel_core::search
