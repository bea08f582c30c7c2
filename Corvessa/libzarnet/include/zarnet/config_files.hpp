// Loading of configuration files written with the safe-write helpers.
//
// A file is taken from `<path>`, else from its `<path>.bak` copy. A candidate
// that exists but cannot be read or parsed is moved aside before the next one
// is tried: left in place, the next safe write would copy it over the good
// backup it was just read from.
#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zarnet {

// The first free name of "<path>.damaged", "<path>.damaged-2", "-3", …
// (a dangling link counts as taken).
std::filesystem::path free_damaged_path(const std::filesystem::path& path);

// Renames `path` to free_damaged_path(path) and prints one line on standard
// error naming the file, `problem` and where it went (or why it could not be
// moved). Returns the new path, empty when the rename failed.
std::filesystem::path set_aside_damaged_file(const std::filesystem::path& path, std::string_view problem);

// Reads `path`, else its ".bak" copy, through `parse`, which returns an empty
// string when it took the content and otherwise what is wrong with it. A
// missing candidate is skipped; one that cannot be opened or parsed is set
// aside. True when a candidate was taken.
bool load_file_with_backup(const std::filesystem::path& path,
                           const std::function<std::string(std::istream&)>& parse);

// Parses all of `in` as one JSON document into `out` (left alone on failure).
// Returns "" or what is wrong: "the file is empty", "it cannot be read", or
// the parser's message with its line and column.
std::string parse_json_document(std::istream& in, nlohmann::json& out);

// load_file_with_backup with parse_json_document.
bool read_json_file_with_backup(const std::filesystem::path& path, nlohmann::json& out);

} // namespace zarnet
