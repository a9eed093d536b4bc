/*
 * Exercises the rules one line keeps about its takes: which take is active, how the status follows
 * a selection or a text change, how takes are numbered, and what the summary lists. The active
 * take is the common thread, since the change test, the read check and the summary's duration all
 * depend on it. A fingerprint, the hash of the text a take was recorded for, links takes to the
 * script. Track lines, marked by a string under `podcast_episode`, are exempt from the change
 * test, from the effects of a revision on status and fingerprints, and from the read check.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quorvel/core/hash.hpp"
#include "quorvel/core/rules.hpp"

namespace quorvel_core {
namespace {

using testing::line;
using testing::take;

// Sets the active ID directly instead of calling `select`, so a case can name a trashed or unknown
// take, and the status keeps its default. The text "Hello there" is what the fingerprints in the
// tests are measured against.
Line with_takes(std::vector<Take> takes, std::optional<std::string> active = std::nullopt) {
  Line made = line("l1", "Hello there");
  made.takes = std::move(takes);
  made.active_take_id = std::move(active);
  return made;
}

Line track_line(std::string id) {
  Line made = line(std::move(id), "Episode title");
  made.extra["podcast_episode"] = "ep_001";
  return made;
}

TEST(LineActive, CountsOnlyAnExistingUntrashedTake) {
  struct Case {
    const char* name;
    Line line;
    const char* active;  // null: none
  };
  // An ID alone is not enough: the take must exist, match exactly and not be trashed. With two
  // takes called `t001`, the search must pass over the trashed one and go on to the second instead
  // of stopping at the first match.
  const Case cases[] = {
      {"named take", with_takes({take("t001", "l1"), take("t002", "l1")}, "t002"), "t002"},
      {"no id", with_takes({take("t001", "l1")}), nullptr},
      {"unknown id", with_takes({take("t001", "l1")}, "t009"), nullptr},
      {"trashed take", with_takes({take("t001", "l1", true)}, "t001"), nullptr},
      {"exact comparison", with_takes({take("t001", "l1")}, "T001"), nullptr},
      {"first untrashed of equal ids",
       with_takes({take("t001", "l1", true), take("t001", "l1")}, "t001"), "t001"},
  };
  for (const Case& c : cases) {
    const Take* active = c.line.active();
    auto selected = c.line.selected();
    if (c.active) {
      ASSERT_NE(active, nullptr) << c.name;
      EXPECT_EQ(active->id, c.active) << c.name;
      EXPECT_FALSE(active->trashed) << c.name;
      ASSERT_TRUE(selected) << c.name;
      // Compares pointers, so `selected` has to return the very take inside the line and not an
      // equal copy.
      EXPECT_EQ(*selected, active) << c.name;
    } else {
      EXPECT_EQ(active, nullptr) << c.name;
      ASSERT_FALSE(selected) << c.name;
      EXPECT_EQ(selected.error().text(), "No take selected") << c.name;
    }
  }
}

TEST(LineSelect, SetsStatusFromTheChoiceWhateverItWas) {
  // The earlier status has no influence. Picking a take on an approved line brings it back to
  // `recorded`, and clearing the choice gives `unrecorded` even from `needs_rerecord`.
  for (const char* before : {"unrecorded", "recorded", "approved", "needs_rerecord"}) {
    Line picked = with_takes({take("t001", "l1")});
    picked.status = before;
    picked.select("t001");
    EXPECT_EQ(picked.status, "recorded") << before;
    EXPECT_EQ(picked.active_take_id, "t001") << before;

    Line cleared = with_takes({take("t001", "l1")}, "t001");
    cleared.status = before;
    cleared.select(std::nullopt);
    EXPECT_EQ(cleared.status, "unrecorded") << before;
    EXPECT_EQ(cleared.active_take_id, std::nullopt) << before;
  }
  // Callers must pass an ID that exists, because `select` stores any ID and sets `recorded`. An
  // unknown one comes to light later, when `active` finds nothing or the project check refuses it.
  Line unknown = with_takes({});
  unknown.select("t777");  // not looked up
  EXPECT_EQ(unknown.active_take_id, "t777");
  EXPECT_EQ(unknown.status, "recorded");
}

TEST(LineChanged, ComparesTheActiveTakesFingerprint) {
  Take stale = take("t001", "l1");
  stale.text_sha256 = hash("Older words");
  Take fresh = take("t001", "l1");
  fresh.text_sha256 = hash("Hello there");
  Take unmarked = take("t001", "l1");

  // Only a fingerprint that is present and differs counts as a change. A take without one, a line
  // without an active take and a track line all report no change.
  EXPECT_TRUE(with_takes({stale}, "t001").changed());
  EXPECT_FALSE(with_takes({fresh}, "t001").changed());
  EXPECT_FALSE(with_takes({unmarked}, "t001").changed());
  EXPECT_FALSE(with_takes({stale}).changed());
  Line track = track_line("ep_001_a");
  track.takes = {stale};
  track.active_take_id = "t001";
  EXPECT_FALSE(track.changed());
}

TEST(LineRevise, StatusTransitions) {
  struct Case {
    const char* name;
    const char* status;
    const char* fingerprint;  // of the active take; "" for none taken
    const char* new_text;
    bool track;
    const char* status_after;
  };
  // Only `approved` can fall to `needs_rerecord`, and only when the new text differs from the
  // active take's fingerprint. With no fingerprint, the old text has to be filled in first: "Hello
  // there" then differs from "Goodbye" and the approval is lost. Returning to the recorded text
  // keeps the approval. In the same-text case the fingerprint is already out of step, yet nothing
  // happens because the text did not change.
  const Case cases[] = {
      {"approved, other text", "approved", "Hello there", "Goodbye", false, "needs_rerecord"},
      {"approved, no fingerprint yet", "approved", "", "Goodbye", false, "needs_rerecord"},
      {"approved, back to the recorded text", "approved", "Goodbye", "Goodbye", false, "approved"},
      {"approved, same text", "approved", "Older", "Hello there", false, "approved"},
      {"recorded stays", "recorded", "Hello there", "Goodbye", false, "recorded"},
      {"unrecorded stays", "unrecorded", "Hello there", "Goodbye", false, "unrecorded"},
      {"track line", "approved", "Hello there", "Goodbye", true, "approved"},
  };
  for (const Case& c : cases) {
    Line revised = c.track ? track_line("ep_001_a") : line("l1", "Hello there");
    // Track lines start with a different text, so it is reset here to give each case the same
    // starting point.
    revised.text = "Hello there";
    Take active = take("t001", revised.id);
    if (*c.fingerprint) active.text_sha256 = hash(c.fingerprint);
    revised.takes = {active};
    revised.active_take_id = "t001";
    revised.status = c.status;
    revised.revise(c.new_text);
    EXPECT_EQ(revised.text, c.new_text) << c.name;
    EXPECT_EQ(revised.status, c.status_after) << c.name;
  }
}

TEST(LineRevise, FillsEmptyFingerprintsWithTheOldText) {
  Take marked = take("t001", "l1");
  marked.text_sha256 = hash("Much older");
  // Neither active nor untrashed, this take shows that a revision marks all unmarked takes, so one
  // restored later can still be compared with its script.
  Take unmarked = take("t002", "l1", true);
  Line revised = with_takes({marked, unmarked}, "t001");

  Line same = revised;
  same.revise("Hello there");
  EXPECT_EQ(same, revised) << "the same text changes nothing, not even empty fingerprints";

  revised.revise("New words");
  // A fingerprint that is already set must survive, since it records what the take was really read
  // from.
  EXPECT_EQ(revised.takes[0].text_sha256, hash("Much older"));
  EXPECT_EQ(revised.takes[1].text_sha256, hash("Hello there"));

  Line track = track_line("ep_001_a");
  track.takes = {take("t001", "ep_001_a")};
  track.revise("Renamed episode");
  EXPECT_EQ(track.takes[0].text_sha256, "");
}

TEST(LineNextTake, NumbersPastTheHighest) {
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    const char* next;
  };
  // The number is read from a `t`, an optional single plus sign and digits; other forms are
  // ignored. The result is the highest plus one, padded to three digits: `t7` gives `t008` and
  // `t0000012` gives `t013`. The largest 64-bit number is returned unchanged instead of wrapping
  // to 0, and a number beyond it is ignored.
  const Case cases[] = {
      {"no takes", {}, "t001"},
      {"gap and trashed", {"t001", "t002", "t010"}, "t011"},
      {"after t999", {"t999"}, "t1000"},
      {"after t1000", {"t1000", "t999"}, "t1001"},
      {"other forms ignored", {"take1", "T005", "t", "t-3", "t5x", "t++4", " t7"}, "t001"},
      {"plus sign", {"t+041"}, "t042"},
      {"short", {"t7"}, "t008"},
      {"leading zeros", {"t0000012"}, "t013"},
      {"largest stays", {"t18446744073709551615"}, "t18446744073709551615"},
      {"past 64 bits ignored", {"t18446744073709551616", "t004"}, "t005"},
  };
  for (const Case& c : cases) {
    Line numbered = line("l1", "x");
    // The second take of each case is trashed. This decides the last case: `t004` is the trashed
    // one, and it must still count for the result to be `t005`, so a number is not given out again
    // while its take lies in the trash.
    for (size_t i = 0; i < c.ids.size(); ++i)
      numbered.takes.push_back(take(c.ids[i], "l1", i == 1));
    EXPECT_EQ(numbered.next_take(), c.next) << c.name;
  }
}

TEST(LineEpisodeId, OnlyAStringMarksATrackLine) {
  Line plain = line("l1", "x");
  EXPECT_EQ(plain.episode_id(), std::nullopt);
  // A number or a JSON null under the key leaves the line an ordinary one, so testing only that
  // the key exists would be wrong.
  plain.extra["podcast_episode"] = 7;
  EXPECT_EQ(plain.episode_id(), std::nullopt);
  plain.extra["podcast_episode"] = nullptr;
  EXPECT_EQ(plain.episode_id(), std::nullopt);
  EXPECT_EQ(track_line("ep_001_a").episode_id(), "ep_001");
}

TEST(LineReadCheck, ComparesTheActiveTranscriptOnly) {
  Take heard = take("t001", "l1");
  // The heard words are lower-case while the line begins with a capital, so a match of 100 shows
  // that letter case is ignored.
  heard.transcript = testing::heard({"hello", "there"});
  Line checked = with_takes({heard}, "t001");
  auto check = checked.read_check();
  ASSERT_TRUE(check);
  EXPECT_EQ(check->match_percent, 100);
  EXPECT_EQ(check->suggested_line, std::nullopt);

  // No result comes back without an active take, without a transcript on it, or for a track line,
  // whose text is the episode title and not what the host says.
  EXPECT_EQ(with_takes({heard}).read_check(), std::nullopt);
  EXPECT_EQ(with_takes({take("t001", "l1")}, "t001").read_check(), std::nullopt);
  Line track = track_line("ep_001_a");
  track.takes = {heard};
  track.active_take_id = "t001";
  EXPECT_EQ(track.read_check(), std::nullopt);
}

std::vector<std::string> keys(const json::Value& object) {
  std::vector<std::string> out;
  for (const auto& member : object.items()) out.push_back(member.key());
  return out;
}

TEST(LineSummary, KeyOrderAndValues) {
  Take kept = take("t001", "l1");
  kept.duration_ms = 1500;
  kept.text_sha256 = hash("Older");
  Line listed = with_takes({kept, take("t002", "l1", true)}, "t001");
  listed.status = "recorded";

  const json::Value plain = listed.summary();
  EXPECT_EQ(keys(plain), (std::vector<std::string>{
                             "id", "text", "file_stem", "chapter", "scene", "character", "locale",
                             "variant_of", "tags", "direction", "status", "archived",
                             "active_take_id", "take_count", "duration_ms", "script_changed"}));
  // One of the two takes is trashed and left out of the count. The file stem was never set, so the
  // summary falls back to the line's ID.
  EXPECT_EQ(plain["take_count"], 1);
  EXPECT_EQ(plain["duration_ms"], 1500);
  EXPECT_EQ(plain["file_stem"], "l1");
  EXPECT_EQ(plain["script_changed"], true);

  // Extra fields appear between `active_take_id` and `take_count`, in the order they were added:
  // `zeta` stays ahead of `alpha`.
  listed.extra["zeta"] = 1;
  listed.extra["alpha"] = 2;
  listed.file_stem = "hello_stem";
  // Without an active take the duration becomes null and `script_changed` turns false, although
  // the take with the outdated fingerprint is still on the line.
  listed.active_take_id.reset();
  const json::Value extended = listed.summary();
  EXPECT_EQ(keys(extended),
            (std::vector<std::string>{"id", "text", "file_stem", "chapter", "scene", "character",
                                      "locale", "variant_of", "tags", "direction", "status",
                                      "archived", "active_take_id", "zeta", "alpha", "take_count",
                                      "duration_ms", "script_changed"}));
  EXPECT_TRUE(extended["duration_ms"].is_null());
  EXPECT_EQ(extended["file_stem"], "hello_stem");
  EXPECT_EQ(extended["script_changed"], false);
  EXPECT_EQ(extended["zeta"], 1);
}

}  // namespace
}  // namespace quorvel_core
