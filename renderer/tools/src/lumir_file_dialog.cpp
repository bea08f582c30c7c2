/*
 * Puts up a file or folder dialog and hands back one path, or an empty one when nothing was
 * chosen. The getters differ only in the dialog kind and the filters they pass to show, which
 * builds the request, runs it and turns the outcome into a path. The atomic isOpen can be read
 * from other threads while the call waits.
 */
#include "lumir/lumir_file_dialog.h"

#include <cstdio>

#include "filedialog/file_dialog.hpp"

namespace Lumir {

std::atomic<bool> FileDialog::isOpen{false};

namespace {

// isOpen is true for exactly as long as the dialog runs, whatever ends it.
struct OpenFlag {
    OpenFlag() { FileDialog::isOpen.exchange(true); }
    ~OpenFlag() { FileDialog::isOpen.store(false); }
};

std::filesystem::path show(filedialog::Kind kind, const std::vector<FileFilter> &filters) {
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement and clear
    // isOpen before the dialog runs.
    const OpenFlag open;
    filedialog::Request request;
    request.kind = kind;
    for (const FileFilter &filter : filters) request.filters.push_back({filter.name, filter.extensions});
    const filedialog::Result result = filedialog::run(request);
    // Stays empty on a cancel or a failure, so callers test empty() and cannot tell the two apart.
    std::filesystem::path path;
    switch (result.outcome) {
    case filedialog::Outcome::Chosen:
        if (!result.paths.empty()) path = result.paths.front();
        break;
    case filedialog::Outcome::Cancelled:
        break;
    case filedialog::Outcome::Failed:
        std::fprintf(stderr, "[lumir] The file dialog failed: %s\n", result.detail.c_str());
        break;
    case filedialog::Outcome::Unavailable:
        std::fprintf(stderr, "[lumir] No file dialog is available (%s); nothing was chosen.\n", result.detail.c_str());
        break;
    }
    return path;
}

} // namespace

void FileDialog::initialize() { filedialog::initialize(); }

void FileDialog::finish() { filedialog::finish(); }

std::filesystem::path FileDialog::getDirectoryPath() { return show(filedialog::Kind::PickFolder, {}); }

std::filesystem::path FileDialog::getOpenFilename(const std::vector<FileFilter> &filters) {
    return show(filedialog::Kind::OpenFile, filters);
}

std::filesystem::path FileDialog::getSaveFilename(const std::vector<FileFilter> &filters) {
    return show(filedialog::Kind::SaveFile, filters);
}

} // namespace Lumir
