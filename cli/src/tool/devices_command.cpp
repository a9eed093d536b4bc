// The `devices` subcommand: the machine's audio devices, as the device layer lists them.

#include <utility>

#include "quorvel/audio/device.hpp"
#include "subcommands.hpp"

namespace quorvel_cli::subcommands {

Result<Value> devices() {
  auto list = quorvel_audio::device::devices();
  if (!list) {
    quorvel_core::Error error = std::move(list.error());
    // Without a sound server the library's own words don't say what to do.
    if (!quorvel_audio::device::sound_server_reachable() && !error.chain.empty())
      error.chain.back() +=
          ". Start PulseAudio or PipeWire's pulse server (pipewire-pulse), then try again.";
    return quorvel_core::fail(std::move(error).context("Audio device error"));
  }
  return std::move(*list);
}

}  // namespace quorvel_cli::subcommands
