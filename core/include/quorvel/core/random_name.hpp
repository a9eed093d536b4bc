#pragma once

#include <string>

namespace quorvel_core {

// Six characters of [a-z0-9] for names of new files. Callers create the file exclusively, so the
// name only has to be unlikely to be taken, not secret.
std::string random_suffix();

}  // namespace quorvel_core
