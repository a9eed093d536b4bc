#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quorvel/core/error.hpp"

namespace quorvel_gui {
class KeyStore;
}

// The ElevenLabs key and the switch shared with the command-line tool: what the "ElevenLabs"
// sheet shows and the state its commands move through.
namespace quorvel_gui::elevenlabs {

// Text that may hold the key: its whole buffer is overwritten with zeros before it is freed.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view text) : text_(text) {}
  Secret(const Secret& other) : text_(other.text_) {}
  Secret& operator=(const Secret& other);
  ~Secret() { wipe(); }

  const std::string& text() const { return text_; }
  void assign(std::string_view text);
  void wipe();

 private:
  std::string text_;
};

// Overwrites the text's whole buffer with zeros and empties it.
void wipe_text(std::string& text);

// The key as it is typed: one fixed buffer that the view edits in place, so no copy is left
// behind by a reallocation, wiped when the input is dropped. Longer than any key the service
// accepts, so a paste that fills it is refused as too long rather than cut to a valid length.
class KeyField {
 public:
  static constexpr std::size_t kCapacity = 1280;
  KeyField() = default;
  KeyField(const KeyField&) = delete;
  KeyField& operator=(const KeyField&) = delete;
  ~KeyField() { wipe(); }

  std::string_view text() const;
  void assign(std::string_view text);
  void wipe();
  char* data() { return buffer_.data(); }

  bool focus = false;  // the view gives it the keyboard once

 private:
  std::array<char, kCapacity> buffer_{};
};

// The one-line result on the sheet.
struct Outcome {
  std::string text;
  bool error = false;
  std::string cause{};  // what the system said, shown under an error

  bool operator==(const Outcome&) const = default;
};

enum : uint8_t { kOff = 0, kOn = 1, kNeverSaved = 2 };                             // `switch_state`
enum : uint8_t { kNoKey = 0, kStored = 1, kUnknown = 2 };                          // `key_stored`
enum : uint8_t { kLookup = 0, kSave = 1, kRemove = 2, kVerify = 3, kIdle = 255 };  // `job`

struct ElevenLabsState {
  std::optional<Outcome> status;
  std::optional<std::string> return_to;
  // The key being typed, when the input is shown.
  std::shared_ptr<KeyField> key_input;
  // Answers of jobs started before the last reset are dropped.
  uint64_t generation = 0;
  bool env_key = false;
  bool confirm_remove = false;
  bool opened_for_setup = false;
  uint8_t switch_state = kNeverSaved;
  uint8_t key_stored = kUnknown;
  uint8_t job = kIdle;

  // The switch, or whether the environment holds a key when the switch was never saved.
  bool effective_on() const;
  // Whether a voice screen may offer ElevenLabs.
  quorvel_core::Status ready() const;
};

// The state of a new window: the switch file read, the environment looked at.
ElevenLabsState settings_new(const std::filesystem::path& app_support);
// Drops the input, the confirmation and the status; answers still on their way are dropped.
void reset_panel(ElevenLabsState& state);
// Writes "on" or "off" to the switch file.
quorvel_core::Status save_switch(ElevenLabsState& state, const std::filesystem::path& app_support,
                                 bool on);
// The key every ElevenLabs call uses: the keyring's, else `ELEVENLABS_API_KEY`. Blocks.
quorvel_core::Result<Secret> resolve_key(KeyStore& keys);

inline constexpr const char* kKeysPage = "https://elevenlabs.io/app/settings/api-keys";

}  // namespace quorvel_gui::elevenlabs
