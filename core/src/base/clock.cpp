/*
 * Formats instants as UTC text, either compact with milliseconds or ISO-style to the second; the
 * overloads without arguments pass the current system time.
 */
#include "quorvel/core/clock.hpp"

#include <cstdio>
#include <ctime>

namespace quorvel_core {

namespace {

using std::chrono::system_clock;

// Broken-down UTC time of the whole second at or before `instant` (also before 1970).
std::tm utc(system_clock::time_point instant) {
  // Floors instead of truncating toward zero, so half a second before 1970 belongs to second -1,
  // not 0.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
  const std::time_t t = system_clock::to_time_t(system_clock::time_point(seconds));
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

}  // namespace

std::string stamp(system_clock::time_point instant) {
  const std::tm t = utc(instant);
  // Both terms are floored, so the difference stays within 0 to 999 before 1970 too: at -0.5 s it
  // is -500 - (-1000) = 500.
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(instant) -
                      std::chrono::floor<std::chrono::seconds>(instant);
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d%03dZ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(millis.count()));
  return text;
}

std::string now(system_clock::time_point instant) {
  const std::tm t = utc(instant);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string stamp() {
  return stamp(system_clock::now());
}
std::string now() {
  return now(system_clock::now());
}

}  // namespace quorvel_core
