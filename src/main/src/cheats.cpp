/*
 * Applies the match cheats by writing to the wrestler records in guest memory. The options made by
 * create_cheats_config are read back through the registered lookup into CheatSwitches, which on_vi
 * passes to apply while the match overlay is loaded. Most cheats simply overwrite a field at each
 * call; triple damage compares with the values seen at the call before, so its watches must be
 * dropped whenever the records stop being followed.
 */
#include "qrv/cheats.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <variant>

#include "velmoor/guest_memory.hpp"
#include "zarnet.h"
#include "zarnet/overlays.hpp"

namespace qrv::cheats {

namespace {

// Record fields the routine touches.
constexpr uint32_t field_value = 0x26;       // s16
constexpr uint32_t field_shown_value = 0x28; // s16
constexpr uint32_t field_meter_low = 0x2B;   // low byte of the s16 meter at +0x2A
constexpr uint32_t field_move_entry = 0x2F0; // u32 address of a 32-byte move entry
constexpr uint32_t move_entry_size = 32;

// Guards g_lookup, which can be replaced while another thread reads the switches.
std::mutex g_lookup_mutex;
ConfigLookup g_lookup;

// Records lie one after another from wrestler_records_address. The sum is made in 32 bits and then
// sign-extended, the form the memory accessors are given.
gpr record_field(int record, uint32_t field) {
    return zarnet_sext32(wrestler_records_address + wrestler_record_size * static_cast<uint32_t>(record) + field);
}

// A record counts as live when its move entry pointer leads to 32 valid bytes of guest memory.
bool record_is_live(const uint8_t* rdram, int record) {
    uint32_t entry = zarnet_mem::read_u32(rdram, record_field(record, field_move_entry));
    return velmoor::guest_range_valid(zarnet_sext32(entry), move_entry_size);
}

// A value after a fall from `before` to `now`, taken twice more.
int16_t tripled_fall(int16_t before, int16_t now) {
    // A rise or no change passes through, so recovered health is left alone.
    if (now >= before) {
        return now;
    }
    // From 200 to 190 the extra is 20 and the result 170, a fall of 30 in all. From 200 to 100 it
    // would be -100, so the result stops at 0. The 32-bit type keeps the doubled difference from
    // overflowing.
    int32_t extra = 2 * (static_cast<int32_t>(before) - now);
    return static_cast<int16_t>(std::max<int32_t>(0, now - extra));
}

} // namespace

// The ids used here are the ones read_cheat_switches asks for, so a new option has to be added in
// both.
zarnet::config::Config create_cheats_config() {
    zarnet::config::Config config(config_name, config_id, false);
    config.add_bool_option(option_unlock_all_wrestlers, "Unlock All Wrestlers",
                           "Every wrestler can be picked from the start.", false);
    config.add_bool_option(option_no_damage, "No Damage", "Player 1 does not lose health.", false);
    config.add_bool_option(option_special_ready, "Special Always Ready", "Player 1's special meter stays full.",
                           false);
    config.add_bool_option(option_weak_opponents, "Weak Opponents", "The other wrestlers' special meters stay empty.",
                           false);
    config.add_bool_option(option_triple_damage, "Triple Damage", "The other wrestlers lose health three times as fast.",
                           false);
    return config;
}

void set_config_lookup(ConfigLookup lookup) {
    std::lock_guard lock(g_lookup_mutex);
    g_lookup = std::move(lookup);
}

CheatSwitches read_cheat_switches() {
    // The lookup is copied under the lock and called after it is released, so a slow lookup does
    // not block set_config_lookup.
    ConfigLookup lookup;
    {
        std::lock_guard lock(g_lookup_mutex);
        lookup = g_lookup;
    }
    CheatSwitches switches;
    if (!lookup) {
        return switches;
    }
    try {
        zarnet::config::Config& config = lookup(config_id);
        auto on = [&](const char* id) {
            // A value that is not a bool counts as off.
            const auto value = config.get_option_value(id);
            const bool* flag = std::get_if<bool>(&value);
            return flag != nullptr && *flag;
        };
        switches.unlock_all_wrestlers = on(option_unlock_all_wrestlers);
        switches.no_damage = on(option_no_damage);
        switches.special_ready = on(option_special_ready);
        switches.weak_opponents = on(option_weak_opponents);
        switches.triple_damage = on(option_triple_damage);
    } catch (const std::exception&) {
        // Not registered (yet): every switch is off.
    }
    return switches;
}

// The first section with the overlay's name decides. Being loaded is not enough: it must sit at
// the expected address, since the record addresses are fixed.
bool match_overlay_resident() {
    for (std::size_t i = 0; i < zarnet::overlays::num_code_sections(); ++i) {
        const SectionTableEntry* section = zarnet::overlays::get_code_section(static_cast<uint16_t>(i));
        if (section->name == nullptr || std::strcmp(section->name, match_overlay_name) != 0) {
            continue;
        }
        uint32_t vram = 0;
        return zarnet::overlays::is_section_loaded(static_cast<uint16_t>(i), &vram) && vram == match_overlay_address;
    }
    return false;
}

void CheatRoutine::reset() {
    for (Watch& watch : watches_) {
        watch = {};
    }
}

// Resetting outside a match keeps one match's last values from counting in the next: with 200
// remembered and a new start at 100, the change would look like a fall.
void CheatRoutine::on_vi(uint8_t* rdram, const CheatSwitches& switches) {
    if (!switches.any_match_cheat() || !match_overlay_resident()) {
        reset();
        return;
    }
    apply(rdram, switches);
}

void CheatRoutine::apply(uint8_t* rdram, const CheatSwitches& switches) {
    if (switches.no_damage) {
        zarnet_mem::write_u16(rdram, record_field(0, field_value), 255);
        zarnet_mem::write_u16(rdram, record_field(0, field_shown_value), 255);
    }
    if (switches.special_ready) {
        // Only the low byte of the big-endian meter is written; the high byte at +0x2A keeps its
        // value.
        zarnet_mem::write_u8(rdram, record_field(0, field_meter_low), 255);
    }
    for (int record = 1; record <= 3; ++record) {
        if (switches.weak_opponents) {
            zarnet_mem::write_u8(rdram, record_field(record, field_meter_low), 0);
        }
        Watch& watch = watches_[record - 1];
        // With the switch off or the record not live, the old values are forgotten, and the next
        // live reading only sets a new starting point.
        if (!switches.triple_damage || !record_is_live(rdram, record)) {
            watch = {};
            continue;
        }
        int16_t value = zarnet_mem::read_s16(rdram, record_field(record, field_value));
        int16_t shown = zarnet_mem::read_s16(rdram, record_field(record, field_shown_value));
        if (watch.valid) {
            int16_t new_value = tripled_fall(watch.value, value);
            int16_t new_shown = tripled_fall(watch.shown_value, shown);
            if (new_value != value) {
                zarnet_mem::write_u16(rdram, record_field(record, field_value), static_cast<uint16_t>(new_value));
            }
            if (new_shown != shown) {
                zarnet_mem::write_u16(rdram, record_field(record, field_shown_value), static_cast<uint16_t>(new_shown));
            }
            value = new_value;
            shown = new_shown;
        }
        // Stores the lowered values, not those read, so the extra loss written here is not taken
        // for a new fall at the next call.
        watch = {true, value, shown};
    }
}

} // namespace qrv::cheats
