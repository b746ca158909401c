// What may become a file of a pack entry's name: the one rule the installer, the pack
// tool's `create` (which refuses) and its `extract` (which skips, as the installer does)
// judge entry names by.
#pragma once

#include <string>
#include <string_view>

// The first thing found wrong with an entry name, in this order.
enum class EntryNameProblem {
    none,
    empty,                 // ""
    too_long,              // more than 65535 bytes, the pack's name length field
    zero_byte,             // the system would end the name there
    rooted,                // "/x", "\x", "//server/share/x"
    drive_or_colon,        // "C:x", "a.dll:stream": a drive or a stream
    dot_dot,               // ".." anywhere ("a/../b", and "x..y" too)
    not_utf8,              // the file name is the wide form of the bytes
    control_character,     // 0x01 to 0x1F
    reserved_character,    // < > " | ? * and '\', which separates on Windows
    empty_component,       // "a//b", "a/"
    trailing_dot_or_space, // "notes.", "data /x": Windows drops them, another name results
    device_name,           // see is_device_name_component
};

struct EntryNameCheck {
    EntryNameProblem problem = EntryNameProblem::none;
    // What shows the problem: the character, or the component ("aux" in "aux/readme.txt").
    std::string part;
};

// Classifies a UTF-8 entry name ('/' separates its components).
EntryNameCheck check_entry_name(std::string_view name);

// True for the problems the installer (and `orvelund-pack extract`) passes over without a
// trace: every problem that could write outside the folder or into a device, that Windows
// cannot store as written, or whose file name would not be certain (not UTF-8). The others
// (an empty name or component, a name too long for a pack) are left to the writing step.
bool is_skipped_problem(EntryNameProblem problem);
bool is_skipped_entry_name(std::string_view name);

// True for a reserved device name of Windows in one component: CON, PRN, AUX, NUL,
// COM0-COM9, LPT0-LPT9, COM/LPT with the superscript digits ¹ ² ³ (UTF-8 C2 B9, C2 B2,
// C2 B3), CONIN$ and CONOUT$; the part before the first dot, trailing spaces dropped,
// ASCII letters compared without case ("aux.txt", "Con .log", "lpt0" all are).
bool is_device_name_component(std::string_view component);

// Decodes UTF-8 into code points; false for anything that is not well-formed UTF-8 (stray
// continuation bytes, overlong forms, surrogates, values above U+10FFFF).
bool decode_utf8(std::string_view text, std::u32string& out);
