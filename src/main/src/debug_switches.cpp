/*
 * Turns text from three environment variables into guest-memory writes and RAM dumps that run at
 * chosen VI ticks. Reading happens once: a malformed variable is reported on stderr and dropped
 * whole, so the hooks only get checked values. After that, control comes from the VI routine,
 * which calls the hooks with guest memory and a rising tick count. The hooks rely on the parsers
 * for aligned, in-range addresses and for ascending, distinct snapshot ticks.
 */
#include "qrv/debug_switches.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "text.hpp"
#include "velmoor/guest_memory.hpp"
#include "zarnet.h"

namespace qrv::debug {

// Accepts plain decimal or 0x-prefixed hex with no sign, spaces or trailing text. A bare "0x" is
// too short to count as a prefix, so it is read as decimal and fails at the 'x'.
std::optional<uint64_t> parse_number(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Twenty digits are enough for the largest 64-bit decimal value; leading zeros count towards
    // the limit.
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // Tested before multiplying, because unsigned overflow would wrap silently. With value
        // 1844674407370955161 in base 10, a next digit of 5 gives exactly UINT64_MAX and passes,
        // while 6 is refused.
        if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
            return std::nullopt;
        }
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return value;
}

// All or nothing: the first bad item sets the error and discards the items already parsed. For
// example, "0x80001000:16=0x1234" becomes address 0x80001000, width 2, value 0x1234.
std::optional<std::vector<Poke>> parse_pokes(std::string_view text, std::string& error) {
    std::vector<Poke> pokes;
    for (std::string_view item : split(text, ',')) {
        item = trim(item);
        const std::string shown(item);
        std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            error = "'" + shown + "' is not ADDRESS[:BITS]=VALUE";
            return std::nullopt;
        }
        std::string_view target = trim(item.substr(0, equals));
        std::string_view value_text = trim(item.substr(equals + 1));
        Poke poke;
        if (std::size_t colon = target.find(':'); colon != std::string_view::npos) {
            auto bits = parse_number(trim(target.substr(colon + 1)));
            if (!bits || (*bits != 8 && *bits != 16 && *bits != 32)) {
                error = "'" + shown + "': the width must be 8, 16 or 32 bits";
                return std::nullopt;
            }
            // The text gives bits, but Poke holds bytes. Without a colon the width keeps Poke's
            // own default.
            poke.width = static_cast<uint32_t>(*bits / 8);
            target = trim(target.substr(0, colon));
        }
        auto address = parse_number(target);
        if (!address || *address > UINT32_MAX) {
            error = "'" + shown + "': the address must be a 32-bit console address";
            return std::nullopt;
        }
        poke.address = static_cast<uint32_t>(*address);
        if (poke.address % poke.width != 0) {
            error = "'" + shown + "': the address is not aligned to the width";
            return std::nullopt;
        }
        if (!velmoor::guest_range_valid(zarnet_sext32(poke.address), poke.width)) {
            error = "'" + shown + "': the address lies outside guest memory (0x80000000-0x9FFFFFFF)";
            return std::nullopt;
        }
        auto value = parse_number(value_text);
        // The largest value the width can hold, for example (1 << 8) - 1 = 255 for one byte.
        // Larger values are refused here, so the narrowing casts in on_vi lose nothing.
        uint64_t limit = poke.width == 4 ? UINT32_MAX : (1ull << (poke.width * 8)) - 1;
        if (!value || *value > limit) {
            error = "'" + shown + "': the value must be a number that fits the width";
            return std::nullopt;
        }
        poke.value = static_cast<uint32_t>(*value);
        pokes.push_back(poke);
    }
    if (pokes.empty()) {
        error = "no writes given";
        return std::nullopt;
    }
    return pokes;
}

// Zero is refused, and the 32-bit ceiling lets on_vi print a snapshot's tick as unsigned without
// truncation.
std::optional<uint64_t> parse_tick(std::string_view text, std::string& error) {
    auto tick = parse_number(trim(text));
    if (!tick || *tick == 0 || *tick > UINT32_MAX) {
        error = "'" + std::string(trim(text)) + "' is not a VI tick (a whole number from 1 to 4294967295)";
        return std::nullopt;
    }
    return tick;
}

std::optional<std::vector<uint64_t>> parse_ticks(std::string_view text, std::string& error) {
    std::vector<uint64_t> ticks;
    for (std::string_view item : split(text, ',')) {
        auto tick = parse_tick(item, error);
        if (!tick) {
            return std::nullopt;
        }
        ticks.push_back(*tick);
    }
    // on_vi walks this list with a cursor that only moves forward, so the order matters; a
    // repeated tick would write the same file twice. "300,100,300" becomes 100, 300.
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    return ticks;
}

// An empty getenv_fn falls back to the process environment. A variable that is unset or empty is
// skipped without a message.
DebugSwitches read_debug_switches(const EnvLookup& getenv_fn) {
    auto lookup = [&](const char* name) -> const char* {
        return getenv_fn ? getenv_fn(name) : std::getenv(name);
    };
    auto report = [](const char* name, const std::string& error) {
        std::fprintf(stderr, "[gorm64vx] %s ignored: %s.\n", name, error.c_str());
    };
    DebugSwitches switches;
    std::string error;
    if (const char* value = lookup("GORM_RAM_SNAP"); value != nullptr && *value != '\0') {
        if (auto ticks = parse_ticks(value, error)) {
            switches.snapshot_ticks = std::move(*ticks);
        } else {
            report("GORM_RAM_SNAP", error);
        }
    }
    if (const char* value = lookup("GORM_POKE"); value != nullptr && *value != '\0') {
        if (auto pokes = parse_pokes(value, error)) {
            switches.pokes = std::move(*pokes);
        } else {
            report("GORM_POKE", error);
        }
    }
    // Must follow the GORM_POKE block, since a bad tick here clears the pokes parsed there.
    if (const char* value = lookup("GORM_POKE_AFTER"); value != nullptr && *value != '\0') {
        if (auto tick = parse_tick(value, error)) {
            switches.poke_tick = *tick;
        } else {
            // A poke at an unintended time could mislead more than no poke.
            report("GORM_POKE_AFTER", error + "; GORM_POKE is off too");
            switches.pokes.clear();
        }
    }
    return switches;
}

// Writes the image in the console's big-endian byte order, whatever the host's. Reading whole
// words and splitting them by shifts does this: 0x12345678 becomes the bytes 12 34 56 78.
bool write_ram_snapshot(const uint8_t* rdram, const std::filesystem::path& file) {
    std::vector<uint8_t> image(rdram_image_size);
    for (uint32_t offset = 0; offset < rdram_image_size; offset += 4) {
        uint32_t word = zarnet_mem::read_u32(rdram, zarnet_sext32(0x80000000u + offset));
        image[offset + 0] = static_cast<uint8_t>(word >> 24);
        image[offset + 1] = static_cast<uint8_t>(word >> 16);
        image[offset + 2] = static_cast<uint8_t>(word >> 8);
        image[offset + 3] = static_cast<uint8_t>(word);
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    // Checked after close, so a failed open, a short write and a failed final flush all end up
    // here.
    if (!out) {
        std::fprintf(stderr, "[gorm64vx] Failed to write the RAM snapshot %s\n", file.c_str());
        return false;
    }
    std::fprintf(stderr, "[gorm64vx] RAM snapshot written to %s\n", file.c_str());
    return true;
}

DebugHooks::DebugHooks(DebugSwitches switches, std::filesystem::path output_folder)
    : switches_(std::move(switches)), output_folder_(std::move(output_folder)) {}

// Pokes come before snapshots, so a dump taken at the poke tick already contains the new values.
void DebugHooks::on_vi(uint8_t* rdram, uint64_t tick) {
    // An exact match makes the writes happen once, in the order given, so a later poke to the same
    // address wins. Nothing catches up if that tick is never passed in.
    if (tick == switches_.poke_tick) {
        for (const Poke& poke : switches_.pokes) {
            gpr address = zarnet_sext32(poke.address);
            switch (poke.width) {
                case 1: zarnet_mem::write_u8(rdram, address, static_cast<uint8_t>(poke.value)); break;
                case 2: zarnet_mem::write_u16(rdram, address, static_cast<uint16_t>(poke.value)); break;
                default: zarnet_mem::write_u32(rdram, address, poke.value); break;
            }
        }
        if (!switches_.pokes.empty()) {
            std::fprintf(stderr, "[gorm64vx] %zu guest-memory writes made at VI tick %llu\n",
                         switches_.pokes.size(), static_cast<unsigned long long>(tick));
        }
    }
    // Ticks already behind are consumed without a dump, so they cannot block later ones. With 100
    // and 300 listed and a first call at 150, 100 is dropped and 300 still waits.
    while (next_snapshot_ < switches_.snapshot_ticks.size() && switches_.snapshot_ticks[next_snapshot_] <= tick) {
        uint64_t at = switches_.snapshot_ticks[next_snapshot_++];
        if (at == tick) {
            char name[40];
            std::snprintf(name, sizeof name, "ram-%u.bin", static_cast<unsigned>(at));
            // The cursor has already moved on, so a failed write is reported but not retried.
            write_ram_snapshot(rdram, output_folder_ / name);
        }
    }
}

} // namespace qrv::debug
