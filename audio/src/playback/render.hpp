#pragma once

#include <soundio/soundio.h>

#include <cstdint>
#include <memory>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/meter.hpp"
#include "quorvel/audio/play_sequence.hpp"

// What the output callbacks do with one device buffer. They run on the device's thread: they
// zero the buffer and copy samples, and never allocate, lock, wait or touch a file.
namespace quorvel_audio::device {

// One device buffer: `frames` frames of `channels` 32-bit float samples, laid out as the sound
// library's channel areas say.
struct Buffer {
  SoundIoChannelArea* areas = nullptr;
  int channels = 0;
  int frames = 0;
};

// Range playback's audio: the clip's frames [position, end), each device channel j playing clip
// channel j mod the clip's channel count.
struct RangeSource {
  std::shared_ptr<const Clip> clip;
  uint64_t position = 0;
  uint64_t end = 0;
};

// Queued playback's end of the ring and the sequence whose playhead it moves.
struct QueuedSource {
  sequence::Consumer consumer;
  std::shared_ptr<sequence::Sequence> sequence;
};

void range_render_callback(RangeSource& source, Meter& meter, const Buffer& buffer);
void queued_render_callback(QueuedSource& source, Meter& meter, const Buffer& buffer);

// Takes one ring frame per whole device frame until the ring runs empty; the rest stays silent.
void sequence_fill(QueuedSource& source, Meter& meter, const Buffer& buffer);

}  // namespace quorvel_audio::device
