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
// ".bak" copy still sits beside `path`, where readers look for it. The new
// file takes the permission bits of the file it replaces (a copy those of
// its source), so a file the user made private stays private; a file that
// did not exist is created with 0644 less the umask.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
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

// Copies what is left to read of descriptor `in` to `out`; false with errno
// set when a read or write fails.
bool copy_descriptor(int in, int out);

// Creates a new file of a name nobody used in `real`'s folder, "<name>.temp-"
// and six random letters or digits, exclusively and never through a link,
// with `mode` (less the umask), open for writing. Returns its descriptor and
// sets `temp`, or -1 with errno set.
int create_unique_temporary(const std::filesystem::path& real, mode_t mode, std::filesystem::path& temp);

// True for a name create_unique_temporary makes: "<name>.temp-" and six
// letters or digits, with a name before it.
bool is_unique_temporary_name(std::string_view file_name);

// Removes the temporary files of the safe writes (is_unique_temporary_name,
// regular files, never links) last changed at least `min_age` before `now`
// from `folder` and, `depth` levels down, from its sub-folders (reached
// without following links). A younger one may belong to another running copy
// of the program. Returns how many were removed.
std::size_t remove_orphaned_temporary_files(const std::filesystem::path& folder, int depth,
                                            std::filesystem::file_time_type now,
                                            std::chrono::seconds min_age = std::chrono::hours(1));

// The same over the folders of the data folder `data` that the program
// writes: the data folder itself, "mod_config", "mods" (its own files only)
// and "save" with its sub-folders and their "backups". Start-up runs it
// before anything is written.
std::size_t remove_orphaned_temporary_files_of_data_folder(const std::filesystem::path& data);

// A file that could not be read when it was loaded (zarnet/config_files.hpp)
// is kept off by every safe write of this process until allow_writes: the
// program then runs on defaults without writing them over a file that may be
// good. A write refused this way fails, with one line on standard error.
void withhold_writes(const std::filesystem::path& path);
void allow_writes(const std::filesystem::path& path);
bool writes_withheld(const std::filesystem::path& path);

// `<path>` with `suffix` appended to the file name (".temp", ".bak", ".pak.bin").
std::filesystem::path path_with_suffix(const std::filesystem::path& path, const char* suffix);

// The file a write to `path` reaches: `path` itself, or, when it is a
// symbolic link, the file at the end of its links (which need not exist).
// Sets `ec` for a loop of links or one that cannot be read.
std::filesystem::path written_file(const std::filesystem::path& path, std::error_code& ec);

} // namespace zarnet
