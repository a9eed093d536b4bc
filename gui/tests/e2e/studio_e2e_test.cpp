// The studio driven as a person would: the real program on a private X server and a private sound
// server, only key presses sent by xdotool, and every result read from outside (the project's
// folder, the sink's monitor, the window's pixels). A screenshot of each step is kept.

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device/pulse_server.hpp"
#include "playback/playback_support.hpp"
#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/delivery.hpp"
#include "quorvel/audio/export_settings.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/store.hpp"
#include "running_studio.hpp"
#include "support/programs.hpp"
#include "support/project_fixture.hpp"
#include "xvfb.hpp"

namespace quorvel_gui::testing {
namespace {

namespace fs = std::filesystem;
namespace playback_testing = quorvel_audio::playback_testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quorvel_core::test_support::read_file;
using quorvel_core::test_support::TempFolder;

// Polls `done` every 50 ms until it holds or `limit` has passed; whether it held.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The project as it stands on disk, or nothing while it cannot be read.
std::optional<quorvel_core::Store> on_disk(const fs::path& root) {
  auto store = quorvel_core::Store::open(root);
  if (!store) return std::nullopt;
  return std::move(*store);
}

// The line `id` as it stands on disk, or nothing while the project cannot be read.
std::optional<quorvel_core::Line> line_on_disk(const fs::path& root, const std::string& id) {
  const auto store = on_disk(root);
  if (!store) return std::nullopt;
  const auto line = store->project.line(id);
  if (!line) return std::nullopt;
  return **line;
}

std::string files_in(const fs::path& folder) {
  std::string text;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    text += entry.path().string() + "\n";
  }
  return text;
}

// The selected line as the window saved it.
std::string selected_line(const fs::path& root) {
  const auto state = quorvel_core::json::parse(read_file(root / ".quorvel" / "ui-state.json"));
  if (!state || !state->is_object()) return {};
  const auto found = state->find("line");
  return found != state->end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The frequency between 300 and 600 Hz, in steps of 0.5 Hz, that holds the most energy in
// `mono` over [first, last) (Goertzel's filter at each).
double strongest_tone(const std::vector<float>& mono, uint64_t first, uint64_t last,
                      uint32_t rate) {
  double best = 0.0;
  double best_power = -1.0;
  last = std::min<uint64_t>(last, mono.size());
  for (double hertz = 300.0; hertz <= 600.0; hertz += 0.5) {
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hertz / rate);
    double previous = 0.0;
    double before = 0.0;
    for (uint64_t i = first; i < last; ++i) {
      const double next = mono[i] + coefficient * previous - before;
      before = previous;
      previous = next;
    }
    const double power = previous * previous + before * before - coefficient * previous * before;
    if (power > best_power) {
      best_power = power;
      best = hertz;
    }
  }
  return best;
}

// The project file's text with the time of its last save left out.
std::string save_time_left_out(std::string text) {
  constexpr std::string_view kKey = "\"updated_at\": \"";
  const auto at = text.find(kKey);
  if (at == std::string::npos) return text;
  const auto end = text.find('"', at + kKey.size());
  if (end == std::string::npos) return text;
  return text.erase(at + kKey.size(), end - at - kKey.size());
}

// The last row of the window where the list of lines can reach, above the status area.
constexpr int kListBottom = 580;

// Pixels that differ between two grabs of the window inside [x0, x1) x [y0, y1).
int changed_pixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int y0,
                   int x1, int y1) {
  if (a.size() != b.size() || a.empty()) return 0;
  int changed = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const auto i = static_cast<std::size_t>(y) * XScreen::kWidth + static_cast<std::size_t>(x);
      changed += a[i] != b[i];
    }
  }
  return changed;
}

// The children of this process still running (zombies are reaped on the way).
std::set<pid_t> running_children() {
  std::set<pid_t> found;
  const std::string self = std::to_string(::getpid());
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    const std::string stat = read_file(entry.path() / "stat");
    // "pid (command) state ppid ...": the command may hold spaces and parentheses.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    std::string parent;
    rest >> state >> parent;
    if (parent != self) continue;
    const pid_t pid = std::stoi(name);
    if (state == "Z") {
      ::waitpid(pid, nullptr, WNOHANG);
      continue;
    }
    found.insert(pid);
  }
  return found;
}

// Names that only a write or export still under way leaves: atomic writes' ".NAME.tmp-XXXXXX",
// recordings' ".STAMP.wav.tmp", exports' ".export-XXXXXX.tmp" and ".previous-XXXXXX".
std::vector<std::string> temporary_files(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find(".tmp") != std::string::npos || name.starts_with(".export-") ||
        name.starts_with(".previous-")) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

struct StudioEndToEnd : ::testing::Test {
  // The tone stands for a microphone: it arrives in small pieces as the clock runs.
  quorvel_audio::testing::PulseServer sound{{.sink = true, .sine_sources = 0, .microphone = true}};
  Xvfb display;
  TempFolder folder;
  fs::path root = folder.path() / "project";
  fs::path support = folder.path() / "support";
  fs::path temporary = folder.path() / "tmp";
  fs::path tool_log = folder.path() / "xdotool.log";
  fs::path shots = QUORVEL_E2E_SCREENSHOTS;
  std::optional<RunningStudio> studio;
  std::optional<XScreen> screen;
  int shot_number = 0;

  void SetUp() override {
    ASSERT_TRUE(sound.running());
    ASSERT_FALSE(display.display().empty());
    ASSERT_TRUE(sound.pactl({"set-default-sink", "quorvel_test_sink"}));
    // Orphans of the program come to this process, so that none can slip away unseen.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    // A three-line project made once, and the program opens a copy of it.
    const fs::path original = folder.path() / "original";
    quorvel_core::Project project = quorvel_core::Project::create("Driven");
    project.lines.push_back(quorvel_core::test_support::make_line("L1", "The first line."));
    project.lines.push_back(quorvel_core::test_support::make_line("L2", "The second line."));
    project.lines.push_back(quorvel_core::test_support::make_line("L3", "The third line."));
    ASSERT_TRUE(quorvel_core::Store::init(original, project));
    fs::copy(original, root, fs::copy_options::recursive);
    // The welcome is done, so no sheet holds the keys.
    quorvel_core::test_support::write_file(support / "guided-v1", "1");
    fs::create_directories(temporary);

    std::error_code ignored;
    fs::remove_all(shots, ignored);
    fs::create_directories(shots);
  }

  void start() {
    auto environment = studio_environment(display, folder.path());
    for (const char* name : {"PULSE_SERVER", "XDG_RUNTIME_DIR"}) {
      const char* value = std::getenv(name);
      ASSERT_TRUE(value) << name;
      environment.push_back(std::string(name) + "=" + value);
    }
    environment.push_back("TMPDIR=" + temporary.string());
    studio.emplace(QUORVEL_STUDIO, root, environment, folder.path() / "studio.log");
    ASSERT_GT(studio->pid, 0);
    ASSERT_TRUE(focus_window(display, studio->pid, 60s, tool_log))
        << "no window: " << studio->output();
    screen.emplace(display.display());
    ASSERT_TRUE(screen->connected());
    ASSERT_FALSE(settled(*screen, 60s).empty()) << studio->output();
  }

  // Real key presses, as xdotool names them ("j", "space", "ctrl+shift+e").
  void press(const std::string& keys) {
    ASSERT_EQ(xdotool(display, {"key", "--clearmodifiers", keys}, tool_log), 0)
        << read_file(tool_log);
  }

  // Keeps the window as it is now under the next number and `name`; gives the pixels.
  std::vector<uint32_t> shoot(const std::string& name) {
    auto pixels = screen->grab();
    char number[16];
    std::snprintf(number, sizeof number, "%02d-", ++shot_number);
    const fs::path path = shots / (number + name + ".png");
    EXPECT_TRUE(XScreen::save_png(pixels, path)) << path;
    std::cout << "screenshot: " << path.string() << "\n";
    return pixels;
  }
  std::vector<uint32_t> shoot_settled(const std::string& name) {
    EXPECT_FALSE(settled(*screen, 10s).empty()) << name;
    return shoot(name);
  }

  std::string context() const { return studio ? studio->output() : std::string(); }
};

TEST_F(StudioEndToEnd, RecordPlayTrashUndoExportAddLineAndQuitWithKeysOnly) {
  ASSERT_NO_FATAL_FAILURE(start());
  shoot("opened");

  // 1. "j" moves the selection from the first line to the second.
  ASSERT_NO_FATAL_FAILURE(press("j"));
  EXPECT_TRUE(eventually([&] { return selected_line(root) == "L2"; }, 5s))
      << read_file(root / ".quorvel" / "ui-state.json") << context();
  shoot_settled("line-2-selected");

  // 2. Space, two seconds, Space: a new active take of two seconds of the 440 Hz input.
  ASSERT_NO_FATAL_FAILURE(press("space"));
  const auto started = Clock::now();
  std::this_thread::sleep_until(started + 1s);
  shoot("recording");
  std::this_thread::sleep_until(started + 2s);
  ASSERT_NO_FATAL_FAILURE(press("space"));
  quorvel_core::Take take;
  ASSERT_TRUE(eventually(
      [&] {
        const auto line = line_on_disk(root, "L2");
        if (!line || !line->active()) return false;
        take = *line->active();
        return true;
      },
      10s))
      << context();
  std::cout << "take: " << take.duration_ms << " ms for 2 s between the presses\n";
  std::error_code ignored;
  fs::copy_file(root / take.file, shots / "take.wav", ignored);
  EXPECT_NEAR(static_cast<double>(take.duration_ms), 2000.0, 200.0);
  const auto clip = quorvel_audio::Clip::read(root / take.file);
  ASSERT_TRUE(clip) << clip.error().joined();
  const uint64_t frames = clip->samples.size() / std::max<uint16_t>(clip->channels, 1);
  EXPECT_NEAR(static_cast<double>(frames) * 1000.0 / clip->sample_rate, 2000.0, 200.0);
  const auto mono = playback_testing::channel_of(clip->samples, clip->channels, 0);
  // The first and last tenth of a second left out: a stream's start may be ramped.
  const uint64_t edge = clip->sample_rate / 10;
  ASSERT_GT(mono.size(), 2 * edge);
  EXPECT_NEAR(playback_testing::tone_frequency(mono, edge, mono.size() - edge, clip->sample_rate),
              440.0, 1.0);
  shoot_settled("recorded");

  // 3. "p" plays it through the default output, whose monitor hears the tone.
  {
    const auto [rate, channels] = playback_testing::default_output();
    ASSERT_GT(rate, 0u);
    playback_testing::MonitorRecorder monitor(rate, channels);
    ASSERT_TRUE(monitor.ok()) << monitor.error();
    std::this_thread::sleep_for(500ms);
    ASSERT_NO_FATAL_FAILURE(press("p"));
    std::this_thread::sleep_for(1s);
    shoot("playing");
    std::this_thread::sleep_for(std::chrono::milliseconds(take.duration_ms) + 1s);
    const auto heard = playback_testing::channel_of(monitor.stop(), channels, 0);
    const auto runs = playback_testing::loud_runs(heard, 0.05f, rate / 100);
    ASSERT_FALSE(runs.empty()) << "the monitor heard nothing";
    const auto longest = *std::max_element(runs.begin(), runs.end(), [](auto a, auto b) {
      return a.second - a.first < b.second - b.first;
    });
    EXPECT_NEAR(static_cast<double>(longest.second - longest.first) * 1000.0 / rate,
                static_cast<double>(take.duration_ms), 200.0);
    const uint64_t inner = rate / 10;
    ASSERT_GT(longest.second - longest.first, 2 * inner);
    // The strongest tone rather than the sign changes: a block the monitor's reader lost under
    // load would otherwise look like a higher pitch.
    const double pitch = strongest_tone(heard, longest.first + inner, longest.second - inner, rate);
    std::cout << "heard: " << pitch << " Hz\n";
    EXPECT_NEAR(pitch, 440.0, 1.0);
  }

  // 4. "x" sends the take to the trash; Ctrl+Z gives back the project byte for byte, all but
  // the time of the last save, which every save renews.
  const std::string before_trash = read_file(root / "project.json");
  ASSERT_NO_FATAL_FAILURE(press("x"));
  // The take's file is linked into the trash before the project names it there, and leaves the
  // takes once the project is written.
  const auto trashed = [&] {
    const auto line = line_on_disk(root, "L2");
    return line && !line->active() && !fs::exists(root / take.file);
  };
  EXPECT_TRUE(eventually(trashed, 5s)) << files_in(root) << context();
  shoot_settled("trashed");
  ASSERT_NO_FATAL_FAILURE(press("ctrl+z"));
  const auto restored = [&] {
    return save_time_left_out(read_file(root / "project.json")) == save_time_left_out(before_trash);
  };
  if (!eventually(restored, 5s)) {
    quorvel_core::test_support::write_file(shots / "project-before-trash.json", before_trash);
    quorvel_core::test_support::write_file(shots / "project-after-undo.json",
                                           read_file(root / "project.json"));
    ADD_FAILURE() << "Ctrl+Z did not give the project back: see " << shots << context();
  }
  EXPECT_TRUE(fs::exists(root / take.file));
  shoot_settled("trash-undone");

  // 5. Ctrl+Shift+E opens the Export sheet over the window; Ctrl+Enter exports what it plans.
  const auto before_sheet = screen->grab();
  ASSERT_NO_FATAL_FAILURE(press("ctrl+shift+e"));
  EXPECT_TRUE(eventually(
      [&] {
        return changed_pixels(before_sheet, screen->grab(), 0, 0, XScreen::kWidth,
                              XScreen::kHeight) > XScreen::kWidth * XScreen::kHeight / 4;
      },
      5s))
      << "no sheet over the window" << context();
  shoot_settled("export-sheet");

  const auto store = on_disk(root);
  ASSERT_TRUE(store);
  std::vector<const quorvel_core::Line*> lines;
  for (const auto& line : store->project.lines) lines.push_back(&line);
  const auto settings = quorvel_audio::export_::export_defaults(store->project);
  ASSERT_TRUE(settings) << settings.error().joined();
  const fs::path exports = root / "exports";
  const auto plan =
      quorvel_audio::export_::layout::plan_export(root, lines, *settings, exports, 0, 500);
  ASSERT_TRUE(plan) << plan.error().joined();
  std::vector<fs::path> audio;
  for (const auto& file : plan->at("files"))
    audio.push_back(exports / file.at("path").get<std::string>());
  std::vector<fs::path> manifests;
  for (const auto& file : plan->at("manifests")) {
    manifests.push_back(exports / file.at("path").get<std::string>());
  }
  ASSERT_EQ(audio.size(), 1u) << quorvel_core::json::write(*plan);

  ASSERT_NO_FATAL_FAILURE(press("ctrl+Return"));
  const auto all_there = [&] {
    for (const auto* list : {&audio, &manifests}) {
      for (const auto& path : *list) {
        if (!fs::exists(path)) return false;
      }
    }
    return temporary_files(exports).empty();
  };
  EXPECT_TRUE(eventually(all_there, 60s)) << quorvel_core::json::write(*plan) << context();
  for (const auto& path : audio) {
    const auto decoded = quorvel_audio::Clip::read(path);
    ASSERT_TRUE(decoded) << path << ": " << decoded.error().joined();
    EXPECT_GT(decoded->samples.size(), decoded->sample_rate) << path;
  }
  for (const auto& path : manifests) {
    if (path.extension() == ".json") {
      EXPECT_TRUE(quorvel_core::json::parse(read_file(path))) << path;
    } else {
      EXPECT_FALSE(read_file(path).empty()) << path;
    }
  }
  const auto exported = shoot_settled("exported");

  // 6. A line added by the tool from outside shows within 3 s: the list grows by a row.
  const pid_t tool = quorvel_core::test_support::start_program(
      {QUORVEL_TOOL, "--project", root.string(), "add-line", "--id", "L4", "--text",
       "A line from outside."});
  ASSERT_EQ(quorvel_core::test_support::exit_status(tool), 0);
  // The list ends above the status area at the window's foot; the new row comes below its end.
  const int list_end = XScreen::lowest_content(exported, kListBottom);
  ASSERT_GT(list_end, 0);
  EXPECT_TRUE(eventually(
      [&] {
        return changed_pixels(exported, screen->grab(), 0, list_end + 1, XScreen::kWidth,
                              kListBottom) > 200;
      },
      3s))
      << "no new row in the list after 3 s";
  shoot("line-added");
  const auto after = shoot_settled("line-added-settled");
  EXPECT_GE(XScreen::lowest_content(after, kListBottom) - list_end, 30);

  // 7. Ctrl+Q ends the program cleanly, with nothing of it left running or half-written.
  const std::set<pid_t> ours = running_children();
  ASSERT_NO_FATAL_FAILURE(press("ctrl+q"));
  EXPECT_EQ(studio->wait(30s), 0) << context();
  std::set<pid_t> left = running_children();
  for (const pid_t pid : ours) left.erase(pid);
  EXPECT_TRUE(left.empty()) << left.size() << " processes left, the first " << *left.begin();
  for (const auto& place : {root, support, temporary}) {
    EXPECT_EQ(temporary_files(place), std::vector<std::string>()) << place;
  }
  EXPECT_TRUE(fs::is_empty(temporary)) << "files left in TMPDIR";
}

}  // namespace
}  // namespace quorvel_gui::testing
