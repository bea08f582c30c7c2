// Pre-match scene logic (ovl_c): the unlock pass. After a match or a
// schedule step it asks the condition scripts which entries not yet
// available have earned it, makes them available and lists them for the
// announcement. An entry the challenge table names must be won first: the
// pass sets up a challenge match against it and finishes on the next call,
// after that match.
#include "prematch_match_list.hpp"
#include "prematch_settings.hpp"

using namespace game_code::prematch::logic;
using namespace game_code::prematch::settings;
namespace ml = game_code::prematch::match_list;

GAME_DECL(8000A270);
GAME_DECL(800F46A4);
GAME_DECL(800F67F0);
GAME_DECL(8014B3C0);
GAME_DECL(8014C81C);
GAME_DECL(8014E994);
GAME_DECL(80149C04);
GAME_DECL(80165EE0);
GAME_DECL(80166C34);
GAME_DECL_IN(8011BB50, ovl_c);
GAME_DECL_IN(801564A4, ovl_c);
GAME_DECL_IN(8015782C, ovl_c);
GAME_DECL_IN(80157A34, ovl_c);

namespace {

constexpr uint32_t kUnlocked = 0x800A3F90;   // availability bit numbers, 0xFF ends
constexpr uint32_t kChallenges = 0x80170F7C; // 4 bytes: bit, challenger, second, team nibble
constexpr uint32_t kResumeA1 = 0x8009C194, kResumeA2 = 0x800A3144, kResumeA3 = 0x800A3408;
constexpr uint32_t kSetupBytes = 0x80105B44; // by schedule word bits 18-19
constexpr uint16_t kChallengeFlag = 0x2000;
constexpr int32_t kBits = 63;
constexpr uint32_t kListMode = 5, kAfterMatch = 0;
constexpr int32_t kNoFallback = 9; // the a1 that lets a pass with nothing new stay

// The challenge-table entry whose byte `field` is v, or 0: the table ends
// at an entry without a challenger.
uint32_t challenge(const uint8_t* rdram, uint32_t field, uint32_t v) {
    for (uint32_t e = kChallenges; u8(rdram, e + 1) != 0; e += 4) {
        if (u8(rdram, e + field) == v) return e;
    }
    return 0;
}

uint32_t participant(uint32_t j) { return st::kParticipants + 4 * j; }
uint32_t companion(uint32_t j) { return st::kCompanions + 4 * j; }
uint32_t controller(uint32_t j) { return st::kControllers + 4 * j; }

// Participant j and roster place j get entry id `id` in variant `v`.
void seat(uint8_t* rdram, uint32_t j, uint32_t id, uint32_t v) {
    put32(rdram, participant(j), id);
    put16(rdram, st::kRosterIds + 2 * j, uint16_t(id));
    put32(rdram, companion(j), v);
    put8(rdram, st::kRosterVariants + j, uint8_t(v));
}

struct Pass {
    uint8_t* rdram;
    zarnet_context* ctx;
    uint32_t a1, a2, a3;
    int32_t fallback;

    // Extends the list at `count` with every bit now earned in list mode,
    // through the pass itself as the game does; v0 the new length.
    int32_t extend(int32_t count) {
        stack_words(rdram, ctx, {0});
        return PM_CALL_IN(80157A34, ovl_c, kListMode, uint32_t(count), 0, 0);
    }

    // The flow words for the panel that announces the list, or the
    // fallback panel when nothing was made available and a1 allows it.
    int32_t finish(bool saved) {
        if (!saved && int32_t(a1) == kNoFallback) return fallback;
        const int32_t nibble = PM_CALL_IN(8011BB50, ovl_c);
        if (nibble == 1) {
            const uint32_t w = u32(rdram, kSchedule + 4 * uint32_t(u8(rdram, kStep)));
            put8(rdram, st::kMatchSetup, u8(rdram, kSetupBytes + ((w >> 18) & 3)));
        } else if (nibble == 11) {
            put8(rdram, st::kMatchSetup, u8(rdram, ml::header(ml::slot(rdram)) + ml::kHeaderType));
        }
        put32(rdram, st::kRulesWord, 0);
        put32(rdram, st::kRequestArg1, a1);
        put32(rdram, st::kRequestArg2, a2);
        put32(rdram, st::kRequestArg3, a3);
        PM_CALL(80166C34, 0xFFFFFFFF);
        return PM_CALL(80165EE0, 0x1F);
    }

    int32_t scan(uint32_t mode) {
        int32_t count = 0;
        uint32_t challenged = 0; // bit + 1
        for (int32_t i = 0; i < kBits; ++i) {
            if (PM_CALL(800F4668, uint32_t(i)) != 0) continue;
            if (PM_CALL_IN(801564A4, ovl_c, uint32_t(i), mode) == 0) continue;
            if (challenge(rdram, 0, uint32_t(i)) != 0) {
                if (challenged == 0) challenged = uint32_t(i) + 1;
                continue;
            }
            // Bits met after a challenge are listed but wait for it.
            if (challenged == 0) PM_CALL(800F46A4, uint32_t(i));
            put8(rdram, kUnlocked + uint32_t(count), uint8_t(i));
            ++count;
        }
        if (count != 0 && challenged == 0) count = extend(count);
        bool saved = false;
        if (challenged == 0 && count != 0) {
            PM_CALL(800F67F0);
            saved = true;
        }
        put8(rdram, kUnlocked + uint32_t(count), 0xFF);
        if (challenged != 0) {
            put8(rdram, kResumeA2, uint8_t(a2));
            put8(rdram, kResumeA1, uint8_t(a1));
            put8(rdram, kResumeA3, uint8_t(a3));
            return PM_CALL_IN(8015782C, ovl_c, challenged - 1);
        }
        return finish(saved);
    }

    // After the challenge match: what was listed becomes available, and the
    // challenged entry too when the challenge was won.
    int32_t end_challenge() {
        int32_t n = 0;
        for (uint8_t b; (b = u8(rdram, kUnlocked + uint32_t(n))) != 0xFF; ++n) PM_CALL(800F46A4, b);
        if (PM_CALL(8014E994) == 2) {
            const int32_t x = PM_CALL(8000A2B0, u32(rdram, participant(0)));
            static bool reported = false;
            if (const uint32_t e = challenge(rdram, 1, uint32_t(x))) {
                put8(rdram, kUnlocked + uint32_t(n), u8(rdram, e));
                PM_CALL(800F46A4, u8(rdram, e));
                n = extend(n + 1);
            } else {
                report_once(reported, "unlock pass found no challenge for the winner's entry", x);
            }
        }
        a2 = u8(rdram, kResumeA2);
        a1 = u8(rdram, kResumeA1);
        a3 = u8(rdram, kResumeA3);
        put32(rdram, st::kResultWord, 0);
        put16(rdram, st::kGameState, uint16_t(u16(rdram, st::kGameState) & ~kChallengeFlag));
        bool saved = false;
        if (n != 0) {
            PM_CALL(800F67F0);
            saved = true;
        }
        put8(rdram, kUnlocked + uint32_t(n), 0xFF);
        return finish(saved);
    }

    int32_t after_match() {
        const uint16_t state = u16(rdram, st::kGameState);
        bool controlled = false;
        for (uint32_t j = 0; j < 4; ++j) controlled = controlled || s32(rdram, controller(j)) > 0;
        if (PM_CALL_IN(8011BB50, ovl_c) == 11 || (state & 0x40) || controlled) {
            return (u16(rdram, st::kGameState) & kChallengeFlag) ? end_challenge() : scan(kAfterMatch);
        }
        return finish(false);
    }
};

} // namespace

// a0 = mode (0 after a match, 1-3 at other points of the flow, 5 to extend
// a list), a1-a3 = the flow request argument words, stack word = the panel
// to stay on when nothing is new and a1 = 9. v0 = the next panel id; in
// mode 5 the new list length (a1 = the length so far).
GAME_FUNC_IN(ovl_c, 80157A34, 0x4B8) {
    const int32_t fallback = s32(rdram, sp(ctx) + 16);
    const uint32_t mode = U32(ctx->r4);
    Pass p{rdram, ctx, U32(ctx->r5), U32(ctx->r6), U32(ctx->r7), fallback};
    const Saved fr = enter(rdram, ctx, 0x28);
    int32_t r;
    if (mode == kListMode) {
        int32_t n = int32_t(p.a1);
        for (int32_t i = 0; i < kBits; ++i) {
            if (PM_CALL(800F4668, uint32_t(i)) != 0) continue;
            if (PM_CALL_IN(801564A4, ovl_c, uint32_t(i), kListMode) == 0) continue;
            PM_CALL(800F46A4, uint32_t(i));
            put8(rdram, kUnlocked + uint32_t(n), uint8_t(i));
            ++n;
        }
        r = n;
    } else if (mode == kAfterMatch) {
        r = p.after_match();
    } else {
        r = p.scan(mode);
    }
    leave(rdram, ctx, fr);
    ctx->r2 = r;
}

// a0 = availability bit of a challenge-table entry: sets up the challenge
// match against its challenger (the player's side from the settings block
// in game state 1) and v0 = 32, the panel that starts it.
GAME_FUNC_IN(ovl_c, 8015782C, 0x208) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t e = challenge(rdram, 0, U32(ctx->r4) & 0xFF);
    int32_t r = -1;
    static bool reported = false;
    if (e == 0) {
        report_once(reported, "unlock pass found no challenge for availability bit", int32_t(U32(ctx->r4)));
    } else {
        const bool team = (u8(rdram, e + 3) & 0xF) == 1;
        put16(rdram, st::kGameState,
              uint16_t((u16(rdram, st::kGameState) & 0xFF0F) | kChallengeFlag | (team ? 0x20 : 0x10)));
        if (PM_CALL_IN(8011BB50, ovl_c) == 1) {
            if (team) {
                put32(rdram, controller(2), 1);
                put32(rdram, controller(3), 1);
                seat(rdram, 2, u16(rdram, kPlayerId), u8(rdram, kPlayerVariant) & 3);
                seat(rdram, 3, u16(rdram, kSecondId), u8(rdram, kSecondVariant) & 3);
            } else {
                put32(rdram, controller(1), 1);
                seat(rdram, 1, u16(rdram, kPlayerId), u8(rdram, kPlayerVariant) & 3);
            }
        } else {
            const uint32_t first = u32(rdram, participant(0));
            if (uint32_t(PM_CALL(8000A270, u8(rdram, e + 2))) == first) {
                seat(rdram, 1, first, u32(rdram, companion(0)) & 3);
            }
            put32(rdram, controller(1), 1);
        }
        put32(rdram, participant(0), uint32_t(PM_CALL(8000A270, u8(rdram, e + 1))));
        put32(rdram, companion(0), 0);
        put32(rdram, controller(0), 0);
        if (team) {
            put32(rdram, participant(1), uint32_t(PM_CALL(8000A270, u8(rdram, e + 2))));
            put32(rdram, companion(1), 0);
            put32(rdram, controller(1), 0);
        }
        PM_CALL(80149C04);
        PM_CALL(8014B3C0, 0);
        PM_CALL(8014C81C, 1);
        r = PM_CALL(80165EE0, 0x34);
    }
    leave(rdram, ctx, fr);
    ctx->r2 = r;
}

// v0 = the challenge-table entry of the entry in participant slot 0, or 0.
GAME_FUNC_IN(ovl_c, 801577C4, 0x68) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const int32_t x = PM_CALL(8000A2B0, u32(rdram, participant(0)));
    const uint32_t e = challenge(rdram, 1, uint32_t(x));
    leave(rdram, ctx, fr);
    ctx->r2 = S32(e);
}
