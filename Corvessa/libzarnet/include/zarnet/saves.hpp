// Cartridge saves: the SRAM image and the controller-pak image.
//
// Both images live in memory here and are the only copy the game sees. The
// cartridge and serial-interface layers read and write them through the
// functions below; every write marks the image dirty and wakes the saving
// thread, which writes the whole image to its file through the safe-write
// helpers (zarnet/files.hpp). Bytes are in cartridge order: byte i of a span
// is SRAM (or pak) address offset + i, so callers convert from guest memory
// (byte at A ^ 3) before calling.
//
// A fresh save (no file yet) is all zero bytes, as is a fresh pak image; the
// serial-interface layer formats a pak whose first 32 KiB are zero on first use.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace zarnet::saves {

inline constexpr std::size_t sram_size = 32768;
inline constexpr std::size_t pak_size = 32768;

// --- Seam for the cartridge (PI) and serial (SI) layers; any thread. ---

// The game wrote `bytes` at SRAM offset `offset`. Bytes that would fall past
// the end of the image are dropped; returns the number stored. The write is
// queued for the saving thread and reaches the disk without further calls.
std::size_t sram_written(std::uint32_t offset, std::span<const std::uint8_t> bytes);

// Copies SRAM bytes from `offset` into `out`. Bytes past the end of the image
// read as zero; returns the number of bytes that came from the image.
std::size_t read_sram(std::uint32_t offset, std::span<std::uint8_t> out);

// The same for the controller-pak image of port 1.
std::size_t pak_written(std::uint32_t offset, std::span<const std::uint8_t> bytes);
std::size_t read_pak(std::uint32_t offset, std::span<std::uint8_t> out);

// --- Lifecycle; the game start and the shutdown call these. ---

// Makes <data folder>/save/<subfolder>/<name>.bin the save file (no sub-folder
// when `subfolder` is empty): carries out a pending restore, else backs the
// save and its pak image up, loads both images and starts the saving thread,
// which also installs the pre-exit hook that flushes pending writes before a
// fatal exit. A requested restore that was not carried out, and a backup
// that failed, are told to the user in one message box
// (velmoor::error_handling::message_box). False
// (nothing changed) for a refused name (see zarnet::is_plain_file_name) or
// when no data folder is registered.
bool start_saving(const std::u8string& subfolder, const std::u8string& name);

// Writes what is pending, then stops and joins the saving thread.
void stop_saving();

// Waits until every write made before the call is on disk, those to a file
// a switch of save file left included. True when all of them were written;
// false when a write failed (the thread keeps retrying). Without a saving
// thread it writes on the caller's thread.
bool flush_saves();

// The save file the running game's start opened (start_saving); empty before.
std::filesystem::path start_save_file();

// Reads an image file of `size` bytes, falling back to "<path>.bak" when the
// file is missing, unreadable or of another size; nothing when neither fits.
std::optional<std::vector<std::uint8_t>> read_image_file(const std::filesystem::path& path, std::size_t size);

namespace detail {
// Test seam: the rename that moves a damaged save, or a damaged timestamped
// backup, aside (std::filesystem::rename by default; null restores it).
using RenameCall = void (*)(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);
void set_rename_call(RenameCall call);
} // namespace detail

} // namespace zarnet::saves

namespace velmoor {

// The current save file; empty before start_saving.
std::filesystem::path get_save_file_path();

// Lets pending writes reach the current file, then makes
// <data folder>/save/<subfolder>/<name>.bin the save file and loads it (and
// its pak image) as the current save data, first carrying out its pending
// restores chosen before the game started (those chosen since wait for the
// next start, as the dialog said) or backing both up, as start_saving does;
// what went wrong is told in one message box. An image whose write failed is
// not dropped: the saving thread keeps trying it in its file while the game
// runs on the new one (the box says so), and a switch back to that file goes
// on from it. Names with a separator, "." or "..", a NUL byte, or an empty
// name are refused: false and nothing changes.
bool change_save_file(const std::u8string& subfolder, const std::u8string& name);

} // namespace velmoor
