// One frame of the main window, drawn by the real renderer on a private X server (Mesa's
// software rasteriser), for a project of 30 lines and one of 10,000: a frame builds only the
// rows on screen, so both should cost about the same.

#include <stdlib.h>

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "fakes.hpp"
#include "quorvel/core/store.hpp"
#include "quorvel/gui/model/studio.hpp"
#include "quorvel/gui/platform/window.hpp"
#include "quorvel/gui/views/main_window.hpp"
#include "support/project_fixture.hpp"
#include "xvfb.hpp"

namespace quorvel_gui {
namespace {

using quorvel_core::test_support::make_line;
using quorvel_core::test_support::record;
using quorvel_core::test_support::TempFolder;
using quorvel_core::test_support::write_file;

// Lines of four speakers over chapters of 50, every third one recorded, some approved.
quorvel_core::Project script(int count) {
  auto project = quorvel_core::Project::create("Benchmark");
  static const char* const kSpeakers[] = {"Ava", "Ben", "Cleo", "Dov"};
  for (int i = 0; i < count; ++i) {
    auto line = make_line("L" + std::to_string(i + 1),
                          "Line " + std::to_string(i + 1) +
                              ": the quick brown fox jumps over the lazy dog, again and again.");
    line.character = kSpeakers[i % 4];
    line.chapter = "Chapter " + std::to_string(i / 50 + 1);
    if (i % 3 == 1) record(line);
    if (i % 9 == 4) line.status = "approved";
    project.lines.push_back(std::move(line));
  }
  return project;
}

// The window on a project of `state.range(0)` lines; `draw` false leaves the frame empty, which
// gives what clearing and presenting alone cost on this machine.
void run_frames(benchmark::State& state, bool draw) {
  testing::Xvfb xvfb;
  if (xvfb.display().empty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  ::setenv("DISPLAY", xvfb.display().c_str(), 1);
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);  // llvmpipe
  ::setenv("vblank_mode", "0", 1);            // a swap never waits for a display refresh
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  TempFolder folder;
  TempFolder support;
  write_file(support.path() / "guided-v1", "1");
  auto store = quorvel_core::Store::init(folder.path(), script(static_cast<int>(state.range(0))));
  if (!store) {
    state.SkipWithError(store.error().joined().c_str());
    return;
  }
  testing::FakeMachine machine;
  auto studio = create_studio(machine.services(), std::move(*store), support.path());
  auto window = platform::Window::open(platform::WindowOptions{});
  if (!window) {
    state.SkipWithError(window.error().joined().c_str());
    return;
  }
  // Somewhere in the middle of the script, as after some work.
  studio->select_visible_line(studio->visible.size() / 2);

  const auto frame = [&] {
    (*window)->handle_events(0);
    (*window)->begin_frame();
    view::Frame built;
    if (draw) view::render_main_window(*studio, (*window)->fonts(), built);
    (*window)->render();
    (*window)->present();
    benchmark::DoNotOptimize(built.elements().size());
  };
  for (int i = 0; i < 3; ++i) frame();  // the first frames lay the windows out
  for (auto _ : state) frame();
  state.counters["lines"] = static_cast<double>(studio->visible.size());
}

void MainWindowFrame(benchmark::State& state) {
  run_frames(state, true);
}
void EmptyFrame(benchmark::State& state) {
  run_frames(state, false);
}

BENCHMARK(MainWindowFrame)->Arg(30)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyFrame)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel_gui
