/*
 * Turns symbol names into Material Icons code points, as UTF-8 text for drawing and as glyph
 * ranges for loading a font. One fixed table feeds the lookups and the ranges, so a name added
 * there becomes drawable and loadable together. A name outside the table falls back to the
 * more_horiz symbol.
 */
#include "quorvel/gui/views/icons.hpp"

#include <algorithm>
#include <map>

namespace quorvel_gui::view {

namespace {

constexpr ImWchar kMore = 0xE5D3;  // more_horiz

// Symbol names of the screens (toolbar symbols with dots, the rest with dashes) to code points
// of Material Icons.
const std::map<std::string_view, ImWchar>& table() {
  // clang-format off
  static const std::map<std::string_view, ImWchar> icons{
      {"a-arrow-down", 0xEADD}, {"a-arrow-up", 0xEAE2},
      {"arrow-down", 0xE5DB}, {"arrow-up", 0xE5D8}, {"arrow-right", 0xE5C8},
      {"arrow.down", 0xE5DB}, {"arrow.up", 0xE5D8},
      {"audio-lines", 0xE1B8}, {"book-open", 0xEA19},
      {"backward.end.fill", 0xE045}, {"forward.end.fill", 0xE044},
      {"captions.bubble", 0xE01C}, {"check", 0xE5CA}, {"checkmark.circle", 0xE92D},
      {"chevron-down", 0xE5CF}, {"chevron-up", 0xE5CE},
      {"chevron-left", 0xE5CB}, {"chevron-right", 0xE5CC},
      {"circle", 0xE836}, {"circle-check", 0xE86C}, {"circle.fill", 0xE061},
      {"clapperboard", 0xE02C},
      {"clipboard", 0xE14F}, {"download", 0xF090}, {"split", 0xE0B6},
      {"copy", 0xE14D}, {"cut", 0xE14E}, {"paste", 0xE14F}, {"scissors", 0xE14E},
      {"crop", 0xE3BE}, {"delete", 0xE872}, {"trash", 0xE872},
      {"doc.badge.plus", 0xE89C}, {"doc.on.doc", 0xE14D}, {"doc.text", 0xE873},
      {"ellipsis", 0xE5D3}, {"ellipsis.circle", 0xE5D3},
      {"file-input", 0xE890}, {"flag", 0xE153}, {"folder", 0xE2C7},
      {"folder.badge.gearshape", 0xE617}, {"grip-vertical", 0xE945},
      {"headphones", 0xF01F}, {"history", 0xE889}, {"keyboard", 0xE312},
      {"layers", 0xE53B}, {"list", 0xE896}, {"list-filter", 0xE152},
      {"list.bullet", 0xE241}, {"messages-square", 0xE0BF},
      {"mic", 0xE029}, {"mic-off", 0xE02B}, {"mic.badge.plus", 0xE029},
      {"minus", 0xE15B}, {"notebook", 0xE865}, {"plus", 0xE145}, {"note.text", 0xF1FC},
      {"panel-left", 0xF114}, {"sidebar", 0xF114}, {"sidebar.left", 0xF114},
      {"pause", 0xE034}, {"pause.fill", 0xE034}, {"play", 0xE037}, {"play.fill", 0xE037},
      {"play.rectangle", 0xF06A}, {"play.square.stack", 0xE04A},
      {"plug-zap", 0xE63C}, {"plus.square.on.square", 0xE02E}, {"pencil", 0xE3C9},
      {"radio", 0xF048}, {"record.circle", 0xE837}, {"rectangle.split.2x1", 0xE949},
      {"redo", 0xE15A}, {"undo", 0xE166}, {"redo-2", 0xE15A}, {"undo-2", 0xE166},
      {"refresh-cw", 0xE5D5}, {"search", 0xE8B6},
      {"settings", 0xE8B8}, {"settings-2", 0xE429}, {"sliders-horizontal", 0xE429},
      {"slider.horizontal.3", 0xE429}, {"share", 0xE6B8},
      {"square.and.arrow.up", 0xE6B8}, {"square.and.arrow.down", 0xE2C4},
      {"skip-back", 0xE045}, {"skip-forward", 0xE044},
      {"square", 0xE3C6}, {"square-check", 0xE834}, {"square.stack", 0xE53B},
      {"stop.fill", 0xE047}, {"terminal", 0xEB8E}, {"text.bubble", 0xE0CB},
      {"text.word.spacing", 0xE256}, {"triangle-alert", 0xE002},
      {"waveform.badge.plus", 0xE1B8}, {"waveform.path.badge.plus", 0xE1B8},
      {"x", 0xE5CD}, {"xmark", 0xE5CD},
      {"zoom-in", 0xE8FF}, {"zoom-out", 0xE900},
  };
  // clang-format on
  return icons;
}

// Codes below 0x80 take one byte, below 0x800 two and the rest three, with six bits in each byte
// after the first. For 0xE5D3 the parts are 0xE, 0x17 and 0x13, which give the bytes EE 97 93.
// There is no four-byte form, so a code above 0xFFFF must not be passed in.
std::string utf8(ImWchar code) {
  std::string text;
  if (code < 0x80) {
    text.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (code >> 6)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xE0 | (code >> 12)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
  return text;
}

}  // namespace

std::string_view icon_glyph(std::string_view name) {
  // The strings are encoded once, on the first call, and live as long as the program, which is why
  // the function can return a view into them. A view of a freshly encoded local string would
  // dangle.
  static const auto glyphs = [] {
    std::map<std::string_view, std::string> texts;
    for (const auto& [key, code] : table()) texts.emplace(key, utf8(code));
    return texts;
  }();
  static const std::string more = utf8(kMore);
  const auto found = glyphs.find(name);
  return found == glyphs.end() ? std::string_view(more) : std::string_view(found->second);
}

ImWchar icon_code(std::string_view name) {
  const auto found = table().find(name);
  return found == table().end() ? kMore : found->second;
}

// Tells a listed name from one that only gets the fallback; ellipsis is known although its glyph
// equals the fallback's.
bool known_icon(std::string_view name) {
  return table().contains(name);
}

// ImGui reads glyph ranges as pairs of first and last code ended by a zero, so each code appears
// twice in a row as a range of one. The list is static because the font atlas keeps the pointer
// and reads it when it is built.
const std::vector<ImWchar>& icon_ranges() {
  static const std::vector<ImWchar> ranges = [] {
    std::vector<ImWchar> codes{kMore};
    for (const auto& entry : table()) codes.push_back(entry.second);
    std::sort(codes.begin(), codes.end());
    // Names share codes: 0xE5D3 comes in three times, from kMore, ellipsis and ellipsis.circle,
    // and stays once. unique drops only neighbours, so the sort must come first.
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    std::vector<ImWchar> pairs;
    for (const ImWchar code : codes) {
      pairs.push_back(code);
      pairs.push_back(code);
    }
    pairs.push_back(0);
    return pairs;
  }();
  return ranges;
}

}  // namespace quorvel_gui::view
