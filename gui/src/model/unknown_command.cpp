#include <string>

#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

namespace quorvel_gui {

// A command no screen knows is refused by name, so that nothing the user asks for seems done when
// it was not.
tl::unexpected<quorvel_core::Error> unknown_command(std::string_view name) {
  return quorvel_core::fail("Unknown command " + std::string(name));
}

}  // namespace quorvel_gui
