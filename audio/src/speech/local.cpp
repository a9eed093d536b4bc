/*
 * Generates speech and lists voices through a speech server on this computer, reached over plain
 * HTTP on the loopback address. Both calls build their URL from the same port setting and share
 * the HTTP client and its error messages with the online provider. Audio comes back as a WAV body,
 * which passes through a temporary file because the clip reader takes a path. Voice lists are read
 * leniently, since their entries may take several shapes.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "http.hpp"
#include "quorvel/core/fd.hpp"
#include "speech_internal.hpp"

namespace quorvel_audio::voice {

using quorvel_core::fail;
using quorvel_core::fail_os;
namespace json = quorvel_core::json;

// Uses port 8880 unless QUORVEL_TTS_PORT is set; a variable that is set but empty is an error, not
// a return to the default.
Result<std::string> local_server_url(std::string_view path) {
  uint16_t port = 8880;
  if (const char* value = std::getenv("QUORVEL_TTS_PORT")) {
    std::string_view text(value);
    // from_chars takes no plus sign, so one is removed first: "+9000" gives 9000, while "++9000"
    // fails.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return fail("Cannot parse the port from an empty text");
    uint16_t parsed = 0;
    // The 16-bit type sets the upper limit, so 70000 is out of range. The end test catches
    // trailing text: "80a" parses as 80 but stops before the "a".
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec == std::errc::result_out_of_range) return fail("The port number is too large");
    if (ec != std::errc() || end != text.data() + text.size()) {
      return fail("The port holds a character that is not a digit");
    }
    if (parsed == 0) return fail("Choose a valid local speech server port");
    port = parsed;
  }
  return "http://127.0.0.1:" + std::to_string(port) + "/v1/audio/" + std::string(path);
}

namespace {

// A temporary file that is removed when it goes out of scope.
struct TempFile {
  std::filesystem::path path;
  // An empty path marks a value that owns no file, and nothing is removed for it.
  ~TempFile() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

Status write_all(int fd, std::string_view bytes, const std::filesystem::path& name) {
  // A write may take only part of the bytes, so the loop drops what was written and goes on with
  // the rest. An interrupted call is simply repeated.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail_os("Write " + name.string(), errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

bool control_character(std::string_view text) {
  // Code points below 32, 127, and the C1 range 128-159 (U+0080..U+009F as UTF-8 C2 80..C2 9F).
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 32 || byte == 127) return true;
    // Looks for the lead byte first, because 80 to 9F also occur inside ordinary characters: C2 85
    // is the control U+0085, but C3 85 is a letter and passes.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

Result<fragment::Fragment> generate_local(const Voice& voice, std::string_view text,
                                          const Endpoints& endpoints) {
  auto url = local_server_url("speech");
  if (!url) return fail(std::move(url.error()));
  json::Value body = json::Value::object();
  body["model"] = voice.model;
  body["voice"] = voice.id;
  body["input"] = std::string(text);
  body["response_format"] = "wav";
  http::Request request;
  request.method = "POST";
  request.url = *url;
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = json::write(body, json::Style::compact);
  request.timeout_ms = endpoints.timeout_ms;
  auto answer = provider_error_message(http::perform(request));
  if (!answer) return fail(std::move(answer.error()));

  std::error_code ec;
  const auto folder = std::filesystem::temp_directory_path(ec);
  if (ec) return fail_os("Find the temporary folder", ec.value());
  std::string pattern = (folder / "quorvel-speech-XXXXXX.wav").string();
  // The 4 is the length of ".wav", which must follow the six X's. The call writes the chosen name
  // into `pattern`, so `file` may copy it only afterwards; from then on every return removes the
  // file.
  quorvel_core::UniqueFd fd(::mkostemps(pattern.data(), 4, O_CLOEXEC));
  if (!fd) return fail_os("Create a temporary file in " + folder.string(), errno);
  TempFile file{pattern};
  if (auto written = write_all(fd.get(), *answer, file.path); !written) {
    return fail(std::move(written.error()));
  }
  // Closed before reading, with the result checked, because some file systems report a failed
  // write only at this point.
  if (auto closed = fd.close(file.path); !closed) return fail(std::move(closed.error()));
  auto clip = Clip::read(file.path);
  if (!clip) return fail(std::move(clip.error()).context("The local model must return audio"));
  return fragment::Fragment(std::move(*clip), std::nullopt, voice.to_value());
}

// Accepts either an object with a "voices" array or a bare array. Entries that cannot be used are
// skipped instead of failing the list, so the result may be empty without an error; duplicates
// stay.
Result<std::vector<VoiceChoice>> local_voice_choices(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed) return fail(std::move(parsed.error()));
  // Points into `parsed`, which therefore has to stay alive and unchanged until the loop is done.
  const json::Value* list = nullptr;
  if (parsed->is_object()) {
    const auto found = parsed->find("voices");
    if (found != parsed->end() && found->is_array()) list = &*found;
  } else if (parsed->is_array()) {
    list = &*parsed;
  }
  if (!list) return fail("Enter a local voice ID manually");
  std::vector<VoiceChoice> choices;
  for (const auto& element : *list) {
    std::string id;
    std::string name;
    if (element.is_string()) {
      id = element.get<std::string>();
    } else if (element.is_object()) {
      const auto plain = element.find("id");
      const auto voice_id = element.find("voice_id");
      // A text "id" wins over "voice_id"; an "id" of another type, such as a number, falls through
      // to "voice_id".
      if (plain != element.end() && plain->is_string()) {
        id = plain->get<std::string>();
      } else if (voice_id != element.end() && voice_id->is_string()) {
        id = voice_id->get<std::string>();
      } else {
        continue;
      }
      const auto label = element.find("name");
      if (label != element.end() && label->is_string()) {
        const auto& text = label->get_ref<const std::string&>();
        if (!text.empty() && text.size() <= 255) name = text;
      }
    } else {
      continue;
    }
    // Limits are in bytes, not characters. An unusable ID drops the entry, whereas an empty or
    // overlong name only falls back to the ID: {"id":"b","name":""} becomes b shown as b.
    if (id.empty() || id.size() > 160 || control_character(id)) continue;
    if (name.empty()) name = id;
    choices.push_back(VoiceChoice{std::move(id), std::move(name)});
  }
  return choices;
}

Result<std::vector<VoiceChoice>> local_voices(const Endpoints& endpoints) {
  auto url = local_server_url("voices");
  if (!url) return fail(std::move(url.error()));
  http::Request request;
  request.method = "GET";
  request.url = *url;
  request.timeout_ms = endpoints.timeout_ms;
  auto answer = provider_error_message(http::perform(request));
  // The advice to enter an ID by hand is added for connection and status errors; a reply that
  // arrives but cannot be read keeps the parser's own message.
  if (!answer) {
    return fail(std::move(answer.error())
                    .context("The local model didn\u2019t list its voices. Check the server or "
                             "enter its voice ID."));
  }
  return local_voice_choices(*answer);
}

}  // namespace quorvel_audio::voice
