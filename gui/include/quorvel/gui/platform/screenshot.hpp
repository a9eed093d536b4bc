#pragma once

#include <filesystem>

#include "quorvel/core/error.hpp"

namespace quorvel_gui::platform {

// Reads the current OpenGL back buffer (`width` by `height` pixels) and writes it as a PNG,
// top row first.
quorvel_core::Status write_framebuffer_png(const std::filesystem::path& path, int width,
                                           int height);

}  // namespace quorvel_gui::platform
