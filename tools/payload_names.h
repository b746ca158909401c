// How the pack tool words names in its messages: the reasons a name is refused, the case
// Windows compares names in, long names cut short, bytes that are not text shown escaped.
#pragma once

#include "../install/own_names.h"
#include "../pack/entry_name.h"

#include <string>

// Why the pack refuses an entry name (its check by check_entry_name, pack/entry_name.h),
// or empty when the name has no problem.
std::string entry_name_message(const EntryNameCheck& check, const std::string& name);

// Why the pack refuses an entry at one of the installer's own names in the folder, or in a
// folder of such a name (product_own_entry, install/own_names.h), or empty when it is at none.
std::string own_name_message(const std::string& name);

// The upper-case form Windows compares names by (ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic), as UTF-8; names that fold to the same text are one file on Windows.
std::string fold_name_case(const std::string& name);

// A name short enough for a message: long ones keep their start and end around "…".
std::string short_name(const std::string& name);

// The text with every byte that is not part of well-formed UTF-8 shown as \xNN.
std::string printable_text(const std::string& text);

// The name cut short (short_name) in double quotes.
std::string in_quotes(const std::string& text);
