// Safe replacement of configuration and save files.
//
// A writer opens `<path>.temp`, writes the whole content and closes it, then
// calls finalize_output_file_with_backup: the old file is kept as
// `<path>.bak` and the new content replaces the file. Readers that find the
// file missing or damaged fall back to open_input_backup_file.
#pragma once

#include <filesystem>
#include <fstream>
#include <ios>
#include <string_view>

namespace zarnet {

// Opens `<path>.temp` for writing. A stream that fails to open is returned in
// its failed state and nothing else happens.
std::ofstream open_output_file_with_backup(const std::filesystem::path& path,
                                           std::ios_base::openmode mode = std::ios_base::out);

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
// `bytes` to `<path>.temp` and finalises. False when any step fails.
bool write_file_with_backup(const std::filesystem::path& path, std::string_view bytes);

// Replaces `path` with `bytes` atomically, without keeping a ".bak": writes
// `<path>.temp`, flushes it to disk, renames it over `path` and flushes the
// folder. False (and no temporary file left) when a step fails.
bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Replaces `to` with a copy of the regular file `from` the same way.
bool copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to);

// `<path>` with `suffix` appended to the file name (".temp", ".bak", ".pak.bin").
std::filesystem::path path_with_suffix(const std::filesystem::path& path, const char* suffix);

} // namespace zarnet
