// The match flow's wrestler loop and the step of one wrestler (its input from
// the pad or the action planner, the state step, the motion flags), the
// wrestler record set-up with the hit-history rings, the match start line-up
// with its listed closing-loop entries, and the clock, three-count and
// second count of the running match.
#include <algorithm>
#include <cstdio>

#include "game_code/ovl_d_frames.hpp"
#include "match_flow.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;
namespace lineup_frame = game_code::ovl_d_frames::lineup;

namespace {

// Handlers and planner states that ask to be run again in the same frame are
// taken at their word this often; then the request waits for the next frame.
constexpr int kRepeats = 16;

// The flag belongs to the caller's loop, not to a wrestler, so the planner and the state step each
// report once per program run, for whichever wrestler gets there first.
void say_once(bool& said, int32_t i, const char* what) {
    if (said) return;
    said = true;
    std::fprintf(stderr,
                 "[gorm64vx] Wrestler %d asked for its %s again more than %d times in one frame; the rest waits for the "
                 "next frame\n",
                 i, what, kRepeats);
}

// Bit 0x1 of the flags is shared by the planner and the state step, so it must be read right after
// the call whose request is wanted.
bool asks_again(const uint8_t* rdram, uint32_t r) { return (u16(rdram, r + W::kFlagsB) & 0x1) != 0; }

// The planner (or the state step) for wrestler i, again while its record asks.
void run_planner(uint8_t* rdram, zarnet_context* ctx, int32_t i) {
    static bool said = false;
    const uint32_t r = record_of(i);
    for (int n = 0;; ++n) {
        args(ctx, uint32_t(i));
        GAME_CALL(800FC1D4);
        if (!asks_again(rdram, r)) return;
        // The test comes after the call, so the limit allows the first run plus kRepeats repeats,
        // 17 runs with 16. Clearing the bit matters as well as returning: left set, it could be
        // taken for a request of the state step that follows.
        if (n == kRepeats) {
            and16(rdram, r + W::kFlagsB, 0xFFFE);
            say_once(said, i, "action planner");
            return;
        }
    }
}

// Same scheme as run_planner. Both ways out leave bit 0x1 clear, so the repeat pass in 8012A86C
// answers requests raised after this loop, by the rest of this step or by another wrestler's step.
void run_state_step(uint8_t* rdram, zarnet_context* ctx, int32_t i) {
    static bool said = false;
    const uint32_t r = record_of(i);
    for (int n = 0;; ++n) {
        args(ctx, uint32_t(i));
        GAME_CALL(800F3A00);
        if (!asks_again(rdram, r)) return;
        if (n == kRepeats) {
            and16(rdram, r + W::kFlagsB, 0xFFFE);
            say_once(said, i, "state step");
            return;
        }
    }
}

// Goes through the guest call to 8012AC30, which marks the record as stepped at its end. A record
// with slot -1 returns before that mark, so later passes may call it again, and it returns at once
// each time.
void step(uint8_t* rdram, zarnet_context* ctx, int32_t i) {
    args(ctx, uint32_t(i));
    GAME_CALL(8012AC30);
}

// Bit 0x2 is valid for one frame: 8012A86C clears it before its first pass and 8012AC30 sets it.
bool stepped(const uint8_t* rdram, int32_t i) { return (u16(rdram, record_of(i) + W::kFlagsB) & 0x2) != 0; }

int32_t absolute(uint8_t* rdram, zarnet_context* ctx, int32_t v) {
    args(ctx, uint32_t(v));
    GAME_CALL(8013F4A0);
    return result_of(ctx);
}

// Rows are indexed by wrestler, not by pad. Pad and planner input both end up here, so what
// follows the input stage reads one place whoever drives the wrestler.
uint32_t input_row(int32_t i) { return kInputRows + kInputRowSize * uint32_t(i); }
// Each history is 16 halfwords, newest first; four of them make up the 128 bytes that mode 0 of
// the loop clears.
uint32_t history(int32_t i) { return kStateHistory + 32 * uint32_t(i); }

} // namespace

// ---- the wrestler loop -------------------------------------------------------------------

// Mode 0 resets the step rotation and the state histories; mode 1 steps the
// four wrestlers (leaders first with those they lead, then the rest, then
// those that asked to be stepped again) and runs the per-frame services.
GAME_FUNC(ovl_d, 8012A86C, 0x3C4) {
    const int32_t mode = int32_t(arg_of(ctx, 0));
    if (mode == 0) {
        put32(rdram, kRotation, 0);
        for (uint32_t o = 0; o < 128; o += 4) put32(rdram, kStateHistory + o, 0);
        return;
    }
    if (mode != 1) return;
    // Clears bit 0x2 (stepped) and bit 0x10 (record the state even if unchanged). This has to
    // precede the passes, or last frame's marks would make them skip wrestlers.
    for (int32_t i = 0; i < 4; ++i) and16(rdram, record_of(i) + W::kFlagsB, uint16_t(~0x12));
    GAME_CALL(80141248);
    // The rotation moves the starting wrestler by one each frame so that none is always first:
    // with s = 3 the order is 3, 0, 1, 2. It is read once here, and all three passes use the same
    // order.
    const int32_t s = s32(rdram, kRotation);
    for (int32_t n = 0; n < 4; ++n) {
        const int32_t i = (s + n) & 3;
        const uint32_t r = record_of(i);
        // Bit 0x4 marks a leader. A leader that was already stepped as another's held wrestler is
        // skipped, together with the ones it leads.
        if (!(u16(rdram, r + W::kFlagsB) & 0x4) || stepped(rdram, i)) continue;
        step(rdram, ctx, i);
        for (uint32_t lead : {W::kHeld1, W::kHeld2}) {
            // Read after the leader's own step, so a link made or dropped in that step counts in
            // this frame. The value -1 means no one is held.
            const int32_t j = s32(rdram, r + lead);
            if (j != -1 && !stepped(rdram, j)) step(rdram, ctx, j);
        }
    }
    // Catches everyone the leader pass left out. The stepped mark keeps a wrestler from getting
    // two steps from these first two passes.
    for (int32_t n = 0; n < 4; ++n) {
        const int32_t i = (s + n) & 3;
        if (!stepped(rdram, i)) step(rdram, ctx, i);
    }
    // This pass ignores the stepped mark on purpose: a request bit still set here earns a second
    // full step, input included. There is one such extra step per wrestler, with no further loop.
    for (int32_t n = 0; n < 4; ++n) {
        const int32_t i = (s + n) & 3;
        if (asks_again(rdram, record_of(i))) step(rdram, ctx, i);
    }
    put32(rdram, kRotation, uint32_t((s + 1) & 3));
    {
        // The first call takes an address for its result, so it needs a word in guest memory; the
        // frame supplies it at offset 16, and the second call gets the word read back from there.
        Frame frame(ctx, 24);
        for (int32_t i = 0; i < 4; ++i) {
            const uint32_t r = record_of(i);
            if (!(u16(rdram, r + kTurnToward) & 0x200)) continue;
            args(ctx, r, record_of(s32(rdram, r + W::kOpponent)), frame.at(16), 0);
            GAME_CALL(800F9320);
            args(ctx, r, u32(rdram, frame.at(16)), 341, 0);
            GAME_CALL(800F9494);
        }
    }
    GAME_CALL(80150738);
    GAME_CALL(80150B6C);
    for (int32_t i = 0; i < 4; ++i) {
        // The inverse of control bit 4, written after all steps so that a pad/planner toggle made
        // in this frame already shows.
        put8(rdram, kPadDriven + uint32_t(i), (u8(rdram, record_of(i) + W::kControl) & 4) ? 0 : 1);
    }
    GAME_CALL(80140D18);
    GAME_CALL(80141E40);
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t r = record_of(i), h = history(i);
        const int16_t t = s16(rdram, r + W::kState);
        // States 1 and 51 never enter the history, so the states before and after them stand next
        // to each other in it.
        if (t == 1 || t == 51) continue;
        // An unchanged state is recorded once, unless bit 0x10 asks for a new entry, which lets
        // the same state appear twice in a row.
        if (t == s16(rdram, h) && !(u16(rdram, r + W::kFlagsB) & 0x10)) continue;
        // Copies from the old end so that no entry is overwritten before it has moved; the
        // sixteenth drops out. A history of 7, 3 with new state 12 becomes 12, 7, 3.
        for (uint32_t k = 15; k >= 1; --k) put16(rdram, h + 2 * k, u16(rdram, h + 2 * (k - 1)));
        put16(rdram, h, uint16_t(t));
    }
}

// One wrestler's step: its input from its pad (and the Z + C toggle between
// pad and planner) or from its action planner, the state step, the motion
// window and end flags.
GAME_FUNC(ovl_d, 8012AC30, 0x5C8) {
    const int32_t i = int32_t(arg_of(ctx, 0));
    const uint32_t r = record_of(i), row = input_row(i);
    // An empty slot leaves before any input is read and before the stepped bit is set.
    if (s16(rdram, r + W::kSlot) == -1) return;
    // With option bit 0x8000 the pads are not read and the toggle cannot happen; the row then
    // changes only through the planner branch below.
    if (!(option_word(rdram) & 0x8000)) {
        const int32_t p = s32(rdram, kPadNumbers + 4 * uint32_t(i));
        const uint32_t block = pad(p);
        put16(rdram, row + Row::kHeld, u16(rdram, block + kPadHeld));
        put16(rdram, row + Row::kPressed, u16(rdram, block + kPadPressed));
        // The call gets the address of the row's copy, not of the pad block. The toggle test
        // further down still looks at the raw pad words.
        args(ctx, uint32_t(p), row + Row::kHeld);
        GAME_CALL(80143D30);
        args(ctx, uint32_t(p), row + Row::kPressed);
        GAME_CALL(80143D30);
        // The stick bytes are signed and must be widened with their sign. A byte of 0xF6 is -10;
        // without the sign it would be stored as 246 and count as deflected below.
        put16(rdram, row + Row::kStickX, uint16_t(int16_t(s8(rdram, block + kPadStickX))));
        put16(rdram, row + Row::kStickY, uint16_t(int16_t(s8(rdram, block + kPadStickY))));
        // Z must be newly pressed while at least one C button is held, so holding both toggles
        // once rather than every frame.
        if ((u16(rdram, block + kPadPressed) & 0x2000) && (u16(rdram, block + kPadHeld) & 0x000F)) {
            const uint32_t option = option_word(rdram);
            // The toggle is refused under option bits 0x200 and 0x10000, under 0x100 for a
            // wrestler with neither of control bits 1 and 2, and when 0x400 and 0x800 are set
            // together.
            bool allowed = (option & 0x10200) == 0;
            if ((option & 0x100) && (u8(rdram, r + W::kControl) & 3) == 0) allowed = false;
            if ((option & 0x400) && (option & 0x800)) allowed = false;
            if (allowed) {
                const uint8_t control = uint8_t(u8(rdram, r + W::kControl) ^ 4);
                put8(rdram, r + W::kControl, control);
                // Handing over to the planner zeroes the first word of its context before
                // run_planner is called below; handing back to the pad leaves the context alone.
                if (control & 4) put32(rdram, kActionContexts + kActionContextSize * uint32_t(i), 0);
                // Tally byte 0 stands for pad, byte 1 for planner. The other byte is not cleared,
                // so a wrestler driven both ways during the match ends with both set.
                if (option & 0x400) put8(rdram, tally(i) + ((control & 4) ? 1 : 0), 1);
            }
        }
    }
    // Control is read again here, so a toggle made just above takes effect in this same frame. The
    // planner's output replaces whatever the pad wrote to the row.
    if (u8(rdram, r + W::kControl) & 4) {
        run_planner(rdram, ctx, i);
        const uint32_t plan = kActionContexts + kActionContextSize * uint32_t(i);
        put16(rdram, row + Row::kHeld, u16(rdram, plan + 0x0C));
        put16(rdram, row + Row::kPressed, u16(rdram, plan + 0x0E));
        put16(rdram, row + Row::kStickX, uint16_t(int16_t(s8(rdram, plan + 0x12))));
        put16(rdram, row + Row::kStickY, uint16_t(int16_t(s8(rdram, plan + 0x13))));
    }
    // The threshold is strict: 40 is still neutral, 41 or -41 is deflected. The Y axis is only
    // looked at when X is neutral.
    const bool deflected = absolute(rdram, ctx, s16(rdram, row + Row::kStickX)) > 40 ||
                           absolute(rdram, ctx, s16(rdram, row + Row::kStickY)) > 40;
    put8(rdram, row + Row::kInput, deflected ? 1 : 0);
    args(ctx, uint32_t(i));
    GAME_CALL(80143E38);
    run_state_step(rdram, ctx, i);

    // Read after the state step, which may have changed the motion or its frame. Frame 0 counts as
    // 1, so a window starting at 1 already matches.
    int32_t f = s16(rdram, r + W::kFrame);
    if (f == 0) f = 1;
    const bool ended = f >= int32_t(u8(rdram, r + kLastFrame)) && s16(rdram, r + W::kMotion) != 7826;
    // Bit 0x1 records that the motion window was reached, bit 0x200 that the motion has ended.
    // With a window of 10 to 20 and a last frame of 30, frame 12 sets 0x1, and frame 30 then sets
    // only 0x200. If 0x1 was not set before the end, the end also calls 801413FC.
    if (!(u16(rdram, r + W::kFlagsA) & 0x1)) {
        if (ended) {
            or16(rdram, r + W::kFlagsA, 0x200);
            args(ctx, r);
            GAME_CALL(801413FC);
        }
        // The flags are read again because the end branch has just changed them: a motion marked
        // as ended does not open its window, even if the last frame lies inside it.
        if (!(u16(rdram, r + W::kFlagsA) & 0x200) && int32_t(u8(rdram, r + kWindowFirst)) <= f &&
            f <= int32_t(u8(rdram, r + kWindowLast))) {
            or16(rdram, r + W::kFlagsA, 0x1);
        }
    } else if (ended) {
        or16(rdram, r + W::kFlagsA, 0x200);
    }
    // Must stay the last action: until it is set, the passes of 8012A86C treat the wrestler as not
    // yet stepped.
    or16(rdram, r + W::kFlagsB, 0x2);
}

// ---- wrestler records and hit-history rings ------------------------------------------------

// Puts wrestler a0's record into its starting condition with slot value a1:
// mode 0 at the start of a match (values from the carry-over block), mode 1
// for a new entrant, mode 2 at a round change (keeps the values).
GAME_FUNC(ovl_d, 80129C74, 0x2E8) {
    // Init modes differ in what survives. Mode 1 leaves state and sub-state as they are, mode 2
    // leaves value, ceiling, factors and fall count; links, meter and hit ring are reset in all of
    // them.
    const int32_t i = int32_t(arg_of(ctx, 0)), mode = int32_t(arg_of(ctx, 2));
    const uint32_t r = record_of(i);
    // Written early because 80125510, called near the end, finds the ring through this field.
    put16(rdram, r + W::kIndex, uint16_t(i));
    put32(rdram, r + W::kHolder, 0);
    put32(rdram, r + W::kRelated, 0);
    put32(rdram, r + W::kActsOn, 0xFFFFFFFFu);
    put16(rdram, r + W::kSlot, uint16_t(arg_of(ctx, 1)));
    if (mode != 1) {
        put16(rdram, r + W::kState, 0);
        put16(rdram, r + W::kSubState, 0);
    }
    put16(rdram, r + W::kMeter, 50);
    for (uint32_t o : {0x30u, 0x32u, 0x36u, 0x3Au}) put16(rdram, r + o, 0);
    put16(rdram, r + 0x38, 0xFFFF);
    for (uint32_t o : {0x5Cu, 0x5Eu, 0x60u, 0x62u, 0x68u, 0x80u, 0x94u}) put16(rdram, r + o, 0);
    for (uint32_t o : {0x6Du, 0x6Fu, 0x70u, 0x71u, 0x72u, 0x74u, 0x78u, 0x79u, 0x7Au}) put8(rdram, r + o, 0);
    put16(rdram, r + kFinisher, 0xFFFF);
    putf(rdram, r + W::kPosY, 90.0f);
    // The value -1 means no held wrestler, which is what the leader pass of 8012A86C tests for; 0
    // would name wrestler 0.
    put32(rdram, r + W::kHeld1, 0xFFFFFFFFu);
    put32(rdram, r + W::kHeld2, 0xFFFFFFFFu);
    put32(rdram, r + kRingIndex, 0);
    const int32_t n = s8(rdram, kCounterOn);
    // The counter is in use only with mode bit 0x10000 and a nonzero setting, which then picks the
    // start value from the table. A round change keeps the running counter; without the setting it
    // becomes -1 in every mode.
    if ((mode_word(rdram) & 0x10000) && n != 0) {
        if (mode != 2) put32(rdram, r + W::kCounter, uint32_t(int32_t(s16(rdram, kCounterStarts + 2 * uint32_t(n)))));
    } else {
        put32(rdram, r + W::kCounter, 0xFFFFFFFFu);
    }
    if (mode != 2) {
        put32(rdram, r + kFallCount, 0);
        put8(rdram, r + W::kRecoveryFlags, 0);
        if (mode == 0) {
            // Carry-over byte 0 fills both ceiling and value, so a wrestler starts at its ceiling.
            // Byte 6 is not used here; the line-up reads it after this call.
            const uint32_t c = carry_over(i);
            put16(rdram, r + W::kCeiling, u8(rdram, c));
            put16(rdram, r + W::kValue, u8(rdram, c));
            // The factors are not in carry-over order: bytes 1 to 5 holding 10, 20, 30, 40, 50
            // give factors 10, 40, 20, 30, 50.
            const uint32_t parts[5] = {1, 4, 2, 3, 5};
            for (uint32_t k = 0; k < 5; ++k) putf(rdram, r + W::kFactors + 4 * k, float(u8(rdram, c + parts[k])));
            put8(rdram, r + W::kKindIndex, u8(rdram, c + 7));
        } else if (mode == 1) {
            put16(rdram, r + W::kCeiling, 255);
            put16(rdram, r + W::kValue, 255);
            put8(rdram, r + W::kKindIndex, 0);
            for (uint32_t k = 0; k < 5; ++k) putf(rdram, r + W::kFactors + 4 * k, 50.0f);
            // Keeps control bits 0x4, 0x8 and 0x10 and drops the two lowest, the ones the line-up
            // tests under option bit 0x100.
            and8(rdram, r + W::kControl, 0x1C);
        }
        put32(rdram, r + W::kParamRow, kParamRows + 60 * uint32_t(i));
        put32(rdram, r + W::kJointBuffer, kJointBuffers + 400 * uint32_t(i));
        // Takes the value just set by mode 0 or 1, so it has to come after both branches.
        put16(rdram, r + 0x96, u16(rdram, r + W::kValue));
        args(ctx, uint32_t(i), uint32_t(int32_t(s16(rdram, r + W::kValue))));
        GAME_CALL(800FBFA0);
        args(ctx, uint32_t(i));
        GAME_CALL(800FA2FC);
    }
    args(ctx, r);
    GAME_CALL(80125510);
    args(ctx, r, 0);
    GAME_CALL(801308E0);
    args(ctx, r, 0);
    GAME_CALL(801309F4);
    args(ctx, r, 0);
    GAME_CALL(801306C0);
}

// Empties the record's hit-history ring and points it at its own 60 bytes.
GAME_FUNC(ovl_d, 80125510, 0x58) {
    const uint32_t r = arg_of(ctx, 0);
    put32(rdram, r + kRingIndex, 0);
    // The ring is chosen by the record's index field, not by the record's address, so that field
    // must be right before the call. A pair takes two bytes, so 60 bytes hold 30 pairs.
    const uint32_t ring = kRings + 60 * uint32_t(int32_t(s16(rdram, r + W::kIndex)));
    put32(rdram, r + kRing, ring);
    for (uint32_t o = 0; o < 60; ++o) put8(rdram, ring + o, 0);
}

// One clock second: every ring moves to its next pair, which starts empty.
GAME_FUNC(ovl_d, 80125568, 0x78) {
    // Runs from advance_both when the match clock completes a second. Emptying the pair it moves
    // to discards the oldest second, so the ring covers a sliding span that includes the current,
    // unfinished second. All four records are moved, so each needs the pointer that 80125510
    // stores.
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t r = record_of(i);
        int32_t n = s32(rdram, r + kRingIndex) + 1;
        if (n == kRingSlots) n = 0;
        put32(rdram, r + kRingIndex, uint32_t(n));
        const uint32_t pair = u32(rdram, r + kRing) + 2 * uint32_t(n);
        put8(rdram, pair, 0);
        put8(rdram, pair + 1, 0);
    }
}

// A hit of a1 into the ring's current pair (mode a2 = 0 only).
GAME_FUNC(ovl_d, 801255E0, 0x50) {
    const uint32_t r = arg_of(ctx, 0), amount = arg_of(ctx, 1);
    // A zero amount is not counted as a hit, so it cannot pull the average down.
    if (arg_of(ctx, 2) != 0 || amount == 0) return;
    const uint32_t pair = u32(rdram, r + kRing) + 2 * u32(rdram, r + kRingIndex);
    // The pair is a hit count followed by a sum of amounts. Both are bytes and wrap at 256: a sum
    // of 250 plus a hit of 10 is stored as 4.
    put8(rdram, pair, uint8_t(u8(rdram, pair) + 1));
    put8(rdram, pair + 1, uint8_t(u8(rdram, pair + 1) + amount));
}

// The ring's hit count into the word at a1 and the average hit into a2.
GAME_FUNC(ovl_d, 80125630, 0x94) {
    const uint32_t r = arg_of(ctx, 0), count_at = arg_of(ctx, 1), average_at = arg_of(ctx, 2);
    const uint32_t ring = u32(rdram, r + kRing);
    put32(rdram, count_at, 0);
    int32_t count = 0, total = 0;
    for (uint32_t k = 0; k < uint32_t(kRingSlots); ++k) {
        count += u8(rdram, ring + 2 * k);
        put32(rdram, count_at, uint32_t(count));
        total += u8(rdram, ring + 2 * k + 1);
    }
    // Integer division drops the fraction: 3 hits with a total of 50 give 16. An empty ring gives
    // 0 instead of dividing by zero.
    put32(rdram, average_at, count == 0 ? 0 : uint32_t(zarnet_arith::div_s32(total, count)));
}

// ---- the match start line-up -------------------------------------------------------------

namespace {

// A table entry is two floats, X then Z, which is why the tables are indexed in steps of 8 bytes.
// The height is untouched and stays at the 90 of the record set-up unless the caller changes it.
void place(uint8_t* rdram, uint32_t r, uint32_t table_entry) {
    putf(rdram, r + W::kPosX, f32(rdram, table_entry));
    putf(rdram, r + W::kPosZ, f32(rdram, table_entry + 4));
}

// Control bit 0x8 is what the second count and the random starting values test for; the same bit
// in the other flag word is set along with it.
void take_part(uint8_t* rdram, uint32_t r) {
    or8(rdram, r + W::kControl, 0x8);
    or16(rdram, r + W::kFlagsA, 0x8);
}

int32_t pad_number(const uint8_t* rdram, int32_t i) { return s32(rdram, kPadNumbers + 4 * uint32_t(i)); }

// The registers of the closing loop for the slot in s0.
void lineup_loop_registers(zarnet_context* ctx, int32_t slot) {
    // The loop entries take their state from registers alone, so these must be set before the tail
    // call. r4 is an offset from the first record, while r3 is a full tally address.
    ctx->r4 = S32(kRecordSize * uint32_t(slot));
    ctx->r3 = S32(tally(slot));
    ctx->r5 = 1;
    ctx->r16 = S32(slot);
}

} // namespace

// Lines the four wrestlers up at the start of a match.
GAME_FUNC(ovl_d, 80129F5C, 0x910) {
    // The frame opened here is not closed in this function: each path tail-calls on to 8012A840,
    // which restores the saved registers and releases it.
    const uint32_t base = open_saved_frame(rdram, ctx, lineup_frame::kSize, lineup_frame::kS0, lineup_frame::kSaved,
                                           lineup_frame::kRa);
    put32(rdram, base + lineup_frame::kS8, U32(ctx->r30));
    const uint32_t option = option_word(rdram);
    const bool side_layout = (mode_word(rdram) & 0x40) != 0;
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t r = record_of(i), at = 8 * uint32_t(i);
        // Has to come before the option handling, since it zeroes the recovery flags and sets
        // height and slot, which the lines below add to or replace.
        init_record(rdram, ctx, i, participant(rdram, i), 0);
        // Repeats without a limit until the call returns nonzero.
        do {
            args(ctx, uint32_t(i));
            GAME_CALL(800FA3BC);
        } while (U32(ctx->r2) == 0);
        if (u32(rdram, kPlannerMasks + 4 * uint32_t(i)) & option) or8(rdram, r + W::kControl, 0x4);
        if (u32(rdram, kMarkMasks + 4 * uint32_t(i)) & option) or8(rdram, r + W::kControl, 0x10);
        const uint8_t carried = u8(rdram, carry_over(i) + 6);
        // The two carried bits change places: carried 2 gives flag 1, and carried 1 gives flag 2.
        if (carried & 2) or8(rdram, r + W::kRecoveryFlags, 1);
        if (carried & 1) or8(rdram, r + W::kRecoveryFlags, 2);
        if (option & 0x100) {
            const uint8_t b = u8(rdram, r + W::kControl);
            // Under option bit 0x100 control bit 2 wins over bit 1. Such a wrestler is put at X 0,
            // Z 1500; wrestler 2 gets opponent 1 and partner 0, wrestler 3 opponent 0 and partner
            // 1.
            if (b & 2) {
                putf(rdram, r + W::kPosX, 0.0f);
                putf(rdram, r + W::kPosY, 0.0f);
                putf(rdram, r + W::kPosZ, 1500.0f);
                put32(rdram, r + W::kOpponent, uint32_t((i & 1) ^ 1));
                put32(rdram, r + W::kPartner, uint32_t(i & 1));
                or16(rdram, r + W::kFlagsA, 0x20);
            } else if (b & 1) {
                or16(rdram, r + W::kFlagsA, 0x20);
                place(rdram, r, kSecondOfPairPositions + at);
                putf(rdram, r + W::kPosY, 0.0f);
                // Opponent and partner are the same wrestler here: 0 for wrestler 2, 1 for
                // wrestler 3.
                put32(rdram, r + W::kOpponent, uint32_t(i & 1));
                put32(rdram, r + W::kPartner, uint32_t(i & 1));
            } else {
                take_part(rdram, r);
                place(rdram, r, kPairPositions + at);
                // The pair itself: wrestler 0 has opponent 1 and partner 2, wrestler 1 has
                // opponent 0 and partner 3.
                put32(rdram, r + W::kOpponent, uint32_t(i ^ 1));
                put32(rdram, r + W::kPartner, uint32_t(i | 2));
            }
        }
        if (option & 0x10400) {
            take_part(rdram, r);
            place(rdram, r, kQueuePositions + at);
            // With option bit 0x400 the opponents are 0 with 3 and 1 with 2; otherwise a signed
            // byte per wrestler names the opponent. The partner is the wrestler itself, meaning
            // none.
            put32(rdram, r + W::kOpponent,
                  uint32_t((option & 0x400) ? (i ^ 3) : int32_t(s8(rdram, kPartnerBytes + uint32_t(i)))));
            put32(rdram, r + W::kPartner, uint32_t(i));
        }
        if (option & 0x200) {
            put32(rdram, r + W::kPartner, uint32_t(i ^ 1));
            // Wrestler 2 without a wrestler 3 becomes its own partner and gets a position of its
            // own.
            if (i == 2 && participant(rdram, 3) == -1) {
                put32(rdram, r + W::kPartner, 2);
                place(rdram, r, kLoneSlotPosition);
            } else if (!side_layout) {
                if ((i & 1) == 0) {
                    place(rdram, r, kEvenPositions + at);
                } else {
                    // Flag 0x10 marks the odd wrestlers, which do not take part at first in this
                    // layout. The heading loop below uses it to turn them by their sector instead
                    // of toward an opponent.
                    or16(rdram, r + W::kFlagsA, 0x10);
                    place(rdram, r, kOddPositions + at);
                }
            } else {
                place(rdram, r, kSidePositions + at);
            }
            if (!side_layout) {
                if ((i & 1) == 0) take_part(rdram, r);
                // Gives 2 for wrestlers 0 and 1 and 0 for wrestlers 2 and 3, so everyone faces the
                // even wrestler of the other side, the one that takes part.
                put32(rdram, r + W::kOpponent, uint32_t(~i & 2));
            } else {
                put32(rdram, r + W::kOpponent, uint32_t(i ^ 2));
                take_part(rdram, r);
                // In the side layout 0 faces 2 and 1 faces 3; if 3 is empty, wrestler 1 faces 2 as
                // well.
                if (i == 1 && participant(rdram, 3) == -1) put32(rdram, r + W::kOpponent, 2);
            }
            if (!side_layout) {
                // Two partners with the same pad number cannot both follow it, so the one not
                // taking part goes to the planner. In the side layout, where both take part, it is
                // the odd one.
                if (!(u8(rdram, r + W::kControl) & 0x8) && pad_number(rdram, i) == pad_number(rdram, i ^ 1)) {
                    or8(rdram, r + W::kControl, 0x4);
                }
            } else if ((i & 1) && pad_number(rdram, i) == pad_number(rdram, i - 1)) {
                or8(rdram, r + W::kControl, 0x4);
            }
        }
        put32(rdram, kCountValue, 0);
        put32(rdram, kCounted, 0xFFFFFFFFu);
        reset_clock(rdram, ctx, count_clock(i));
    }
    // A separate loop because a heading needs the opponent's position: wrestler 0 may face
    // wrestler 2, which the first loop places only later.
    for (int32_t i = 0; i < 4; ++i) {
        const uint32_t r = record_of(i);
        int32_t heading;
        if (!(u16(rdram, r + W::kFlagsA) & 0x10)) {
            const uint32_t partner = record_of(s32(rdram, r + W::kOpponent));
            heading = heading_of_vector(rdram, ctx, r + W::kPosX, partner + W::kPosX, base + lineup_frame::kVector);
        } else {
            heading = s32(rdram, kQuarterHeadings + 4 * uint32_t(sector_of(rdram, ctx, r + W::kPosX)));
        }
        put32(rdram, r + W::kFacing, uint32_t(heading));
    }
    if (option & 0x100) {
        for (int32_t i = 2; i < 4; ++i) {
            const uint32_t r = record_of(i), pair = record_of(i & 1);
            if (!(u8(rdram, r + W::kControl) & 2)) continue;
            // The waiting wrestler's slot value moves to the record of the pair member it belongs
            // to, and its own slot becomes -1, which makes 8012AC30 return at once for it. The
            // pair member is then its own partner.
            put16(rdram, pair + kEntrant, u16(rdram, r + W::kSlot));
            put16(rdram, r + W::kSlot, 0xFFFF);
            put32(rdram, pair + W::kPartner, uint32_t(i & 1));
            args(ctx, uint32_t(i), 0);
            GAME_CALL(800159A8);
        }
    }
    if (option & 0x400) {
        if (!(option & 0x40000)) {
            // Entries 0 to 3 are the wrestlers already lined up, so the queue goes on at 4.
            put32(rdram, kQueueNext, 4);
            put32(rdram, kQueueCount, u32(rdram, kQueuedEntrants));
        } else {
            for (int32_t i = 0; i < 4; ++i) {
                if (u8(rdram, kRunLengths + uint32_t(i)) == 1) or8(rdram, record_of(i) + W::kSwitch, 0x4);
            }
        }
    }
    if (option & 0x8000) {
        for (int32_t i = 0; i < 4; ++i) {
            const uint32_t r = record_of(i);
            if (!(u8(rdram, r + W::kControl) & 0x8)) continue;
            // Value and ceiling share one draw from 0 to 255, and the meter comes from a second
            // draw. The order of the draws is part of the result, since each one advances the
            // random sequence.
            const uint16_t v = uint16_t(draw(rdram, ctx) & 0xFF);
            put16(rdram, r + W::kValue, v);
            put16(rdram, r + W::kCeiling, v);
            put16(rdram, r + W::kMeter, uint16_t(draw(rdram, ctx) % 90 + 5));
        }
    }
    // Pad numbers come in counted from 1, with 0 for none, and leave counted from 0, as 8012AC30
    // uses them. This must follow the shared-pad tests above, because afterwards none and the
    // first pad are both 0.
    if (!(option & 0x10400)) {
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t p = pad_number(rdram, i);
            put32(rdram, kPadNumbers + 4 * uint32_t(i), uint32_t(p - 1 > 0 ? p - 1 : 0));
        }
        if (option & 0x100) {
            put32(rdram, kPadNumbers + 8, 2);
            put32(rdram, kPadNumbers + 12, 3);
        }
    } else {
        // The highest number counted from 1 is also the first free one counted from 0. Wrestlers
        // without a pad get numbers from there on: 2, 0, 1, 0 becomes 1, 2, 0, 3.
        int32_t next = 0;
        for (int32_t i = 0; i < 4; ++i) next = std::max(next, pad_number(rdram, i));
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t p = pad_number(rdram, i);
            put32(rdram, kPadNumbers + 4 * uint32_t(i), uint32_t(p == 0 ? next++ : p - 1));
        }
    }
    if (option & 0x400) {
        lineup_loop_registers(ctx, 0);
        GAME_TAIL_CALL(8012A798);
    }
    // 8012A840 restores the s registers but not the return address, so it is loaded here; the
    // closing loop does the same on its own way out.
    ctx->r31 = S32(u32(rdram, base + lineup_frame::kRa));
    GAME_TAIL_CALL_IN(8012A840, ovl_d);
}

// The closing loop's body for the slot in s0: the tally row at v1 marks the
// wrestler pad- or planner-driven with the value in a1.
GAME_FUNC(ovl_d, 8012A798, 0xD4) {
    // Writes both bytes of the row, so exactly one is set for a nonzero mark. The toggle in
    // 8012AC30 later adds to the same two bytes.
    const uint32_t row = U32(ctx->r3), mark = U32(ctx->r5) & 0xFF;
    const bool planner = (u8(rdram, kRecords + U32(ctx->r4) + W::kControl) & 4) != 0;
    put8(rdram, row + 0, planner ? 0 : uint8_t(mark));
    put8(rdram, row + 1, planner ? uint8_t(mark) : 0);
    GAME_TAIL_CALL_IN(8012A7C0, ovl_d);
}

GAME_FUNC_IN(ovl_d, 8012A7C0, 0xAC) {
    const uint32_t row = U32(ctx->r3);
    // Clears bytes 2 to 0x17 only: the two marks before them are already written, and the word at
    // 0x18 follows in the next entry.
    for (uint32_t o = 2; o < 0x18; ++o) put8(rdram, row + o, 0);
    GAME_TAIL_CALL_IN(8012A818, ovl_d);
}

GAME_FUNC_IN(ovl_d, 8012A818, 0x54) {
    put32(rdram, U32(ctx->r3) + 0x18, u8(rdram, kRecords + U32(ctx->r4) + kDataIndex));
    const int32_t next = int32_t(U32(ctx->r16)) + 1;
    // Slot, record offset and tally address must advance together, since the next pass through
    // 8012A798 sees nothing but these registers.
    ctx->r16 = S32(next);
    ctx->r4 = S32(U32(ctx->r4) + kRecordSize);
    ctx->r3 = S32(U32(ctx->r3) + kTallySize);
    if (next < 4) {
        GAME_TAIL_CALL(8012A798);
    }
    ctx->r31 = S32(u32(rdram, sp(ctx) + lineup_frame::kRa));
    GAME_TAIL_CALL_IN(8012A840, ovl_d);
}

// The line-up's return: s0-s8 back, the frame released.
GAME_FUNC_IN(ovl_d, 8012A840, 0x2C) {
    const uint32_t base = sp(ctx);
    gpr* s = &ctx->r16;
    // Walks the context's registers upward from s0, relying on their being stored one after
    // another. s8 is r30, outside that run, so it is restored separately.
    for (int k = 0; k < lineup_frame::kSaved; ++k) s[k] = S32(u32(rdram, base + lineup_frame::kS0 + 4 * uint32_t(k)));
    ctx->r30 = S32(u32(rdram, base + lineup_frame::kS8));
    pop_frame(ctx, lineup_frame::kSize);
}

// ---- clocks and counts ----------------------------------------------------------------------

// The three-count of the wrestler that carries the count flag: one step per
// 60 (slow count) or 30 frames with its cue and sound; at three the
// wrestler's event bit 0x8.
GAME_FUNC(ovl_d, 8012875C, 0x330) {
    const int32_t counted = s32(rdram, kCounted);
    if (counted == -1) {
        const int32_t start = s8(rdram, kSecondCountStarts + uint32_t(int32_t(s8(rdram, kSecondCountSetting))));
        // A three-count can begin only while the second count stands at its start value, that is,
        // while no second count is in progress.
        if (s32(rdram, kSecondCount) != start) return;
        for (int32_t i = 0; i < 4; ++i) {
            if (in_use(rdram, i) && (u16(rdram, record_of(i) + kTurnToward) & 0x400)) {
                // The first wrestler in slot order with the flag is taken. Its clock starts to
                // advance with the next call, since this one returns.
                put32(rdram, kCounted, uint32_t(i));
                break;
            }
        }
        return;
    }
    const uint32_t r = record_of(counted), clock = count_clock(counted);
    const bool slow = (mode_word(rdram) & 0x80000) != 0;
    // A value of 50 or more mutes the count's sounds, but the cue calls still run.
    const bool quiet = s16(rdram, r + W::kValue) >= 50;
    if (u16(rdram, r + kTurnToward) & 0x400) {
        advance_clock(rdram, ctx, clock, slow ? 60 : 30);
        const int32_t c = s32(rdram, clock + 4);
        // The clock advances every frame, but cue and sound belong to a change of the count, so an
        // unchanged count ends here.
        if (c == s32(rdram, kCountValue)) return;
        put32(rdram, kCountValue, uint32_t(c));
        args(ctx, uint32_t(c));
        GAME_CALL(800EE7E8);
        if (!quiet) placed_sound(rdram, ctx, counted, s16(rdram, kCountSounds + 2 * uint32_t(c)));
        // Count and clock are cleared together with the event bit, so the next call looks for a
        // new wrestler and starts from zero.
        if (c == 3) {
            put32(rdram, kCountValue, 0);
            put32(rdram, kCounted, 0xFFFFFFFFu);
            or16(rdram, r + W::kFlags68, 0x8);
            reset_clock(rdram, ctx, clock);
        }
        return;
    }
    GAME_CALL(800EE774);
    // The flag has gone, so the count is broken off. If that happens late in the second step, from
    // 45 on in a slow count or 20 in a normal one, an extra cue and two sounds follow.
    if (s32(rdram, clock + 4) == 2 && s32(rdram, clock + 8) >= (slow ? 45 : 20)) {
        GAME_CALL(800EF898);
        if (!quiet) {
            placed_sound(rdram, ctx, counted, 48);
            placed_sound(rdram, ctx, counted, 226);
        }
    }
    put32(rdram, kCounted, 0xFFFFFFFFu);
    put32(rdram, kCountValue, 0);
    reset_clock(rdram, ctx, clock);
}

namespace {

// The clocks' limits without a time limit: the match clock stops at 1000
// minutes, the elapsed clock wraps at 60; the elapsed clock is shown.
void open_ended_clock(uint8_t* rdram, zarnet_context* ctx) {
    if (s32(rdram, kMatchClock) >= 1000) {
        args(ctx, kMatchClock, 1000, 0);
        GAME_CALL(801497C0);
    }
    if (s32(rdram, kElapsedClock) >= 60) reset_clock(rdram, ctx, kElapsedClock);
    show_clock(rdram, ctx, kElapsedClock);
}

// Both clocks take one step per frame, but the hit rings follow the match clock alone. The result
// tells whether that clock has just completed a second.
bool advance_both(uint8_t* rdram, zarnet_context* ctx) {
    advance_clock(rdram, ctx, kElapsedClock, 30);
    const bool second = advance_clock(rdram, ctx, kMatchClock, 30);
    if (second) GAME_CALL(80125568);
    return second;
}

// State 49 from sub-state 4 on; 80128CD4 holds back the end of a round while one of the first two
// wrestlers is in it.
bool holds_round(const uint8_t* rdram, int32_t i) {
    const uint32_t r = record_of(i);
    return s16(rdram, r + W::kState) == 49 && s16(rdram, r + W::kSubState) >= 4;
}

} // namespace

// The match clock: the clocks, the rings every second, the late-match
// chance, the shown clock and the end of regulation (v0 = 1, or the
// decision's result) at the time limit or a round's end.
GAME_FUNC(ovl_d, 80128CD4, 0x348) {
    const uint32_t mode = mode_word(rdram);
    ctx->r2 = 0;
    if (!(mode & 0x10000)) {
        // advance_both must stay first in the condition, because it moves the clocks as a side
        // effect. The rest limits the late-match chance to one trial per second from minute 10 on.
        if (advance_both(rdram, ctx) && (mode & 0x200) && s32(rdram, kMatchClock) > 9) {
            const uint16_t late = u16(rdram, kLateMatch);
            if (!(option_word(rdram) & 0x1000)) {
                if (chance(rdram, ctx, 500)) put16(rdram, kLateMatch, uint16_t(u16(rdram, kLateMatch) | 0x30));
            } else if (!(late & 0x100)) {
                // With option bit 0x1000 there is a single trial: bit 0x100 is set before the
                // draw, whatever its outcome. The word is read again afterwards so that this bit
                // is kept.
                put16(rdram, kLateMatch, uint16_t(late | 0x100));
                if (chance(rdram, ctx, 250)) put16(rdram, kLateMatch, uint16_t(u16(rdram, kLateMatch) | 0x30));
            }
        }
        const int32_t limit = s8(rdram, kTimeLimit);
        // Setting 0 means no time limit; other settings index the table of limits.
        if (u8(rdram, kTimeLimit) == 0) {
            open_ended_clock(rdram, ctx);
            ctx->r2 = 0;
            return;
        }
        show_clock(rdram, ctx, kMatchClock);
        if (s32(rdram, kMatchClock) != s8(rdram, kTimeLimits + uint32_t(limit))) {
            ctx->r2 = 0;
            return;
        }
        if (option_word(rdram) & 0x8000) {
            // Under option bit 0x8000 time running out sets the end bit and returns 1, with
            // neither the sound nor a decision.
            set_end_bits(rdram, 0x10);
            ctx->r2 = 1;
            return;
        }
        sound_effect(rdram, ctx, 1);
        ctx->r2 = S32(decide(rdram, ctx, 0x4000));
        return;
    }
    // End bit 0x4, set below when the round's time is up, stops both clocks. The match clock then
    // stays at the limit, so the comparison below holds again in later frames while the end is
    // held back.
    if (!(end_byte(rdram) & 0x4)) advance_both(rdram, ctx);
    if (u8(rdram, kRoundTime) == 0) {
        open_ended_clock(rdram, ctx);
        ctx->r2 = 0;
        return;
    }
    show_clock(rdram, ctx, kMatchClock);
    if (s32(rdram, kMatchClock) != s8(rdram, kRoundTimes + uint32_t(int32_t(s8(rdram, kRoundTime))))) {
        ctx->r2 = 0;
        return;
    }
    if (option_word(rdram) & 0x8000) {
        set_end_bits(rdram, 0x10);
        ctx->r2 = 1;
        return;
    }
    set_end_bits(rdram, 0x4);
    // The round's end waits while wrestler 0 or 1 has event bit 0x40, or is in the holding state
    // without mode bit 0x20000. Returning 0 leads back here next frame.
    const bool held = !(mode & 0x20000) && (holds_round(rdram, 0) || holds_round(rdram, 1));
    const bool pending = (u16(rdram, record_of(0) + W::kFlags68) & 0x40) || (u16(rdram, record_of(1) + W::kFlags68) & 0x40);
    if (held || pending) {
        ctx->r2 = 0;
        return;
    }
    // Before the last round, end bit 0x8 is set and the result is 1; only the last round goes on
    // to a decision.
    const int32_t last = s8(rdram, kLastRounds + uint32_t(int32_t(s8(rdram, kRoundCount))));
    if (s32(rdram, kRound) != last) {
        set_end_bits(rdram, 0x8);
        sound_effect(rdram, ctx, 1);
        ctx->r2 = 1;
        return;
    }
    sound_effect(rdram, ctx, 1);
    ctx->r2 = S32(decide(rdram, ctx, 0x4000));
}

// The second count: while a taking-part wrestler keeps location bit 0x20, a
// value counts down with a tick every 2, 3 or 4 seconds; at zero the
// decision decides the match (its result in v0).
GAME_FUNC(ovl_d, 80128AD8, 0x1FC) {
    ctx->r2 = 0;
    // These cases return without a reset, so a running three-count freezes the second count
    // instead of restarting it.
    if (u8(rdram, kSecondCountSetting) == 0 || (mode_word(rdram) & 0x4) || s32(rdram, kCounted) != -1) return;
    const int32_t start = s8(rdram, kSecondCountStarts + uint32_t(int32_t(s8(rdram, kSecondCountSetting))));
    bool found = false;
    for (int32_t i = 0; i < 4 && !found; ++i) {
        const uint32_t r = record_of(i);
        found = in_use(rdram, i) && (u16(rdram, r + W::kFlagsA) & 0x20) && (u8(rdram, r + W::kControl) & 0x8);
    }
    if (!found) {
        GAME_CALL(800EEE7C);
        reset_clock(rdram, ctx, kSecondClock);
        // Back to the start value, which 8012875C requires before it will begin a three-count.
        put32(rdram, kSecondCount, uint32_t(start));
        ctx->r2 = 0;
        return;
    }
    GAME_CALL(800FB8A8);
    // A nonzero answer pauses the count: value and clock both stay as they are.
    if (U32(ctx->r2) != 0) {
        ctx->r2 = 0;
        return;
    }
    const int32_t n = s32(rdram, kSecondCount);
    if (n != 0) {
        advance_clock(rdram, ctx, kSecondClock, 30);
        // The ticks slow down toward the end: 2 seconds while 6 or more remain, 3 from 5 to 3,
        // then 4. A start of 10 takes 5 x 2 + 3 x 3 + 2 x 4 = 27 seconds.
        const int32_t interval = n <= 2 ? 4 : n <= 5 ? 3 : 2;
        ctx->r2 = 0;
        if (s32(rdram, kSecondClock + 4) != interval) return;
        put32(rdram, kSecondCount, uint32_t(n - 1));
        reset_clock(rdram, ctx, kSecondClock);
        // Turns the countdown into a rising number: with a start of 10 the first tick passes 1 and
        // the last passes 10.
        args(ctx, uint32_t(start - (n - 1)));
        GAME_CALL(800EEF44);
        ctx->r2 = 0;
        // The tick that reaches zero goes on to the decision in the same frame. A count already at
        // zero comes straight here without touching the clock.
        if (n - 1 != 0) return;
    }
    const int32_t r = decide(rdram, ctx, 0x10000);
    if (r == 1) sound_effect(rdram, ctx, 1);
    ctx->r2 = S32(r);
}
