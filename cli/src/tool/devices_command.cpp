// The `devices` subcommand: the machine's audio devices, as the device layer lists them.

#include <utility>

#include "quorvel/audio/device.hpp"
#include "subcommands.hpp"

namespace quorvel_cli::subcommands {

Result<Value> devices() {
  auto list = quorvel_audio::device::devices();
  if (!list) return quorvel_core::fail(std::move(list.error()).context("Audio device error"));
  return std::move(*list);
}

}  // namespace quorvel_cli::subcommands
