/*
 * Fills the operation table that leads from a tool's name to the function doing its work.
 */
#include "writing.hpp"

namespace quorvel_cli::mcp {

// Script, line, take, transcript, voice and episode changes.
void add_writing_tools(Operations& operations) {
  using namespace writing;
  // The keys are plain strings the compiler can't check: a misspelt one still builds, but the
  // function is then stored under the wrong name.
  operations["add_lines"] = add_lines;
  operations["update_line"] = update_line;
  operations["update_lines"] = update_lines;
  operations["move_line"] = move_line;
  operations["rename_line"] = rename_line;
  operations["import_script"] = import_script;
  operations["set_voice"] = set_voice;
  operations["manage_take"] = manage_take;
  operations["correct_word"] = correct_word;
  operations["set_transcript"] = set_transcript;
  operations["save_episode"] = save_episode;
  operations["import_episode"] = import_episode;
}

}  // namespace quorvel_cli::mcp
