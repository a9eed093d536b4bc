#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/conversion.hpp"
#include "quorvel/audio/source_files.hpp"
#include "quorvel/audio/timeline.hpp"

namespace quorvel_audio::timeline::detail {

// What one read, one walk of many blocks or one reader keeps from block to block: the source files
// open, a converter for each pair of rates, and buffers for each level of reads nested inside
// another (a mix of converted takes). Nothing here changes what a read gives.
class Reading {
 public:
  SourceFiles files;

  // The converter for this conversion, kept for the next one like it.
  RateConverter& converter(uint16_t channels, uint32_t from, uint32_t to);

  // Buffers of one nesting level, held while a read at that level runs.
  struct Buffers {
    Clip input;
    std::vector<float> spare;
  };
  class Level {
   public:
    explicit Level(Reading& reading);
    ~Level() { --reading_.depth_; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    Buffers& operator*() { return buffers_; }
    Buffers* operator->() { return &buffers_; }

   private:
    Reading& reading_;
    Buffers& buffers_;
  };

 private:
  struct Keyed {
    uint16_t channels;
    uint32_t from;
    uint32_t to;
    RateConverter converter;
  };
  std::vector<std::unique_ptr<Keyed>> converters_;
  std::vector<std::unique_ptr<Buffers>> levels_;
  size_t depth_ = 0;
};

// `Timeline::read` and `Timeline::read_as` into `out`, whose room is kept and reused.
Status read_into(const Timeline& timeline, Reading& reading, uint64_t start, uint64_t end,
                 Clip& out);
Status read_as_into(const Timeline& timeline, Reading& reading, Format format, uint64_t start,
                    uint64_t end, Clip& out);

}  // namespace quorvel_audio::timeline::detail
