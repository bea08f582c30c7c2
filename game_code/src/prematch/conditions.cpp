// Pre-match scene logic (ovl_c): the condition scripts of the availability
// bits. A script is a short byte program from the cartridge that says when
// its entry is earned; the interpreter runs it against the match just set up
// or played, reading game state only.
#include <array>

#include "prematch_calls.hpp"

using namespace game_code::prematch::logic;

GAME_DECL(80009A04);
GAME_DECL(8000A014);
GAME_DECL(8000A270);
GAME_DECL(800FB074);
GAME_DECL_IN(8011BB50, ovl_c);

namespace {

constexpr uint32_t kScripts = 0x80170E80;     // + 4b: script of availability bit b
constexpr uint32_t kPlayerId = 0x8009C1C8;    // s16, then the second entry id
constexpr uint32_t kScheduleStep = 0x8009C1D2;
constexpr uint32_t kStepDetail = 0x8009C1D3;
constexpr uint32_t kStatusBytes = 0x8009C1D6;
constexpr uint32_t kHolders = 0x8009C39C;     // + A: holder slot A's first index
constexpr uint32_t kMatchSelection = 0x800A1B90;
constexpr uint32_t kMatchTypes = 0x800B5D3E;  // + 58r
constexpr uint32_t kSlotHeaders = 0x80176400; // + 34 slot
constexpr uint32_t kSlotByte = 0x800A4AB4;
constexpr uint32_t kChallengeWord = 0x8017661C;
constexpr uint32_t kChallengeSide = 0x80178FB4;
constexpr uint32_t kWins = 0x8009C1B8, kDraws = 0x8009C1BA;
constexpr uint32_t kRelated = 2;

// A script never needs more; one that runs past this is broken data and fails.
constexpr uint32_t kScriptLimit = 256;

bool team_match(const uint8_t* rdram) { return (u16(rdram, st::kGameState) & 0x20) != 0; }

// The entries taking part as the record table lists them.
int32_t record_entries(const uint8_t* rdram) {
    const int32_t n = s16(rdram, st::kEntrantCount) * (team_match(rdram) ? 2 : 1);
    return std::min(n, kRecordEntries);
}

// 0 when entry `id` has a related entry of the kind the scripts ask about.
int32_t related_query(uint8_t* rdram, zarnet_context* ctx, int32_t id) {
    return PM_CALL(8000A014, uint32_t(id), kRelated) != 0 ? 0 : -1;
}

// Whether no listed entry has such a related entry. An empty or negative
// record id counts as having none: the original recursed into this same
// scan for it and never came back.
bool none_related(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t n = record_entries(rdram);
    for (int32_t i = 0; i < n; ++i) {
        const int16_t id = s16(rdram, kRecordTable + 12 * uint32_t(i));
        if (id >= 0 && related_query(rdram, ctx, id) == 0) return false;
    }
    return true;
}

enum class Match { kNo, kYes, kOverrun };

struct Script {
    uint8_t* rdram;
    zarnet_context* ctx;
    uint32_t start;
    std::array<int32_t, 4> p{};

    bool inside(uint32_t at) const { return at - start < kScriptLimit; }

    // One element of kind `kind` at `at` against slot k; `at` moves past it.
    bool element(uint32_t& at, uint32_t kind, uint8_t e, int32_t k) {
        switch (kind) {
        case 9: case 11: case 23: case 25: {
            const uint8_t e2 = u8(rdram, at++);
            // A pair needs a following slot: against the last slot it is nothing.
            if (k >= 3) return false;
            return (e == p[k] && e2 == p[k + 1]) || (e == p[k + 1] && e2 == p[k]);
        }
        case 10: case 22:
            return e == p[k];
        case 12: case 24:
            return p[k] == 0 || PM_CALL(80009A04, uint32_t(p[k])) == int32_t(e) - 1;
        default:
            return false;
        }
    }

    Match list(uint32_t at, uint32_t kind, int32_t k) {
        while (inside(at)) {
            uint8_t e = u8(rdram, at++);
            if (e == 0) return Match::kNo;
            if (e == 0xFF) {
                if (!inside(at + 1)) return Match::kOverrun;
                kind = u8(rdram, at++);
                e = u8(rdram, at++);
                if (e == 0) return Match::kNo;
            }
            if (!inside(at) && (kind == 9 || kind == 11 || kind == 23 || kind == 25)) return Match::kOverrun;
            if (element(at, kind, e, k)) return Match::kYes;
        }
        return Match::kOverrun;
    }
};

} // namespace

// a0 = entry id (signed halfword): 0 when the entry has a related entry of
// the kind the scripts ask about, else -1. A negative id asks the same of
// the entries in the record table.
GAME_FUNC_IN(ovl_c, 80156404, 0xA0) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const int16_t id = int16_t(U32(ctx->r4));
    const int32_t r = id >= 0 ? related_query(rdram, ctx, id) : none_related(rdram, ctx) ? -1 : 0;
    leave(rdram, ctx, fr);
    ctx->r2 = r;
}

// a0 = availability bit, a1 = unlock pass mode: 0 when the bit's conditions
// are not met; -1 when the script runs to its end, 1 when a list decides.
GAME_FUNC_IN(ovl_c, 801564A4, 0x1320) {
    const Saved fr = enter(rdram, ctx, 0x40);
    const uint32_t local = fr.sp + 0x18; // the 8-byte record of the entry sums
    const uint32_t bit = U32(ctx->r4), mode = U32(ctx->r5);
    Script s{rdram, ctx, u32(rdram, kScripts + 4 * bit)};
    for (int k = 0; k < 4; ++k) {
        if (k < 2 || team_match(rdram)) s.p[k] = PM_CALL(8000A2B0, u32(rdram, st::kParticipants + 4 * uint32_t(k)));
    }
    int32_t v = -1;
    uint32_t at = s.start;
    const auto byte = [&]() -> int32_t { return s.inside(at) ? u8(rdram, at++) : -1; };
    const auto decided = [](Match m) { return m == Match::kYes ? 1 : 0; };
    int32_t r = 0;
    for (;;) {
        const int32_t op = byte();
        if (op == 0) {
            r = -1;
            break;
        }
        if (op < 0 || op > 26) break;
        bool pass = true;
        int32_t a = 0;
        if (op <= 6 || op == 13 || op == 14 || op == 15 || op == 16 || op == 18 || op == 19) {
            a = byte();
            if (a < 0) break;
        }
        if (op == 1) {
            pass = PM_CALL_IN(8011BB50, ovl_c) == a;
            if (pass && a == 1) {
                s.p[0] = PM_CALL(8000A2B0, uint32_t(int32_t(s16(rdram, kPlayerId))));
                s.p[1] = PM_CALL(8000A2B0, uint32_t(int32_t(s16(rdram, kPlayerId + 2))));
            }
        } else if (op == 2) {
            pass = (uint32_t(a) & u16(rdram, st::kGameState)) != 0;
        } else if (op == 3) {
            if (mode == uint32_t(a)) v = u8(rdram, a == 2 ? kStepDetail : kScheduleStep);
            else if (mode == 2 && a == 1) v = u8(rdram, kScheduleStep);
            else pass = false;
        } else if (op == 4) {
            pass = v == a;
        } else if (op == 5) {
            pass = u8(rdram, kStatusBytes + uint32_t(a)) == 5;
        } else if (op == 6) {
            const uint8_t type = u8(rdram, kMatchTypes + 58 * uint32_t(u8(rdram, kMatchSelection)));
            pass = (type & 0x78) == (a + 1) * 16 && u8(rdram, kHolders + uint32_t(a)) == s.p[0];
        } else if (op == 7) {
            const uint8_t h = u8(rdram, kHolders);
            pass = s.p[0] == h && u8(rdram, kHolders + 1) == h && u8(rdram, kHolders + 2) == h;
        } else if (op == 8) {
            pass = s32(rdram, st::kSelection) >= 0;
        } else if (op == 9 || op == 10) {
            Match m = s.list(at, uint32_t(op), 0);
            if (m == Match::kNo) m = s.list(at, uint32_t(op), op == 9 ? 2 : 1);
            r = decided(m);
            break;
        } else if (op == 11 || (op >= 22 && op <= 25)) {
            r = decided(s.list(at, uint32_t(op), 0));
            break;
        } else if (op == 12) {
            const int32_t slots = team_match(rdram) ? 4 : 2;
            r = 1;
            for (int32_t k = 0; k < slots && r == 1; ++k) r = decided(s.list(at, 12, k));
            break;
        } else if (op == 13) {
            const uint32_t slot = u8(rdram, kSlotByte);
            pass = u8(rdram, kSlotHeaders + 34 * slot + 0x1F) == a;
        } else if (op == 14) {
            const int32_t kind = byte();
            if (kind < 0) break;
            if (s32(rdram, kChallengeWord) != a) break;
            if (s32(rdram, kChallengeSide) == 1) {
                if (u32(rdram, st::kControllers + 4) == 0) break;
                s.p[0] = s.p[1];
            } else if (u32(rdram, st::kControllers) == 0) {
                break;
            }
            r = decided(s.list(at, uint32_t(kind), 0));
            break;
        } else if (op == 15) {
            const int32_t kind = byte();
            if (kind < 0) break;
            if (kind == 0) {
                r = u16(rdram, kWins) + u16(rdram, kDraws) >= a ? 1 : 0;
            } else if (u32(rdram, st::kControllers) != 0 && u16(rdram, kWins) >= a) {
                r = decided(s.list(at, uint32_t(kind), 0));
            }
            break;
        } else if (op == 16) {
            int32_t sum = 0, e;
            while ((e = byte()) > 0) {
                PM_CALL(800FB074, uint32_t(e), local);
                sum += s16(rdram, local + 6);
            }
            r = e == 0 && sum >= a ? 1 : 0;
            break;
        } else if (op == 17) {
            pass = none_related(rdram, ctx);
        } else if (op == 19) {
            int32_t count = 0;
            for (uint32_t i = 1; i <= 98; ++i) {
                const int32_t k = PM_CALL(8000A3AC, uint32_t(PM_CALL(8000A270, i)));
                if (k != 0 && PM_CALL(800F4668, uint32_t(k - 1)) != 0) ++count;
            }
            pass = count >= a;
        } else if (op == 20) {
            pass = (u32(rdram, st::kResultWord) & 0x1E000000) != 0;
        } else if (op == 21) {
            pass = u32(rdram, st::kControllers) != 0;
        } else if (op == 26) {
            const int32_t x = PM_CALL(8000A270, uint32_t(s.p[0]));
            pass = x < 0 ? none_related(rdram, ctx) : PM_CALL(8000A014, uint32_t(x), kRelated) == 0;
        }
        if (!pass) break;
    }
    leave(rdram, ctx, fr);
    ctx->r2 = r;
}
