// Registered games and the user's cartridge image.
//
// The user's image is the only source of the game's data. `select_rom`
// recognises it in any of the three byte orders of dumps (told by the first
// four bytes), normalises it to big-endian, checks its header name and its
// XXH3-64 hash against the registered game entry and stores the normalised
// copy as `<data folder>/<game id>.z64` through the safe-write helpers. Every
// start re-checks the stored copy (`check_stored_roms`) before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarnet.h"

namespace zarnet {

enum class SaveType : int {
    None = 0,
    Sram = 1, // 32 KiB of battery-backed SRAM
};

struct GameEntry {
    std::uint64_t rom_hash = 0;      // XXH3-64 (seed 0) of the normalised image; 0: not supported yet
    std::string internal_name;       // header name at 0x20 (20 bytes, trailing spaces ignored)
    std::string display_name;
    std::u8string game_id;           // names the stored image and the default save file
    std::string mod_game_id;         // empty: the game loads no mods
    SaveType save_type = SaveType::None;
    std::span<const std::uint8_t> thumbnail_bytes; // encoded image that lives as long as the program
    std::int32_t entrypoint_address = 0;
    TranslatedFunc* entrypoint = nullptr;
    void (*thread_create_callback)() = nullptr;                        // run on every new game thread
    void (*on_init_callback)(std::uint8_t* rdram, zarnet_context* ctx) = nullptr; // before the entry point
    bool has_compressed_code = false;
    std::vector<std::uint8_t> (*decompression_routine)(std::span<const std::uint8_t> rom) = nullptr;
};

// What `select_rom` found, one rule each; an unregistered game id is
// checked first, the others in this order.
enum class RomCheckResult : int {
    Good = 0,             // the expected image; stored, is_rom_valid is now true
    FailedToOpen = 1,     // unreadable or empty file
    NotARom = 2,          // no known byte-order mark, or too short for a header
    IncorrectRom = 3,     // the header names another game
    NotYet = 4,           // the header names this game, whose entry has no image hash yet
    IncorrectVersion = 5, // the header names this game, the hash differs
    OtherError = 6,       // the game id is not registered, or the image could not be stored
};

// Launcher texts are the UI's; this is for logs.
const char* rom_check_result_name(RomCheckResult result);

// Records a game (a repeated game id replaces the earlier entry). Main thread, at start-up.
void register_game(const GameEntry& entry);
std::optional<GameEntry> get_game_entry(const std::u8string& game_id);
std::vector<GameEntry> get_registered_games();

// Turns an image in any byte order into big-endian order in place. False
// (image unchanged) when the first four bytes match no known order or the
// length does not fit the order's word size.
bool normalize_rom_byte_order(std::vector<std::uint8_t>& image);

// XXH3-64 of a normalised image.
std::uint64_t rom_hash(std::span<const std::uint8_t> image);

// Checks the file at `path` for the game and stores it (see RomCheckResult).
// Runs on the caller's thread (the main thread); reads the whole file.
RomCheckResult select_rom(const std::filesystem::path& path, const std::u8string& game_id);

// True once a valid image is stored for the registered game.
bool is_rom_valid(const std::u8string& game_id);

// Re-checks the stored image of every registered game (falling back to its
// ".bak" copy) and records which are valid. Called by the runtime's start.
void check_stored_roms();

// Reads the stored image of the game, checks it once more and makes it the
// current image. False (current image unchanged) when it is missing or invalid.
bool load_stored_rom(const std::u8string& game_id);

// `<data folder>/<game id>.z64`; empty when the id is not a plain file name.
std::filesystem::path stored_rom_path(const std::u8string& game_id);

// The current in-memory image (normalised). Replaced only at game start,
// before the game's threads run.
std::span<const std::uint8_t> get_rom();
void set_rom_contents(std::vector<std::uint8_t>&& bytes);

} // namespace zarnet
