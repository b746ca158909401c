/*
 * Turns what run_uninstall has learned at each stage into a small result struct that it then acts
 * on. No state is kept between calls: the same RemovalFacts goes to decide_after_removal and,
 * inside EndingFacts, to decide_ending, whose Ending then feeds decide_closing. An early return
 * hands back the struct's default values, so changing a default in the header changes the outcome
 * of those paths.
 */
#include "uninstall_decision.h"
#include "uninstall_texts.h"

#include "../install/folder_rules.h"

Message message_of(Box box, const std::wstring& folder) {
    switch (box) {
    case Box::installing:
        return {uninstall_text::installing_text, uninstall_text::confirm_caption, true};
    case Box::uninstalling:
        return {uninstall_text::uninstalling_text, uninstall_text::confirm_caption, true};
    case Box::not_installation:
        return {uninstall_text::not_installation_text + folder, uninstall_text::confirm_caption,
                true};
    case Box::in_use:
        return {uninstall_text::in_use_text, uninstall_text::confirm_caption, true};
    case Box::done:
        return {uninstall_text::done_text, uninstall_text::done_caption, false};
    case Box::partly_done:
        return {uninstall_text::partly_done_text + folder + uninstall_text::partly_done_tail,
                uninstall_text::done_caption, true};
    case Box::none:
        break;
    }
    // Reached for Box::none: empty text and a null caption, so callers test for none before
    // showing a box.
    return {};
}

Box opening_box(LockHolder holder) {
    switch (holder) {
    case LockHolder::installation:
        return Box::installing;
    case LockHolder::uninstall:
        return Box::uninstalling;
    case LockHolder::nobody:
        break;
    }
    return Box::none;
}

Start decide_start(InstallationVerdict verdict, bool owned) {
    Start start;
    start.scope = removal_scope(verdict, owned);
    // A copy started anywhere else deletes nothing at all: the box says so.
    if (start.scope == RemovalScope::nothing)
        start.refusal = Box::not_installation;
    // In a folder the product did not create, only what it wrote there is its own.
    start.product_files_only = start.scope == RemovalScope::product_files ||
                               start.scope == RemovalScope::product_files_keep_folder;
    return start;
}

AfterRemoval decide_after_removal(const RemovalFacts& facts) {
    AfterRemoval after;
    if (facts.blocked) {
        after.refusal = Box::in_use;
        return after;
    }
    // Without a listing the launcher cannot be shown to be gone, so both flags stay false.
    if (!facts.left)
        return after;
    after.remove_shortcuts = !holds_launcher(*facts.left);
    after.ask_emptiness = facts.scope != RemovalScope::product_files_keep_folder &&
                          holds_only_uninstaller(*facts.left);
    return after;
}

Ending decide_ending(const EndingFacts& facts) {
    const RemovalFacts& removal = facts.removal;
    Ending ending;
    // The empty command_line returned here leaves run_uninstall nothing to hold, which
    // decide_closing turns into partly_done without a rename.
    if (removal.blocked || !removal.left)
        return ending;
    const bool keep_folder = removal.scope == RemovalScope::product_files_keep_folder;
    // Only the uninstaller itself may be left for the deferred command.
    ending.folder_goes =
        !keep_folder && removal_may_follow(holds_only_uninstaller(*removal.left), facts.emptiness);
    // With scope product_files, a user's own file left behind makes folder_goes false, yet done is
    // still true once ours_gone is set and no launcher is listed. The command is then built, and
    // the closing box is partly_done.
    const bool done = removal.scope == RemovalScope::whole_tree
                          ? ending.folder_goes
                          : removal.ours_gone && !holds_launcher(*removal.left);
    ending.copy_name = free_retired_name(facts.process_id, *removal.left);
    if (done && !ending.copy_name.empty())
        ending.command_line = removal_command_line(facts.folder, ending.copy_name, !keep_folder,
                                                   facts.long_form_taken);
    return ending;
}

Closing decide_closing(const Ending& ending, bool held) {
    Closing closing;
    // Tested before folder_goes, which may be true even when no free copy name was found and so no
    // command exists.
    if (!held)
        return closing;
    closing.box = ending.folder_goes ? Box::done : Box::partly_done;
    closing.rename = true;
    return closing;
}

Finish decide_finish(bool renamed) {
    Finish finish;
    if (!renamed) {
        finish.restore_registration = true;
        finish.box = Box::partly_done;
        return finish;
    }
    finish.hand_over = true;
    return finish;
}
