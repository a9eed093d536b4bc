/*
 * Builds a Site from QUORVEL_UPDATE_KEY and QUORVEL_UPDATE_SITE, the latter extended to two
 * addresses.
 */
#include "quorvel/gui/update/install.hpp"

namespace quorvel_gui::update {

Site build_site() {
  const std::string site = QUORVEL_UPDATE_SITE;
  return Site{site + "/updates.json", site + "/", QUORVEL_UPDATE_KEY};
}

}  // namespace quorvel_gui::update
