// Host services of the UI: where the program's files are, main-thread work,
// open-file dialogs and the error message box.
//
// Dialogs and message boxes always run their callbacks on the main thread:
// the port's event pump runs the queued main-thread work about once a
// millisecond (`run_ui_thread_work`), woken by an SDL event of its own type.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <string>

namespace zarnetui::file {

// ---- folders --------------------------------------------------------------

// The data folder, by the first rule that applies:
//  1. the working folder, when an entry "portable.txt" is in it;
//  2. the program's folder (where the program file is), when "portable.txt" is there;
//  3. the folder named by "APP_FOLDER_PATH", taken as it is;
//  4. the program id in the user's data folder ($XDG_DATA_HOME, or ~/.local/share);
//  5. ".config/<program id>" in the home folder; the empty path without one.
// Nothing is created.
std::filesystem::path get_app_folder_path();

// What the data-folder rules look at, so they can be checked without
// touching the real process.
struct AppFolderSources {
    std::filesystem::path working_folder;
    std::filesystem::path program_file;  // rule 2 looks in its folder
    std::function<const char*(const char*)> getenv;
    std::function<std::optional<std::filesystem::path>()> system_home;  // the account's home folder
    std::function<std::u8string()> program_id;  // asked only by rules 4 and 5
};
std::filesystem::path choose_app_folder(const AppFolderSources& sources);

// The user's data folder: $XDG_DATA_HOME when absolute, else the home folder
// joined with ".local/share"; none without a home folder.
std::optional<std::filesystem::path> get_application_support_directory();
// $HOME when set, else the account's home folder; none when neither names one.
std::optional<std::filesystem::path> get_home_directory();
// The program file (the executable).
std::filesystem::path get_bundle_directory();
// The program's resource folder: the folder of the program file.
std::filesystem::path get_bundle_resource_directory();
std::filesystem::path get_program_path();
// The resource folder / "assets" / name.
std::filesystem::path get_asset_path(const char* name);

// ---- main-thread work -----------------------------------------------------

// Queues `work` for the main thread and returns at once, also on the main
// thread. Running an empty function throws std::bad_function_call there.
void dispatch_on_ui_thread(std::function<void()> work);
// Main thread (the port's pump): runs the queued work in order; true when
// any ran. An exception leaves the rest queued for the next call.
bool run_ui_thread_work();
// Blocks until work is queued (a main loop with nothing else to do, tests).
void wait_for_ui_thread_work();
// The SDL event type pushed with each queued work item (registered on first
// use; never SDL_USEREVENT, which the input layer's stick marker uses).
uint32_t ui_thread_event_type();

// ---- dialogs and message boxes --------------------------------------------

// Shows an open-file dialog without filters or start folder and calls
// `callback` on the main thread with whether a file was chosen and its path
// (empty otherwise). Cancelling and failures give false. With no dialog on
// this system the user is told so in a message box first.
void open_file_dialog(std::function<void(bool success, const std::filesystem::path& file)> callback);
// The same with several files (an empty list when nothing was chosen).
void open_file_dialog_multiple(std::function<void(bool success, const std::list<std::filesystem::path>& files)> callback);

// Shows an error message box on the main thread (the texts are copied).
void show_error_message_box(const char* title, const char* message);
// Shows an error message box on the calling thread at once and returns when
// it was closed (fatal errors, just before the process ends).
void present_error_message_box(const char* title, const char* message);
// What shows message boxes (SDL's simple message box by default); tests
// record them instead. Called on the main thread, except for fatal errors.
using MessageBoxPresenter = void (*)(const char* title, const char* message);
void set_message_box_presenter(MessageBoxPresenter presenter);

// The message shown when no file dialog is available.
extern const char* const no_file_dialog_message;

// Start-up and shutdown of the dialogs: quit closes dialogs still open
// (their callbacks do not run) and waits for their threads.
void init_file_dialogs();
void quit_file_dialogs();
// The first half of quit, for the moment quitting begins: every open file
// dialog of the process (the developer tools' too) returns as cancelled,
// later ones are refused, and callbacks no longer run. Does not block; any
// thread may call it.
void cancel_file_dialogs();
// Blocks until every dialog started so far has ended, without cancelling
// any: the answers they give are then queued for the main thread, where the
// next `run_ui_thread_work` calls their callbacks. For tests, which would
// otherwise take whatever main-thread work comes first (a cursor change) for
// the answer. Main thread, where dialogs start.
void wait_for_file_dialogs();

}  // namespace zarnetui::file
