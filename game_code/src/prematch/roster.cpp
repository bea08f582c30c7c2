// Pre-match scene logic (ovl_c): the roster the match loads its entrants
// from. Up to 40 places, each an entry id, a variant and a 305-byte data
// record; in the single layout the two partner slots are filled from the
// designated partners or drawn from related entries; every place gets a
// level.
#include <array>

#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;

GAME_DECL(8000A014);
GAME_DECL(8000A270);
GAME_DECL(8000A2B0);
GAME_DECL(8000B748);
GAME_DECL(80032050);
GAME_DECL(8014BCC8);
GAME_DECL(8014CA04);
GAME_DECL(8014D030);
GAME_DECL_IN(801577C4, ovl_c);

namespace {

constexpr uint32_t kPlaces = 40;
constexpr uint32_t kRecordSize = 305;
constexpr uint32_t kOptionFlags = 0x800A44D8; // word: 0x200 draws partners
constexpr uint32_t kLevelChoice = 0x800A4051; // byte: default level choice
constexpr uint32_t kLevelMap = 0x8017071C;    // byte per level choice
constexpr uint32_t kLevelRows = 0x8017017C;   // 39 rows of 4 bytes: +0 key, +1 choice
constexpr uint32_t kLevelRowCount = 39;
constexpr uint32_t kRowKeys = 0x8009C1DB;     // keys of rows 0..19
constexpr uint32_t kDesignatedPartner = 34;
// Drawing a partner tries lists until a selectable entry outside the table
// turns up; resident data that offers none would keep it drawing forever.
constexpr uint32_t kPartnerTries = 256;

int32_t participant(const uint8_t* rdram, uint32_t j) { return s32(rdram, st::kParticipants + 4 * j); }

void empty_place(uint8_t* rdram, uint32_t i) {
    put8(rdram, st::kRosterVariants + i, 0xFF);
    put16(rdram, st::kRosterIds + 2 * i, 0x00FF);
}

void load_record(uint8_t* rdram, zarnet_context* ctx, uint32_t id, uint32_t variant, uint32_t i) {
    PM_CALL(8000B748, id, variant, st::kRosterRecords + kRecordSize * i);
}

// A partner the table can take: selectable and not already a participant.
bool acceptable(uint8_t* rdram, zarnet_context* ctx, int32_t p) {
    if (p == 0 || PM_CALL(8014D030, uint32_t(p)) == 0) return false;
    for (uint32_t j = 0; j < 4; ++j) {
        if (participant(rdram, j) == p) return false;
    }
    return true;
}

void take_partner(uint8_t* rdram, zarnet_context* ctx, uint32_t slot, int32_t p, uint8_t variant) {
    put16(rdram, st::kRosterIds + 2 * slot, uint16_t(p));
    put32(rdram, st::kParticipants + 4 * slot, uint32_t(p));
    put8(rdram, st::kRosterVariants + slot, variant);
    put32(rdram, st::kCompanions + 4 * slot, variant);
    load_record(rdram, ctx, uint32_t(p), variant, slot);
}

} // namespace

// a0 unused: the roster from the field, the single layout (with partners
// outside mode 1) or the four participant slots; then the levels.
GAME_FUNC(ovl_c, 8014CD98, 0x220) {
    const Saved fr = enter(rdram, ctx, 0x28);
    const uint16_t gs = u16(rdram, st::kGameState);
    const uint32_t m = gs & 0xF;
    for (uint32_t a = 0; a < kPlaces * kRecordSize; ++a) put8(rdram, st::kRosterRecords + a, 0);
    uint32_t filled;
    if (gs & 0x40) {
        // The field set-up filled the places; more than 40 would run into
        // the level bytes behind the records.
        filled = uint32_t(std::clamp(s32(rdram, st::kFieldSize), 0, int32_t(kPlaces)));
        for (uint32_t i = 0; i < filled; ++i)
            load_record(rdram, ctx, u16(rdram, st::kRosterIds + 2 * i), u8(rdram, st::kRosterVariants + i), i);
    } else if (gs & 0x10) {
        for (uint32_t j = 0; j < 2; ++j) {
            const uint32_t id = u32(rdram, st::kParticipants + 4 * j);
            const uint32_t variant = u32(rdram, st::kCompanions + 4 * j);
            put16(rdram, st::kRosterIds + 2 * j, uint16_t(id));
            put8(rdram, st::kRosterVariants + j, uint8_t(variant));
            load_record(rdram, ctx, id, variant, j);
        }
        put32(rdram, st::kParticipants + 12, 0xFFFFFFFF);
        put32(rdram, st::kParticipants + 8, 0xFFFFFFFF);
        // Mode 1 leaves places 2 and 3 as they were.
        if (m != 1) PM_CALL(8014CA04);
        filled = 4;
    } else {
        for (uint32_t j = 0; j < 4; ++j) {
            const int32_t id = participant(rdram, j);
            if (id > 0) {
                const uint32_t variant = u32(rdram, st::kCompanions + 4 * j);
                put16(rdram, st::kRosterIds + 2 * j, uint16_t(id));
                put8(rdram, st::kRosterVariants + j, uint8_t(variant));
                load_record(rdram, ctx, uint32_t(id), variant, j);
            } else {
                empty_place(rdram, j);
            }
        }
        filled = 4;
    }
    for (uint32_t i = filled; i < kPlaces; ++i) empty_place(rdram, i);
    PM_CALL(8014BCC8);
    leave(rdram, ctx, fr);
}

// Partners for slots 2 and 3: each first-side participant's designated
// partner, else (rule flag 0x200) one drawn from the related-entry lists of
// the other first-side participant or at random.
GAME_FUNC(ovl_c, 8014CA04, 0x394) {
    const Saved fr = enter(rdram, ctx, 0x38);
    for (uint32_t j = 0; j < 2; ++j) {
        put16(rdram, st::kRosterIds + 2 * (2 + j), 0);
        put8(rdram, st::kRosterVariants + 2 + j, 0);
    }
    for (uint32_t j = 0; j < 2; ++j) {
        const int32_t index = PM_CALL(8000A014, uint32_t(participant(rdram, j)), kDesignatedPartner);
        const int32_t p = PM_CALL(8000A270, uint32_t(index));
        if (acceptable(rdram, ctx, p)) take_partner(rdram, ctx, 2 + j, p, 3);
    }
    if (u32(rdram, kOptionFlags) & 0x200) {
        for (uint32_t j = 0; j < 2; ++j) {
            if (u16(rdram, st::kRosterIds + 2 * (2 + j)) != 0) continue;
            std::array<bool, 3> tried{}; // lists 31, 32, 33
            for (uint32_t attempt = 0; attempt < kPartnerTries; ++attempt) {
                const uint32_t r = draw(rdram, ctx) % 100;
                const uint32_t first = r < 50 ? 0 : r < 80 ? 1 : 2;
                int32_t list = -1;
                for (uint32_t l = first; l < 3; ++l) {
                    if (!tried[l]) {
                        tried[l] = true;
                        list = int32_t(31 + l);
                        break;
                    }
                }
                const int32_t index = list >= 0
                                          ? PM_CALL(8000A014, uint32_t(participant(rdram, 1 - j)), uint32_t(list))
                                          : int32_t(1 + draw(rdram, ctx) % 98);
                const int32_t p = PM_CALL(8000A270, uint32_t(index));
                if (acceptable(rdram, ctx, p)) {
                    take_partner(rdram, ctx, 2 + j, p, 0);
                    break;
                }
            }
        }
    }
    leave(rdram, ctx, fr);
}

// The level of every place from its level choice: the challenge row of
// participant 0, the entry's own row in mode 1, else the default choice.
GAME_FUNC(ovl_c, 8014BCC8, 0x140) {
    const Saved fr = enter(rdram, ctx, 0x28);
    const uint16_t gs = u16(rdram, st::kGameState);
    for (uint32_t i = 0; i < kPlaces; ++i) {
        uint32_t choice;
        if (gs & 0x2000) {
            const uint32_t row = uint32_t(PM_CALL_IN(801577C4, ovl_c));
            // An entry without a challenge row: the default choice rather
            // than a read at address 3.
            choice = row != 0 ? uint32_t(u8(rdram, row + 3) >> 4) : u8(rdram, kLevelChoice);
        } else if ((gs & 0xF) == 1) {
            const int32_t k = PM_CALL(8000A2B0, u16(rdram, st::kRosterIds + 2 * i));
            choice = 2;
            for (uint32_t q = 0; q < kLevelRowCount; ++q) {
                const uint32_t key = q < 20 ? u8(rdram, kRowKeys + q) : u8(rdram, kLevelRows + 4 * q);
                if (int32_t(key) == k) {
                    choice = u8(rdram, kLevelRows + 4 * q + 1);
                    break;
                }
            }
        } else {
            choice = u8(rdram, kLevelChoice);
        }
        const uint8_t level = u8(rdram, kLevelMap + choice);
        put8(rdram, st::kRosterLevels + i, level);
        if (i < 4) put16(rdram, st::kSlotLevels + 2 * i, level);
    }
    leave(rdram, ctx, fr);
}
