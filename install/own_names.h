// The names the product itself writes at the top of an installation folder, besides the
// pack's files: the one list of them. The installer and the uninstaller judge by it what they
// find in a folder (folder_rules.h, with the system's own comparison of names), and the pack
// tool refuses, as the installer skips, a pack entry at any of them, so that no file of a pack
// ever lands on the product's own (may_be_product_own_name below). Plain code without system
// calls: the pack tool, a host program, builds it too.
#pragma once

#include <string>
#include <string_view>

// The uninstaller, a whole copy of the setup program.
constexpr const wchar_t* uninstaller_file_name = L"UninstallOrvelund.exe";
// The record by which the product owns the folder it created (ownership_record.h).
constexpr const wchar_t* owner_record_file_name = L"UninstallOrvelund.id";
// The uninstaller copy while it is being written, renamed to its own name once whole.
constexpr const wchar_t* uninstaller_partial_name = L"UninstallOrvelund.exe.new";

// What the product keeps under one of its names.
enum class OwnNameRole {
    uninstaller,
    uninstaller_partial,
    owner_record,
    retired_uninstaller,
};

// One name of the list: `head` alone, or, for a family of names, `head`, then 1 to `digits`
// decimal digits, then `tail`.
struct OwnName {
    OwnNameRole role;
    const wchar_t* head;
    int digits;
    const wchar_t* tail;
};

// The list. "UninstallOrvelund-<n>.exe" is the name an uninstaller gives its own copy before
// it ends, the one name its deferred removal deletes, so that whatever a later installation
// writes (its own "UninstallOrvelund.exe" included) is never touched.
inline constexpr OwnName product_own_names[] = {
    {OwnNameRole::uninstaller, uninstaller_file_name, 0, L""},
    {OwnNameRole::uninstaller_partial, uninstaller_partial_name, 0, L""},
    {OwnNameRole::owner_record, owner_record_file_name, 0, L""},
    {OwnNameRole::retired_uninstaller, L"UninstallOrvelund-", 10, L".exe"},
};

// "UninstallOrvelund-<process id>.exe", the retired copy's name.
std::wstring retired_uninstaller_name(unsigned long process_id);

// True when `name` is a name of `own`, its pieces compared by `same` (two texts of the same
// length, true when the system takes them for one name).
using SameNameText = bool (*)(std::wstring_view a, std::wstring_view b);
bool is_own_name(std::wstring_view name, const OwnName& own, SameNameText same);

// The list's entry that a top-level name of a folder may open on Windows or under Wine, or
// null. Compared more widely than the system compares (a name it takes for one of the
// product's own is always found; a few it would not take are found too): letters in any case
// (and the dotless ı, the dotted İ, the long ſ and the Kelvin sign as I, S and K), trailing dots
// and spaces dropped as Windows drops them, and a short 8.3 name with '~' that the system may
// have given one of the product's files ("UNINST~1.ID", Wine's "UNIN~A1B.ID").
// `short_alias` tells the last kind.
struct OwnNameMatch {
    const OwnName* own = nullptr;
    bool short_alias = false;
};
OwnNameMatch may_be_product_own_name(std::u32string_view top_name);

// The same for a pack entry's UTF-8 name ('/' separated) by its first part: an entry at one
// of the product's names, or in a folder of such a name, which would stand where the product
// writes its file. `part` receives that first part. A name that is not UTF-8 matches nothing.
OwnNameMatch product_own_entry(std::string_view entry_name, std::string* part = nullptr);
