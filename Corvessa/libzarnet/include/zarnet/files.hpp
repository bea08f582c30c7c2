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
// its source), set once its content is written, so a file the user made
// private stays private and a read-only one can still be replaced; a file
// that did not exist is created with 0644 less the umask.
//
// Every writer has a form that sets a std::error_code to why it failed: an
// errno (no space left, a read-only file system, permission denied) or a
// WriteRefusal below. A failed write leaves no temporary file behind.
//
// A file that cannot be read when it is to be kept as `<path>.bak` (another
// owner's, mode 0000, an I/O error) does not stop the write: it is renamed to
// free_unreadable_path's name beside the file it is (behind a link, where
// the link leads), the ".bak" already there stays as it is, and the new file
// takes its bits with the owner's read and write added. Only a full
// descriptor table or a lack of memory (nothing about the file) fails the
// write.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zarnet {

// Why a safe write failed when no errno tells it.
enum class WriteRefusal {
    Withheld = 1, // the file could not be read when it was loaded (withhold_writes)
    NotAFile,     // something other than a regular file is where the file or its temporary file goes
};
const std::error_category& write_refusal_category();
std::error_code make_error_code(WriteRefusal refusal);

// Opens `<path>.temp` (output_temporary_path) for writing, as a new file: one
// left there by an earlier run is replaced, a folder there makes the open
// fail. A stream that fails to open is returned in its failed state.
std::ofstream open_output_file_with_backup(const std::filesystem::path& path,
                                           std::ios_base::openmode mode = std::ios_base::out);
std::ofstream open_output_file_with_backup(const std::filesystem::path& path, std::ios_base::openmode mode,
                                           std::error_code& ec);

// The temporary file of open_output_file_with_backup: `<path>.temp`, with
// `path`'s links followed first.
std::filesystem::path output_temporary_path(const std::filesystem::path& path);

// Copies an existing file to `<path>.bak` (false when that fails), then moves
// `<path>.temp` over the file. Both the backup and the file are replaced
// atomically (written in full, flushed to disk, renamed into place, the
// folder flushed), so a crash leaves either the old or the new content of
// each, never a truncated file. Returns false, leaving the file untouched,
// when the temporary file is missing or a step fails; the temporary file is
// removed then (a folder in its place stays).
bool finalize_output_file_with_backup(const std::filesystem::path& path);
bool finalize_output_file_with_backup(const std::filesystem::path& path, std::error_code& ec);
// Closes `out`, the stream open_output_file_with_backup gave for `path`, and
// finalises it. A stream that failed (opening, a write, the close: a full
// disk) replaces nothing: its temporary file is removed and `ec` holds the
// errno of the failing write (EIO when none was left).
bool finalize_output_file_with_backup(const std::filesystem::path& path, std::ofstream& out, std::error_code& ec);

// Opens `<path>.bak` for reading; failed state when it does not exist.
std::ifstream open_input_backup_file(const std::filesystem::path& path,
                                     std::ios_base::openmode mode = std::ios_base::in);

// The whole safe write in one call: creates missing parent folders, writes
// `bytes` to a temporary file of its own (create_unique_temporary), keeps
// the old file as `<path>.bak` and renames the new one into place. False
// (and no temporary file left) when any step fails.
bool write_file_with_backup(const std::filesystem::path& path, std::string_view bytes);
bool write_file_with_backup(const std::filesystem::path& path, std::string_view bytes, std::error_code& ec);
// The same, with the path that failed: the missing folder that could not be
// made, "<path>.bak" when keeping the old file failed, else `path`.
bool write_file_with_backup(const std::filesystem::path& path, std::string_view bytes, std::error_code& ec,
                            std::filesystem::path& failed);

// Replaces `path` with `bytes` atomically, without keeping a ".bak": writes a
// temporary file of its own, flushes it to disk, renames it over `path` and
// flushes the folder. False (and no temporary file left) when a step fails.
bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes);
bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes, std::error_code& ec);

// Replaces `to` with a copy of the regular file `from` the same way.
bool copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the regular file `from` to `to` the same way, with `from`'s
// permission bits, but never over anything already at `to` (a dangling link
// included): then it fails with EEXIST, even when another writer takes the
// name during the copy. Goes through the fault seam with `to`.
bool copy_file_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                 std::error_code& ec);

// Copies what is left to read of descriptor `in` to `out`; false with errno
// set when a read or write fails.
bool copy_descriptor(int in, int out);

// Creates a new file of a name nobody used in `real`'s folder, "<name>" and
// the marker ".zarnet-temp-" and six random letters or digits, exclusively
// and never through a link, with `mode` (less the umask), open for writing.
// Returns its descriptor and sets `temp`, or -1 with errno set.
int create_unique_temporary(const std::filesystem::path& real, mode_t mode, std::filesystem::path& temp);

// True for a name create_unique_temporary makes: a name, ".zarnet-temp-" and
// six letters or digits.
bool is_unique_temporary_name(std::string_view file_name);

// The name before ".temp-" and six letters or digits, the form earlier
// versions gave their temporary files ("general.json" for
// "general.json.temp-a1B2c3"); empty for any other name.
std::string_view earlier_temporary_target(std::string_view file_name);

// Which earlier-form temporary files (earlier_temporary_target) of a folder
// are the program's: given the folder and the name before the suffix.
using EarlierTemporaryTest = std::function<bool(const std::filesystem::path& folder, std::string_view target)>;

// Removes from `folder` and, `depth` levels down, from its sub-folders
// (reached without following links) the regular files, never links, last
// changed at least `min_age` before `now`, that an unfinished safe write
// left: names of is_unique_temporary_name, and earlier-form names that
// `earlier` accepts (none when it is empty). A younger one may belong to
// another running copy of the program. Returns how many were removed.
std::size_t remove_orphaned_temporary_files(const std::filesystem::path& folder, int depth,
                                            std::filesystem::file_time_type now,
                                            std::chrono::seconds min_age = std::chrono::hours(1),
                                            const EarlierTemporaryTest& earlier = {});

// The same over the folders of the data folder `data` that the program
// writes: the data folder itself, "mod_config", "mods" (its own files only)
// and "save" with its sub-folders and their "backups". An earlier-form file
// goes only where the name before its suffix is one the program writes
// there: one of `own_files` in the data folder itself, a ".json" file in
// "mod_config", a ".so" library that is still beside it in "mods" (the
// private copies of mod libraries), a ".bin" file or "restore.txt" under
// "save". Start-up runs it before anything is written.
std::size_t remove_orphaned_temporary_files_of_data_folder(const std::filesystem::path& data,
                                                           const std::vector<std::string>& own_files = {});

// The first free name of "<path><suffix>", "<path><suffix>-2", "-3", …
// (a dangling link counts as taken).
std::filesystem::path free_suffixed_path(const std::filesystem::path& path, std::string_view suffix);

// free_suffixed_path with ".unreadable": where a file that could not be read
// is kept when a safe write replaces it.
std::filesystem::path free_unreadable_path(const std::filesystem::path& path);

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

namespace detail {
// Test seam: asked before each open and each read of a file the loads
// (zarnet/config_files.hpp) and the backup step of the safe writes read,
// with that file's path; and before each step of a safe write, with the path
// it was given (for the backup step's write, `<path>.bak`): the creation of
// its temporary file, the content's write (for the stream writer once, when
// the stream is finalised), the permission bits, the flush to disk and the
// rename into place. A nonzero errno makes that step fail with it (as a full
// descriptor table, another owner's file, a failing or full disk, a
// read-only folder would, also for root). Null: none.
enum class FileStep { Open, Read, Create, Write, Chmod, Flush, Rename };
using FileFaultCall = int (*)(const std::filesystem::path& path, FileStep step);
void set_file_fault_call(FileFaultCall call);
// open(2) and read(2) of a file the loads and the backup step read: fail
// with the seam's errno when it names one for this step.
int open_file_step(const std::filesystem::path& path, int flags);
ssize_t read_file_step(const std::filesystem::path& path, int fd, void* buffer, std::size_t size);
// The errno the seam names for `step` of `path`, 0 for none.
int file_step_fault(const std::filesystem::path& path, FileStep step);
} // namespace detail

} // namespace zarnet

template <>
struct std::is_error_code_enum<zarnet::WriteRefusal> : std::true_type {};
