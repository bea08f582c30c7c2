// Loading of configuration files written with the safe-write helpers.
//
// A file is taken from `<path>`, else from its `<path>.bak` copy. A candidate
// that was read whole but does not parse, or that is not a regular file, is
// damaged and moved aside before the next one is tried: left in place, the
// next safe write would copy it over the good backup it was just read from.
// A candidate that cannot be opened or read (too many open files, another
// owner's file, an I/O error) is not damaged: it is left where it is (until a
// safe write replaces it, which keeps it under another name, see
// zarnet/files.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Also for the test seam zarnet::detail::set_file_fault_call.
#include "zarnet/files.hpp"

namespace zarnet {

// The first free name of "<path>.damaged", "<path>.damaged-2", "-3", …
// (a dangling link counts as taken).
std::filesystem::path free_damaged_path(const std::filesystem::path& path);

// What is moved aside for a damaged `path`: when it is a symbolic link to a
// regular file, that file (a folder synced elsewhere keeps its link); else
// `path` itself (a link to anything else is itself what is wrong, and what
// lies at its end is not ours).
std::filesystem::path damaged_file_behind(const std::filesystem::path& path);

// Moves the damaged file `path` to free_damaged_path of the file it names:
// when `path` is a symbolic link to a regular file, that file is moved (its
// own folder gets the ".damaged" name) and the link stays, so the next save
// writes through it again. Prints one line on standard error naming the
// file, `problem` and where it went (or why it could not be moved). Returns
// the new path, empty when the rename failed.
std::filesystem::path set_aside_damaged_file(const std::filesystem::path& path, std::string_view problem);

// How one candidate file was read (read_candidate_file).
struct CandidateRead {
    enum class Kind {
        Read,       // the whole content is in the output
        Missing,    // no file there, a dangling link included
        NotRegular, // a folder, a device, a pipe: damaged
        TooLarge,   // larger than the caller's limit: damaged; nothing read
        Unopenable, // the file (or a link on the way) cannot be opened: `error`
        Unreadable, // it opened but a read failed: `error`
    };
    Kind kind = Kind::Missing;
    int error = 0;          // errno of the failed step
    std::uint64_t size = 0; // the file's size when it opened
    // "it cannot be opened: <reason>" and the like; empty for Read and Missing.
    std::string problem() const;
};

// Reads the regular file `path` (links followed) whole into `out`, without
// blocking on a pipe and never past `size_limit` bytes.
CandidateRead read_candidate_file(const std::filesystem::path& path, std::string& out,
                                  std::uint64_t size_limit = UINT64_MAX);

// Reads `path`, else its ".bak" copy, through `parse`, which returns an empty
// string when it took the content and otherwise what is wrong with it. A
// missing candidate is skipped; a damaged one (it does not parse, or is not a
// regular file) is set aside; one that cannot be opened or read is left as
// it is, with one line on standard error. True when a candidate was taken.
// When none was taken but one could not be read, the safe writes keep off
// `path` for the rest of the run (zarnet::withhold_writes), so defaults never
// replace a file that may be good; a later load that takes a candidate
// allows them again.
bool load_file_with_backup(const std::filesystem::path& path,
                           const std::function<std::string(std::istream&)>& parse);

// Parses all of `in` as one JSON document into `out` (left alone on failure).
// Returns "" or what is wrong: "the file is empty", "it cannot be read", or
// the parser's message with its line and column.
std::string parse_json_document(std::istream& in, nlohmann::json& out);

// load_file_with_backup with parse_json_document.
bool read_json_file_with_backup(const std::filesystem::path& path, nlohmann::json& out);

} // namespace zarnet
