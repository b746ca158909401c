/*
 * Turns findings about payload names into the wording of the pack tool's messages, and prepares
 * names for comparing and showing. One message function words a check result handed to it, the
 * other asks product_own_entry itself; both return an empty string when there is nothing to
 * report. Case folding decodes a name to code points, maps each one and encodes it again. Name
 * parts quoted through in_quotes are shortened first, so a long one cannot swamp a message. The
 * functions share no state and work from their arguments alone.
 */
#include "payload_names.h"

#include <cstdio>

namespace {

// Does no range check: cp has to be a valid code point, as it is when it comes from decoded text.
// U+00C9 takes the second branch and gives C3 89.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Maps one code point to exactly one, so a character whose capital form is several letters, such
// as U+00DF, stays as it is, like everything outside the ranges below.
char32_t upper_case(char32_t c) {
    if (c >= U'a' && c <= U'z')
        return c - 0x20;
    // U+00F7 is the division sign, not a letter; minus 0x20 it would become the multiplication
    // sign. U+03C2 is left out because its capital is not 0x20 below it.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return c - 0x20;
    // The capital of this letter lies outside Latin-1; subtracting 0x20 would give U+00DF, a
    // different letter.
    if (c == 0xFF)
        return 0x178;
    // Final sigma folds to the same capital as the ordinary sigma U+03C3, so names differing only
    // in that letter compare equal.
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    // Latin Extended-A: pairs of capital and small letter, the capital first, except in
    // the two runs from U+0139 and U+0179 where the small letter comes second on odd places.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c & 1) ? c - 1 : c;
    // Here the capitals have the odd code points: U+017E becomes U+017D, while U+0139 stays.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c : c - 1;
    return c;
}

} // namespace

std::string in_quotes(const std::string& text) {
    return "\"" + short_name(text) + "\"";
}

std::string fold_name_case(const std::string& name) {
    std::u32string points;
    // A name that does not decode is compared by its raw bytes, without folding.
    if (!decode_utf8(name, points))
        return name;
    std::string out;
    for (char32_t c : points)
        append_utf8(out, upper_case(c));
    return out;
}

// Lengths are in bytes, not characters. A shortened UTF-8 name has at most 90 + 3 + 60 = 153
// bytes.
std::string short_name(const std::string& name) {
    constexpr std::size_t longest = 160, head = 90, tail = 60;
    if (name.size() <= longest)
        return name;
    std::size_t head_end = head;
    // Moves the cut back while the first byte dropped is a continuation byte, so no character is
    // split. With a three-byte character at 89 to 91, the head ends at 89.
    while (head_end > 0 && (static_cast<unsigned char>(name[head_end]) & 0xC0) == 0x80)
        --head_end;
    std::size_t tail_start = name.size() - tail;
    while (tail_start < name.size() &&
           (static_cast<unsigned char>(name[tail_start]) & 0xC0) == 0x80)
        ++tail_start;
    return name.substr(0, head_end) + "…" + name.substr(tail_start);
}

std::string printable_text(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    std::u32string points;
    while (i < text.size()) {
        // The longest well-formed piece from here (a UTF-8 sequence is at most 4 bytes).
        std::size_t length = 0;
        // Tries the shortest piece first and stops at the first that decodes, so one character is
        // taken per round.
        for (std::size_t n = 1; n <= 4 && i + n <= text.size(); ++n) {
            if (decode_utf8(text.substr(i, n), points)) {
                length = n;
                break;
            }
        }
        if (length == 0) {
            char escaped[8];
            // The cast keeps a byte such as 0xFF from being sign-extended and printed with eight
            // digits. Only this byte is skipped, so decoding starts afresh at the next one.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += escaped;
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

std::string entry_name_message(const EntryNameCheck& check, const std::string& name) {
    switch (check.problem) {
    case EntryNameProblem::none:
        return {};
    case EntryNameProblem::empty:
        return "the name is empty";
    case EntryNameProblem::too_long:
        return "the name is " + std::to_string(name.size()) +
               " bytes long, more than the 65535 a pack can store";
    case EntryNameProblem::rooted:
        return "the installer skips every name that starts with '/' or '\\'";
    case EntryNameProblem::dot_dot:
        return "the installer skips every name that contains \"..\"";
    case EntryNameProblem::not_utf8:
        return "the name is not UTF-8 text, which the installer needs";
    case EntryNameProblem::zero_byte:
    case EntryNameProblem::control_character: {
        char text[8];
        // Relies on the check having put the offending character first in its part; a tab is shown
        // as 0x09.
        std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(check.part[0]));
        return std::string("Windows cannot store the control character ") + text + " in a name";
    }
    case EntryNameProblem::drive_or_colon:
    case EntryNameProblem::reserved_character:
        return "Windows cannot store the character '" + check.part + "' in a name";
    case EntryNameProblem::empty_component:
        return "the name has an empty part";
    case EntryNameProblem::trailing_dot_or_space:
        return "Windows cannot store a name ending in a dot or a space (" + in_quotes(check.part) +
               ")";
    case EntryNameProblem::device_name:
        return in_quotes(check.part) + " is a reserved device name on Windows";
    }
    // A problem added to the enumeration needs its own case above: ending here gives the empty
    // text, which means no problem.
    return {};
}

std::string own_name_message(const std::string& name) {
    std::string part;
    const OwnNameMatch match = product_own_entry(name, &part);
    if (match.own == nullptr)
        return {};
    std::string own_name;
    for (const wchar_t* c = match.own->head; *c != L'\0'; ++c)
        own_name.push_back(static_cast<char>(*c)); // the product's names are ASCII
    // A numbered name is shown as a pattern, head, "<n>", tail; the tail is used only for such
    // names.
    if (match.own->digits != 0) {
        own_name += "<n>";
        for (const wchar_t* c = match.own->tail; *c != L'\0'; ++c)
            own_name.push_back(static_cast<char>(*c));
    }
    // Equal lengths mean the match is the whole name; otherwise it is one part of the path, which
    // is quoted so the reader can find it.
    const std::string at = part.size() == name.size() ? "this name" : in_quotes(part);
    // Tested before the role, since an alias only might collide with the installer's file, while
    // the texts below state what is written there.
    if (match.short_alias)
        return (part.size() == name.size() ? "a short name"
                                           : in_quotes(part) + " is a short name") +
               std::string(" that Windows may give the installer's own \"") + own_name + "\"";
    switch (match.own->role) {
    case OwnNameRole::uninstaller:
        return "the installer writes its own uninstaller under " + at;
    case OwnNameRole::uninstaller_partial:
        return "the installer writes its uninstaller under " + at + " before it takes its own";
    case OwnNameRole::owner_record:
        return "the installer keeps its record of the folder it owns under " + at;
    case OwnNameRole::retired_uninstaller:
        return "an uninstaller renames its own copy to " + at + " (\"" + own_name +
               "\") before it ends";
    }
    return {};
}
