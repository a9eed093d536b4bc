#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace quorvel_core {

// An error is a chain of messages, outermost first. The outermost one is the short text a user
// sees; inner links say where it came from. `io` is set when any link is an operating-system
// input/output failure, which the command-line tool reports with its own exit code.
struct Error {
  std::vector<std::string> chain;
  bool io = false;

  static Error message(std::string text);
  // An operating-system failure: `what` names the action, `errno_value` the cause.
  static Error os(std::string what, int errno_value);

  // Wraps this error in an outer message.
  Error context(std::string outer) &&;
  Error context(std::string outer) const&;

  const std::string& text() const;  // the outermost message
  std::string joined(std::string_view separator = ": ") const;
};

template <class T>
using Result = tl::expected<T, Error>;
using Status = tl::expected<void, Error>;

inline tl::unexpected<Error> fail(std::string text) {
  return tl::unexpected<Error>(Error::message(std::move(text)));
}
inline tl::unexpected<Error> fail(Error error) {
  return tl::unexpected<Error>(std::move(error));
}
inline tl::unexpected<Error> fail_os(std::string what, int errno_value) {
  return tl::unexpected<Error>(Error::os(std::move(what), errno_value));
}

// Adds an outer message to a failed result; a success passes through.
template <class T>
Result<T> with_context(Result<T> result, std::string outer) {
  if (!result) return tl::unexpected<Error>(std::move(result.error()).context(std::move(outer)));
  return result;
}

}  // namespace quorvel_core
