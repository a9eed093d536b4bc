/*
 * Pins the JSON form of voices, the default voice for a provider name, the check that accepts or
 * refuses a voice, and the storing of voices per speaker in a project. Most failures are compared
 * by message, so a change of wording breaks these tests. Profiles are read and written as JSON
 * under the project's "voice_profiles" key, and each test builds its own project, so no order
 * between tests matters. Loops over cases print the input at hand, so a failure shows which entry
 * caused it.
 */
#include "quorvel/audio/voice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvel/core/records.hpp"

namespace {

using quorvel_audio::voice::Voice;
using quorvel_audio::voice::VoiceChoice;
namespace json = quorvel_core::json;

// Text that does not parse is recorded as a failure, yet the caller still gets a default value and
// runs on. EXPECT is used because a fatal ASSERT can only stand in a function that returns void.
json::Value parsed(const std::string& text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

TEST(VoiceJson, WritesAllFourKeysInOrder) {
  EXPECT_EQ(Voice{}.to_json(), R"({"provider":"","id":"","model":"","name":""})");
  // The outer parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ((Voice{"elevenlabs", "abc", "eleven_v3", "Ann"}.to_json()),
            R"({"provider":"elevenlabs","id":"abc","model":"eleven_v3","name":"Ann"})");
}

TEST(VoiceJson, RoundTrips) {
  // Reading checks the shape only: a line break in an id and the provider "unknown" both survive
  // here, since judging the contents is left to Voice::check.
  const std::vector<Voice> voices = {
      {},
      {"apple", "flite:slt", "", "Slt"},
      {"local", "af_heart", "kokoro", "Heart \"quoted\""},
      {"elevenlabs", "JBFqnCBsd6RMkjVDRZzb", "eleven_v4", "George"},
      {"unknown", "x\ny", "m", "Zoë 日本"},
  };
  for (const Voice& voice : voices) {
    auto read = Voice::read(voice.to_json());
    // Fatal, because the next check dereferences the result.
    ASSERT_TRUE(read) << voice.to_json() << ": " << read.error().joined();
    EXPECT_EQ(*read, voice);
    auto from_value = Voice::from_value(voice.to_value());
    ASSERT_TRUE(from_value);
    EXPECT_EQ(*from_value, voice);
  }
}

TEST(VoiceJson, MissingKeysReadAsEmpty) {
  auto read = Voice::read(R"({"model":"kokoro"})");
  ASSERT_TRUE(read);
  // After reading, an absent key cannot be told from one given as an empty text.
  EXPECT_EQ(*read, (Voice{"", "", "kokoro", ""}));
  auto empty = Voice::read("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, Voice{});
}

TEST(VoiceJson, Refusals) {
  struct Case {
    std::string text;
    std::string message;  // part of the outermost message
  };
  // A repeated or unknown key is named in the message. A null is refused although a missing key is
  // not, and the four texts as an array do not stand in for the object.
  const std::vector<Case> cases = {
      {R"({"provider":"apple","provider":"local"})", "duplicate field `provider`"},
      {R"({"id":"a","extra":1})", "unknown field `extra`"},
      {R"({"id":5})", "invalid type"},
      {R"({"name":null})", "invalid type"},
      {R"(["apple","","",""])", "invalid type"},
      {R"("apple")", "invalid type"},
      {R"({"id":"a"} x)", ""},
      {R"({"id":"a")", ""},
  };
  for (const Case& c : cases) {
    auto read = Voice::read(c.text);
    ASSERT_FALSE(read) << c.text;
    // Any text contains the empty one, so a case without a message tests only that reading fails.
    EXPECT_NE(read.error().text().find(c.message), std::string::npos)
        << c.text << ": " << read.error().text();
  }
  // Values already parsed are refused alike, so a profile with extra keys does not load.
  EXPECT_FALSE(Voice::from_value(parsed(R"({"provider":"apple","lang":"en"})")));
  EXPECT_FALSE(Voice::from_value(parsed(R"({"provider":true})")));
  EXPECT_FALSE(Voice::from_value(parsed("[]")));
}

// Stricter and looser than Voice at once: both keys must be present as texts, while further ones
// such as "category" and "labels" are passed over.
TEST(VoiceChoiceJson, ReadsRequiredKeysAndIgnoresOthers) {
  auto choice = VoiceChoice::from_value(
      parsed(R"({"voice_id":"abc","name":"Ann","category":"premade","labels":{}})"));
  ASSERT_TRUE(choice);
  EXPECT_EQ(*choice, (VoiceChoice{"abc", "Ann"}));
  // Leaves out each key in turn, then gives each a wrong type, then tries an array.
  for (const char* text :
       {R"({"name":"Ann"})", R"({"voice_id":"abc"})", R"({"voice_id":1,"name":"Ann"})",
        R"({"voice_id":"a","name":null})", R"(["abc","Ann"])"}) {
    EXPECT_FALSE(VoiceChoice::from_value(parsed(text))) << text;
  }
  auto missing = VoiceChoice::from_value(parsed(R"({"name":"Ann"})"));
  EXPECT_EQ(missing.error().text(), "missing field `voice_id`");
}

TEST(VoiceDefaults, ForProvider) {
  EXPECT_EQ(Voice::for_provider("local"), (Voice{"local", "", "kokoro", ""}));
  EXPECT_EQ(Voice::for_provider("elevenlabs"),
            (Voice{"elevenlabs", "JBFqnCBsd6RMkjVDRZzb", "eleven_v4", "George"}));
  // Names match exactly, so the capital in "Local" and the trailing space in "elevenlabs " each
  // lead to the apple default. The voice returned then carries "apple", not the name that was
  // asked for.
  for (const char* other : {"apple", "", "Local", "system", "elevenlabs "}) {
    EXPECT_EQ(Voice::for_provider(other), (Voice{"apple", "", "", ""})) << other;
  }
  // Both defaults can be used as they stand; for apple this means that an empty id is accepted.
  EXPECT_TRUE(Voice::check(Voice::for_provider("apple")));
  EXPECT_TRUE(Voice::check(Voice::for_provider("elevenlabs")));
  // The local default names only its model; the user still has to pick the server's voice.
  auto local = Voice::check(Voice::for_provider("local"));
  ASSERT_FALSE(local);
  EXPECT_EQ(local.error().text(), "Enter a local model and voice");
}

// The messages also fix the order of the checks. Length and characters come before the provider,
// so "nobody" with a long id gets "Enter a valid voice". For elevenlabs the id comes before the
// model, so "ab.cd" with "nope" gets the voice ID message.
TEST(VoiceCheck, Table) {
  struct Case {
    Voice voice;
    std::string message;  // empty: accepted
  };
  // The limit is 160: the longest accepted id has 160 letters and this one is the first refused.
  // The model is refused at 161 too.
  const std::string long_id(161, 'a');
  const std::string longest_id(160, 'a');
  // Dots matter only as a whole path part: "en+." is refused, while "Mr..Smith" passes. Blank is
  // wider than ASCII, as the local id made of a space and U+3000 shows. When adding byte escapes,
  // mind the next letter: \x7f ends before the "u", but a following a to f would be read as part
  // of the number.
  const std::vector<Case> cases = {
      {{"apple", "", "", ""}, ""},
      {{"apple", "en-us", "", ""}, ""},
      {{"apple", "flite:slt", "", ""}, ""},
      {{"apple", "Zoë", "", ""}, ""},
      {{"apple", "-v", "", ""}, "Choose an installed system voice"},
      {{"apple", "flite:-o", "", ""}, "Choose an installed system voice"},
      // Voice and variant name files under the voice folder, never outside it.
      {{"apple", "en+../../../../tmp/x", "", ""}, "Choose an installed system voice"},
      {{"apple", "en+/tmp/x", "", ""}, "Choose an installed system voice"},
      {{"apple", "/usr/share/x", "", ""}, "Choose an installed system voice"},
      {{"apple", "gmw/../../x", "", ""}, "Choose an installed system voice"},
      {{"apple", "gmw//en", "", ""}, "Choose an installed system voice"},
      {{"apple", "en+.", "", ""}, "Choose an installed system voice"},
      {{"apple", "flite:../voices/x", "", ""}, "Choose an installed system voice"},
      {{"apple", "sit/yue-Latn-jyutping", "", ""}, ""},
      {{"apple", "en-us+f3", "", ""}, ""},
      {{"apple", "Mr..Smith", "", ""}, ""},
      {{"apple", long_id, "", ""}, "Enter a valid voice"},
      {{"apple", longest_id, "", ""}, ""},
      {{"apple", "en", std::string(161, 'm'), ""}, "Enter a valid voice"},
      {{"local", long_id, "kokoro", ""}, "Enter a valid voice"},
      {{"elevenlabs", long_id, "eleven_v4", ""}, "Enter a valid voice"},
      {{"nobody", long_id, "", ""}, "Enter a valid voice"},
      {{"apple", "en\nus", "", ""}, "Enter a valid voice"},
      {{"apple", "en\tus", "", ""}, "Enter a valid voice"},
      {{"apple", "en\x7fus", "", ""}, "Enter a valid voice"},
      {{"apple", "en\xc2\x85us", "", ""}, "Enter a valid voice"},  // U+0085
      {{"apple", "en\xc2\xa0us", "", ""}, ""},                     // U+00A0 is no control
      {{"apple", "en\xffus", "", ""}, "Enter a valid voice"},      // not UTF-8
      {{"local", "af_heart", "kokoro", ""}, ""},
      {{"local", "af_heart", "   ", ""}, "Enter a local model and voice"},
      {{"local", " \u3000", "kokoro", ""}, "Enter a local model and voice"},
      {{"local", "", "kokoro", ""}, "Enter a local model and voice"},
      {{"elevenlabs", "JBFqnCBsd6RMkjVDRZzb", "eleven_flash_v2_5", ""}, ""},
      {{"elevenlabs", "a-b_C9", "eleven_multilingual_v2", ""}, ""},
      {{"elevenlabs", "ab cd", "eleven_v4", ""}, "Enter an ElevenLabs voice ID"},
      {{"elevenlabs", "ab.cd", "eleven_v4", ""}, "Enter an ElevenLabs voice ID"},
      {{"elevenlabs", "", "eleven_v4", ""}, "Enter an ElevenLabs voice ID"},
      {{"elevenlabs", "abcé", "eleven_v4", ""}, "Enter an ElevenLabs voice ID"},
      {{"elevenlabs", "abc", "eleven_v2", ""}, "Choose an ElevenLabs model"},
      {{"elevenlabs", "abc", "Eleven_v4", ""}, "Choose an ElevenLabs model"},
      {{"elevenlabs", "abc", "", ""}, "Choose an ElevenLabs model"},
      {{"elevenlabs", "ab.cd", "nope", ""}, "Enter an ElevenLabs voice ID"},
      {{"", "", "", ""}, "Choose apple, local or elevenlabs"},
      {{"Apple", "", "", ""}, "Choose apple, local or elevenlabs"},
  };
  for (const Case& c : cases) {
    auto checked = Voice::check(c.voice);
    if (c.message.empty()) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on an accepted voice.
      EXPECT_TRUE(checked) << c.voice.to_json() << ": " << checked.error().text();
    } else {
      ASSERT_FALSE(checked) << c.voice.to_json();
      EXPECT_EQ(checked.error().text(), c.message) << c.voice.to_json();
    }
  }
}

// Stores the JSON whatever its type, so tests can also place an array or a text where an object
// belongs.
quorvel_core::Project with_profiles(const std::string& profiles) {
  quorvel_core::Project project;
  project.extra["voice_profiles"] = parsed(profiles);
  return project;
}

TEST(VoiceProfiles, SavedOnlyForReadableCheckedEntries) {
  const Voice narrator{"local", "af_heart", "kokoro", "Heart"};
  // The bad entries fail at different stages. "Extra", "Typed" and "Text" cannot be read as a
  // voice; "Unknown" and "Failing" can, but do not pass the check. "Narrator" still loads beside
  // them.
  const auto project = with_profiles(
      R"({"Narrator":{"provider":"local","id":"af_heart","model":"kokoro","name":"Heart"},)"
      R"("Extra":{"provider":"apple","id":"","model":"","name":"","pitch":2},)"
      R"("Unknown":{"provider":"say","id":"","model":"","name":""},)"
      R"("Failing":{"provider":"elevenlabs","id":"a b","model":"eleven_v4","name":""},)"
      R"("Typed":{"provider":"apple","id":3},)"
      R"("Text":"apple"})");
  auto found = Voice::saved(project, "Narrator");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, narrator);
  // Speaker names are matched exactly, so another case or a leading space finds nothing.
  for (const char* speaker :
       {"Extra", "Unknown", "Failing", "Typed", "Text", "narrator", " Narrator", "Nobody", ""}) {
    EXPECT_FALSE(Voice::saved(project, speaker)) << speaker;
  }
  EXPECT_FALSE(Voice::saved(quorvel_core::Project{}, "Narrator"));
  EXPECT_FALSE(Voice::saved(with_profiles(R"([{"Narrator":{}}])"), "Narrator"));
  EXPECT_FALSE(Voice::saved(with_profiles(R"("Narrator")"), "Narrator"));
}

TEST(VoiceProfiles, AssignReplacesInPlaceAndAppends) {
  quorvel_core::Project project;
  const Voice first{"apple", "flite:slt", "", "Slt"};
  const Voice second{"local", "af_heart", "kokoro", "Heart"};
  const Voice third = Voice::for_provider("elevenlabs");
  ASSERT_TRUE(Voice::assign(first, project, "Bea"));
  ASSERT_TRUE(Voice::assign(second, project, "Al"));
  // The second voice for "Bea" replaces the first without moving the key, so the order stays
  // "Bea", "Al" and not "Al", "Bea".
  ASSERT_TRUE(Voice::assign(third, project, "Bea"));
  // The spaces are kept as part of the key, so looking up "Cy" later finds nothing.
  ASSERT_TRUE(Voice::assign(first, project, " Cy "));
  const json::Value& profiles = project.extra.at("voice_profiles");
  std::vector<std::string> keys;
  for (const auto& [key, value] : profiles.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Bea", "Al", " Cy "}));
  EXPECT_EQ(profiles.at("Bea"), third.to_value());
  EXPECT_EQ(Voice::saved(project, "Bea"), third);
  EXPECT_EQ(Voice::saved(project, "Al"), second);
  EXPECT_EQ(Voice::saved(project, " Cy "), first);
  EXPECT_FALSE(Voice::saved(project, "Cy"));
  EXPECT_EQ(json::write(profiles.at(" Cy ")),
            R"({"provider":"apple","id":"flite:slt","model":"","name":"Slt"})");
}

TEST(VoiceProfiles, AssignRefusalsChangeNothing) {
  struct Case {
    Voice voice;
    std::string speaker;
    std::string profiles;  // empty: no key
    std::string message;
  };
  const Voice good{"apple", "", "", ""};
  // The third case has both a bad provider and a blank speaker and expects the provider message,
  // so the voice is checked first. A null under the key is refused as invalid data, not treated
  // like a missing key.
  const std::vector<Case> cases = {
      {{"apple", "-v", "", ""}, "Ann", "", "Choose an installed system voice"},
      {{"elevenlabs", "abc", "eleven_v9", ""}, "Ann", "{}", "Choose an ElevenLabs model"},
      {{"x", "", "", ""}, "   ", "", "Choose apple, local or elevenlabs"},
      {good, "", "", "Choose a speaker first"},
      {good, " \t\n", "{}", "Choose a speaker first"},
      {good, "Ann", R"([{"Ann":{}}])", "Invalid voice profile data"},
      {good, "Ann", R"("Ann")", "Invalid voice profile data"},
      {good, "Ann", "null", "Invalid voice profile data"},
  };
  for (const Case& c : cases) {
    quorvel_core::Project project;
    // Without the key, the comparison below also proves that a refusal does not create it.
    if (!c.profiles.empty()) project.extra["voice_profiles"] = parsed(c.profiles);
    // A full copy, so that a change anywhere in the project is noticed, not only one in the
    // profiles.
    const quorvel_core::Project before = project;
    auto assigned = Voice::assign(c.voice, project, c.speaker);
    ASSERT_FALSE(assigned) << c.message;
    EXPECT_EQ(assigned.error().text(), c.message);
    EXPECT_EQ(project, before) << c.message;
  }
}

}  // namespace
