#pragma once

#include <filesystem>
#include <vector>

#include <imgui.h>

#include "quorvel/core/error.hpp"

// The texts of the window in DejaVu Sans (weights up to 500) and DejaVu Sans Bold (600 and up),
// loaded into the font atlas once at each size the screens use.
namespace quorvel_gui::view {

struct Fonts {
  struct Face {
    float size;
    bool bold;
    ImFont* font;
  };
  std::vector<Face> faces;

  // The face of this weight nearest to `size` (the first regular face for an empty set).
  ImFont* get(float size, int weight = 400) const;
};

// The sizes loaded, in pixels.
const std::vector<float>& font_sizes();
// Where the DejaVu files are looked for.
std::filesystem::path font_folder();

// Adds both weights at every size to `atlas` and builds it (RGBA32, as the renderer and the
// headless harness want it). Fails when the fonts are not installed.
quorvel_core::Result<Fonts> load_fonts(ImFontAtlas& atlas);

}  // namespace quorvel_gui::view
