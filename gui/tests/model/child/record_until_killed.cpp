// A window model for the crash test: opens the project, records the given line with "record" and
// keeps ticking until it is killed.

#include <chrono>
#include <cstdio>
#include <thread>

#include "fakes.hpp"
#include "quorvel/gui/model/poll.hpp"
#include "quorvel/gui/model/studio.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PROJECT LINE SUPPORT\n", argv[0]);
    return 2;
  }
  auto store = quorvel_core::Store::open(argv[1]);
  if (!store) {
    std::fprintf(stderr, "%s\n", store.error().joined().c_str());
    return 1;
  }
  quorvel_gui::testing::FakeMachine machine;
  auto studio = quorvel_gui::create_studio(machine.services(), std::move(*store), argv[3]);
  studio->sheet.clear();
  studio->prefs.line = argv[2];
  studio->run_command("record");
  if (!studio->recording) {
    std::fprintf(stderr, "%s\n", studio->status.c_str());
    return 1;
  }
  while (true) {
    quorvel_gui::studio_poll_tick(*studio);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}
