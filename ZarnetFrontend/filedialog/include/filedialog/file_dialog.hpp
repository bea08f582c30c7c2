// Native file dialogs: open one or several files, pick a folder, or choose a
// file name to save to.
//
// The dialog comes from the desktop portal's file chooser on the session bus.
// Where no portal answers there, "zenity" or "kdialog" is started when one is
// on PATH (never through a shell). `run` waits for the user on the calling
// thread, so callers that must not block (the main thread's event pump) call
// it from a thread of their own. Several dialogs may run at once, each on its
// own thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace filedialog {

// One entry of a dialog's filter list.
struct Filter {
    std::string name;        // shown to the user ("Image Files")
    std::string extensions;  // without dots, comma-separated ("dds,png")
};

enum class Kind { OpenFile, OpenFiles, PickFolder, SaveFile };

struct Request {
    Kind kind = Kind::OpenFile;
    std::string title;            // empty: "Open File", "Open Files", "Select Folder" or "Save File"
    std::vector<Filter> filters;  // in the order shown; empty: every file
};

enum class Outcome {
    Chosen,       // `paths` holds the choice
    Cancelled,    // the user closed the dialog, or cancel_all
    Failed,       // a dialog answered with an error
    Unavailable,  // no session bus with a portal, and no dialog program
};

struct Result {
    Outcome outcome = Outcome::Unavailable;
    std::vector<std::filesystem::path> paths;  // absolute paths, in the dialog's order
    std::string detail;                        // what failed or was missing, for the log
};

// Shows the dialog and blocks until it closes or cancel_all() is called.
Result run(const Request& request);

// Makes every dialog running now return Cancelled soon.
void cancel_all();

// Program end: cancels the running dialogs, and every dialog asked for
// afterwards returns Cancelled at once, until initialize() is called. Dialogs
// are available from the start without initialize().
void finish();
void initialize();

const char* outcome_name(Outcome outcome);

}  // namespace filedialog
