#include "text_fit.h"

#include <imgui.h>
#include <imgui_internal.h> // ImTextCharFromUtf8

#include <algorithm>
#include <cfloat>

namespace orvelund {

namespace {

float text_width(const ImFont& font, float size, const char* begin, const char* end) {
    return font.CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end).x;
}

// The longest start of [begin, end) that fits in max_width, cut at a character boundary.
const char* fitting_end(const ImFont& font, float size, const char* begin, const char* end,
                        float max_width) {
    const char* stop = end;
    font.CalcTextSizeA(size, max_width, 0.0f, begin, end, &stop);
    return stop;
}

} // namespace

std::string fit_text(const ImFont& font, float size, const std::string& text, float max_width) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    if (text_width(font, size, begin, end) <= max_width)
        return text;
    const float room = std::max(0.0f, max_width - text_width(font, size, ellipsis, nullptr));
    const char* stop = fitting_end(font, size, begin, end, room);
    while (stop > begin && (stop[-1] == ' ' || stop[-1] == '\t'))
        --stop;
    return std::string(begin, stop) + ellipsis;
}

std::string fit_text_middle(const ImFont& font, float size, const std::string& text,
                            float max_width) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    if (text_width(font, size, begin, end) <= max_width)
        return text;
    const float room = std::max(0.0f, max_width - text_width(font, size, ellipsis, nullptr));
    // The start takes at most half of the room; the end, taken character by character from
    // the back, takes what is left.
    const char* head_end = fitting_end(font, size, begin, end, room / 2.0f);
    const float head_width = text_width(font, size, begin, head_end);
    const float scale = size / font.FontSize;
    const char* tail = end;
    float tail_width = 0.0f;
    while (tail > head_end) {
        const char* previous = tail - 1;
        while (previous > head_end && (static_cast<unsigned char>(*previous) & 0xC0) == 0x80)
            --previous; // back to the first byte of the character
        unsigned int c = 0;
        ImTextCharFromUtf8(&c, previous, tail);
        const float advance = font.GetCharAdvance(static_cast<ImWchar>(c)) * scale;
        if (head_width + tail_width + advance > room)
            break;
        tail_width += advance;
        tail = previous;
    }
    return std::string(begin, head_end) + ellipsis + std::string(tail, end);
}

std::string wrap_text(const ImFont& font, float size, const std::string& text, float max_width,
                      int max_lines) {
    const float scale = size / font.FontSize;
    const char* s = text.c_str();
    const char* const end = s + text.size();
    std::string out;
    for (int line = 0; line < max_lines && s < end; ++line) {
        if (line > 0) {
            out += '\n';
            while (s < end && (*s == ' ' || *s == '\t')) // the break's blanks are not shown
                ++s;
        }
        const char* newline = std::find(s, end, '\n');
        const char* stop = font.CalcWordWrapPositionA(scale, s, newline, max_width);
        if (stop == s && s < newline) { // a first character wider than the line
            unsigned int c = 0;
            stop = s + ImTextCharFromUtf8(&c, s, newline);
        }
        const char* next = (stop == newline && newline < end) ? newline + 1 : stop;
        if (next < end && line + 1 == max_lines) {
            // The rest does not fit: the last line shows what it can and ends in "…".
            std::string rest(s, end);
            std::replace(rest.begin(), rest.end(), '\n', ' ');
            return out + fit_text(font, size, rest, max_width);
        }
        out.append(s, stop);
        s = next;
    }
    return out;
}

} // namespace orvelund
