// Desktop and Start-menu shortcuts to the installed launcher.
#pragma once

#include <filesystem>
#include <vector>

// <desktop>\Orvelund.lnk, or empty when the desktop folder is unknown.
std::filesystem::path desktop_shortcut_path();
// <programs>\Orvelund\Orvelund.lnk, or empty when the programs folder is unknown.
std::filesystem::path start_menu_shortcut_path();

// Writes a shell link; COM must be initialised on the calling thread. The link names the
// target by the text link_target_text chooses.
void create_shortcut(const std::filesystem::path& shortcut, const std::filesystem::path& target,
                     const std::filesystem::path& working_dir, const std::filesystem::path& icon);

// Writes the same shell link to each of `shortcuts`, in order, from one shell-link object
// (COM must be initialised on the calling thread). One that cannot be saved does not keep
// the others from being saved.
void create_shortcuts(const std::vector<std::filesystem::path>& shortcuts,
                      const std::filesystem::path& target, const std::filesystem::path& working_dir,
                      const std::filesystem::path& icon);

// The name a link is written under beside its place before it is moved over the link there
// (`<link>.new`): a stopped installation leaves the earlier link whole, never an empty one.
std::filesystem::path link_being_written(const std::filesystem::path& shortcut);

// Whether what is found under a link_being_written name (its attributes, or
// INVALID_FILE_ATTRIBUTES for nothing) is a leftover of the product's own to delete: a plain
// file, never a folder or a link.
bool is_leftover_link_copy(unsigned long attributes);

// Deletes a leftover link_being_written of `shortcut` (a stopped installation's), if any.
void remove_leftover_link_copy(const std::filesystem::path& shortcut);

// True when a shell link can name `target`: its path fits MAX_PATH with its terminating zero
// (a longer one is stored empty, a shortcut that starts nothing).
bool shortcut_can_name(const std::filesystem::path& target);

// The program a shell link starts, read exactly: from the link's item-ID list, which holds
// every name as the file system has it. Empty when the link cannot be loaded or names no
// file-system path. The link's path text (IShellLinkW::GetPath) is no such reading: a shell
// that keeps that text in the ANSI code page (Wine's) gives a best-fit copy of a name outside
// it ("Ažuolas" for "Ąžuolas"), a name of another folder or of none. COM must be initialised.
std::filesystem::path shortcut_target(const std::filesystem::path& link);

// What decides the text a link names its target by. The shell starts a link by its path text,
// and a shell that keeps that text in the ANSI code page starts a best-fit copy of a name
// outside it: nothing, or another folder's program.
struct LinkTargetFacts {
    // The target's full path, and whether the shell's reading of a link saved with it names
    // the target's file.
    std::wstring target;
    bool target_reads_back = false;
    // The target's folder in its short (8.3) form joined with the file's own name (empty when
    // the folder has no other form), and the same reading of a link saved with it.
    std::wstring short_form;
    bool short_form_reads_back = false;
};

// The full path when the shell reads it back as the target's file (every name in the ANSI
// code page, or a shell that keeps the text whole, as Windows does); otherwise the short form
// when that one reads back; otherwise the full path, which the exact reading still finds.
std::wstring link_target_text(const LinkTargetFacts& facts);
