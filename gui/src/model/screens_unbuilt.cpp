#include <string>

#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// The handlers of screens that are not built yet. Each refuses its command by name, so that
// nothing the user asks for seems done when it was not; a screen replaces its handler here as
// it is built. The Escape steps and caches of those screens have nothing to act on meanwhile.
namespace quorvel_gui {

tl::unexpected<quorvel_core::Error> unknown_command(std::string_view name) {
  return quorvel_core::fail("Unknown command " + std::string(name));
}

Status voice_command(Studio&, std::string_view name, std::string_view) {
  return unknown_command(name);
}

bool voice_sheet_idle(const Studio&) {
  return false;
}
bool close_voice_browser(Studio&) {
  return false;
}
bool cancel_voice_request(Studio&) {
  return false;
}
void discard_voice_preview(Studio&) {}

}  // namespace quorvel_gui
