// Folder, open and save dialogs for the developer tools.
//
// Each operation blocks its calling thread until the user closes the dialog
// (the tools call them on the display-list thread while they build an overlay
// frame, which holds the overlay's locks meanwhile). isOpen is true exactly
// while one runs, so the application's event filter can keep events away from
// the waiting overlay. An empty path means nothing was chosen: the dialog was
// cancelled or failed, or no dialog is available (one line on standard error
// says why).
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace Lumir {

struct FileFilter {
    std::string name;       // shown to the user ("JSON")
    std::string extensions; // without dots, comma-separated ("dds,png")
};

class FileDialog {
public:
    static std::atomic<bool> isOpen;

    // Program start and end; dialogs asked for after finish() return at once
    // with nothing chosen, and running ones are cancelled.
    static void initialize();
    static void finish();

    static std::filesystem::path getDirectoryPath();
    static std::filesystem::path getOpenFilename(const std::vector<FileFilter> &filters);
    static std::filesystem::path getSaveFilename(const std::vector<FileFilter> &filters);
};

} // namespace Lumir
