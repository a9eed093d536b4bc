#include <gtest/gtest.h>

#include <string>

#include "quorvel/audio/processing_inputs.hpp"

namespace {

using quorvel_audio::export_::check_processing;
using quorvel_audio::export_::Normalization;
using quorvel_audio::export_::ProcessingInputs;
using quorvel_audio::export_::read_processing_inputs;
using quorvel_audio::export_::Settings;

ProcessingInputs typical() {
  return {" 10 ", "+20", "30", "40", "-50.5", "-3", "-16", "-1.5", Normalization::loudness};
}

TEST(ProcessingInputs, ReadsEveryInputOfTheChosenNormalization) {
  Settings settings;
  settings.trim_silence = true;
  settings.normalize_peak = -1.0;
  ASSERT_TRUE(read_processing_inputs(typical(), settings));
  EXPECT_EQ(settings.cut_head_ms, 10u);
  EXPECT_EQ(settings.cut_tail_ms, 20u);
  EXPECT_EQ(settings.pad_head_ms, 30u);
  EXPECT_EQ(settings.pad_tail_ms, 40u);
  EXPECT_EQ(settings.silence_threshold, -50.5);
  EXPECT_EQ(settings.normalize_lufs, -16.0);
  EXPECT_EQ(settings.true_peak_db, -1.5);
  EXPECT_FALSE(settings.normalize_peak);

  // Without trimming the pads and threshold are not read; "Off" clears both levels.
  ProcessingInputs off = typical();
  off.head_pad_ms = off.threshold_db = "nonsense";
  off.normalization = Normalization::off;
  Settings plain;
  plain.normalize_lufs = -20.0;
  ASSERT_TRUE(read_processing_inputs(off, plain));
  EXPECT_EQ(plain.pad_head_ms, Settings{}.pad_head_ms);
  EXPECT_FALSE(plain.normalize_lufs);
}

TEST(ProcessingInputs, FirstFailureIsReturnedAndNothingStored) {
  struct Case {
    void (*change)(ProcessingInputs&);
    const char* message;
  };
  const Case cases[] = {
      {[](ProcessingInputs& in) { in.head_cut_ms = ""; }, "Enter a whole number for Head cut (ms)"},
      {[](ProcessingInputs& in) { in.tail_cut_ms = "-5"; },
       "Enter a whole number for Tail cut (ms)"},
      {[](ProcessingInputs& in) { in.head_pad_ms = "+"; },
       "Enter a whole number for Head pad (ms)"},
      {[](ProcessingInputs& in) { in.tail_pad_ms = "4294967296"; },
       "Enter a whole number for Tail pad (ms)"},
      {[](ProcessingInputs& in) { in.threshold_db = "-inf"; }, "Enter a number for Threshold (dB)"},
      {[](ProcessingInputs& in) { in.threshold_db = "-121"; },
       "Use a value from -120 to 0 for Threshold (dB)"},
      {[](ProcessingInputs& in) { in.lufs = "-200"; }, "Use a value from -70 to 0 for LUFS"},
      {[](ProcessingInputs& in) { in.ceiling_db = "0.1"; },
       "Use a value from -120 to 0 for Ceiling (dB)"},
      {[](ProcessingInputs& in) {
         in.normalization = Normalization::peak;
         in.peak_db = "-3 dB";
       },
       "Enter a number for Peak (dB)"},
      // Two faults: the earlier input is the one reported.
      {[](ProcessingInputs& in) {
         in.tail_cut_ms = "x";
         in.lufs = "5";
       },
       "Enter a whole number for Tail cut (ms)"},
  };
  for (const Case& c : cases) {
    ProcessingInputs inputs = typical();
    c.change(inputs);
    Settings settings;
    settings.trim_silence = true;
    const Settings before = settings;
    const auto read = read_processing_inputs(inputs, settings);
    ASSERT_FALSE(read) << c.message;
    EXPECT_EQ(read.error().joined(), c.message);
    EXPECT_EQ(settings, before) << c.message;
  }
}

TEST(ProcessingInputs, SettingsMadeElsewhereMeetTheSameRanges) {
  Settings settings;
  EXPECT_TRUE(check_processing(settings));
  settings.silence_threshold = -500;  // unused while trimming is off
  EXPECT_TRUE(check_processing(settings));
  settings.trim_silence = true;
  EXPECT_EQ(check_processing(settings).error().joined(),
            "Use a value from -120 to 0 for Threshold (dB)");
  settings.silence_threshold = -45;
  settings.normalize_peak = 0.5;
  EXPECT_EQ(check_processing(settings).error().joined(),
            "Use a value from -120 to 0 for Peak (dB)");
  settings.normalize_peak.reset();
  settings.normalize_lufs = -71;
  EXPECT_EQ(check_processing(settings).error().joined(), "Use a value from -70 to 0 for LUFS");
  settings.normalize_lufs = -70;
  settings.true_peak_db = -120;
  EXPECT_TRUE(check_processing(settings));
}

}  // namespace
