// Looking at the installation folder by identity and emptying it without ever following a
// link out of it. The decisions are the plain functions of removal_safety.h; this part only
// gathers the facts they need and carries out what they say.
#pragma once

#include "removal_safety.h"

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The entries of `folder` (without "." and ".."), as its directory listing shows them;
// nothing when the folder cannot be read.
std::optional<std::vector<ListedEntry>> list_folder(const std::wstring& folder);
// The same for a folder open with FILE_LIST_DIRECTORY access.
std::optional<std::vector<ListedEntry>> list_open_folder(HANDLE folder);

// A handle of a file or folder, closed when it goes out of scope or is reset; moved, never
// copied.
struct Handle {
    HANDLE value = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h) {}
    Handle(Handle&& other) noexcept : value(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            value = other.release();
        }
        return *this;
    }
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    void reset() {
        if (value != INVALID_HANDLE_VALUE)
            CloseHandle(value);
        value = INVALID_HANDLE_VALUE;
    }
    HANDLE release() {
        const HANDLE held = value;
        value = INVALID_HANDLE_VALUE;
        return held;
    }
    bool valid() const { return value != INVALID_HANDLE_VALUE; }
};

// The emptying of one installation folder, decided and checked before anything is deleted:
// every entry to delete is already open for deletion, so that nothing changes unless all of
// them can go.
struct RemovalPlan {
    struct Item {
        std::wstring path;
        Handle handle;                // open for deletion
        Handle probe;                 // a file's write access: refused while it runs
        DWORD restore_attributes = 0; // the attributes before read-only was cleared
        bool if_empty = false;        // a folder of an adopted installation: only when empty
    };
    // What is the product's: every entry (nullptr), or only the entries is_product_entry
    // finds in these pack paths ('\' separated).
    const std::vector<std::wstring>* product_paths = nullptr;
    std::vector<Item> items;         // a folder's contents come before the folder
    std::size_t launcher = SIZE_MAX; // the top "OrvelundLauncher.exe": deleted last
    std::size_t record = SIZE_MAX;   // the top ownership record: deleted just before it
    std::size_t kept = 0;            // entries not the product's, left as they are
    std::size_t left_alone = 0;      // entries left: not its own (links out), or not to be opened
    // Called once everything else has gone, just before the launcher is deleted: what names
    // the launcher (its shortcuts) goes first, so that nothing names a launcher already gone.
    std::function<void()> before_launcher;
    bool blocked = false; // an entry cannot be deleted now (in use)
    std::wstring blocked_path;

    RemovalPlan() = default;
    RemovalPlan(const RemovalPlan&) = delete;
    RemovalPlan& operator=(const RemovalPlan&) = delete;
    ~RemovalPlan();
};

// Walks `root` (the installation folder) and fills `plan`; "UninstallOrvelund.exe" at its
// top is not part of it. Links are never descended into; an entry that is not by identity the
// own entry of the folder it is listed in is left alone. Read-only attributes are cleared
// (and put back unless the plan is carried out). Stops at the first entry that cannot be
// deleted now.
void plan_removal(const FileIdentity& root, RemovalPlan& plan);

// Deletes the planned entries, the ownership record and then the launcher last and only when
// everything else went. A folder planned `if_empty` that still holds something stays, and is
// no failure.
// Returns the number of entries that could not be deleted.
std::size_t carry_out_removal(RemovalPlan& plan);

// Whether the folder holds nothing but the uninstaller, asked of the file system itself rather
// than of a listing: Wine shows Windows programs no dangling Unix link and no link loop. With
// the running uninstaller moved aside for a moment (a running program may be renamed on its
// volume), the folder is marked for deletion, which the system refuses unless it is empty, and
// unmarked at once; then the uninstaller is moved back. Unknown when it cannot be moved aside
// (the temporary folder is on another volume): the listing's word stands. Never asked of a
// folder that is to stay (a protected one): a run stopped while the mark is set would
// delete it.
Emptiness confirm_emptiness(const FileIdentity& root, const std::wstring& uninstaller_name);
