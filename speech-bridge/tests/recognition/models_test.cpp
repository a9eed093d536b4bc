/*
 * Tests how a locale is spelled, how its model folder is found, how requests are answered with and
 * without a model, and how long audio is cut into utterances. Cases about absent or partial models
 * build small folders under a temporary root, so they do not depend on what is installed. Those
 * that use default_model_root need the real English package.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "quorvel/speech/models.hpp"
#include "quorvel/speech/transcribe.hpp"

namespace QuorvelSpeech {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "quorvel-models-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~TempFolder() {
    // Removal errors are swallowed here because a destructor must not throw.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

void touch(const fs::path& path) {
  // Opening a stream does not create folders, so the parents are made first.
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// A model folder with every part the recogniser needs (contents are not read here).
void make_model(const fs::path& folder, const std::string& acoustic) {
  for (const char* part : {"mdef", "means", "variances", "transition_matrices"})
    touch(folder / acoustic / part);
  touch(folder / "words.lm.bin");
  // A second file ending in .lm.bin sits beside the wanted one, so the lookup has to choose
  // words.lm.bin and not the phone model.
  touch(folder / "words-phone.lm.bin");
  touch(folder / "words.dict");
}

struct LocaleCase {
  const char* identifier;
  std::optional<std::string> canonical;
};

class CanonicalLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(CanonicalLocale, SpellsOneWay) {
  EXPECT_EQ(canonical_locale(GetParam().identifier), GetParam().canonical);
}

// The language becomes lower case, a script gets a capital and a region upper case, while an
// encoding or modifier such as .UTF-8 or @euro is dropped. Text that does not have the form of a
// locale gives no value; "e" is too short and "en--US" has an empty part.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalLocale,
    testing::Values(LocaleCase{"en-US", "en-US"}, LocaleCase{"en_us", "en-US"},
                    LocaleCase{"EN-us.UTF-8", "en-US"}, LocaleCase{"de_DE@euro", "de-DE"},
                    LocaleCase{"zh-hans-cn", "zh-Hans-CN"}, LocaleCase{"es-419", "es-419"},
                    LocaleCase{"fr", "fr"}, LocaleCase{"", std::nullopt},
                    LocaleCase{"e", std::nullopt}, LocaleCase{"en--US", std::nullopt},
                    LocaleCase{"../en", std::nullopt}, LocaleCase{"1e-US", std::nullopt}));

TEST(FindLocale, FindsCompleteAndIncompleteModelFolders) {
  TempFolder root;
  make_model(root.path / "de-de", "de-de");
  // The folder exists but holds no model part, so the locale is found without a model. Asking for
  // plain "fr" still leads to fr-FR.
  touch(root.path / "fr-fr" / "notes.txt");

  const auto german = find_locale(root.path, "de_DE");
  ASSERT_TRUE(german);
  EXPECT_EQ(german->locale, "de-DE");
  ASSERT_TRUE(german->model);
  EXPECT_EQ(german->model->acoustic, root.path / "de-de" / "de-de");
  EXPECT_EQ(german->model->language, root.path / "de-de" / "words.lm.bin");
  EXPECT_EQ(german->model->dictionary, root.path / "de-de" / "words.dict");

  const auto french = find_locale(root.path, "fr");
  ASSERT_TRUE(french);
  EXPECT_EQ(french->locale, "fr-FR");
  EXPECT_FALSE(french->model);

  // A locale whose model package is known is supported before it is installed.
  const auto english = find_locale(root.path, "en-US");
  ASSERT_TRUE(english);
  EXPECT_EQ(english->folder, root.path / "en-us");
  EXPECT_FALSE(english->model);

  // Italian has neither a folder here nor a known package. A root that does not exist gives the
  // same empty result and does not throw.
  EXPECT_FALSE(find_locale(root.path, "it-IT"));
  EXPECT_FALSE(find_locale(root.path, "not a locale"));
  EXPECT_FALSE(find_locale(root.path / "missing", "it"));
}

TEST(FindLocale, InstalledEnglishModelIsComplete) {
  const auto english = find_locale(default_model_root(), "en-US");
  ASSERT_TRUE(english) << "the pocketsphinx-en-us package is needed";
  ASSERT_TRUE(english->model) << "no complete model in " << english->folder;
  EXPECT_EQ(english->model->dictionary.extension(), ".dict");
}

TEST(Transcribe, AnswersForLocalesWithoutModels) {
  TempFolder root;
  std::atomic<bool> cancelled{false};
  // The fields are path, locale, hints and install. With no path the tests below stop at the model
  // check and never touch audio.
  Request request{std::nullopt, "en-US", {}, false};

  auto response = transcribe(request, root.path, cancelled);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, "needs_model");
  EXPECT_EQ(response->locale, "en-US");

  request.install = true;
  response = transcribe(request, root.path, cancelled);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().text(),
            "On-device speech cannot install a model from Quorvel. Install the package "
            "pocketsphinx-en-us, or put a PocketSphinx model for en-US in " +
                (root.path / "en-us").string() + ".");

  // Install is still true here, but an unknown locale is settled first, so the answer is a plain
  // response and not the refusal to install.
  request.locale = "xx-YY";
  response = transcribe(request, root.path, cancelled);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, "unavailable");
  EXPECT_FALSE(response->locale);
  EXPECT_EQ(response->message, "On-device speech is unavailable for this computer or language.");
}

TEST(Transcribe, InstalledModelGoesStraightOnEvenWithInstall) {
  std::atomic<bool> cancelled{false};
  // Install matters only when the model is absent. Here it is present, so the request goes on and,
  // having no path, is answered with ready and no words.
  Request request{std::nullopt, "en_US", {"Mara"}, true};
  auto response = transcribe(request, default_model_root(), cancelled);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, "ready");
  EXPECT_EQ(response->locale, "en-US");
  EXPECT_TRUE(response->words.empty());

  // With a path the same request gets as far as reading the file, and the error has to name it.
  request.path = "/nonexistent/take.wav";
  response = transcribe(request, default_model_root(), cancelled);
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().joined().find("/nonexistent/take.wav"), std::string::npos)
      << response.error().joined();
}

TEST(UtteranceBounds, SplitsLongAudioInPausesAndCoversEverySample) {
  // Empty audio still gives one span, so a caller has at least one utterance to work through.
  EXPECT_EQ(utterance_bounds({}).size(), 1u);
  // 25 s of tone, 1 s of silence, 50 s of tone with no pause, 10 s more.
  const std::size_t rate = kRecogniserRate;
  std::vector<int16_t> samples;
  auto tone = [&](std::size_t seconds) {
    // The sign flips with each sample at a constant 8000, so no stretch of the tone can pass for a
    // pause.
    for (std::size_t i = 0; i < seconds * rate; ++i) samples.push_back(i % 2 ? 8000 : -8000);
  };
  tone(25);
  samples.resize(samples.size() + rate, 0);
  tone(60);
  const auto bounds = utterance_bounds(samples);
  ASSERT_EQ(bounds.size(), 3u);
  EXPECT_EQ(bounds[0].first, 0u);
  // The first cut falls inside the second of silence, after 25 s and no later than 26 s.
  EXPECT_GT(bounds[0].second, 25 * rate);
  EXPECT_LE(bounds[0].second, 26 * rate);
  EXPECT_EQ(bounds[1].first, bounds[0].second);
  // No pause follows, so the second span is cut at 60 s. If the first ends at 25.5 s, the second
  // ends at 85.5 s and the last holds the remaining 0.5 s of the 86 s.
  EXPECT_EQ(bounds[1].second - bounds[1].first, 60 * rate);
  // Each span starts where the one before it ended and the last one reaches the end, so no sample
  // is lost or used twice.
  EXPECT_EQ(bounds[2].first, bounds[1].second);
  EXPECT_EQ(bounds[2].second, samples.size());
}

}  // namespace
}  // namespace QuorvelSpeech
