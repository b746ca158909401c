/*
 * Decides whether a pack entry's name can become a file name on Windows. check_entry_name tests
 * the name as a whole first, then byte by byte, then component by component, and returns the first
 * problem it meets. is_skipped_problem then reduces that problem to skip or do not skip. The UTF-8
 * decoder serves here only as a validity test, and the device-name test sees one component at a
 * time.
 */
#include "entry_name.h"

#include <cstddef>

namespace {

constexpr std::size_t max_name_size = 0xFFFF; // the pack's name length field

// Only `text` is folded to upper case, so `word` must already be given in capitals.
bool is_upper_ascii_word(std::string_view text, std::string_view word) {
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i])
            return false;
    }
    return true;
}

// Takes everything after the three letters, so "COM10" arrives as "10" and is no port: two bytes
// count only as a UTF-8 superscript.
bool is_port_digit(std::string_view digit) {
    if (digit.size() == 1)
        return digit[0] >= '0' && digit[0] <= '9';
    // ¹ ² ³, which the system's path parser takes as digits too.
    return digit.size() == 2 && static_cast<unsigned char>(digit[0]) == 0xC2 &&
           (static_cast<unsigned char>(digit[1]) == 0xB9 ||
            static_cast<unsigned char>(digit[1]) == 0xB2 ||
            static_cast<unsigned char>(digit[1]) == 0xB3);
}

} // namespace

bool is_device_name_component(std::string_view component) {
    // Cuts at the first dot, not the last: "nul .tar.gz" gives "nul ", then "nul", which matches.
    // Without a dot the whole component is taken.
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (is_upper_ascii_word(base, device))
            return true;
    }
    // The length check comes first because substr(3) throws on a base shorter than three bytes.
    return base.size() >= 4 &&
           (is_upper_ascii_word(base.substr(0, 3), "COM") ||
            is_upper_ascii_word(base.substr(0, 3), "LPT")) &&
           is_port_digit(base.substr(3));
}

bool decode_utf8(std::string_view text, std::u32string& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        } else {
            // Reached by 80 to BF, which only continue a sequence, by C0 and C1, which could only
            // start overlong forms, and by F5 to FF, which lie beyond U+10FFFF.
            return false;
        }
        // A sequence cut off by the end of the text fails here, before the loop below would read
        // past it.
        if (i + static_cast<std::size_t>(length) > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the
            // euro sign.
            cp = (cp << 6) | (next & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 80 decodes to 0 (overlong), ED A0 80
        // to the surrogate 0xD800 and F4 90 80 80 to 0x110000. On failure `out` keeps the points
        // decoded so far.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        out.push_back(cp);
        i += static_cast<std::size_t>(length);
    }
    return true;
}

EntryNameCheck check_entry_name(std::string_view name) {
    using P = EntryNameProblem;
    if (name.empty())
        return {P::empty, {}};
    if (name.size() > max_name_size)
        return {P::too_long, {}};
    // The part is built with a count because a string made from the literal "\0" would be empty.
    if (name.find('\0') != std::string_view::npos)
        return {P::zero_byte, std::string(1, '\0')};
    if (name.front() == '/' || name.front() == '\\')
        return {P::rooted, std::string(1, name.front())};
    if (name.find(':') != std::string_view::npos)
        return {P::drive_or_colon, ":"};
    if (name.find("..") != std::string_view::npos)
        return {P::dot_dot, ".."};
    // The decoded points are not used further; only the verdict matters. The byte scan below
    // relies on it: in valid UTF-8 every byte of a multi-byte character is 0x80 or above, so none
    // is mistaken for an ASCII one.
    std::u32string points;
    if (!decode_utf8(name, points))
        return {P::not_utf8, {}};
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20)
            return {P::control_character, std::string(1, c)};
        if (std::string_view("<>\"|?*\\").find(c) != std::string_view::npos)
            return {P::reserved_character, std::string(1, c)};
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        // For the last component the count is npos, which takes the rest. In "data/" the second
        // round starts at 5, the name's length, where substr still gives an empty view, so the
        // trailing slash is reported as an empty component.
        const std::string_view component =
            name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (component.empty())
            return {P::empty_component, {}};
        if (component.back() == '.' || component.back() == ' ')
            return {P::trailing_dot_or_space, std::string(component)};
        if (is_device_name_component(component))
            return {P::device_name, std::string(component)};
        if (slash == std::string_view::npos)
            return {};
        start = slash + 1;
    }
}

bool is_skipped_problem(EntryNameProblem problem) {
    switch (problem) {
    case EntryNameProblem::none:
    case EntryNameProblem::empty:
    case EntryNameProblem::too_long:
    case EntryNameProblem::empty_component:
        return false;
    // A problem added to the enum later is skipped unless it is listed above.
    default:
        return true;
    }
}

bool is_skipped_entry_name(std::string_view name) {
    return is_skipped_problem(check_entry_name(name).problem);
}
