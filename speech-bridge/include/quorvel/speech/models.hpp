#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace QuorvelSpeech {

// The folder that holds one model folder per locale, named by the locale in lower case
// ("en-us"), as the PocketSphinx model packages install them.
std::filesystem::path default_model_root();

// The locale identifier in one spelling: language lower case, region upper case, joined by '-'
// ("en_US.UTF-8" and "EN-us" both give "en-US"); none when it is not a language tag.
std::optional<std::string> canonical_locale(std::string_view identifier);

// A complete model: acoustic model folder, language model and pronunciation dictionary.
struct Model {
  std::filesystem::path acoustic;
  std::filesystem::path language;
  std::filesystem::path dictionary;
};

// Where a locale stands under a model root.
struct LocaleModel {
  std::string locale;            // the supported locale, canonical spelling
  std::filesystem::path folder;  // its model folder
  std::optional<Model> model;    // none while the model is not (fully) installed
};

// The supported locale equivalent to the requested one: a locale with a model folder under the
// root, or one whose model a known package provides. A bare language ("en") stands for the
// first such locale of that language. None when no locale fits.
std::optional<LocaleModel> find_locale(const std::filesystem::path& root,
                                       std::string_view identifier);

// The Debian package that installs a locale's model, or none.
std::optional<std::string> model_package(std::string_view locale);

}  // namespace QuorvelSpeech
