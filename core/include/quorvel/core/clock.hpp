#pragma once

#include <chrono>
#include <string>

namespace quorvel_core {

// File-name stamp of the current UTC time: "20240131T235959123Z" (milliseconds truncated).
std::string stamp();
// Record time of the current UTC time: "2024-01-31T23:59:59Z" (whole seconds).
std::string now();

// The same forms for a given instant.
std::string stamp(std::chrono::system_clock::time_point instant);
std::string now(std::chrono::system_clock::time_point instant);

}  // namespace quorvel_core
