#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/cli/jobs.hpp"

namespace quorvel_cli::jobs::testing {

// One reported step.
struct Step {
  uint64_t done = 0;
  uint64_t total = 0;
  std::string message;

  bool operator==(const Step&) const = default;
};

// A request whose steps are written down; the step numbered `fail_at` (from 0), if any, fails
// with "Request cancelled" as the server's does once the call is cancelled.
struct Recorder {
  std::vector<Step> steps;
  int fail_at = -1;

  Request request() {
    Request made;
    made.report = [this](uint64_t done, uint64_t total, const std::string& message) -> Status {
      if (static_cast<int>(steps.size()) == fail_at) return quorvel_core::fail("Request cancelled");
      steps.push_back({done, total, message});
      return {};
    };
    return made;
  }
};

}  // namespace quorvel_cli::jobs::testing
