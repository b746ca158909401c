// Fitting a UTF-8 text into a width in pixels of a font: cut with "…", cut in the middle,
// or wrapped into lines. Cuts fall between characters, never inside one.
#pragma once

#include <string>

struct ImFont;

namespace orvelund {

// Marks a text cut short (U+2026).
inline constexpr char ellipsis[] = "\xE2\x80\xA6";

// The text as it fits in max_width pixels in the font at the size: unchanged when it fits,
// else cut at a character and ended with "…".
std::string fit_text(const ImFont& font, float size, const std::string& text, float max_width);

// The text as it fits in max_width pixels: unchanged when it fits, else its start and its
// end with "…" between them, cut at characters; the end keeps at least half of the room,
// so that the last folder of a path stays readable.
std::string fit_text_middle(const ImFont& font, float size, const std::string& text,
                            float max_width);

// The text broken into lines at max_width (at blanks and punctuation, inside a word only
// when the word alone is too wide), joined with '\n'. When it needs more than max_lines,
// the last line shown ends in "…".
std::string wrap_text(const ImFont& font, float size, const std::string& text, float max_width,
                      int max_lines);

} // namespace orvelund
