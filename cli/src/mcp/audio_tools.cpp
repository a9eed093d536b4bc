/*
 * Binds the names of the audio tools to their operations; an operation already registered under
 * the same name is replaced.
 */
#include "audio_ops.hpp"

namespace quorvel_cli::mcp {

void add_audio_tools(Operations& operations) {
  operations["edit_audio"] = audio_ops::edit_audio;
  operations["transcribe"] = audio_ops::transcribe;
  operations["import_audio"] = audio_ops::import_audio;
  operations["generate_speech"] = audio_ops::generate_speech;
}

}  // namespace quorvel_cli::mcp
