/*
 * Checks the speech rules with literal input: key format, the on/off setting file, the local
 * server port, HTTP results and voice listings. The functions under test return either a value or
 * an error with a text, so tests first assert which one came back and then compare it. Settings
 * come from a file in a scratch folder and from environment variables. Those variables are shared
 * by the whole process, so ScopedEnv objects limit each change to one block.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvel/audio/speech.hpp"
#include "test_env.hpp"

namespace {

using namespace quorvel_audio::voice;
using quorvel_test::ScopedEnv;
using quorvel_test::ScratchFolder;

TEST(ElevenLabsKey, TrimsAndRefusesWhatIsNoKey) {
  EXPECT_EQ(validate_elevenlabs_key("  sk_abc123 \n").value(), "sk_abc123");
  EXPECT_EQ(validate_elevenlabs_key(std::string(1024, 'k')).value(), std::string(1024, 'k'));
  EXPECT_EQ(validate_elevenlabs_key("pass:/").value(), "pass:/");
  const std::string refused = "Use the API key itself, without spaces or a vault reference.";
  struct Case {
    std::string key;
    std::string message;
  };
  // Input that is empty after trimming counts as missing and gets its own message. An inner space,
  // the delete character 0x7f and non-ASCII bytes count as a malformed key.
  const std::vector<Case> cases = {
      {"", "Provide an ElevenLabs API key."},
      {" \t\n", "Provide an ElevenLabs API key."},
      {"sk abc", refused},
      {"pass://vault/eleven", refused},
      {std::string(1025, 'k'), refused},
      {"sk_\x7f", refused},
      {"sk_\xc3\xa9", refused},
  };
  for (const auto& c : cases) {
    auto result = validate_elevenlabs_key(c.key);
    ASSERT_FALSE(result) << c.key;
    EXPECT_EQ(result.error().text(), c.message) << c.key;
  }
}

TEST(ElevenLabsSwitch, ReadsOnlyExactOnOrOff) {
  ScratchFolder folder;
  // No file means the user has not chosen, which is a success holding nullopt and differs from a
  // stored "off".
  EXPECT_EQ(elevenlabs_preference(folder.path).value(), std::nullopt);
  folder.write("elevenlabs", "on");
  EXPECT_EQ(elevenlabs_preference(folder.path).value(), std::optional<bool>(true));
  folder.write("elevenlabs", "off");
  EXPECT_EQ(elevenlabs_preference(folder.path).value(), std::optional<bool>(false));
  // The content is compared without trimming, so even a trailing newline is an error. An empty
  // file is an error too, not the same as a missing one.
  for (const std::string content : {"on\n", " off", "yes", ""}) {
    folder.write("elevenlabs", content);
    auto result = elevenlabs_preference(folder.path);
    ASSERT_FALSE(result) << content;
    EXPECT_EQ(result.error().text(), "Check ElevenLabs in Quorvel Settings");
  }
  // A folder in the file's place exists but cannot be read as text, which separates a read failure
  // from bad content. The file has to go first, because a folder cannot be created over it.
  std::filesystem::remove(folder.path / "elevenlabs");
  std::filesystem::create_directory(folder.path / "elevenlabs");
  auto unreadable = elevenlabs_preference(folder.path);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().text(), "Could not read the ElevenLabs setting");
}

TEST(ElevenLabsSwitch, AccessFollowsTheApplicationSupportFile) {
  ScratchFolder folder;
  // Declared after the folder, so it is destroyed first and the variable is restored before the
  // folder disappears.
  ScopedEnv support("QUORVEL_APP_SUPPORT", folder.path.string());
  EXPECT_TRUE(check_elevenlabs_access());  // never set
  folder.write("elevenlabs", "on");
  EXPECT_TRUE(check_elevenlabs_access());
  folder.write("elevenlabs", "off");
  auto off = check_elevenlabs_access();
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().text(), "ElevenLabs is turned off in Quorvel Settings on this computer");
  // The key is well formed, so this error can come only from the switch: elevenlabs_key refuses
  // with the same text as the access check.
  auto key = elevenlabs_key(std::string("sk_good"));
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().text(), off.error().text());
  folder.write("elevenlabs", "on");
  auto absent = elevenlabs_key(std::nullopt);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().text(), "Provide an ElevenLabs API key.");
}

TEST(LocalServerUrl, PortFromTheEnvironment) {
  {
    // nullopt unsets the variable, which selects the default port 8880. An empty value is
    // different and is refused below.
    ScopedEnv port("QUORVEL_TTS_PORT", std::nullopt);
    EXPECT_EQ(local_server_url("speech").value(), "http://127.0.0.1:8880/v1/audio/speech");
  }
  {
    // One leading plus sign is accepted and does not appear in the URL, while "+" and "++1" are
    // refused below.
    ScopedEnv port("QUORVEL_TTS_PORT", "+8881");
    EXPECT_EQ(local_server_url("voices").value(), "http://127.0.0.1:8881/v1/audio/voices");
  }
  {
    ScopedEnv port("QUORVEL_TTS_PORT", "65535");
    EXPECT_EQ(local_server_url("x").value(), "http://127.0.0.1:65535/v1/audio/x");
  }
  {
    // Zero is a readable number but no usable port, so it has a message of its own. The values in
    // the loop below must fail with some other, non-empty message.
    ScopedEnv port("QUORVEL_TTS_PORT", "0");
    auto zero = local_server_url("speech");
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().text(), "Choose a valid local speech server port");
  }
  for (const std::string bad : {"", "88a", "70000", " 8880", "-1", "+", "++1"}) {
    ScopedEnv port("QUORVEL_TTS_PORT", bad);
    auto result = local_server_url("speech");
    ASSERT_FALSE(result) << bad;
    EXPECT_NE(result.error().text(), "Choose a valid local speech server port") << bad;
    EXPECT_FALSE(result.error().text().empty());
  }
}

TEST(ProviderErrorMessage, MapsStatusesToMessages) {
  struct Case {
    long status;
    std::string message;
  };
  // Statuses with a known cause get advice. Others, including the redirect 301, fall back to a
  // text with the number.
  const std::vector<Case> cases = {
      {401, "Check the API key and its speech or voice permissions"},
      {403, "Check the API key and its speech or voice permissions"},
      {402, "The provider requires a different plan or more credits for this voice"},
      {404, "Voice or model not found"},
      {422, "The provider could not use this text, voice or model"},
      {429, "The provider is busy or has reached its rate limit"},
      {418, "Voice provider returned HTTP 418"},
      {500, "Voice provider returned HTTP 500"},
      {301, "Voice provider returned HTTP 301"},
  };
  for (const auto& c : cases) {
    // The body holds a detail from the provider, and the exact comparison below shows that it does
    // not leak into the message.
    HttpResult response{true, c.status, true, "{\"detail\":\"x\"}", ""};
    auto result = provider_error_message(response);
    ASSERT_FALSE(result) << c.status;
    EXPECT_EQ(result.error().text(), c.message);
  }
  // Despite its name, the function returns the body on success, and an empty body is still a
  // success.
  EXPECT_EQ(provider_error_message(HttpResult{true, 204, true, "", ""}).value(), "");
  EXPECT_EQ(provider_error_message(HttpResult{true, 200, true, "abc", ""}).value(), "abc");
  // The status is 200 but the third field is false, so the partial body "ab" is discarded and the
  // transfer's error text is returned.
  auto cut = provider_error_message(HttpResult{true, 200, false, "ab", "Timeout was reached"});
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().text(), "Timeout was reached");
  // With the first field false, a fixed sentence replaces the transfer's own error text.
  auto unreached = provider_error_message(HttpResult{false, 0, false, "", "Couldn't connect"});
  ASSERT_FALSE(unreached);
  EXPECT_EQ(unreached.error().text(),
            "Couldn\u2019t reach the voice provider. Check your connection or local model.");
}

// A caller can only say how long a request may take: no public setting sends the ElevenLabs key
// to another host or over plain HTTP.
template <class T>
constexpr bool names_a_host = requires(T endpoints) {
  // T is a template parameter, so a member that is absent or not accessible makes this false
  // instead of breaking the build.
  endpoints.elevenlabs;
};
template <class T>
constexpr bool allows_plain_http = requires(T endpoints) {
  endpoints.plain_loopback;
};

TEST(ElevenLabsHost, NoPublicSettingReachesAnotherHost) {
  EXPECT_FALSE(names_a_host<Endpoints>);
  EXPECT_FALSE(allows_plain_http<Endpoints>);
}

TEST(SystemVoiceChoices, ParsesSortsAndDropsRepeats) {
  // The label before the colon is no voice, the second "kal" is dropped, and so is "../evil",
  // which looks like a path.
  const std::string flite = "Voices available: kal awb_time slt kal ../evil \n";
  const std::string espeak =
      "Pty Language       Age/Gender VoiceName          File                 Other Languages\n"
      " 5  en-us           --/M      English_(America)  gmw/en-US            (en 2)\n"
      " 5  af              --/M      Afrikaans          gmw/af               \n"
      " 5  af              --/M      Afrikaans          gmw/af               \n"
      " 5  yue             --/M      Chinese_(Cantonese) sit/yue              (zh-yue 5)\n"
      " 5  yue             --/M      Chinese_(Jyutping) sit/yue-Latn-jyutping (zh-yue 5)\n"
      "a line that is not a voice\n"
      " 5  de              --/M      German             gmw/de\xff               \n";
  const auto choices = system_voice_choices(flite, espeak);
  // Sorted by name in byte order, so capitals come before "awb_time". A language with one voice
  // uses its code as id, which is why German stays listed although its file column holds an
  // invalid byte.
  const std::vector<VoiceChoice> expected = {
      {"af", "Afrikaans \u00B7 af"},
      // Two voices of one language are told apart by their files.
      {"sit/yue", "Chinese_(Cantonese) \u00B7 yue"},
      {"sit/yue-Latn-jyutping", "Chinese_(Jyutping) \u00B7 yue"},
      {"en-us", "English_(America) \u00B7 en-us"},
      {"de", "German \u00B7 de"},
      {"flite:awb_time", "awb_time \u00B7 en_US"},
      {"flite:kal", "kal \u00B7 en_US"},
      {"flite:slt", "slt \u00B7 en_US"},
  };
  EXPECT_EQ(choices, expected);
  EXPECT_TRUE(system_voice_choices("", "").empty());
}

TEST(LocalVoiceChoices, ReadsTextsAndObjectsInServerOrder) {
  // A plain text serves as both id and name, and an empty name falls back to the id.
  auto mixed = local_voice_choices(R"(["af_bella", {"voice_id": "bm_lewis", "name": ""}])");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(*mixed, (std::vector<VoiceChoice>{{"af_bella", "af_bella"}, {"bm_lewis", "bm_lewis"}}));

  auto wrapped = local_voice_choices(
      R"({"voices": ["zeta", {"id": "b", "voice_id": "ignored", "name": "Bee"}, {"id": 3},)"
      R"( {"voice_id": 4}, 17, "", "bad\u0007id", "c1\u0085", {"id": "long", "name": ")" +
      std::string(256, 'n') + R"("}, "alpha"]})");
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(*wrapped, (std::vector<VoiceChoice>{
                          {"zeta", "zeta"}, {"b", "Bee"}, {"long", "long"}, {"alpha", "alpha"}}));

  // An id may have 160 characters. The one with 161 is dropped and its neighbour stays.
  const std::string long_id(161, 'x');
  auto too_long = local_voice_choices("[\"" + long_id + "\", \"" + std::string(160, 'y') + "\"]");
  ASSERT_TRUE(too_long);
  ASSERT_EQ(too_long->size(), 1u);
  EXPECT_EQ(too_long->front().id, std::string(160, 'y'));

  // Valid JSON without a list of voices asks for manual entry. Malformed JSON must fail too, but
  // its message is left open.
  for (const std::string body : {R"({"voices": "af_bella"})", R"({"list": []})", "42"}) {
    auto result = local_voice_choices(body);
    ASSERT_FALSE(result) << body;
    EXPECT_EQ(result.error().text(), "Enter a local voice ID manually");
  }
  EXPECT_FALSE(local_voice_choices("not json"));
}

TEST(Voices, UnknownProviderAsksForAnId) {
  auto result = voices("other", std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Enter the voice ID from your local speech server");
}

}  // namespace
