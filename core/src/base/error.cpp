/*
 * Builds errors as a chain of messages, outermost first: the cause is stored last and each added
 * context goes in front of it.
 */
#include "quorvel/core/error.hpp"

#include <cstring>

namespace quorvel_core {

Error Error::message(std::string text) {
  Error error;
  error.chain.push_back(std::move(text));
  return error;
}

Error Error::os(std::string what, int errno_value) {
  Error error;
  error.io = true;
  if (!what.empty()) error.chain.push_back(std::move(what));
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not be the buffer; it is thread-safe.
  const char* text = strerror_r(errno_value, buffer, sizeof buffer);
  error.chain.push_back(std::string(text) + " (os error " + std::to_string(errno_value) + ")");
  return error;
}

Error Error::context(std::string outer) && {
  chain.insert(chain.begin(), std::move(outer));
  return std::move(*this);
}

Error Error::context(std::string outer) const& {
  // The caller's error keeps its own chain; the copy is given up to the overload above.
  Error copy = *this;
  return std::move(copy).context(std::move(outer));
}

const std::string& Error::text() const {
  // Static, so the reference returned for an empty chain stays valid after the call.
  static const std::string empty;
  return chain.empty() ? empty : chain.front();
}

std::string Error::joined(std::string_view separator) const {
  std::string out;
  for (size_t i = 0; i < chain.size(); ++i) {
    if (i) out += separator;
    out += chain[i];
  }
  return out;
}

}  // namespace quorvel_core
