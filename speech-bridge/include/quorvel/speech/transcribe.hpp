#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/speech/models.hpp"
#include "quorvel/speech/types.hpp"
#include "quorvel/speech/words.hpp"

namespace QuorvelSpeech {

using quorvel_core::Result;

// Samples the recogniser hears: mono, 16-bit, at this rate.
inline constexpr uint32_t kRecogniserRate = 16000;

// Checks that recognition exists for the request's locale and, with a path, recognises the file
// with the locale's model under `model_root`. Failures of a step come back as errors; setting
// `cancelled` stops the recognition before the next stretch of speech.
Result<Response> transcribe(const Request& request, const std::filesystem::path& model_root,
                            const std::atomic<bool>& cancelled);

// Recognises 16 kHz mono samples with a complete model: one result per stretch of speech, the
// best reading timed word by word with its posterior, the n-best list as other readings.
Result<std::vector<FinalResult>> recognise(const Model& model, const std::vector<int16_t>& samples,
                                           const std::atomic<bool>& cancelled);

// Where recognition is split: [begin, end) sample ranges covering all samples, each ended in a
// pause once it is long enough, and never longer than the hard bound.
std::vector<std::pair<std::size_t, std::size_t>> utterance_bounds(
    const std::vector<int16_t>& samples);

}  // namespace QuorvelSpeech
