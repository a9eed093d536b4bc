#pragma once

#include <cstdint>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/records.hpp"

namespace quorvel_audio::export_::encoder {

// The bytes of an ID3v2.4 tag naming a line: TIT2 its id, TPE1 its character, TALB its chapter
// (empty texts when it has none) and an "eng" COMM frame with the line's text.
quorvel_core::Result<std::vector<uint8_t>> id3_tag(const quorvel_core::Line& line);

}  // namespace quorvel_audio::export_::encoder
