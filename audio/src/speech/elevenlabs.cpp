/*
 * Turns text into speech through ElevenLabs and lists the voices an account offers. Both paths
 * first pass the on/off setting and the key check, so nothing is sent when either refuses. They
 * then build a request for the current server, run it through the shared HTTP client and let
 * `provider_error_message` turn bad statuses into messages. Speech replies are decoded from Base64
 * PCM into a clip, with word timings where an alignment yields them; voice lists are read page by
 * page.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>

#include "elevenlabs_server.hpp"
#include "http.hpp"
#include "quorvel/audio/alignment.hpp"
#include "quorvel/core/app_support.hpp"
#include "quorvel/core/fd.hpp"
#include "quorvel/core/unicode.hpp"
#include "speech_internal.hpp"

namespace quorvel_audio::voice {

using quorvel_core::fail;
namespace json = quorvel_core::json;

// Tells three good outcomes apart: no file gives an empty optional, and the exact contents on or
// off give true or false. Anything else is an error, even "on" followed by a newline, because the
// comparison is exact.
Result<std::optional<bool>> elevenlabs_preference(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "elevenlabs";
  const auto unreadable = [&](int error) {
    return fail(quorvel_core::Error::os("Read " + file.string(), error)
                    .context("Could not read the ElevenLabs setting"));
  };
  quorvel_core::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::optional<bool>{};
    return unreadable(errno);
  }
  // Only "on" and "off" are meaningful, so a few bytes more than that tell enough.
  std::string content;
  char buffer[16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return unreadable(errno);
    }
    // Stops reading once the content is longer than 8 bytes, so it never grows past 24: at most 8
    // kept so far plus one full buffer of 16.
    if (got == 0 || content.size() > 8) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  if (content == "on") return std::optional<bool>{true};
  if (content == "off") return std::optional<bool>{false};
  return fail("Check ElevenLabs in Quorvel Settings");
}

Status check_elevenlabs_access() {
  auto folder = quorvel_core::app_support();
  if (!folder) return fail(std::move(folder.error()).context("Could not locate your Library"));
  auto preference = elevenlabs_preference(*folder);
  if (!preference) return fail(std::move(preference.error()));
  // Compared with a filled optional on purpose: a setting that was never written is empty, not
  // false, and leaves ElevenLabs allowed. Testing the optional for a true value would turn that
  // case into off.
  if (*preference == std::optional<bool>{false}) {
    return fail("ElevenLabs is turned off in Quorvel Settings on this computer");
  }
  return {};
}

namespace {

constexpr const char* kElevenLabsHost = "https://api.elevenlabs.io";

#ifdef QUORVEL_SPEECH_TEST_SEAM
std::mutex& server_lock() {
  static std::mutex lock;
  return lock;
}
ElevenLabsServer& test_server() {
  static ElevenLabsServer server{kElevenLabsHost, false};
  return server;
}
#endif

}  // namespace

ElevenLabsServer elevenlabs_server() {
#ifdef QUORVEL_SPEECH_TEST_SEAM
  // The copy is made under the lock, so a caller gets a base and a loopback flag that belong
  // together even while another thread switches servers.
  std::lock_guard guard(server_lock());
  return test_server();
#else
  return ElevenLabsServer{kElevenLabsHost, false};
#endif
}

#ifdef QUORVEL_SPEECH_TEST_SEAM
namespace test_seam {
void use_elevenlabs_server(std::string base, bool plain_loopback) {
  std::lock_guard guard(server_lock());
  test_server() = ElevenLabsServer{std::move(base), plain_loopback};
}
void reset_elevenlabs_server() {
  std::lock_guard guard(server_lock());
  test_server() = ElevenLabsServer{kElevenLabsHost, false};
}
}  // namespace test_seam
#endif

Result<std::string> validate_elevenlabs_key(std::string_view text) {
  const std::string_view key = quorvel_core::unicode::trim(text);
  if (key.empty()) return fail("Provide an ElevenLabs API key.");
  bool printable = true;
  // Accepts bytes 33 to 126, which rules out inner spaces, line breaks and all non-ASCII text; a
  // line break would otherwise end the header that carries the key. The cast matters where char is
  // signed: byte 0xE9 would be negative there instead of 233.
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 33 || byte > 126) printable = false;
  }
  if (key.size() > 1024 || !printable || key.rfind("pass://", 0) == 0) {
    return fail("Use the API key itself, without spaces or a vault reference.");
  }
  return std::string(key);
}

Result<std::string> elevenlabs_key(const std::optional<std::string>& key) {
  // The setting is tested before the key, so a user who turned ElevenLabs off is told that, not
  // asked for a key. An absent key then fails as an empty one.
  if (auto access = check_elevenlabs_access(); !access) return fail(std::move(access.error()));
  return validate_elevenlabs_key(key.value_or(std::string()));
}

namespace {

http::Request elevenlabs_request(const Endpoints& endpoints, std::string method, std::string path,
                                 const std::string& key) {
  const ElevenLabsServer server = elevenlabs_server();
  http::Request request;
  request.method = std::move(method);
  request.url = server.base + path;
  request.headers.emplace_back("xi-api-key", key);
  request.https_only = true;
  request.plain_loopback = server.plain_loopback;
  request.timeout_ms = endpoints.timeout_ms;
  return request;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// Standard alphabet, padded, nothing else allowed.
Result<std::string> decode_base64(std::string_view text) {
  // Each group of four symbols gives 24 bits. For "TWE=" the values 19, 22, 4 and 0 make 0x4D6100;
  // one padding sign drops the last byte and leaves "Ma". An empty text passes and decodes to
  // nothing.
  if (text.size() % 4 != 0) return fail("Invalid Base64 length");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int values[4];
    int padding = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = text[i + j];
      // Padding counts only in the last two places of the last group. Elsewhere "=" has no value
      // and fails as a symbol, and a symbol after padding, as in "TQ=A", fails just below.
      if (c == '=' && last && j >= 2) {
        ++padding;
        values[j] = 0;
        continue;
      }
      if (padding > 0) return fail("Invalid Base64 padding");
      values[j] = base64_value(c);
      if (values[j] < 0) return fail("Invalid Base64 symbol at offset " + std::to_string(i + j));
    }
    const uint32_t triple = (uint32_t(values[0]) << 18) | (uint32_t(values[1]) << 12) |
                            (uint32_t(values[2]) << 6) | uint32_t(values[3]);
    // Bits that padding throws away must be zero, so each byte sequence has one accepted spelling:
    // "TWF=" leaves 0x40 in the dropped byte and is refused, though it would otherwise decode to
    // "Ma" as well.
    if ((padding == 1 && (triple & 0xFF) != 0) || (padding == 2 && (triple & 0xFFFF) != 0)) {
      return fail("Invalid Base64 trailing bits");
    }
    out.push_back(static_cast<char>((triple >> 16) & 0xFF));
    if (padding < 2) out.push_back(static_cast<char>((triple >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(triple & 0xFF));
  }
  return out;
}

Result<fragment::Fragment> generate_elevenlabs(const Voice& voice, std::string_view text,
                                               const std::optional<std::string>& given_key,
                                               const Endpoints& endpoints) {
  auto key = elevenlabs_key(given_key);
  if (!key) return fail(std::move(key.error()));
  json::Value body = json::Value::object();
  body["model_id"] = voice.model;
  body["text"] = std::string(text);
  http::Request request = elevenlabs_request(
      endpoints, "POST",
      "/v1/text-to-speech/" + voice.id + "/with-timestamps?output_format=pcm_24000", *key);
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = json::write(body, json::Style::compact);
  auto answer = provider_error_message(http::perform(request));
  if (!answer) return fail(std::move(answer.error()));

  auto parsed = json::parse(*answer);
  if (!parsed) return fail(std::move(parsed.error()).context("Invalid speech response"));
  const json::Value& speech = *parsed;
  if (!speech.is_object()) {
    return fail(
        quorvel_core::Error::message("expected a JSON object").context("Invalid speech response"));
  }
  const auto audio = speech.find("audio_base64");
  if (audio == speech.end() || !audio->is_string()) {
    return fail(quorvel_core::Error::message("missing field `audio_base64`")
                    .context("Invalid speech response"));
  }
  // Keeps the order of preference, normalized first. A missing or null alignment is skipped, but a
  // malformed one fails the whole call, even when the other would have served.
  std::vector<timing::Alignment> alignments;
  for (const char* name : {"normalized_alignment", "alignment"}) {
    const auto found = speech.find(name);
    if (found == speech.end() || found->is_null()) continue;
    auto alignment = timing::Alignment::from_value(*found);
    if (!alignment) return fail(std::move(alignment.error()).context("Invalid speech response"));
    alignments.push_back(std::move(*alignment));
  }

  auto bytes = decode_base64(audio->get_ref<const std::string&>());
  if (!bytes) return fail(std::move(bytes.error()));
  // A sample takes two bytes, so an odd count means a cut or foreign reply. The clip format set
  // below has to agree with the pcm_24000 asked for in the URL.
  if (bytes->empty() || bytes->size() % 2 != 0) return fail("Invalid PCM audio from ElevenLabs");
  Clip clip;
  clip.sample_rate = 24000;
  clip.channels = 1;
  clip.bits = 16;
  clip.samples.reserve(bytes->size() / 2);
  // Joins little-endian pairs, going through unsigned char so that a high bit in the low byte
  // cannot spill into the upper one. Bytes 00 80 make 0x8000, which is -32768 and becomes -1.0; FF
  // 7F make 32767, just under 1.0.
  for (size_t i = 0; i < bytes->size(); i += 2) {
    const auto low = static_cast<uint16_t>(static_cast<unsigned char>((*bytes)[i]));
    const auto high = static_cast<uint16_t>(static_cast<unsigned char>((*bytes)[i + 1]));
    const auto sample = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    clip.samples.push_back(static_cast<float>(sample) / 32768.0f);
  }
  std::optional<quorvel_core::transcript::Transcript> words;
  // Takes the first alignment that yields words; if none does, the clip is returned without a
  // transcript. This has to run before the clip is moved into the fragment.
  for (const auto& alignment : alignments) {
    words = timing::words_from_alignment(alignment, clip);
    if (words) break;
  }
  return fragment::Fragment(std::move(clip), std::move(words), voice.to_value());
}

// Returns the whole page, not just the voices, because the caller also needs its next_page_token.
// Callers may rely on "voices" being an array, since any other shape fails here.
Result<json::Value> list_elevenlabs_voices(const std::optional<std::string>& given_key,
                                           std::string_view page_size, std::string_view page_token,
                                           const Endpoints& endpoints) {
  auto key = elevenlabs_key(given_key);
  if (!key) return fail(std::move(key.error()));
  std::string path = "/v2/voices?page_size=" + http::escape(page_size);
  if (!page_token.empty()) path += "&next_page_token=" + http::escape(page_token);
  auto answer =
      provider_error_message(http::perform(elevenlabs_request(endpoints, "GET", path, *key)));
  if (!answer) return fail(std::move(answer.error()));
  auto parsed = json::parse(*answer);
  if (!parsed) return fail(std::move(parsed.error()));
  if (!parsed->is_object()) return fail("expected a JSON object");
  const auto list = parsed->find("voices");
  if (list == parsed->end() || !list->is_array()) {
    return fail("ElevenLabs did not return a voice list");
  }
  return std::move(*parsed);
}

// Asks for a page of one voice and drops it: success shows that the setting, the key and the
// reply's shape all passed.
Status check_elevenlabs_voices(const std::optional<std::string>& key, const Endpoints& endpoints) {
  auto page = list_elevenlabs_voices(key, "1", "", endpoints);
  if (!page) return fail(std::move(page.error()));
  return {};
}

Result<std::vector<VoiceChoice>> elevenlabs_voices(const std::optional<std::string>& key,
                                                   const Endpoints& endpoints) {
  std::vector<VoiceChoice> choices;
  std::string token;
  // Requests at most ten pages of 100, so 1000 voices if the server keeps to that size. One entry
  // that cannot be read fails the whole list.
  for (int page_number = 0; page_number < 10; ++page_number) {
    auto page = list_elevenlabs_voices(key, "100", token, endpoints);
    if (!page) return fail(std::move(page.error()));
    for (const auto& entry : (*page)["voices"]) {
      auto choice = VoiceChoice::from_value(entry);
      if (!choice) return fail(std::move(choice.error()));
      choices.push_back(std::move(*choice));
    }
    const auto next = page->find("next_page_token");
    if (next == page->end() || !next->is_string()) break;
    const auto& next_token = next->get_ref<const std::string&>();
    // A repeated token would fetch the same page again, so it ends the loop just as a missing or
    // empty one does. The reference points into `page`, so the token is copied before the page
    // goes.
    if (next_token.empty() || next_token == token) break;
    token = next_token;
  }
  return choices;
}

}  // namespace quorvel_audio::voice
