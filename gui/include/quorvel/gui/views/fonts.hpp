#pragma once

#include <filesystem>
#include <vector>

#include <imgui.h>

#include "quorvel/core/error.hpp"

// The texts of the window in DejaVu Sans (weights up to 500), DejaVu Sans Bold (600 and up) and
// DejaVu Serif (the reader), loaded into the font atlas once at a ladder of sizes from 11 to
// 48 px; the icon font is merged into every regular face. A text of another size is drawn from
// the nearest face scaled (draw-list text takes any size).
namespace quorvel_gui::view {

enum class Family { Sans, Serif };

struct Fonts {
  struct Face {
    float size;
    bool bold;
    ImFont* font;
    Family family = Family::Sans;
  };
  std::vector<Face> faces;

  // The face of this weight and family nearest to `size` (the first face for an empty set).
  ImFont* get(float size, int weight = 400, Family family = Family::Sans) const;
};

// The sizes loaded, in pixels.
const std::vector<float>& font_sizes();
// Where the DejaVu files are looked for.
std::filesystem::path font_folder();
// The icon font (Debian's fonts-material-design-icons-iconfont).
std::filesystem::path icon_font();

// Adds every face at every size to `atlas` and builds it (RGBA32, as the renderer and the
// headless harness want it). Fails when the fonts are not installed.
quorvel_core::Result<Fonts> load_fonts(ImFontAtlas& atlas);

}  // namespace quorvel_gui::view
