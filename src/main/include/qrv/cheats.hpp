// The Cheats tab: the port's option set "game" with five gameplay switches,
// and the VI-thread routine that applies them to the match's wrestler records.
//
// The routine writes only while the match overlay (section "ovl_d") is
// loaded at 0x800E6AF0: the four 788-byte wrestler records at 0x8016C450 are
// that overlay's data, and the same addresses hold other overlays' data the
// rest of the time. It runs on the VI thread without a lock, as the match
// code expects (it re-reads the fields on every call).
//
// Triple damage: between two ticks, a fall of the value (+0x26) or the shown
// value (+0x28) of records 1-3 is applied twice more (clamped at 0), so every
// loss counts three times. A record counts as a live wrestler only while its
// move-entry word (+0x2F0) points into guest memory; the routine starts
// watching a record afresh whenever the switch, the overlay or the record
// was absent, so no fall is counted across those gaps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "zarnet/config.hpp"

namespace qrv::cheats {

inline constexpr const char* config_id = "game";
inline constexpr const char* config_name = "Cheats";

// Option ids of the switches.
inline constexpr const char* option_unlock_all_wrestlers = "unlock_all_wrestlers";
inline constexpr const char* option_no_damage = "no_damage";
inline constexpr const char* option_special_ready = "special_ready";
inline constexpr const char* option_weak_opponents = "weak_opponents";
inline constexpr const char* option_triple_damage = "triple_damage";

// Wrestler records of the match overlay.
inline constexpr uint32_t wrestler_records_address = 0x8016C450;
inline constexpr uint32_t wrestler_record_size = 788;
inline constexpr uint32_t match_overlay_address = 0x800E6AF0;
inline constexpr const char* match_overlay_name = "ovl_d";

struct CheatSwitches {
    bool unlock_all_wrestlers = false;
    bool no_damage = false;
    bool special_ready = false;
    bool weak_opponents = false;
    bool triple_damage = false;
    bool any_match_cheat() const { return no_damage || special_ready || weak_opponents || triple_damage; }
};

// The option set behind the Cheats tab: five switches, all off by default,
// no confirmation. Main thread, at start-up (the settings registry keeps it).
zarnet::config::Config create_cheats_config();

// How the switches find the option set: the settings registry's lookup by
// id, which throws when no option set has that id. Set once at start-up,
// before the game threads run. Without one the switches read as off.
using ConfigLookup = std::function<zarnet::config::Config&(const std::string& id)>;
void set_config_lookup(ConfigLookup lookup);

// The switches as the option set holds them now; a missing option set or
// option reads as off. Any thread.
CheatSwitches read_cheat_switches();

// True while section "ovl_d" is loaded at 0x800E6AF0.
bool match_overlay_resident();

// The per-VI routine over guest memory `rdram`.
class CheatRoutine {
public:
    // Applies `switches` when the match overlay is resident. VI thread.
    void on_vi(uint8_t* rdram, const CheatSwitches& switches);

    // Forgets the watched values (the game left the match or restarted).
    void reset();

private:
    struct Watch {
        bool valid = false;
        int16_t value = 0;       // +0x26
        int16_t shown_value = 0; // +0x28
    };
    void apply(uint8_t* rdram, const CheatSwitches& switches);
    Watch watches_[3];
};

} // namespace qrv::cheats
