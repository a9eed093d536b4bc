#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "headless.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui::testing {

// A screen test: a Studio on a small project with fake machine services, drawn headless, past
// its first-start welcome.
struct ScreenTest : ::testing::Test {
  FakeMachine machine;
  quorvel_core::test_support::TempFolder support;
  quorvel_core::test_support::Demo demo;
  Headless ui;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    demo.save();
    // The welcome is done, so no sheet covers the window.
    quorvel_core::test_support::write_file(support.path() / "guided-v1", "1");
    auto store = quorvel_core::Store::open(demo.root());
    ASSERT_TRUE(store) << store.error().joined();
    studio = create_studio(machine.services(), std::move(*store), support.path());
  }
};

}  // namespace quorvel_gui::testing
