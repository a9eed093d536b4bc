/*
 * Exercises the check of a whole project, which stops at the first broken rule and returns its
 * message. Tests start from `valid()`, a project that passes, and change it through small
 * functions, using `named` to reach a line by its ID. The table in `faults()` serves two tests:
 * one applies each fault alone, the other applies them in pairs to pin down the order of the
 * checks. Two further tables hold more ways to break the rules and unusual projects that must
 * pass. A change to `valid()` or to the order of the checks therefore affects the table as well.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.hpp"
#include "quorvel/core/rules.hpp"

namespace quorvel_core {
namespace {

using testing::line;
using testing::take;

Line track(std::string id, std::string episode) {
  Line made = line(std::move(id), "Talk");
  made.extra["podcast_episode"] = std::move(episode);
  return made;
}

// A valid project that touches every rule: an episode with its tracks, a recorded line with a
// transcript and edits, and a line whose only take is trashed.
Project valid() {
  Project project;
  project.name = "Show";
  project.episodes = {{"ep_001", "Talk", {"Ann", "Bo"}, {"ep_001_a", "ep_001_b"}, "", ""}};

  Line intro = line("intro", "Hello there");
  Take recorded = take("t001", "intro");
  recorded.transcript = testing::heard({"hello", "there"});
  recorded.original_transcript = recorded.transcript;
  // The edit takes samples 0 to 100 from the take's own file, which lies under `takes/` as an edit
  // source must.
  recorded.edits = {{false, recorded.file, 0, 100}};
  intro.takes = {recorded};
  // Selecting the take also sets the status to `recorded`, which the check accepts only together
  // with an active take.
  intro.select("t001");

  Line outro = line("outro", "Bye");
  // A dot inside a file stem is allowed; the fault tables cover stems that begin or end with one.
  outro.file_stem = "outro.final";
  // With its only take trashed, this line needs no active take. That leaves it free for the faults
  // that concern trash paths and missing selections.
  outro.takes = {take("t001", "outro", true)};

  // The order matters: faults insert a line at index 1 and expect their messages in this sequence,
  // with `intro` first and `ep_001_b` last.
  project.lines = {intro, outro, track("ep_001_a", "ep_001"), track("ep_001_b", "ep_001")};
  return project;
}

// The lookup result is dereferenced unchecked, so the ID must exist in the project. Use the
// reference at once, because adding or removing lines can invalidate it.
Line& named(Project& project, std::string_view id) {
  return **project.edit(id);
}

transcript::Transcript bad_timing() {
  transcript::Transcript made = testing::heard({"one"});
  // The word now starts and ends at sample 0. A word must have a length, so an end equal to its
  // start is already invalid.
  made.words[0].end_sample = made.words[0].start_sample;
  return made;
}

struct Fault {
  const char* message;
  std::function<void(Project&)> apply;
};

// One fault per check, in the order the checks meet them in `valid()`; each touches a field no
// other fault touches and leaves the line ids alone, so any two can be combined in list order.
const std::vector<Fault>& faults() {
  // The sequence follows both the rules and the layout of `valid()`. Project fields come first,
  // then one episode after another, then one line after another with its takes. That is why the
  // missing active take on `ep_001_b`, the last line, closes the list. A new fault must be placed
  // where the check would meet it, or the pair test fails.
  static const std::vector<Fault> list = {
      {"Unsupported schema. Upgrade Quorvel", [](Project& p) { p.schema_version = 2; }},
      {"Unsupported audio settings", [](Project& p) { p.audio.sample_rate = 22050; }},
      {"Empty project title", [](Project& p) { p.name = " \t\u3000"; }},
      {"Invalid episode ID", [](Project& p) { p.episodes[0].id = "ep.001"; }},
      {"Give the episode a title", [](Project& p) { p.episodes[0].title = "  "; }},
      {"Name both hosts", [](Project& p) { p.episodes[0].hosts[1] = "\n"; }},
      {"Choose two separate tracks", [](Project& p) { p.episodes[0].tracks[1] = "ep_001_a"; }},
      {"Missing or duplicate podcast track ep_001_b",
       [](Project& p) { named(p, "ep_001_b").extra["podcast_episode"] = "ep_009"; }},
      {"Duplicate episode",
       [](Project& p) {
         // The tracks `dup_a` and `dup_b` have no lines either, so the expected message shows that
         // the repeated episode ID is noticed before the tracks are looked up.
         p.episodes.push_back({"ep_001", "Again", {"A", "B"}, {"dup_a", "dup_b"}, "", ""});
       }},
      {"Missing or duplicate podcast track ep_001_a",
       [](Project& p) {
         // `ep_001_a` exists but is marked for `ep_001`, so a second episode cannot claim it. A
         // track with no line at all gives the different message expected by the next fault.
         p.episodes.push_back({"ep_003", "Reuse", {"A", "B"}, {"ep_001_a", "ep_003_b"}, "", ""});
       }},
      {"Unknown line ep_002_a",
       [](Project& p) {
         p.episodes.push_back({"ep_002", "Lost", {"A", "B"}, {"ep_002_a", "ep_002_b"}, "", ""});
       }},
      {"Illegal or duplicate ID 'INTRO'",
       [](Project& p) { p.lines.insert(p.lines.begin() + 1, line("INTRO", "x")); }},
      {"Orphan podcast track",
       [](Project& p) { named(p, "outro").extra["podcast_episode"] = "ep_001"; }},
      {"Illegal file stem 'outro final'",
       [](Project& p) { named(p, "outro").file_stem = "outro final"; }},
      {"Empty dialogue on outro", [](Project& p) { named(p, "outro").text = " \n "; }},
      {"Invalid status for outro", [](Project& p) { named(p, "outro").status = "done"; }},
      {"Invalid or duplicate take t 1", [](Project& p) { named(p, "outro").takes[0].id = "t 1"; }},
      {"Invalid or duplicate take path takes/outro/t001_20240101T000000000Z.wav",
       [](Project& p) {
         // The take is still marked as trashed, so a path under `takes/` contradicts it even
         // though the rest of the path is well formed.
         named(p, "outro").takes[0].file = "takes/outro/t001_20240101T000000000Z.wav";
       }},
      {"Invalid take format", [](Project& p) { named(p, "outro").takes[0].format.channels = 3; }},
      {"Invalid word timing",
       [](Project& p) { named(p, "outro").takes[0].transcript = bad_timing(); }},
      {"Invalid edit source or range on outro",
       [](Project& p) {
         // The range 0 to 5 is fine here; the source is refused because it lies under `trash/`.
         named(p, "outro").takes[0].edits = {{false, "trash/outro/a.wav", 0, 5}};
       }},
      {"Invalid active take on outro",
       [](Project& p) { named(p, "outro").active_take_id = "t009"; }},
      {"Missing active take on ep_001_b",
       [](Project& p) { named(p, "ep_001_b").status = "approved"; }},
  };
  return list;
}

TEST(ProjectCheck, ValidProjectPasses) {
  auto result = valid().check();
  EXPECT_TRUE(result) << result.error().text();
}

TEST(ProjectCheck, EachFaultGivesItsMessage) {
  for (const Fault& fault : faults()) {
    // A fresh project for each fault keeps the changes from adding up.
    Project project = valid();
    fault.apply(project);
    auto result = project.check();
    // Stops here if the check passed, because the next line reads an error that would not exist.
    ASSERT_FALSE(result) << fault.message;
    EXPECT_EQ(result.error().text(), fault.message);
  }
}

TEST(ProjectCheck, TheFirstOfTwoFaultsIsReported) {
  const auto& list = faults();
  for (size_t first = 0; first < list.size(); ++first) {
    // Starting after `first` covers each pair once, and the faults are applied in list order.
    // Whatever the later fault breaks, the message must be that of the earlier one.
    for (size_t later = first + 1; later < list.size(); ++later) {
      Project project = valid();
      list[first].apply(project);
      list[later].apply(project);
      auto result = project.check();
      ASSERT_FALSE(result) << list[first].message << " + " << list[later].message;
      EXPECT_EQ(result.error().text(), list[first].message) << "with " << list[later].message;
    }
  }
}

TEST(ProjectCheck, MoreFormsOfEachRule) {
  // These cases probe the edges of rules already in the table. Schema 0 is refused just like 2, so
  // it is not only newer schemas that fail. A track mark that is a number or is absent counts as
  // missing. `Intro` clashes with `intro` because line IDs are unique regardless of case.
  const std::vector<Fault> cases = {
      {"Unsupported schema. Upgrade Quorvel", [](Project& p) { p.schema_version = 0; }},
      {"Unsupported audio settings", [](Project& p) { p.audio.bit_depth = 8; }},
      {"Empty project title", [](Project& p) { p.name = ""; }},
      {"Invalid episode ID", [](Project& p) { p.episodes[0].id = ""; }},
      {"Name both hosts", [](Project& p) { p.episodes[0].hosts[0] = ""; }},
      {"Missing or duplicate podcast track ep_001_a",
       [](Project& p) { named(p, "ep_001_a").extra["podcast_episode"] = 1; }},
      {"Missing or duplicate podcast track ep_001_b",
       [](Project& p) { named(p, "ep_001_b").extra.erase("podcast_episode"); }},
      // A track is looked up as the first line of its id, before line ids are held unique.
      {"Missing or duplicate podcast track ep_001_a",
       [](Project& p) { p.lines.insert(p.lines.begin(), line("ep_001_a", "x")); }},
      {"Orphan podcast track", [](Project& p) { p.lines.push_back(track("ep_004_a", "ep_001")); }},
      {"Illegal or duplicate ID 'Intro'", [](Project& p) { named(p, "outro").id = "Intro"; }},
      {"Illegal or duplicate ID 'a.b'", [](Project& p) { p.lines.push_back(line("a.b", "x")); }},
      {"Illegal or duplicate ID 'con'", [](Project& p) { p.lines.push_back(line("con", "x")); }},
      {"Illegal file stem '.hidden'", [](Project& p) { named(p, "outro").file_stem = ".hidden"; }},
      {"Illegal file stem 'ep_001_a.'",
       [](Project& p) { named(p, "ep_001_a").file_stem = "ep_001_a."; }},
      {"Invalid or duplicate take T001",
       [](Project& p) { named(p, "outro").takes.push_back(take("T001", "outro", true)); }},
      {"Invalid or duplicate take path trash/outro/t001_20240101T000000000Z.wav",
       [](Project& p) { named(p, "outro").takes[0].trashed = false; }},
      {"Invalid or duplicate take path takes/intro/t001_20240101T000000000Z.wav",
       [](Project& p) {
         // The folder must be the line's own: a file under `takes/intro/` is refused on `outro`.
         // The path must also agree with the trashed flag, and `..` is refused even when the path
         // begins with the right folder.
         named(p, "outro").takes[0].file = "takes/intro/t001_20240101T000000000Z.wav";
       }},
      {"Invalid or duplicate take path trash/outro/../intro/x.wav",
       [](Project& p) { named(p, "outro").takes[0].file = "trash/outro/../intro/x.wav"; }},
      {"Invalid or duplicate take path trash/outro/T001_20240101T000000000Z.WAV",
       [](Project& p) {
         Take twin = take("t002", "outro", true);
         // Differs from the first take's file only in letter case. The two would be one file on a
         // file system that ignores case, so they count as duplicates.
         twin.file = "trash/outro/T001_20240101T000000000Z.WAV";
         named(p, "outro").takes.push_back(twin);
       }},
      {"Invalid or duplicate take path trash/outro/ÉTÉ.wav",
       [](Project& p) {
         // Case is ignored beyond ASCII too: `é` and `É` make these two paths equal.
         named(p, "outro").takes[0].file = "trash/outro/été.wav";
         Take twin = take("t002", "outro", true);
         twin.file = "trash/outro/ÉTÉ.wav";
         named(p, "outro").takes.push_back(twin);
       }},
      {"Invalid or duplicate take path trash/outro/\xC3\x89\xFF.wav",
       [](Project& p) {
         // The byte FF can never occur in UTF-8, yet the valid letter before it must still be
         // compared without regard to case: C3 A9 is `é` and C3 89 is `É`. A malformed byte must
         // not switch off the folding for the rest of the name.
         named(p, "outro").takes[0].file = "trash/outro/\xC3\xA9\xFF.wav";
         Take twin = take("t002", "outro", true);
         twin.file = "trash/outro/\xC3\x89\xFF.wav";
         named(p, "outro").takes.push_back(twin);
       }},
      {"Invalid take format",
       [](Project& p) { named(p, "outro").takes[0].format.sample_rate = 0; }},
      {"Invalid word timing",
       [](Project& p) { named(p, "intro").takes[0].original_transcript = bad_timing(); }},
      {"Invalid edit source or range on intro",
       [](Project& p) { named(p, "intro").takes[0].edits[0].end_sample = 0; }},
      {"Invalid edit source or range on intro",
       [](Project& p) { named(p, "intro").takes[0].edits[0].source = "takes/"; }},
      {"Invalid edit source or range on intro",
       [](Project& p) { named(p, "intro").takes[0].edits[0].source = "takes/../project.json"; }},
      {"Invalid active take on outro",
       [](Project& p) { named(p, "outro").active_take_id = "t001"; }},
      {"Invalid active take on outro",
       [](Project& p) { named(p, "outro").takes.push_back(take("t002", "outro")); }},
      {"Missing active take on outro", [](Project& p) { named(p, "outro").status = "recorded"; }},
  };
  // The last cases in the table concern the active take. Naming a trashed take is invalid, and so
  // is having an untrashed take with none chosen. The status `recorded` also demands an active
  // take.
  for (const Fault& c : cases) {
    Project project = valid();
    c.apply(project);
    auto result = project.check();
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().text(), c.message);
  }
}

TEST(ProjectCheck, AcceptsWhatTheRulesAllow) {
  // These mark where the rules end, so that the check does not become too strict. The case about
  // repeated take IDs changes nothing, since `intro` and `outro` in `valid()` both already have a
  // `t001`. `needs_rerecord` may stand without an active take, unlike `recorded` and `approved`.
  const std::vector<std::pair<const char*, std::function<void(Project&)>>> cases = {
      {"take format outside the supported set",
       [](Project& p) {
         // A sample rate of 22050 or a bit depth of 8 is refused in the project's audio settings
         // but accepted for a single take. Takes have a wider rule, which still refuses 3 channels
         // or a rate of 0.
         named(p, "intro").takes[0].format = {22050, 1, 8};
       }},
      {"needs_rerecord without an active take",
       [](Project& p) { named(p, "outro").status = "needs_rerecord"; }},
      {"take ids repeat across lines", [](Project&) {}},
      {"equal host names",
       [](Project& p) {
         p.episodes[0].hosts = {"Sam", "Sam"};
       }},
      {"equal file stems", [](Project& p) { named(p, "intro").file_stem = "outro.final"; }},
      {"name with spaces around", [](Project& p) { p.name = "  Show  "; }},
      {"files differing only in malformed bytes",
       [](Project& p) {
         // FF and FE are both malformed but remain different bytes. Replacing each with the same
         // placeholder before comparing would wrongly make these two files duplicates.
         named(p, "outro").takes[0].file = "trash/outro/\xC3\xA9\xFF.wav";
         Take twin = take("t002", "outro", true);
         twin.file = "trash/outro/\xC3\xA9\xFE.wav";
         named(p, "outro").takes.push_back(twin);
       }},
      {"a second valid episode",
       [](Project& p) {
         p.episodes.push_back({"ep_002", "More", {"A", "B"}, {"ep_002_a", "ep_002_b"}, "", ""});
         // Both track lines are needed and must carry the new episode's ID; without them the check
         // would stop at an unknown line.
         p.lines.push_back(track("ep_002_a", "ep_002"));
         p.lines.push_back(track("ep_002_b", "ep_002"));
       }},
  };
  for (const auto& [name, apply] : cases) {
    Project project = valid();
    apply(project);
    auto result = project.check();
    EXPECT_TRUE(result) << name << ": " << result.error().text();
  }
}

}  // namespace
}  // namespace quorvel_core
