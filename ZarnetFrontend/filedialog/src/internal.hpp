// The two dialog sources behind filedialog::run and the helpers they share.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filedialog/file_dialog.hpp"

namespace filedialog::detail {

// The portal's answer; none when no portal answers on the session bus (or
// there is no session bus), with the reason in `missing`. `cancel_fd` becomes
// readable when the dialog must end.
std::optional<Result> run_portal(const Request& request, int cancel_fd, std::string& missing);

// The answer of zenity or kdialog; none when neither is on PATH.
std::optional<Result> run_dialog_program(const Request& request, int cancel_fd);

// The local path of a "file://" URI, percent-decoded; none for other URIs,
// other hosts, bad escapes, an escaped NUL or "/".
std::optional<std::filesystem::path> path_from_file_uri(std::string_view uri);

std::string title_of(const Request& request);

// The glob patterns of a filter: "dds, .png" gives "*.dds" and "*.png".
std::vector<std::string> filter_patterns(const Filter& filter);

// The argument list (program name first) of a dialog program.
std::vector<std::string> dialog_program_arguments(std::string_view program, const Request& request);

// The chosen paths in a dialog program's output: one per line, absolute only.
std::vector<std::filesystem::path> paths_from_program_output(std::string_view output, bool several);

}  // namespace filedialog::detail
