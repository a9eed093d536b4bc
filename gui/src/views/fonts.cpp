#include "quorvel/gui/views/fonts.hpp"

#include <cmath>
#include <cstdlib>
#include <system_error>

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
// clang-format on

}  // namespace

ImFont* Fonts::get(float size, int weight) const {
  const bool bold = weight >= 600;
  ImFont* best = nullptr;
  float distance = 0;
  for (const auto& face : faces) {
    if (face.bold != bold) continue;
    const float d = std::fabs(face.size - size);
    if (!best || d < distance) {
      best = face.font;
      distance = d;
    }
  }
  return best ? best : (faces.empty() ? nullptr : faces.front().font);
}

const std::vector<float>& font_sizes() {
  static const std::vector<float> sizes{11, 12, 13, 14, 15, 16, 18, 20, 24, 28, 32};
  return sizes;
}

std::filesystem::path font_folder() {
  return "/usr/share/fonts/truetype/dejavu";
}

quorvel_core::Result<Fonts> load_fonts(ImFontAtlas& atlas) {
  const auto regular = font_folder() / "DejaVuSans.ttf";
  const auto bold = font_folder() / "DejaVuSans-Bold.ttf";
  for (const auto& file : {regular, bold}) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
      return quorvel_core::fail("Missing font " + file.string() +
                                " (install the package fonts-dejavu-core)");
    }
  }

  Fonts fonts;
  ImFontConfig config;
  config.OversampleH = 2;
  config.OversampleV = 1;
  for (const bool heavy : {false, true}) {
    for (const float size : font_sizes()) {
      const auto& file = heavy ? bold : regular;
      ImFont* font = atlas.AddFontFromFileTTF(file.c_str(), size, &config, kGlyphRanges);
      if (!font) return quorvel_core::fail("Cannot load font " + file.string());
      fonts.faces.push_back({size, heavy, font});
    }
  }
  if (!atlas.Build()) return quorvel_core::fail("Cannot build the font atlas");
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  if (!pixels) return quorvel_core::fail("Cannot build the font atlas");
  return fonts;
}

}  // namespace quorvel_gui::view
