// The reserved device names of Windows, as the system recognises them in one component of a
// path. Shared by the installer (which skips such entries) and the pack tool (which refuses
// them), so that both judge a name the same way.
#pragma once

#include <string_view>

// True for CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 and COM/LPT with the superscript digits
// ¹ ² ³: the part of `component` before its first dot, trailing spaces dropped, ASCII letters
// compared without case. `Char` is wchar_t for a wide name, char for a UTF-8 name (where a
// superscript digit is the two bytes C2 B9, C2 B2 or C2 B3).
template <typename Char> bool is_device_name_component(std::basic_string_view<Char> component) {
    std::basic_string_view<Char> base = component.substr(0, component.find(Char('.')));
    while (!base.empty() && base.back() == Char(' '))
        base.remove_suffix(1);
    if (base.size() < 3)
        return false;
    const auto starts_with = [&base](const char* word) {
        for (int i = 0; i < 3; ++i) {
            Char c = base[i];
            if (c >= Char('a') && c <= Char('z'))
                c = static_cast<Char>(c - Char('a') + Char('A'));
            if (c != Char(word[i]))
                return false;
        }
        return true;
    };
    if (base.size() == 3)
        return starts_with("CON") || starts_with("PRN") || starts_with("AUX") || starts_with("NUL");
    if (!starts_with("COM") && !starts_with("LPT"))
        return false;
    const std::basic_string_view<Char> digit = base.substr(3);
    if (digit.size() == 1 && digit[0] >= Char('1') && digit[0] <= Char('9'))
        return true;
    const auto superscript = [](unsigned value) {
        return value == 0xB9 || value == 0xB2 || value == 0xB3;
    };
    if constexpr (sizeof(Char) > 1)
        return digit.size() == 1 && superscript(static_cast<unsigned>(digit[0]));
    else
        return digit.size() == 2 && static_cast<unsigned char>(digit[0]) == 0xC2 &&
               superscript(static_cast<unsigned char>(digit[1]));
}
