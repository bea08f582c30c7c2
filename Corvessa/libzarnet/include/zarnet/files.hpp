// Safe replacement of configuration and save files.
//
// A writer opens `<path>.temp`, writes the whole content and closes it, then
// calls finalize_output_file_with_backup: the old file is kept as
// `<path>.bak` and the new content replaces the file. Readers that find the
// file missing or damaged fall back to open_input_backup_file.
//
// Temporary files are always created anew and exclusively, never through a
// link, in the folder of the file that is replaced. When `path` is a
// symbolic link, the file it leads to is replaced and the link stays; the
// ".bak" copy still sits beside `path`, where readers look for it.
#pragma once

#include <filesystem>
#include <fstream>
#include <ios>
#include <string_view>
#include <system_error>

namespace zarnet {

// Opens `<path>.temp` (output_temporary_path) for writing, as a new file: one
// left there by an earlier run is replaced, a folder there makes the open
// fail. A stream that fails to open is returned in its failed state.
std::ofstream open_output_file_with_backup(const std::filesystem::path& path,
                                           std::ios_base::openmode mode = std::ios_base::out);

// The temporary file of open_output_file_with_backup: `<path>.temp`, with
// `path`'s links followed first.
std::filesystem::path output_temporary_path(const std::filesystem::path& path);

// Copies an existing file to `<path>.bak` (false when that fails), then moves
// `<path>.temp` over the file. Both the backup and the file are replaced
// atomically (written in full, flushed to disk, renamed into place, the
// folder flushed), so a crash leaves either the old or the new content of
// each, never a truncated file. Returns false, leaving the file untouched,
// when the temporary file is missing or cannot be moved.
bool finalize_output_file_with_backup(const std::filesystem::path& path);

// Opens `<path>.bak` for reading; failed state when it does not exist.
std::ifstream open_input_backup_file(const std::filesystem::path& path,
                                     std::ios_base::openmode mode = std::ios_base::in);

// The whole safe write in one call: creates missing parent folders, writes
// `bytes` to a temporary file of its own ("<name>.temp-" and six random
// characters), keeps the old file as `<path>.bak` and renames the new one
// into place. False (and no temporary file left) when any step fails.
bool write_file_with_backup(const std::filesystem::path& path, std::string_view bytes);

// Replaces `path` with `bytes` atomically, without keeping a ".bak": writes a
// temporary file of its own, flushes it to disk, renames it over `path` and
// flushes the folder. False (and no temporary file left) when a step fails.
bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Replaces `to` with a copy of the regular file `from` the same way.
bool copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to);

// `<path>` with `suffix` appended to the file name (".temp", ".bak", ".pak.bin").
std::filesystem::path path_with_suffix(const std::filesystem::path& path, const char* suffix);

// The file a write to `path` reaches: `path` itself, or, when it is a
// symbolic link, the file at the end of its links (which need not exist).
// Sets `ec` for a loop of links or one that cannot be read.
std::filesystem::path written_file(const std::filesystem::path& path, std::error_code& ec);

} // namespace zarnet
