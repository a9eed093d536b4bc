#pragma once

#include <filesystem>
#include <functional>

#include "quorvel/core/fd.hpp"

namespace quorvel_core {

// Files this process made for a commit still to come (imported clips), each held locked through
// `fd` so that the sweeps of other processes pass it over. A claim lasts until a commit of this
// process names the file, or until the process ends.
void hold_claim(std::filesystem::path path, UniqueFd fd);

// Lets go of the claims whose file `settled` accepts.
void release_claims(const std::function<bool(const std::filesystem::path&)>& settled);

}  // namespace quorvel_core
