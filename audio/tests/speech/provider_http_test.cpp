/*
 * Runs generate, voices and check_elevenlabs_voices through real HTTP exchanges with a server on
 * the loopback address. The fixture points both providers at one server: the local one through
 * QUORVEL_TTS_PORT, ElevenLabs through test_seam. A test sets `reply`, makes the call, and
 * compares the result and often the recorded requests, so both what is sent and what is made of
 * the answer are pinned. Tests that need a different answer per request start a server of their
 * own and redirect ElevenLabs to it. Counts of recorded requests show which refusals happen before
 * anything is sent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "elevenlabs_server.hpp"
#include "loopback_server.hpp"
#include "quorvel/audio/speech.hpp"
#include "quorvel/core/json.hpp"
#include "test_env.hpp"

namespace {

using namespace quorvel_audio::voice;
using quorvel_test::LoopbackServer;
using quorvel_test::Received;
using quorvel_test::Reply;
using quorvel_test::ScopedEnv;
using quorvel_test::ScratchFolder;
namespace json = quorvel_core::json;

const std::string unreachable =
    "Couldn\u2019t reach the voice provider. Check your connection or local model.";
const std::string secret = "sk_test_secret_123";

// Appends the lowest `bytes` bytes of the value, least significant first, as WAV and raw PCM need:
// 22050 is 0x5622 and becomes 22 56 00 00 in four bytes.
void put_le(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string pcm16(const std::vector<int16_t>& samples) {
  std::string bytes;
  for (const int16_t s : samples) put_le(bytes, static_cast<uint16_t>(s), 2);
  return bytes;
}

// Builds the 44-byte header by hand, so these tests don't rely on the project's own WAV writer.
// For 2205 samples the data is 4410 bytes and the RIFF size 36 + 4410 = 4446.
std::string wav_file(uint32_t rate, const std::vector<int16_t>& samples) {
  const std::string data = pcm16(samples);
  std::string out = "RIFF";
  put_le(out, static_cast<uint32_t>(36 + data.size()), 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, 1, 2);  // mono
  put_le(out, rate, 4);
  put_le(out, rate * 2, 4);
  put_le(out, 2, 2);
  put_le(out, 16, 2);
  out += "data";
  put_le(out, static_cast<uint32_t>(data.size()), 4);
  return out + data;
}

std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
  // After the loop zero, one or two bytes remain; one gives two characters and "==", two give
  // three characters and "=".
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) |
                       (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out.push_back(alphabet[(v >> (6 * k)) & 63]);
  }
  if (bytes.size() - i == 1) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    out += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
    out += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
  }
  return out;
}

// A tone with silence around it, so word timings have voiced audio to sit on.
std::vector<int16_t> tone(size_t frames) {
  std::vector<int16_t> samples(frames, 0);
  // The first and last tenth stay silent: of 2205 frames, 220 to 1983 carry the tone. Its peak of
  // 12000 is far below the 16-bit limit.
  for (size_t i = frames / 10; i < frames * 9 / 10; ++i) {
    samples[i] = static_cast<int16_t>(12000 * std::sin(static_cast<double>(i) * 0.2));
  }
  return samples;
}

// The order of the members matters. The server's handler reads `reply` and port_env needs the
// server's port, so each is declared after what it uses. Destruction runs backwards, so the server
// thread has been joined before `reply` goes away.
struct ProviderTest : ::testing::Test {
  ScratchFolder support;
  ScopedEnv support_env{"QUORVEL_APP_SUPPORT", support.path.string()};
  Reply reply;
  LoopbackServer server{[this](const Received&) { return reply; }};
  ScopedEnv port_env{"QUORVEL_TTS_PORT", std::to_string(server.port())};

  ProviderTest() { use_server(server); }
  // Undoes the redirect from use_server, which would otherwise still name a server that is gone
  // when the next test runs.
  ~ProviderTest() override { test_seam::reset_elevenlabs_server(); }

  // ElevenLabs requests go to `loopback` over plain HTTP from here on.
  static void use_server(const LoopbackServer& loopback, bool plain = true) {
    test_seam::use_elevenlabs_server(loopback.base(), plain);
  }
  Endpoints endpoints() const { return Endpoints{5000}; }
  // The second field is sent as the voice and the third as the model, as the request bodies
  // checked below show.
  static Voice local() { return Voice{"local", "af_bella", "kokoro", "Bella"}; }
  static Voice eleven() { return Voice{"elevenlabs", "JBFqnCBsd6RMkjVDRZzb", "eleven_v3", "G"}; }

  // The key must never appear in what the user sees.
  template <class T>
  void expect_error(const Result<T>& result, const std::string& message) {
    // A failed ASSERT in a helper leaves only the helper, so the calling test carries on after it.
    ASSERT_FALSE(result) << message;
    EXPECT_EQ(result.error().text(), message);
    EXPECT_EQ(result.error().joined().find(secret), std::string::npos);
  }
};

TEST_F(ProviderTest, LocalServerSpeaksWav) {
  reply.body = wav_file(22050, tone(2205));
  // The text is sent as given, with its outer spaces and the tab; the expected body below is a raw
  // string, so its \t is the JSON escape. Blank text is refused, but other text is not trimmed.
  auto fragment = generate(local(), " Hello\tthere ", std::nullopt, endpoints());
  ASSERT_TRUE(fragment) << fragment.error().joined();
  EXPECT_EQ(fragment->clip.sample_rate, 22050u);
  EXPECT_EQ(fragment->clip.frames(), 2205u);
  EXPECT_FALSE(fragment->transcript);
  EXPECT_EQ(*fragment->voice, local().to_value());
  const auto requests = server.received();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/v1/audio/speech");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(
      requests[0].body,
      R"({"model":"kokoro","voice":"af_bella","input":" Hello\tthere ","response_format":"wav"})");
  EXPECT_EQ(requests[0].headers.count("xi-api-key"), 0u);
}

TEST_F(ProviderTest, LocalServerFailures) {
  reply.body = "this is not audio";
  auto bad = generate(local(), "Hello", std::nullopt, endpoints());
  expect_error(bad, "The local model must return audio");
  // The chain keeps the underlying cause behind the message that the user sees.
  EXPECT_GE(bad.error().chain.size(), 2u);

  reply = Reply{418, "{}"};
  expect_error(generate(local(), "Hello", std::nullopt, endpoints()),
               "Voice provider returned HTTP 418");
  reply = Reply{404, ""};
  expect_error(generate(local(), "Hello", std::nullopt, endpoints()), "Voice or model not found");

  // The server waits 1500 ms while the client gives up after 200 ms. A time-out must read the same
  // as a server that can't be reached.
  reply = Reply{200, wav_file(22050, tone(100)), 1500};
  Endpoints quick = endpoints();
  quick.timeout_ms = 200;
  expect_error(generate(local(), "Hello", std::nullopt, quick), unreachable);

  expect_error(generate(local(), "   ", std::nullopt, endpoints()), "Enter the words to speak");
  expect_error(generate(Voice{"local", "", "kokoro", ""}, "Hi", std::nullopt, endpoints()),
               "Enter a local model and voice");
  const size_t sent = server.received().size();
  ScopedEnv zero("QUORVEL_TTS_PORT", "0");
  expect_error(generate(local(), "Hello", std::nullopt, endpoints()),
               "Choose a valid local speech server port");
  EXPECT_EQ(server.received().size(), sent);
}

TEST_F(ProviderTest, NothingListeningIsUnreachable) {
  uint16_t closed_port = 0;
  {
    // The short-lived server obtains a port from the system and closes it at the end of the block,
    // which leaves a port number where nothing is listening.
    LoopbackServer gone([](const Received&) { return Reply{}; });
    closed_port = gone.port();
  }
  ScopedEnv port("QUORVEL_TTS_PORT", std::to_string(closed_port));
  expect_error(generate(local(), "Hello", std::nullopt, endpoints()), unreachable);
}

TEST_F(ProviderTest, ElevenLabsSpeechWithTimestamps) {
  const auto samples = tone(24000);
  // At 24000 Hz the 24000 samples last one second, with the tone from 0.1 s to 0.9 s. The
  // character times run from 0.1 s to 0.8 s, so the words lie on voiced audio. The space splits
  // the six characters into "Hi" and "you".
  json::Value alignment = {{"characters", {"H", "i", " ", "y", "o", "u"}},
                           {"character_start_times_seconds", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}},
                           {"character_end_times_seconds", {0.2, 0.3, 0.4, 0.5, 0.6, 0.8}}};
  // The null alignment and the unknown field must not disturb the parsing.
  reply.body = json::write(json::Value{{"audio_base64", base64(pcm16(samples))},
                                       {"alignment", alignment},
                                       {"normalized_alignment", nullptr},
                                       {"extra", 1}});
  // Spaces around the key are removed before it is sent; the header checked below holds the bare
  // key.
  auto fragment = generate(eleven(), "Hi you", "  " + secret + " ", endpoints());
  ASSERT_TRUE(fragment) << fragment.error().joined();
  const auto& clip = fragment->clip;
  EXPECT_EQ(clip.sample_rate, 24000u);
  EXPECT_EQ(clip.channels, 1);
  EXPECT_EQ(clip.bits, 16);
  ASSERT_EQ(clip.samples.size(), samples.size());
  // Steps of 997 compare 25 samples spread over the clip instead of all 24000.
  for (size_t i = 0; i < samples.size(); i += 997) {
    EXPECT_FLOAT_EQ(clip.samples[i], static_cast<float>(samples[i]) / 32768.0f);
  }
  ASSERT_TRUE(fragment->transcript);
  ASSERT_EQ(fragment->transcript->words.size(), 2u);
  EXPECT_EQ(fragment->transcript->words[0].text, "Hi");
  EXPECT_EQ(fragment->transcript->words[1].text, "you");
  EXPECT_EQ(*fragment->voice, eleven().to_value());

  const auto requests = server.received();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target,
            "/v1/text-to-speech/JBFqnCBsd6RMkjVDRZzb/with-timestamps?output_format=pcm_24000");
  EXPECT_EQ(requests[0].headers.at("xi-api-key"), secret);
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(requests[0].body, R"({"model_id":"eleven_v3","text":"Hi you"})");
}

TEST_F(ProviderTest, ElevenLabsBodiesThatAreNoSpeech) {
  // Extreme samples decode exactly; no alignment means no transcript, not an error.
  reply.body = json::write(json::Value{{"audio_base64", base64(pcm16({-32768, 32767, 0}))}});
  auto plain = generate(eleven(), "Hi", secret, endpoints());
  ASSERT_TRUE(plain) << plain.error().joined();
  // Samples are divided by 32768, so the lowest value becomes exactly -1 while the highest stays
  // just below 1.
  EXPECT_EQ(plain->clip.samples, (std::vector<float>{-1.0f, 32767.0f / 32768.0f, 0.0f}));
  EXPECT_FALSE(plain->transcript);

  struct Case {
    std::string body;
    std::string message;
  };
  // Three decoded bytes are no whole number of 16-bit samples, and empty audio is refused with the
  // same message. "AAAA" also decodes to three bytes, but the alignment of the wrong type is
  // reported first.
  const std::vector<Case> cases = {
      {json::write(json::Value{{"audio_base64", base64("abc")}}),
       "Invalid PCM audio from ElevenLabs"},
      {json::write(json::Value{{"audio_base64", ""}}), "Invalid PCM audio from ElevenLabs"},
      {"not json", "Invalid speech response"},
      {"[1,2]", "Invalid speech response"},
      {R"({"alignment": null})", "Invalid speech response"},
      {R"({"audio_base64": 12})", "Invalid speech response"},
      {R"({"audio_base64": "AAAA", "alignment": "words"})", "Invalid speech response"},
  };
  for (const auto& c : cases) {
    reply.body = c.body;
    expect_error(generate(eleven(), "Hi", secret, endpoints()), c.message);
  }
  // Malformed base64: a wrong length, padding in the middle, a character outside the alphabet and
  // too much padding. These must fail as bad encoding, before the PCM length is looked at.
  for (const std::string bad : {"AAA", "AA=A", "A@AA", "AAAAA==="}) {
    reply.body = json::write(json::Value{{"audio_base64", bad}});
    auto result = generate(eleven(), "Hi", secret, endpoints());
    ASSERT_FALSE(result) << bad;
    EXPECT_NE(result.error().text(), "Invalid PCM audio from ElevenLabs") << bad;
  }
}

TEST_F(ProviderTest, ElevenLabsStatusesAndRefusals) {
  const std::vector<std::pair<int, std::string>> statuses = {
      {401, "Check the API key and its speech or voice permissions"},
      {402, "The provider requires a different plan or more credits for this voice"},
      {422, "The provider could not use this text, voice or model"},
      {429, "The provider is busy or has reached its rate limit"},
      {418, "Voice provider returned HTTP 418"}};
  for (const auto& [status, message] : statuses) {
    // The provider's body repeats the key, so expect_error would find it if any part of the body
    // reached the error.
    reply = Reply{status, R"({"detail":"sk_test_secret_123"})"};
    expect_error(generate(eleven(), "Hi", secret, endpoints()), message);
  }
  reply = Reply{200, R"({"audio_base64":"AAAA"})", 1500};
  Endpoints quick = endpoints();
  quick.timeout_ms = 200;
  expect_error(generate(eleven(), "Hi", secret, quick), unreachable);

  // Nothing is sent when the switch, the key or the text refuses.
  reply = Reply{200, R"({"audio_base64":"AAAA"})"};
  // Counted after the timed-out call, whose request did reach the server. The refusals that follow
  // must leave this number unchanged.
  const size_t sent = server.received().size();
  expect_error(generate(eleven(), "Hi", std::nullopt, endpoints()),
               "Provide an ElevenLabs API key.");
  // Outer spaces are forgiven, but a space inside the key is not.
  expect_error(generate(eleven(), "Hi", "sk inner", endpoints()),
               "Use the API key itself, without spaces or a vault reference.");
  expect_error(generate(eleven(), " \n ", secret, endpoints()), "Enter the words to speak");
  support.write("elevenlabs", "off");
  expect_error(generate(eleven(), "Hi", secret, endpoints()),
               "ElevenLabs is turned off in Quorvel Settings on this computer");
  // The setting is compared exactly: "on" with a line break is neither on nor off and is refused.
  // With no such file, as in the calls above, ElevenLabs is allowed.
  support.write("elevenlabs", "on\n");
  expect_error(generate(eleven(), "Hi", secret, endpoints()),
               "Check ElevenLabs in Quorvel Settings");
  EXPECT_EQ(server.received().size(), sent);

  // ElevenLabs is HTTPS only: plain HTTP is refused before anything goes out.
  support.write("elevenlabs", "on");
  // The server's address still begins with http, and withdrawing the permission for plain HTTP is
  // enough to stop the request.
  use_server(server, false);
  expect_error(generate(eleven(), "Hi", secret, endpoints()), unreachable);
  EXPECT_EQ(server.received().size(), sent);
}

// One page of a voice listing. Without `next` the page is the last; an empty `next` still sets
// has_more to true but offers a token that leads nowhere.
struct Page {
  std::vector<std::pair<std::string, std::string>> voices;
  std::optional<std::string> next;
};

std::string page_body(const Page& page) {
  json::Value list = json::Value::array();
  for (const auto& [id, name] : page.voices)
    list.push_back({{"voice_id", id}, {"name", name}, {"category", "x"}});
  json::Value body = {{"voices", list}, {"has_more", page.next.has_value()}};
  if (page.next) body["next_page_token"] = *page.next;
  return json::write(body);
}

TEST_F(ProviderTest, ElevenLabsListingFollowsPages) {
  // The last page claims that more follows but has an empty token, so the listing must end there.
  // A fourth request would make pages.at throw, the server would drop the connection and the
  // listing would fail.
  std::vector<Page> pages = {
      {{{"a1", "Alice"}, {"b2", "Bob"}}, "t1"}, {{{"c3", "Cleo"}}, "t2"}, {{{"d4", "Dan"}}, ""}};
  size_t served = 0;
  LoopbackServer paged([&](const Received&) { return Reply{200, page_body(pages.at(served++))}; });
  Endpoints e = endpoints();
  use_server(paged);
  auto choices = voices("elevenlabs", secret, e);
  ASSERT_TRUE(choices) << choices.error().joined();
  EXPECT_EQ(*choices, (std::vector<VoiceChoice>{
                          {"a1", "Alice"}, {"b2", "Bob"}, {"c3", "Cleo"}, {"d4", "Dan"}}));
  const auto requests = paged.received();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/v2/voices?page_size=100");
  EXPECT_EQ(requests[1].target, "/v2/voices?page_size=100&next_page_token=t1");
  EXPECT_EQ(requests[2].target, "/v2/voices?page_size=100&next_page_token=t2");
  EXPECT_EQ(requests[0].headers.at("xi-api-key"), secret);
}

TEST_F(ProviderTest, ElevenLabsListingStops) {
  // A repeated token ends the listing.
  reply.body = page_body({{{"a1", "Alice"}}, "same"});
  // The first request carries no token and the second carries "same". When the second page offers
  // "same" again the listing stops, with Alice in it twice: repeated voices are not merged.
  auto repeated = voices("elevenlabs", secret, endpoints());
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->size(), 2u);
  EXPECT_EQ(server.received().size(), 2u);

  // Ten pages at most, even when every page offers a new token.
  int count = 0;
  LoopbackServer endless([&](const Received&) {
    ++count;
    return Reply{200,
                 page_body({{{"v" + std::to_string(count), "V"}}, "t" + std::to_string(count)})};
  });
  Endpoints e = endpoints();
  use_server(endless);
  auto capped = voices("elevenlabs", secret, e);
  ASSERT_TRUE(capped);
  // One voice per page, so ten voices stand for ten pages, and reaching the limit is a success and
  // not an error.
  EXPECT_EQ(capped->size(), 10u);
  EXPECT_EQ(endless.received().size(), 10u);

  // A token that needs escaping arrives intact.
  LoopbackServer odd([&](const Received& r) {
    // The first request has no token and is offered one with a space and an ampersand; the second
    // has it and gets the last page. Unescaped, the ampersand would cut the token short and begin
    // another query parameter.
    return Reply{200, page_body({{},
                                 r.target.find("next_page_token") == std::string::npos
                                     ? std::optional<std::string>("a b&c")
                                     : std::nullopt})};
  });
  use_server(odd);
  ASSERT_TRUE(voices("elevenlabs", secret, e));
  ASSERT_EQ(odd.received().size(), 2u);
  EXPECT_EQ(odd.received()[1].target, "/v2/voices?page_size=100&next_page_token=a%20b%26c");
}

TEST_F(ProviderTest, ElevenLabsListingFailures) {
  struct Case {
    Reply reply;
    std::string message;
  };
  // An object in place of the list and a missing list are refused alike, and status 403 gives the
  // same advice as 401.
  const std::vector<Case> cases = {
      {{200, R"({"voices": {}})"}, "ElevenLabs did not return a voice list"},
      {{200, R"({"items": []})"}, "ElevenLabs did not return a voice list"},
      {{403, ""}, "Check the API key and its speech or voice permissions"},
  };
  for (const auto& c : cases) {
    reply = c.reply;
    expect_error(voices("elevenlabs", secret, endpoints()), c.message);
  }
  // A voice without a name fails the whole listing instead of being skipped; a bare array, which
  // the local server may send, is refused for ElevenLabs.
  reply = Reply{200, R"({"voices": [{"voice_id": "a1"}]})"};
  auto missing = voices("elevenlabs", secret, endpoints());
  ASSERT_FALSE(missing);
  reply = Reply{200, "[]"};
  EXPECT_FALSE(voices("elevenlabs", secret, endpoints()));

  // A failed later page discards the earlier ones.
  int count = 0;
  LoopbackServer failing([&](const Received&) {
    return ++count == 1 ? Reply{200, page_body({{{"a1", "Alice"}}, "t1"})} : Reply{500, ""};
  });
  Endpoints e = endpoints();
  use_server(failing);
  // The caller gets the error of page two, not a partial list holding only Alice.
  expect_error(voices("elevenlabs", secret, e), "Voice provider returned HTTP 500");
}

TEST_F(ProviderTest, KeyCheckAsksForOneVoice) {
  // The page offers a further token, yet the check must stop after one request: it needs to know
  // whether the key works, not which voices exist.
  reply.body = page_body({{{"a1", "Alice"}}, "t1"});
  EXPECT_TRUE(check_elevenlabs_voices(" " + secret, endpoints()));
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(server.received()[0].target, "/v2/voices?page_size=1");
  reply = Reply{401, ""};
  expect_error(check_elevenlabs_voices(secret, endpoints()),
               "Check the API key and its speech or voice permissions");
  support.write("elevenlabs", "off");
  expect_error(check_elevenlabs_voices(secret, endpoints()),
               "ElevenLabs is turned off in Quorvel Settings on this computer");
}

TEST_F(ProviderTest, LocalServerListing) {
  // The local server may mix plain IDs with objects. A plain ID serves as its own name, and so
  // does the ID of an object whose name is empty.
  reply.body = R"(["af_bella", {"voice_id": "bm_lewis", "name": ""}])";
  auto listed = voices("local", std::nullopt, endpoints());
  ASSERT_TRUE(listed) << listed.error().joined();
  EXPECT_EQ(*listed,
            (std::vector<VoiceChoice>{{"af_bella", "af_bella"}, {"bm_lewis", "bm_lewis"}}));
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(server.received()[0].method, "GET");
  EXPECT_EQ(server.received()[0].target, "/v1/audio/voices");

  // A string where the list should be is an answer of the wrong shape and gets its own message,
  // unlike the failed requests below.
  reply.body = R"({"voices": "af_bella"})";
  expect_error(voices("local", std::nullopt, endpoints()), "Enter a local voice ID manually");

  const std::string not_listed =
      "The local model didn\u2019t list its voices. Check the server or enter its voice ID.";
  reply = Reply{500, ""};
  auto failed = voices("local", std::nullopt, endpoints());
  expect_error(failed, not_listed);
  ASSERT_GE(failed.error().chain.size(), 2u);
  // The user sees the general advice first, while the second entry of the chain keeps the actual
  // cause, here the status and below the time-out.
  EXPECT_EQ(failed.error().chain[1], "Voice provider returned HTTP 500");

  reply = Reply{200, "[]", 1500};
  Endpoints quick = endpoints();
  quick.timeout_ms = 200;
  auto slow = voices("local", std::nullopt, quick);
  expect_error(slow, not_listed);
  EXPECT_EQ(slow.error().chain[1], unreachable);

  // An invalid port is reported as such and is not wrapped in the general listing message.
  ScopedEnv zero("QUORVEL_TTS_PORT", "0");
  expect_error(voices("local", std::nullopt, endpoints()),
               "Choose a valid local speech server port");
}

}  // namespace
