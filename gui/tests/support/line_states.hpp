#pragma once

#include "support/project_fixture.hpp"

namespace quorvel_gui::testing {

// One line in each state the script list marks: never recorded, recorded, approved, to be
// recorded again, and approved but rewritten since its take.
struct LineStates {
  quorvel_core::Line blank = quorvel_core::test_support::make_line("L1");
  quorvel_core::Line recorded = recorded_line();
  quorvel_core::Line approved = with_status(recorded, "approved");
  quorvel_core::Line rerecord = with_status(recorded, "needs_rerecord");
  quorvel_core::Line changed = rewritten(approved);

  static quorvel_core::Line recorded_line() {
    auto line = quorvel_core::test_support::make_line("L2");
    quorvel_core::test_support::record(line);
    return line;
  }
  static quorvel_core::Line with_status(quorvel_core::Line line, const char* status) {
    line.status = status;
    return line;
  }
  static quorvel_core::Line rewritten(quorvel_core::Line line) {
    line.text = "Other words.";
    return line;
  }
};

}  // namespace quorvel_gui::testing
