// What makes a file usable as a save image, and where an unusable one goes.
// Shared by the loads of the images and the timestamped backups. Internal to
// libzarnet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "zarnet/saves.hpp"

namespace zarnet::saves {

// Both images (the save and its controller-pak image) have this size.
inline constexpr std::size_t image_file_size = sram_size;
static_assert(sram_size == pak_size, "one size serves both image files");

// What is wrong with a file of `bytes` bytes as an image of `size` bytes:
// "it holds N bytes, not 32768" or "it is too large (N bytes)" (the words of
// zarnet::CandidateRead::problem); empty for the right size.
std::string image_size_problem(std::uintmax_t bytes, std::size_t size = image_file_size);

// What is known to be wrong with `file` (links followed) as an image from
// its type and size alone: "it is not a regular file" or image_size_problem.
// Empty when it is an image file, is missing, or cannot be looked at (nothing
// is known to be wrong with it then).
std::string image_file_problem(const std::filesystem::path& file);

// The file a load of the image file `path` takes its bytes from: `path`,
// else its ".bak" copy when `path` is missing, damaged or cannot be read;
// empty when neither holds an image. Changes nothing on disk.
std::filesystem::path image_source(const std::filesystem::path& path);

// Moves the damaged image file `file` to its first free ".damaged" name
// (zarnet::free_damaged_path); behind a link to a regular file, the file it
// leads to, and the link stays (zarnet::damaged_file_behind). Goes through
// detail::set_rename_call's seam. Returns the new path, or empty with `ec`
// set when the rename failed.
std::filesystem::path move_damaged_image_aside(const std::filesystem::path& file, std::error_code& ec);

} // namespace zarnet::saves
