// Debug switches that act on guest memory: "GORM_RAM_SNAP", "GORM_POKE" and
// "GORM_POKE_AFTER" (value formats in docs/debugging.md).
//
// Times are VI ticks counted from the game start: tick 1 is the first VI
// after the game's entry point was prepared (60 ticks a second at normal
// speed). The switches are read once at start-up; a malformed value prints a
// "[gorm64vx]" line that names the switch and what was wrong, and that switch
// stays off. Everything here runs on the VI thread once the game has started,
// without stopping the game threads, so a snapshot may mix two frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrv::debug {

// Size of the console RDRAM image that a snapshot holds (console
// 0x80000000-0x807FFFFF).
inline constexpr uint32_t rdram_image_size = 0x800000;

// One guest-memory write: `width` bytes (1, 2 or 4) of `value` at the
// console address, naturally aligned and inside guest memory.
struct Poke {
    uint32_t address = 0;
    uint32_t width = 4;
    uint32_t value = 0;
    bool operator==(const Poke&) const = default;
};

// Parsers; on failure they return nothing and set `error` to a sentence
// without the switch name.
// "ADDR[:BITS]=VALUE[,...]", BITS 8, 16 or 32 (default 32).
std::optional<std::vector<Poke>> parse_pokes(std::string_view text, std::string& error);
// A VI tick of 1 or more.
std::optional<uint64_t> parse_tick(std::string_view text, std::string& error);
// "TICK[,TICK...]", ticks of 1 or more; returned sorted without repeats.
std::optional<std::vector<uint64_t>> parse_ticks(std::string_view text, std::string& error);
// A number: decimal, or hexadecimal after "0x"/"0X"; the whole text must be used.
std::optional<uint64_t> parse_number(std::string_view text);

struct DebugSwitches {
    std::vector<uint64_t> snapshot_ticks; // GORM_RAM_SNAP
    std::vector<Poke> pokes;              // GORM_POKE
    uint64_t poke_tick = 1;               // GORM_POKE_AFTER
};

// Reads the switches through `getenv_fn` (std::getenv by default), printing a
// line on standard error for each malformed one.
using EnvLookup = std::function<const char*(const char*)>;
DebugSwitches read_debug_switches(const EnvLookup& getenv_fn = {});

// Writes the RDRAM image in console byte order (big-endian words) to `file`.
// False, with a "[gorm64vx]" line, when the file cannot be written completely.
bool write_ram_snapshot(const uint8_t* rdram, const std::filesystem::path& file);

// Applies the switches tick by tick.
class DebugHooks {
public:
    explicit DebugHooks(DebugSwitches switches, std::filesystem::path output_folder = ".");

    // Called once per VI tick with the tick number (1, 2, ...). Pokes happen at
    // the poke tick, snapshots "ram-<tick>.bin" at their ticks. VI thread.
    void on_vi(uint8_t* rdram, uint64_t tick);

    bool active() const { return !switches_.pokes.empty() || !switches_.snapshot_ticks.empty(); }

private:
    DebugSwitches switches_;
    std::filesystem::path output_folder_;
    std::size_t next_snapshot_ = 0;
};

} // namespace qrv::debug
