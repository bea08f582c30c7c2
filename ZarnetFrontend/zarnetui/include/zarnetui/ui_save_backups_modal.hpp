// The save-backup restore dialog: a compact modal listing the backups of the
// save file and its controller-pak image, newest first. Picking one asks for
// confirmation; confirming schedules the restore for the next game start
// (the dialog never restores or deletes anything itself), closes the dialog
// and then reports the outcome in an information prompt.
#pragma once

namespace zarnetui {

// Builds the dialog's content from the backups on disk now and shows it.
// UI thread, with at most one context open (it is open again on return);
// focus goes back to that context's focused element when the dialog closes.
void open_save_backups_modal();

class Modal;
// The dialog, null until it is first opened.
Modal* get_save_backups_modal();

// Tests only: forgets the dialog (its context is the UI's to destroy).
void forget_save_backups_modal_for_tests();

}  // namespace zarnetui
