#pragma once

#include "quorvel/gui/model/seams.hpp"

namespace quorvel_gui::platform {

// The ElevenLabs key in the desktop keyring through libsecret (the Secret Service): service
// "com.quorvel.desktop.elevenlabs", account "ElevenLabs API Key". Without a running Secret
// Service every call fails; the key is never kept anywhere else.
class SecretKeyStore final : public KeyStore {
 public:
  Result<std::optional<std::string>> read() override;
  Status save(std::string_view key) override;
  Status remove() override;
};

}  // namespace quorvel_gui::platform
