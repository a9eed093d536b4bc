/*
 * Fetches a provider's voices in a background job and lets the user narrow them by typing and pick
 * one from the keyboard. open_voice_browser puts up a browser at once, and apply_voice_list fills
 * it when the answer arrives, provided the request is still current. The highlight is a row in
 * matches, and matches holds positions in voices, so a row has to be translated before it names a
 * voice.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "quorvel/audio/speech.hpp"
#include "quorvel/core/unicode.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/model/voices.hpp"
#include "voice_requests.hpp"

// The voice browser: a provider's voices listed in the background, searched by name or id.
namespace quorvel_gui {

namespace {

using quorvel_core::fail;
using voice::Voice;
using voice::VoiceChoice;

// Works byte by byte. The lambda takes unsigned char because tolower is undefined for negative
// values other than EOF.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

void apply_voice_list(Studio& studio, uint64_t request, Result<std::vector<VoiceChoice>> listed) {
  auto& voices = studio.voices;
  // Comes first because it also clears the busy flag, which a failed listing needs as well.
  if (!voice::accept_answer(studio, request)) return;
  if (!listed) {
    voices.notice = listed.error().text();
    return;
  }
  if (!voices.browser) return;
  if (listed->empty()) voices.notice = kNoVoices;
  voices.browser->voices = std::move(*listed);
  voice::filter_voices(*voices.browser, voices.voice.id);
}

}  // namespace

namespace voice {

// Each search word must occur in the name or the id, in any order: "us anna" finds a voice named
// "Anna" with the id "en-us-1". Without words everything matches.
void filter_voices(VoiceBrowser& browser, std::string_view chosen_id) {
  const std::string search = browser.search ? browser.search->text : std::string();
  const auto words = words_of(lower(search));
  browser.matches.clear();
  for (std::size_t index = 0; index < browser.voices.size(); ++index) {
    const std::string name = lower(browser.voices[index].name);
    const std::string id = lower(browser.voices[index].id);
    const bool all = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
      return name.find(word) != std::string::npos || id.find(word) != std::string::npos;
    });
    if (all) browser.matches.push_back(index);
  }
  browser.highlight = 0;
  // With a blank search the highlight starts on the chosen voice if it is listed; after a real
  // search it starts on the first match.
  if (quorvel_core::unicode::trim(search).empty()) {
    for (std::size_t row = 0; row < browser.matches.size(); ++row) {
      if (browser.voices[browser.matches[row]].id == chosen_id) browser.highlight = row;
    }
  }
  ++browser.scroll;
}

}  // namespace voice

Status open_voice_browser(Studio& studio) {
  auto& voices = studio.voices;
  auto requested = voice::request_voice(studio);
  if (!requested) return fail(std::move(requested.error()));
  const Voice chosen = std::move(*requested);
  const bool eleven = chosen.provider == "elevenlabs";
  voices.busy = true;
  voices.notice.clear();
  // A new number makes accept_answer refuse the answer to an earlier request.
  const uint64_t request = ++voices.request;
  KeyStore& keys = studio.services.keys;
  const std::string provider = chosen.provider;
  run_job<Studio, std::vector<VoiceChoice>>(
      studio.services.executor, studio.shared_from_this(),
      [&keys, provider, eleven]() -> Result<std::vector<VoiceChoice>> {
        auto key = voice::provider_key(keys, eleven);
        if (!key) return fail(std::move(key.error()));
        return quorvel_audio::voice::voices(provider, *key);
      },
      [request](Studio& owner, Result<std::vector<VoiceChoice>> listed) {
        apply_voice_list(owner, request, std::move(listed));
      });
  voice::VoiceBrowser browser;
  browser.search->focus = true;
  voices.browser = std::move(browser);
  return {};
}

// Translates a key into a command for voice_command; no value means the browser has no use for the
// key.
std::optional<std::string> voice_browser_key(const Studio& studio, std::string_view key) {
  const auto& browser = studio.voices.browser;
  if (!browser) return std::nullopt;
  if (key == "up" || key == "down") return "browser-key:" + std::string(key);
  if (key == "escape") return "close:voices";
  if (key == "enter") {
    // voice_command ignores "none", so Enter on an empty result does nothing.
    if (browser->highlight >= browser->matches.size()) return std::string("browser-key:none");
    // Sends the position in voices, not the row: with matches 4 and 9 and highlight 1 the command
    // is "choose-voice:9".
    return "choose-voice:" + std::to_string(browser->matches[browser->highlight]);
  }
  return std::nullopt;
}

// The browser must be open, since it is dereferenced unchecked. The highlight stops at both ends
// instead of wrapping.
void move_browser_highlight(Studio& studio, bool down) {
  auto& browser = *studio.voices.browser;
  if (browser.matches.empty()) return;
  if (down && browser.highlight + 1 < browser.matches.size()) ++browser.highlight;
  if (!down && browser.highlight > 0) --browser.highlight;
  ++browser.scroll;
}

}  // namespace quorvel_gui
