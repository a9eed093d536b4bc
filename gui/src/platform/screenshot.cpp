/*
 * Saves the frame just drawn as a PNG. It reads the back buffer of the current OpenGL context, so
 * it belongs after rendering and before the buffers are swapped.
 */
#include "quorvel/gui/platform/screenshot.hpp"

#include <SDL_opengl.h>
#include <stb_image_write.h>

#include <cstdint>
#include <vector>

namespace quorvel_gui::platform {

quorvel_core::Status write_framebuffer_png(const std::filesystem::path& path, int width,
                                           int height) {
  // The upper bound keeps the size at 16384 * 4 * 16384 bytes, 1 GiB for each buffer, and the row
  // length within int.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    return quorvel_core::fail("Cannot save a screenshot of an empty window");
  }
  const auto row = static_cast<std::size_t>(width) * 4;
  std::vector<uint8_t> pixels(row * static_cast<std::size_t>(height));
  // No padding after a row, so rows lie exactly `row` bytes apart.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (glGetError() != GL_NO_ERROR) return quorvel_core::fail("Cannot read the window's pixels");
  // OpenGL's first row is the bottom one; a PNG starts at the top.
  std::vector<uint8_t> flipped(pixels.size());
  // With height 600, row 0 of the picture comes from row 599 of the buffer.
  for (int y = 0; y < height; ++y) {
    std::copy_n(pixels.data() + static_cast<std::size_t>(height - 1 - y) * row, row,
                flipped.data() + static_cast<std::size_t>(y) * row);
  }
  if (!stbi_write_png(path.c_str(), width, height, 4, flipped.data(), static_cast<int>(row))) {
    return quorvel_core::fail("Cannot write the screenshot " + path.string());
  }
  return {};
}

}  // namespace quorvel_gui::platform
