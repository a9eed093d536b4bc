/*
 * Loads the interface fonts into an ImGui atlas and finds the closest loaded face for a requested
 * size. load_fonts checks the files, adds sans regular, sans bold and serif in each listed size,
 * merges icons into the sans regular faces and builds the atlas. The resulting Fonts holds
 * pointers to fonts owned by that atlas, so the atlas has to outlive it. Views then call get and
 * never load anything themselves.
 */
#include "quorvel/gui/views/fonts.hpp"

#include "quorvel/gui/views/icons.hpp"

#include <cmath>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace quorvel_gui::view {

namespace {

// Pairs of first and last code point: Latin with its accents, general punctuation (’ … – — • ›),
// arrows (→ ↩ ⇧), mathematical operators (− ∞), technical symbols (⌘ ⌥ ⌫), geometric shapes
// (▶ ■ ●) and the check and cross marks the texts use.
// clang-format off
const ImWchar kGlyphRanges[] = {
    0x0020, 0x00FF,
    0x0100, 0x024F,
    0x2000, 0x206F,
    0x2190, 0x21FF,
    0x2200, 0x22FF,
    0x2300, 0x23FF,
    0x25A0, 0x25FF,
    0x2713, 0x2717,
    0,
};
// Large sizes show script and headings only: letters and punctuation.
const ImWchar kLargeRanges[] = {
    0x0020, 0x00FF,
    0x0100, 0x024F,
    0x2000, 0x206F,
    0x2190, 0x21FF,
    0x2212, 0x2212,
    0,
};
// clang-format on

constexpr float kLargeSize = 28;

}  // namespace

// Weights from 600 up select the bold sans face; serif ignores the weight, as it is loaded in one
// weight. Without a matching face the first one loaded is returned, and null if there are none.
ImFont* Fonts::get(float size, int weight, Family family) const {
  const bool bold = family == Family::Sans && weight >= 600;
  ImFont* best = nullptr;
  float distance = 0;
  for (const auto& face : faces) {
    if (face.bold != bold || face.family != family) continue;
    const float d = std::fabs(face.size - size);
    // A tie keeps the earlier face. The sizes are loaded in ascending order, so a request for 17
    // gets 16 and not 18.
    if (!best || d < distance) {
      best = face.font;
      distance = d;
    }
  }
  return best ? best : (faces.empty() ? nullptr : faces.front().font);
}

const std::vector<float>& font_sizes() {
  static const std::vector<float> sizes{11, 12, 13, 14, 15, 16, 18, 20,
                                        22, 24, 28, 30, 32, 36, 40, 48};
  return sizes;
}

std::filesystem::path font_folder() {
  return "/usr/share/fonts/truetype/dejavu";
}

std::filesystem::path icon_font() {
  return "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
}

quorvel_core::Result<Fonts> load_fonts(ImFontAtlas& atlas) {
  const auto regular = font_folder() / "DejaVuSans.ttf";
  const auto bold = font_folder() / "DejaVuSans-Bold.ttf";
  const auto serif = font_folder() / "DejaVuSerif.ttf";
  // All files are checked before the first is loaded, so a missing one is reported together with
  // the package that provides it.
  for (const auto& [file, package] :
       {std::pair{regular, "fonts-dejavu-core"}, std::pair{bold, "fonts-dejavu-core"},
        std::pair{serif, "fonts-dejavu-core"},
        std::pair{icon_font(), "fonts-material-design-icons-iconfont"}}) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
      return quorvel_core::fail("Missing font " + file.string() + " (install the package " +
                                package + ")");
    }
  }

  Fonts fonts;
  const auto add = [&](const std::filesystem::path& file, float size, const ImFontConfig& config,
                       const ImWchar* ranges) -> ImFont* {
    return atlas.AddFontFromFileTTF(file.c_str(), size, &config, ranges);
  };
  for (const Family family : {Family::Sans, Family::Serif}) {
    for (const bool heavy : {false, true}) {
      // Skipping heavy serif leaves three variants; with 16 sizes that makes 48 faces.
      if (family == Family::Serif && heavy) continue;
      const auto& file = family == Family::Serif ? serif : (heavy ? bold : regular);
      for (const float size : font_sizes()) {
        // Oversampling only sharpens small text; large faces would fill the atlas with it.
        ImFontConfig config;
        config.OversampleH = size < kLargeSize ? 2 : 1;
        config.OversampleV = 1;
        // The atlas keeps the pointer to the ranges until it is built, so they must not be
        // temporary.
        ImFont* font = add(file, size, config, size < kLargeSize ? kGlyphRanges : kLargeRanges);
        if (!font) return quorvel_core::fail("Cannot load font " + file.string());
        if (family == Family::Sans && !heavy) {
          // Icons sit in the regular faces, so a button label and its icon share one font.
          ImFontConfig merge;
          // Merging adds the glyphs to the font added last, so this has to follow the sans face
          // directly.
          merge.MergeMode = true;
          merge.OversampleH = 1;
          merge.OversampleV = 1;
          merge.PixelSnapH = true;
          // Gives icons an advance of at least the font size, so narrow ones take up as much room
          // as the others.
          merge.GlyphMinAdvanceX = size;
          if (!add(icon_font(), size, merge, icon_ranges().data())) {
            return quorvel_core::fail("Cannot load font " + icon_font().string());
          }
        }
        fonts.faces.push_back({size, heavy, font, family});
      }
    }
  }
  if (!atlas.Build()) return quorvel_core::fail("Cannot build the font atlas");
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  // Fetching the RGBA pixels here brings a failure out as an error result. The atlas owns the
  // pixels, so they are not freed.
  atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  if (!pixels) return quorvel_core::fail("Cannot build the font atlas");
  return fonts;
}

}  // namespace quorvel_gui::view
