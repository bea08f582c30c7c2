/*
 * Keeps the registered games and decides whether a cartridge image belongs to one of them. An
 * image the user selects is read, brought to big-endian byte order, compared by header name and
 * hash, and only then stored in the configuration folder and marked valid. Stored copies pass the
 * same checks again when they are rescanned or loaded, with the backup copy as the second choice.
 * The game list and the set of valid ids share one mutex, which is not held during file reads or
 * hashing. A game has to be registered before its image can be selected or loaded.
 */
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>

#include "zarnet/files.hpp"
#include "zarnet/game.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/paths.hpp"

namespace zarnet {

namespace fs = std::filesystem;

namespace {

// Byte-order marks: the first word of an image as each kind of dump stores it.
constexpr std::uint8_t big_endian_mark[4] = {0x80, 0x37, 0x12, 0x40};
constexpr std::uint8_t byte_swapped_mark[4] = {0x37, 0x80, 0x40, 0x12};
constexpr std::uint8_t little_endian_mark[4] = {0x40, 0x12, 0x37, 0x80};

constexpr std::size_t min_image_size = 0x1000;            // header and boot code
constexpr std::uintmax_t max_image_size = 256ull << 20;   // far above any cartridge
constexpr std::size_t header_name_offset = 0x20;
constexpr std::size_t header_name_size = 20;

// Guards both g_games and g_valid_games. It is not recursive, so find_game, set_valid and the
// public functions that lock it must not be called while it is held.
std::mutex g_games_mutex;
std::vector<GameEntry> g_games;
std::set<std::u8string> g_valid_games;

std::vector<std::uint8_t> g_rom;

// The view points into the string passed in, so it must not outlive that string.
std::string_view as_chars(const std::u8string& text) {
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// Strips trailing spaces and NULs, so that a name padded to the fixed header width equals the
// unpadded one: "ABC" followed by 17 spaces becomes "ABC".
std::string trim_name(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) {
        name.remove_suffix(1);
    }
    return std::string(name);
}

enum class ReadStatus { Ok, Unreadable, TooLarge };

ReadStatus read_whole_file(const fs::path& path, std::vector<std::uint8_t>& out) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    // An empty file counts as unreadable, so select_rom reports it as FailedToOpen rather than
    // NotARom.
    if (ec || size == 0) {
        return ReadStatus::Unreadable;
    }
    // Tested before the resize, so an oversized file never causes an allocation of its size.
    if (size > max_image_size) {
        return ReadStatus::TooLarge;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return ReadStatus::Unreadable;
    }
    out.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // A file that shrank after its size was taken yields fewer bytes and is refused instead of
    // leaving a zero-filled tail.
    if (in.gcount() != static_cast<std::streamsize>(out.size())) {
        return ReadStatus::Unreadable;
    }
    return ReadStatus::Ok;
}

// Returns a copy made under the lock, so callers can go on using the entry while another thread
// registers games.
std::optional<GameEntry> find_game(const std::u8string& game_id) {
    std::lock_guard lock(g_games_mutex);
    auto it = std::find_if(g_games.begin(), g_games.end(), [&](const GameEntry& g) { return g.game_id == game_id; });
    return it == g_games.end() ? std::nullopt : std::optional<GameEntry>(*it);
}

// Rules 2 to 5 on an image read from disk; normalises it in place.
RomCheckResult check_image(std::vector<std::uint8_t>& image, const GameEntry& game) {
    // The size test also keeps the header read below in bounds: the name ends at 0x34, well under
    // 0x1000. Byte order has to be settled first, since both the name and the hash are taken from
    // the normalised bytes.
    if (image.size() < min_image_size || !normalize_rom_byte_order(image)) {
        return RomCheckResult::NotARom;
    }
    const std::string_view header_name(reinterpret_cast<const char*>(image.data()) + header_name_offset,
                                       header_name_size);
    if (trim_name(header_name) != trim_name(game.internal_name)) {
        return RomCheckResult::IncorrectRom;
    }
    // A zero hash marks a game whose image is recognised by name but not accepted yet. The name
    // test comes first, so an image of another game still gives IncorrectRom.
    if (game.rom_hash == 0) {
        return RomCheckResult::NotYet;
    }
    if (rom_hash(image) != game.rom_hash) {
        return RomCheckResult::IncorrectVersion;
    }
    return RomCheckResult::Good;
}

// Reads and checks the stored copy, then its ".bak" when the copy is not good.
bool read_stored_image(const GameEntry& game, std::vector<std::uint8_t>& image) {
    const fs::path path = stored_rom_path(game.game_id);
    if (path.empty()) {
        return false;
    }
    // On success the image holds the normalised bytes of whichever file passed; on failure it is
    // empty. A good backup is used as it is and is not copied back over the first file.
    for (const fs::path& candidate : {path, path_with_suffix(path, ".bak")}) {
        image.clear();
        if (read_whole_file(candidate, image) == ReadStatus::Ok && check_image(image, game) == RomCheckResult::Good) {
            return true;
        }
    }
    image.clear();
    return false;
}

void set_valid(const std::u8string& game_id, bool valid) {
    std::lock_guard lock(g_games_mutex);
    if (valid) {
        g_valid_games.insert(game_id);
    } else {
        g_valid_games.erase(game_id);
    }
}

} // namespace

const char* rom_check_result_name(RomCheckResult result) {
    switch (result) {
    case RomCheckResult::Good: return "good";
    case RomCheckResult::FailedToOpen: return "failed to open";
    case RomCheckResult::NotARom: return "not a cartridge image";
    case RomCheckResult::IncorrectRom: return "another game";
    case RomCheckResult::NotYet: return "not supported yet";
    case RomCheckResult::IncorrectVersion: return "another version";
    case RomCheckResult::OtherError: return "other error";
    }
    return "unknown";
}

void register_game(const GameEntry& entry) {
    {
        std::lock_guard lock(g_games_mutex);
        auto it = std::find_if(g_games.begin(), g_games.end(),
                               [&](const GameEntry& g) { return g.game_id == entry.game_id; });
        if (it != g_games.end()) {
            *it = entry;
            // The old mark was earned against the previous name and hash, so the replaced entry
            // has to be checked again before it counts as valid.
            g_valid_games.erase(entry.game_id);
        } else {
            g_games.push_back(entry);
        }
    }
    // Runs after the block above has released the mutex, so the call into mods does not happen
    // under it.
    if (!entry.mod_game_id.empty()) {
        mods::register_game(entry.mod_game_id);
    }
}

std::optional<GameEntry> get_game_entry(const std::u8string& game_id) { return find_game(game_id); }

std::vector<GameEntry> get_registered_games() {
    std::lock_guard lock(g_games_mutex);
    return g_games;
}

// Recognises the byte order from the first four bytes and rewrites the image as big-endian. False
// means an unknown mark or a size that is no multiple of the swapped unit; the image is then
// unchanged.
bool normalize_rom_byte_order(std::vector<std::uint8_t>& image) {
    if (image.size() < 4) {
        return false;
    }
    if (std::equal(image.begin(), image.begin() + 4, big_endian_mark)) {
        return true;
    }
    if (std::equal(image.begin(), image.begin() + 4, byte_swapped_mark)) {
        if (image.size() % 2 != 0) {
            return false;
        }
        // Swapping each pair turns 37 80 40 12 into 80 37 12 40.
        for (std::size_t i = 0; i < image.size(); i += 2) {
            std::swap(image[i], image[i + 1]);
        }
        return true;
    }
    if (std::equal(image.begin(), image.begin() + 4, little_endian_mark)) {
        if (image.size() % 4 != 0) {
            return false;
        }
        // Reversing each group of four turns 40 12 37 80 into 80 37 12 40.
        for (std::size_t i = 0; i < image.size(); i += 4) {
            std::reverse(image.begin() + static_cast<std::ptrdiff_t>(i),
                         image.begin() + static_cast<std::ptrdiff_t>(i + 4));
        }
        return true;
    }
    return false;
}

// The result depends on byte order, so it matches a registered hash only for an image that was
// normalised first.
std::uint64_t rom_hash(std::span<const std::uint8_t> image) { return XXH3_64bits(image.data(), image.size()); }

fs::path stored_rom_path(const std::u8string& game_id) {
    const fs::path folder = get_config_path();
    // The id becomes part of a path, so one that is empty or contains a separator gives an empty
    // path, as does an unregistered folder. Callers treat that as having no stored copy.
    if (folder.empty() || !is_plain_file_name(as_chars(game_id))) {
        return {};
    }
    return folder / fs::path(game_id + u8".z64");
}

RomCheckResult select_rom(const fs::path& path, const std::u8string& game_id) {
    const std::optional<GameEntry> game = find_game(game_id);
    if (!game) {
        return RomCheckResult::OtherError;
    }
    std::vector<std::uint8_t> image;
    switch (read_whole_file(path, image)) {
    case ReadStatus::Ok: break;
    case ReadStatus::Unreadable: return RomCheckResult::FailedToOpen;
    case ReadStatus::TooLarge: return RomCheckResult::NotARom;
    }
    const RomCheckResult result = check_image(image, *game);
    if (result != RomCheckResult::Good) {
        return result;
    }
    const fs::path stored = stored_rom_path(game_id);
    // check_image has normalised the bytes in place, so the stored file is big-endian whatever
    // order the selected file had.
    const bool ok = !stored.empty() &&
                    write_file_with_backup(stored, std::string_view(reinterpret_cast<const char*>(image.data()),
                                                                    image.size()));
    if (!ok) {
        std::fprintf(stderr, "[rom] Failed to store the cartridge image as %s\n", stored.c_str());
        return RomCheckResult::OtherError;
    }
    // Set only after the write succeeded, so a failed store does not mark the game valid.
    set_valid(game_id, true);
    return RomCheckResult::Good;
}

bool is_rom_valid(const std::u8string& game_id) {
    std::lock_guard lock(g_games_mutex);
    return g_valid_games.contains(game_id);
}

void check_stored_roms() {
    std::vector<std::uint8_t> image;
    // Iterates over a copy of the list, because set_valid takes the mutex on every pass and the
    // file reads should not hold it.
    for (const GameEntry& game : get_registered_games()) {
        set_valid(game.game_id, read_stored_image(game, image));
    }
}

bool load_stored_rom(const std::u8string& game_id) {
    const std::optional<GameEntry> game = find_game(game_id);
    std::vector<std::uint8_t> image;
    if (!game || !read_stored_image(*game, image)) {
        if (game) {
            // The stored copy has just failed its checks, so an earlier valid mark is withdrawn.
            // An unregistered id has no entry to update.
            set_valid(game_id, false);
        }
        return false;
    }
    set_rom_contents(std::move(image));
    return true;
}

std::span<const std::uint8_t> get_rom() { return g_rom; }

void set_rom_contents(std::vector<std::uint8_t>&& bytes) { g_rom = std::move(bytes); }

} // namespace zarnet
