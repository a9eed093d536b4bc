#include <string>

#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

namespace quorvel_gui {

// The sheet's own inputs are prepared by the sheet when it is built; opening one stops the sound
// and replaces any sheet that was open.
quorvel_core::Status Studio::open_sheet(std::string_view title) {
  stop_playback();
  // Leaving the microphone screen goes back to the welcome it was opened from.
  if (title == "Microphone") microphone_from_welcome = sheet == kWelcomeSheet;
  sheet = title == "Sample Script" ? std::string("Import Script") : std::string(title);
  if (sheet == kConnectAgentSheet) run_agent_connection(*this, "check");
  return {};
}

}  // namespace quorvel_gui
