#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "quorvel/audio/speech.hpp"
#include "test_env.hpp"

namespace {

using namespace quorvel_audio::voice;

Voice system_voice(std::string id) {
  return Voice{"apple", std::move(id), "", "System"};
}

float peak(const quorvel_audio::Clip& clip) {
  float loudest = 0;
  for (const float sample : clip.samples) loudest = std::max(loudest, std::fabs(sample));
  return loudest;
}

// Voice folders left in `folder`; the test gives generation a temporary folder of its own, so
// other tests making voice folders at the same time cannot change the count.
size_t leftover_folders(const std::filesystem::path& folder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("quorvel-voice-", 0) == 0) ++count;
  }
  return count;
}

TEST(SystemVoice, SpeaksWithFliteAndEspeak) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/flite")) << "flite must be installed";
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/espeak-ng")) << "espeak-ng must be installed";
  std::string private_tmp =
      (std::filesystem::temp_directory_path() / "quorvel-speech-test-XXXXXX").string();
  ASSERT_TRUE(::mkdtemp(private_tmp.data()));
  quorvel_test::ScopedEnv tmpdir("TMPDIR", private_tmp);
  // The key must not reach the voice program; it is in our environment only to prove that.
  quorvel_test::ScopedEnv key("ELEVENLABS_API_KEY", "sk_secret");
  for (const std::string id :
       {"flite:slt", "flite:kal", "", "en-us", "de", "en-us+f3", "sit/yue-Latn-jyutping"}) {
    auto fragment = generate(system_voice(id), "Hello there, this is a test.", std::nullopt);
    ASSERT_TRUE(fragment) << id << ": " << fragment.error().joined();
    const auto& clip = fragment->clip;
    EXPECT_EQ(clip.channels, 1) << id;
    EXPECT_GT(clip.sample_rate, 0u) << id;
    EXPECT_GT(clip.ms(), 500u) << id;
    EXPECT_GT(peak(clip), 0.01f) << id;
    EXPECT_FALSE(fragment->transcript) << id;
    ASSERT_TRUE(fragment->voice) << id;
    EXPECT_EQ(*fragment->voice, system_voice(id).to_value());
  }
  EXPECT_EQ(leftover_folders(private_tmp), 0u);
  std::filesystem::remove_all(private_tmp);
}

TEST(SystemVoice, RefusesBlankTextAndUnknownVoices) {
  auto blank = generate(system_voice("flite:slt"), "   ", std::nullopt);
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().text(), "Enter the words to speak");

  auto option = generate(system_voice("-w/tmp/x"), "Hello", std::nullopt);
  ASSERT_FALSE(option);
  EXPECT_EQ(option.error().text(), "Choose an installed system voice");

  // flite would load a voice file or URL given as the name.
  for (const std::string id : {"flite:", "flite:../voices/x.flitevox", "flite:http://a/b"}) {
    auto result = generate(system_voice(id), "Hello", std::nullopt);
    ASSERT_FALSE(result) << id;
    EXPECT_EQ(result.error().text(), "Choose an installed system voice") << id;
  }

  // A path as voice or variant never reaches espeak-ng, which would read it as a voice file.
  for (const std::string id : {"en+../../../../tmp/x", "/tmp/x", "en-us+/tmp/x"}) {
    auto result = generate(system_voice(id), "Hello", std::nullopt);
    ASSERT_FALSE(result) << id;
    EXPECT_EQ(result.error().text(), "Choose an installed system voice") << id;
  }

  // espeak-ng falls back silently for an unknown voice or variant, so both are looked up.
  for (const std::string id :
       {"flite:nosuchvoice", "no-such-voice-xyz", "en-us+nosuchvariant", "en-us+f3+f4"}) {
    auto result = generate(system_voice(id), "Hello", std::nullopt);
    ASSERT_FALSE(result) << id;
    EXPECT_EQ(result.error().text(), "Check the installed system voice") << id;
  }
}

TEST(SystemVoice, ListsTheInstalledVoices) {
  auto choices = voices("apple", std::nullopt);
  ASSERT_TRUE(choices) << choices.error().joined();
  const auto has = [&](const VoiceChoice& wanted) {
    return std::find(choices->begin(), choices->end(), wanted) != choices->end();
  };
  EXPECT_TRUE(has({"flite:slt", "slt \u00B7 en_US"}));
  EXPECT_TRUE(std::any_of(choices->begin(), choices->end(),
                          [](const VoiceChoice& c) { return c.id == "en-us"; }));
  EXPECT_TRUE(
      std::is_sorted(choices->begin(), choices->end(),
                     [](const VoiceChoice& a, const VoiceChoice& b) { return a.name < b.name; }));
  // Every listed voice is one the generator accepts, under an id of its own.
  std::set<std::string> ids;
  for (const auto& choice : *choices) {
    EXPECT_TRUE(Voice::check(system_voice(choice.id))) << choice.id;
    EXPECT_TRUE(ids.insert(choice.id).second) << choice.id << " names two voices";
  }
  // espeak-ng has two Cantonese voices; each can be chosen.
  EXPECT_TRUE(ids.count("sit/yue") && ids.count("sit/yue-Latn-jyutping"));
  auto jyutping = generate(system_voice("sit/yue-Latn-jyutping"), "nei hou", std::nullopt);
  EXPECT_TRUE(jyutping) << jyutping.error().joined();
}

}  // namespace
