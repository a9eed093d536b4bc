/*
 * Finds which supported locale a requested identifier stands for and which files on disk make up
 * its model. The identifier is first brought to one spelling, then matched against the folders
 * under the root and the table of known packages, and only the chosen folder is searched for its
 * parts. File system errors count as absence, so an unreadable folder looks like a model that is
 * not installed.
 */
#include "quorvel/speech/models.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>
#include <vector>

namespace QuorvelSpeech {
namespace {

namespace fs = std::filesystem;

struct KnownModel {
  const char* locale;
  const char* package;
};
// The locale must be in canonical spelling, since find_locale hands it out unchanged; its
// lower-case form names the folder under the root.
constexpr std::array<KnownModel, 1> kKnownModels{{{"en-US", "pocketsphinx-en-us"}}};

// ASCII only and independent of the process locale, so bytes of UTF-8 names are never taken for
// letters.
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

std::string language_of(std::string_view locale) {
  return std::string(locale.substr(0, locale.find('-')));
}

// The size check comes first because the subtraction would wrap around for a text shorter than the
// suffix.
bool ends_with(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Entries of a folder in name order; an unreadable folder has none.
std::vector<fs::directory_entry> entries(const fs::path& folder) {
  std::vector<fs::directory_entry> out;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) out.push_back(*it);
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return out;
}

// Follows symbolic links, so a link to a folder counts; a failed query gives false instead of
// throwing.
bool is_folder(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.is_directory(error);
}
bool is_file(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.is_regular_file(error);
}
bool exists_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool is_acoustic_model(const fs::path& folder) {
  return exists_file(folder / "mdef") && exists_file(folder / "means") &&
         exists_file(folder / "variances") && exists_file(folder / "transition_matrices");
}

bool is_language_model(const std::string& name) {
  const std::string low = lowered(name);
  // Phone-loop models recognise phones, not words.
  if (low.find("-phone") != std::string::npos) return false;
  return ends_with(low, ".lm.bin") || ends_with(low, ".lm") || ends_with(low, ".lm.dmp");
}

// Takes the first language model and the first dictionary in name order. "en-us-phone.lm.bin"
// sorts before "en-us.lm.bin", so without the phone check in is_language_model it would be the one
// picked.
std::optional<Model> complete_model(const fs::path& folder, const std::string& folder_name) {
  Model model;
  bool acoustic = false, language = false, dictionary = false;
  for (const auto& entry : entries(folder)) {
    const std::string name = entry.path().filename().string();
    if (is_folder(entry) && is_acoustic_model(entry.path())) {
      // The package's own layout names the acoustic model after the locale folder.
      if (!acoustic || name == folder_name) model.acoustic = entry.path();
      acoustic = true;
    } else if (is_file(entry) && !language && is_language_model(name)) {
      model.language = entry.path();
      language = true;
    } else if (is_file(entry) && !dictionary && ends_with(lowered(name), ".dict")) {
      model.dictionary = entry.path();
      dictionary = true;
    }
  }
  if (!acoustic || !language || !dictionary) return std::nullopt;
  return model;
}

}  // namespace

fs::path default_model_root() {
  return QUORVEL_POCKETSPHINX_MODEL_DIR;
}

std::optional<std::string> canonical_locale(std::string_view identifier) {
  const std::size_t cut = identifier.find_first_of(".@");
  if (cut != std::string_view::npos) identifier = identifier.substr(0, cut);
  std::string out;
  std::size_t index = 0;
  std::size_t begin = 0;
  // The bound is inclusive so that an empty identifier or a trailing separator still yields an
  // empty part and is refused: "en-" has size 3, and its second round begins at 3. After the last
  // part begin is size + 1, which ends the loop.
  while (begin <= identifier.size()) {
    std::size_t end = identifier.find_first_of("-_", begin);
    if (end == std::string_view::npos) end = identifier.size();
    const std::string_view part = identifier.substr(begin, end - begin);
    if (part.empty() || part.size() > 8) return std::nullopt;
    if (!std::all_of(part.begin(), part.end(), [](char c) { return is_alpha(c) || is_digit(c); }))
      return std::nullopt;
    std::string piece = lowered(part);
    if (index == 0) {
      // The language needs 2 to 8 letters. Later parts are recognised by length alone:
      // "zh_hant_tw" gives "zh-Hant-TW", while other parts, such as "419", stay in lower case.
      if (part.size() < 2 || !std::all_of(part.begin(), part.end(), is_alpha)) return std::nullopt;
    } else if (part.size() == 2 && std::all_of(part.begin(), part.end(), is_alpha)) {
      std::transform(piece.begin(), piece.end(), piece.begin(), upper);  // region
    } else if (part.size() == 4 && std::all_of(part.begin(), part.end(), is_alpha)) {
      piece[0] = upper(piece[0]);  // script
    }
    if (index) out += '-';
    out += piece;
    ++index;
    begin = end + 1;
  }
  return out;
}

// Ignores case but not the separator: "EN-us" matches, "en_US" does not.
std::optional<std::string> model_package(std::string_view locale) {
  for (const KnownModel& known : kKnownModels)
    if (lowered(known.locale) == lowered(locale)) return std::string(known.package);
  return std::nullopt;
}

std::optional<LocaleModel> find_locale(const fs::path& root, std::string_view identifier) {
  const std::optional<std::string> wanted = canonical_locale(identifier);
  if (!wanted) return std::nullopt;

  // Folders first, so a model folder spelled in its own way is the one used.
  std::vector<std::pair<std::string, fs::path>> supported;
  for (const auto& entry : entries(root))
    if (is_folder(entry))
      if (auto locale = canonical_locale(entry.path().filename().string()))
        supported.emplace_back(*locale, entry.path());
  for (const KnownModel& known : kKnownModels)
    supported.emplace_back(known.locale, root / lowered(known.locale));

  // Points into `supported`, which must not grow from here on.
  const std::pair<std::string, fs::path>* chosen = nullptr;
  for (const auto& candidate : supported)
    if (!chosen && lowered(candidate.first) == lowered(*wanted)) chosen = &candidate;
  // Only a bare language falls back to a regional locale: "en" can give "en-US", but "en-GB"
  // without a folder gives none. `wanted` is then all lower case, as language_of's result is, so a
  // plain comparison is enough.
  if (!chosen && wanted->find('-') == std::string::npos) {
    for (const auto& candidate : supported)
      if (!chosen && language_of(candidate.first) == *wanted) chosen = &candidate;
  }
  if (!chosen) return std::nullopt;

  LocaleModel found;
  found.locale = chosen->first;
  found.folder = chosen->second;
  // A known locale's folder may not exist; it then has no entries and the model stays empty, while
  // the locale still counts as supported.
  found.model = complete_model(found.folder, found.folder.filename().string());
  return found;
}

}  // namespace QuorvelSpeech
