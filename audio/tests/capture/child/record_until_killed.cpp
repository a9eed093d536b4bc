// A recording program for the crash test: records the default input into a new segment of the
// given line and keeps recording until it is killed.

#include <chrono>
#include <cstdio>
#include <thread>

#include "quorvel/audio/capture.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROJECT LINE\n", argv[0]);
    return 2;
  }
  auto capture =
      quorvel_audio::device::Capture::routed(argv[1], argv[2], {48000, 1, 16}, "", {1, 0});
  if (!capture) {
    std::fprintf(stderr, "%s\n", capture.error().joined().c_str());
    return 1;
  }
  while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
}
