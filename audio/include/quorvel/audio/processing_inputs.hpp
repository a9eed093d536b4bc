#pragma once

#include <string>

#include "quorvel/audio/export_settings.hpp"

// The processing values of an export as a person types them: fixed cuts, trimming pads and
// threshold, and the normalisation levels, with the ranges and messages every way of entering
// them shares (the export sheet's inputs, the tool's export options).
namespace quorvel_audio::export_ {

enum class Normalization { off, loudness, peak };

// The texts of the inputs, as typed; surrounding blanks are ignored.
struct ProcessingInputs {
  std::string head_cut_ms;
  std::string tail_cut_ms;
  std::string head_pad_ms;
  std::string tail_pad_ms;
  std::string threshold_db;
  std::string peak_db;
  std::string lufs;
  std::string ceiling_db;
  Normalization normalization = Normalization::off;
};

// Reads the inputs into `settings` in the order they are shown; the pads and the threshold only
// when trimming is on, and the levels of the chosen normalisation only. The first failure is
// returned and `settings` is left as it was.
Status read_processing_inputs(const ProcessingInputs& inputs, Settings& settings);

// The same ranges, checked on settings however they were made: the threshold when trimming is
// on, each normalisation level that is set, and the ceiling with loudness normalisation.
Status check_processing(const Settings& settings);

}  // namespace quorvel_audio::export_
