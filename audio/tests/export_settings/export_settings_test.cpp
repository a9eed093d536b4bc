#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quorvel/audio/export_settings.hpp"
#include "quorvel/core/records.hpp"

namespace {

using quorvel_audio::export_::Settings;

constexpr const char* kDefaultsJson =
    R"({"format":"wav","structure":"flat","bitrate_kbps":192,"vbr":null,"trim_silence":false,)"
    R"("silence_threshold":-45.0,"pad_head_ms":50,"pad_tail_ms":100,"cut_head_ms":0,)"
    R"("cut_tail_ms":0,"normalize_lufs":null,"normalize_peak":null,"true_peak_db":-1.0,)"
    R"("sample_rate":48000,"bit_depth":24,"channels":1,"manifest":true,"manifest_csv":false,)"
    R"("id3":true})";

TEST(ExportSettingsJson, DefaultsWriteEveryKeyInOrder) {
  EXPECT_EQ(Settings::defaults().write(), kDefaultsJson);
}

TEST(ExportSettingsJson, RoundTrips) {
  Settings changed;
  changed.format = "both";
  changed.structure = "by-scene";
  changed.vbr = 2;
  changed.trim_silence = true;
  changed.silence_threshold = -50.5;
  changed.pad_head_ms = 4000000000u;
  changed.normalize_peak = -3.0;
  changed.sample_rate = 96000;
  changed.bit_depth = 32;
  changed.channels = 2;
  changed.manifest = false;
  changed.manifest_csv = true;
  changed.id3 = false;
  for (const Settings& settings : {Settings::defaults(), changed}) {
    auto text = Settings::read(settings.write());
    ASSERT_TRUE(text) << text.error().joined();
    EXPECT_EQ(*text, settings);
    auto value = Settings::from_value(settings.to_value());
    ASSERT_TRUE(value) << value.error().joined();
    EXPECT_EQ(*value, settings);
  }
}

TEST(ExportSettingsJson, MissingKeysTakeDefaultsAndUnknownKeysAreIgnored) {
  auto empty = Settings::read("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, Settings::defaults());

  auto some = Settings::read(R"({"format":"mp3","later":[1,{"x":2}],"vbr":null})");
  ASSERT_TRUE(some) << some.error().joined();
  Settings expected;
  expected.format = "mp3";
  EXPECT_EQ(*some, expected);
}

TEST(ExportSettingsJson, RefusesBadInput) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  const std::vector<Case> cases = {
      {R"({"format":"wav","format":"mp3"})", "duplicate field `format`"},
      {R"({"bitrate_kbps":"192"})", "invalid type"},
      {R"({"bitrate_kbps":-1})", "invalid value"},
      {R"({"bitrate_kbps":4294967296})", "invalid value"},
      {R"({"bit_depth":65536})", "invalid value"},
      {R"({"channels":1.5})", "expected u16"},
      {R"({"vbr":"V0"})", "invalid type"},
      {R"({"silence_threshold":1e999})", "number out of range"},
      {R"({"normalize_lufs":-1e400})", "number out of range"},
      {R"({"true_peak_db":null})", "invalid type"},
      {R"({"id3":1})", "invalid type"},
      {R"([])", "invalid type"},
      {R"({} x)", ""},
  };
  for (const auto& c : cases) {
    auto read = Settings::read(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_NE(read.error().joined().find(c.message_part), std::string::npos)
        << c.text << " -> " << read.error().joined();
  }
}

TEST(ExportSettingsPreset, NamesAreMatchedExactly) {
  Settings game_wav;
  game_wav.trim_silence = true;
  game_wav.normalize_lufs = -16.0;
  game_wav.bit_depth = 16;
  Settings game_mp3 = game_wav;
  game_mp3.format = "mp3";
  EXPECT_EQ(Settings::preset("game-wav").value(), game_wav);
  EXPECT_EQ(Settings::preset("game-mp3").value(), game_mp3);
  EXPECT_EQ(Settings::preset("wav-master").value(), Settings::defaults());
  for (const char* name : {"Game-WAV", "GAME-MP3", "wav-Master", "", "game-wav "}) {
    auto preset = Settings::preset(name);
    ASSERT_FALSE(preset) << name;
    EXPECT_EQ(preset.error().text(), "Unknown preset");
  }
}

TEST(ExportSettingsValidate, ChecksInOrder) {
  struct Case {
    const char* name;
    void (*change)(Settings&);
    const char* message;  // empty when accepted
  };
  const std::vector<Case> cases = {
      {"defaults", [](Settings&) {}, ""},
      {"rate", [](Settings& s) { s.sample_rate = 22050; }, "Unsupported audio settings"},
      {"channels", [](Settings& s) { s.channels = 3; }, "Unsupported audio settings"},
      {"depth", [](Settings& s) { s.bit_depth = 8; }, "Unsupported audio settings"},
      {"format checked first",
       [](Settings& s) {
         s.bit_depth = 20;
         s.format = "ogg";
       },
       "Unsupported audio settings"},
      {"unknown format", [](Settings& s) { s.format = "WAV"; }, "Unknown format"},
      {"both with V5",
       [](Settings& s) {
         s.format = "both";
         s.vbr = 5;
       },
       "Choose a supported MP3 bitrate or V0–V4"},
      {"wav ignores the bit rate", [](Settings& s) { s.bitrate_kbps = 100; }, ""},
      {"224 kbps",
       [](Settings& s) {
         s.format = "mp3";
         s.bitrate_kbps = 224;
       },
       "Choose a supported MP3 bitrate or V0–V4"},
      {"320 kbps",
       [](Settings& s) {
         s.format = "mp3";
         s.bitrate_kbps = 320;
       },
       ""},
      {"V0 ignores the bit rate",
       [](Settings& s) {
         s.format = "mp3";
         s.vbr = 0;
         s.bitrate_kbps = 100;
       },
       ""},
      {"V4",
       [](Settings& s) {
         s.format = "both";
         s.vbr = 4;
       },
       ""},
      {"both targets",
       [](Settings& s) {
         s.normalize_lufs = -16.0;
         s.normalize_peak = -1.0;
       },
       "Choose peak or LUFS normalization"},
      {"structure is checked separately", [](Settings& s) { s.structure = "nested"; }, ""},
      {"NaN threshold", [](Settings& s) { s.silence_threshold = std::nan(""); },
       "Export setting silence_threshold must be a finite number"},
      {"infinite loudness", [](Settings& s) { s.normalize_lufs = -HUGE_VAL; },
       "Export setting normalize_lufs must be a finite number"},
      {"infinite ceiling", [](Settings& s) { s.true_peak_db = HUGE_VAL; },
       "Export setting true_peak_db must be a finite number"},
  };
  for (const auto& c : cases) {
    Settings settings;
    c.change(settings);
    auto valid = settings.validate();
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(valid) << c.name << ": " << valid.error().joined();
    } else {
      ASSERT_FALSE(valid) << c.name;
      EXPECT_EQ(valid.error().joined(), c.message) << c.name;
    }
  }
}

TEST(ExportSettingsValidate, StructureAndExtensions) {
  Settings settings;
  for (const char* structure : {"flat", "by-chapter", "by-scene"}) {
    settings.structure = structure;
    EXPECT_TRUE(settings.check_structure()) << structure;
  }
  settings.structure = "By-Chapter";
  ASSERT_FALSE(settings.check_structure());
  EXPECT_EQ(settings.check_structure().error().text(), "Invalid structure");

  using List = std::vector<std::string>;
  settings.format = "wav";
  EXPECT_EQ(settings.extensions(), (List{"wav"}));
  settings.format = "mp3";
  EXPECT_EQ(settings.extensions(), (List{"mp3"}));
  settings.format = "both";
  EXPECT_EQ(settings.extensions(), (List{"wav", "mp3"}));
  settings.format = "flac";
  EXPECT_TRUE(settings.extensions().empty());
}

TEST(ExportSettingsProject, ReadsAndWritesExportDefaults) {
  quorvel_core::Project project;
  EXPECT_EQ(quorvel_audio::export_::export_defaults(project).value(), Settings::defaults());

  project.export_defaults["format"] = "mp3";
  project.export_defaults["unrelated"] = 3;
  Settings expected;
  expected.format = "mp3";
  EXPECT_EQ(quorvel_audio::export_::export_defaults(project).value(), expected);

  project.export_defaults["bitrate_kbps"] = "fast";
  EXPECT_FALSE(quorvel_audio::export_::export_defaults(project));

  Settings chosen = Settings::preset("game-mp3").value();
  quorvel_audio::export_::set_export_defaults(project, chosen);
  EXPECT_EQ(project.export_defaults.size(), 19u);
  EXPECT_EQ(quorvel_audio::export_::export_defaults(project).value(), chosen);
}

}  // namespace
