// Pre-match scene logic (ovl_c): the start and cancel button handlers.
// Both first move the selection onto a panel's confirming or back object
// and act from there: push the panel as a return point and hand on an
// action code or panel id, or go back (0x200); panels with an edit in
// progress undo it first.
#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace pf = game_code::prematch::state::panel_field;
namespace of = game_code::prematch::state::object_field;

// Decides what start and cancel do on a pre-match panel, by the panel id and the selected object.
// Both handlers load the same snapshot of the panel, run one case that sets a result r and perhaps
// a new selection s, and end in a shared finish step. By default r is the current panel id, which
// means staying, and s is -1, which means no new selection. Return points go through a shared
// queue and must be pushed before the call that hands control on.
GAME_DECL(801494CC);
GAME_DECL(8014A348);
GAME_DECL(80148498);
GAME_DECL(8014D830);
GAME_DECL(8014DE8C);
GAME_DECL(801504B4);
GAME_DECL(8015AD70);
GAME_DECL(8015FEE0);
GAME_DECL(80160C94);
GAME_DECL(80161564);
GAME_DECL(80162A24);
GAME_DECL(8016309C);
GAME_DECL(80164CCC);
GAME_DECL(80165920);
GAME_DECL(80166C34);

namespace {

constexpr int32_t kBack = 0x200;
constexpr uint32_t kTimer = 0x801763F0;
constexpr uint32_t kContenders = 0x800A35AC;
constexpr uint32_t kFirstPick = 0x801764B8;
constexpr uint32_t kBoardMode = 0x8009D5F0;
constexpr uint32_t kTextEntry = 0x801181C8;
constexpr uint32_t kPublished = 0x80119118;
constexpr uint32_t kSecondPublished = 0x8011911C;

// The panel the handlers work on: p, record, selection, objects, and the
// object o with its kind, action code and value.
struct Panel {
    // These are copies read once in the constructor. A call that changes the panel id or the
    // selection does not update them, so a case that needs the new value reads memory again.
    uint8_t* rdram;
    int32_t p;
    uint32_t record;
    int32_t sel;
    uint32_t objects, o;
    uint32_t k;
    int32_t a;
    uint32_t v;

    Panel(uint8_t* rd, uint32_t r, uint32_t object) : rdram(rd), record(r) {
        p = s16(rd, st::kPanelId);
        sel = s16(rd, r + pf::kHighlight);
        objects = u32(rd, r + pf::kObjects);
        // The object is the caller's choice and need not be the one at sel: the start handler
        // derives it from the highlight, the cancel handler receives it in a1.
        o = object;
        k = u16(rd, o + of::kKind);
        a = s16(rd, u32(rd, o + of::kTemplate) + 0x12);
        v = u16(rd, o + of::kValue);
    }
    uint32_t object(uint32_t n) const { return objects + object::kSize * n; }
    // Any of the low four flag bits makes an object unchoosable.
    bool choosable(uint32_t n) const { return (u16(rdram, object(n) + of::kFlags) & 0xF) == 0; }
    uint32_t kind(uint32_t n) const { return u16(rdram, object(n) + of::kKind); }
    uint16_t flags() const { return u16(rdram, record + pf::kMoving); }
    // The selection goes in the high byte and the panel in the low one: selection 4 on panel 15
    // gives 0x40F.
    uint32_t entry() const { return uint32_t(sel) << 8 | uint32_t(p); }
};

void push(uint8_t* rdram, uint32_t value) {
    int32_t slot = s16(rdram, st::kQueueCount);
    // A negative count is treated as empty. The queue has 64 places: with a count of 63 the entry
    // goes in the last one and the count returns to 0.
    if (slot <= 0) slot = 0;
    put16(rdram, st::kQueue + 2 * uint32_t(slot), uint16_t(value));
    put16(rdram, st::kQueueCount, uint16_t(slot + 1 >= 64 ? 0 : slot + 1));
}

// Back when the queue holds a return point; otherwise this panel becomes
// the only one and panel 14 follows.
int32_t push_if_empty(uint8_t* rdram, const Panel& q) {
    // The queued return point is only detected here, not removed; taking it off is left to whoever
    // receives kBack.
    if (s16(rdram, st::kQueueCount) != 0) return kBack;
    put16(rdram, st::kQueueCount, 1);
    put16(rdram, st::kQueue, uint16_t(q.entry()));
    return 14;
}

void set_cue(uint8_t* rdram, int32_t cue) { put32(rdram, st::kSoundCue, uint32_t(cue)); }

void finish(uint8_t* rdram, zarnet_context* ctx, const Panel& q, int32_t r, int32_t s, Saved fr) {
    // The order matters: a new selection writes its cue last, so 0x401 replaces both 0x418 and a
    // cue set in the case itself.
    if (r == 14) set_cue(rdram, 0x418);
    if (s >= 0) {
        set_cue(rdram, 0x401);
        put16(rdram, q.record + pf::kHighlight, uint16_t(s));
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(r);
}

uint8_t text_entry(const uint8_t* rdram) { return uint8_t(u16(rdram, kTextEntry)); }

} // namespace

// a0 panel record, a1 the selected object's action code: v0 = a panel id,
// a follow-up action code or 0x200.
GAME_FUNC(ovl_c, 8011F7F0, 0x9B0) {
    const uint32_t record = U32(ctx->r4);
    const int32_t code = int32_t(U32(ctx->r5));
    const Saved fr = enter(rdram, ctx, 0x38);
    const uint32_t objects = u32(rdram, record + pf::kObjects);
    const Panel q(rdram, record, objects + object::kSize * uint32_t(int32_t(s16(rdram, record + pf::kHighlight))));
    // The a1 code is consulted only in the default case; the others use the action code from the
    // highlighted object's template.
    int32_t r = q.p, s = -1;
    switch (q.p) {
    case 1:
    case 32:
    case 33: break;
    case 2:
        push(rdram, q.entry());
        r = PM_CALL(80160C94, 0x510C);
        set_cue(rdram, 0x402);
        break;
    case 8:
    case 12:
        // With a return point already queued, start simply stays on the panel, whereas cancel goes
        // back from the same state.
        if (s16(rdram, st::kQueueCount) == 0) r = push_if_empty(rdram, q);
        break;
    case 10:
        if (q.k == 0x637) {
            push(rdram, q.entry());
            r = q.a;
        } else if (q.a == 0x44E) {
            PM_CALL(8015AD70, 7);
        } else if (q.k != 0x634 && (q.choosable(4) || q.choosable(5))) {
            // Start prefers object 4 even if only 5 is choosable; cancel on this panel tries 5
            // first.
            s = 4;
        } else {
            push(rdram, q.entry());
            PM_CALL(80166C34, 30);
            r = kBack;
        }
        break;
    case 14:
        if (q.k == 0x634) {
            push(rdram, q.entry());
            r = 0x41F;
        } else if (q.v != 0) {
            // The call is made with the object's current value in place. Cancel makes the same
            // call after first writing back the byte from kTextEntry.
            PM_CALL(801494CC, 14);
        } else {
            s = q.kind(8) == 0x634 ? 8 : 9;
        }
        break;
    case 15:
        if (q.sel == 4) {
            // The constant is the selection just tested, shifted into the high byte, so this
            // equals entry().
            push(rdram, 0x400 | uint32_t(q.p));
            r = kBack;
        } else if (q.flags() == 0 && q.v != 0) {
            PM_CALL(801494CC, 15);
        } else {
            s = 4;
        }
        break;
    case 17:
        if (q.sel == 12) {
            push(rdram, 0xC00 | uint32_t(q.p));
            r = 0x41D;
        } else if (q.a == 0x41C && q.v != 0) {
            PM_CALL(8014A348);
        } else if (q.choosable(12)) {
            // When object 12 is not choosable nothing changes and the panel stays; cancel goes
            // back instead.
            s = 12;
        }
        break;
    case 19:
    case 20: PM_CALL(8014D830, uint32_t(q.p)); break;
    case 24:
        if (q.sel == 7) {
            push(rdram, 0x700 | uint32_t(q.p));
            r = 0x423;
        } else {
            s = 7;
        }
        break;
    case 25:
        if (q.sel == 9) {
            push(rdram, 0x900 | uint32_t(q.p));
            r = 0x427;
        } else if (q.a == 0x41C && q.v != 0) {
            PM_CALL(80160C94, 25);
        } else {
            s = 9;
        }
        break;
    case 26:
        if (q.a == 0x42D) {
            // The low byte of the kind is folded into a negative number before the check runs: a
            // low byte of 3 gives -18. Only a zero result from the check pushes the panel and goes
            // back; otherwise the panel stays.
            put32(rdram, st::kPublication, uint32_t(-15 - int32_t(q.k & 0xFF)));
            if (PM_CALL(80162A24, q.objects) == 0) {
                PM_CALL(8016309C, 2);
                push(rdram, q.entry());
                set_cue(rdram, 0x418);
                r = kBack;
            }
        } else if (q.a >= 0x429 && q.a <= 0x42C) {
            s = 14;
        } else if (q.k != 0x638) {
            push(rdram, q.entry());
            r = q.a;
        } else {
            s = 14;
        }
        break;
    case 27:
        if (q.a == 0x430 || q.k == 0x638) {
            s = 9;
        } else if (q.a == 0x434) {
            push(rdram, q.entry());
            r = 0x434;
        } else {
            // Only the top bit is added, so the other flag bits of the field survive.
            put16(rdram, record + pf::kMoving, uint16_t(q.flags() | 0x8000));
        }
        break;
    case 28:
        if (q.a == 0x43A) {
            if (q.k != 0x638) {
                push(rdram, q.entry());
                r = 0x43A;
            } else {
                s = 21;
            }
        } else if (q.a == 0x436 && q.v != 0) {
            PM_CALL(80164CCC, 0x436);
        } else {
            s = 21;
        }
        break;
    case 29:
        if (q.a == 0x43D && q.k != 0x638) {
            push(rdram, q.entry());
            r = 0x43D;
        } else if (q.k != 0x623A && q.a == 0x43B && q.v != 0) {
            // Here the call's result decides where to go, unlike the edit calls of panels 14, 15
            // and 17, whose results are dropped.
            r = PM_CALL(80165920);
        } else {
            s = 12;
        }
        break;
    default:
        if (code == 0x442) {
            r = 0x442;
        } else if (code == 0x400) {
            put32(rdram, kTimer, 0);
            // With this input bit held the move is left to a flow request, and r stays the panel
            // id so that no action code is passed on as well.
            if (u16(rdram, st::kInputBits) & 0x2000) {
                put32(rdram, st::kFlowRequest, 70);
                put32(rdram, st::kRequestFrames, 0);
                put32(rdram, st::kRequestArg1, 1);
            } else {
                r = 0x400;
            }
        } else if (code == 0x450 && u32(rdram, kContenders) >= 16) {
            push(rdram, q.entry());
            r = 14;
        }
        break;
    }
    finish(rdram, ctx, q, r, s, fr);
}

// a0 panel record, a1 its current object: v0 = a panel id, a follow-up
// action code or 0x200.
GAME_FUNC(ovl_c, 801201A0, 0x8E4) {
    const uint32_t record = U32(ctx->r4);
    const Saved fr = enter(rdram, ctx, 0x40);
    const Panel q(rdram, record, U32(ctx->r5));
    const uint32_t o = q.o;
    int32_t r = q.p, s = -1;
    const bool leaving = q.k == 0x638 || q.k == 0x634;
    // Must run before the edit routine is called, so that the routine finds the kTextEntry byte in
    // the object and not the edited one.
    auto edit_byte = [&] { put8(rdram, o + of::kRequested, text_entry(rdram)); };
    switch (q.p) {
    case 6:
        // The first cancel moves to object 5 and the second goes back, but a nonzero byte in
        // object 4 blocks the first step.
        if (q.sel == 5) r = kBack;
        else if (u8(rdram, q.object(4) + of::kRequested) == 0) s = 5;
        break;
    case 8:
        if (q.a == 0x440) {
            if (s32(rdram, kFirstPick) < 0) {
                // With no pick pending the selection returns to a start object: 22 for the second
                // side of board mode 2, otherwise 20, the same pair the two-team cursor handler
                // uses.
                s = (s32(rdram, kBoardMode) == 2 && u16(rdram, q.object(0) + of::kValue) != 0) ? 22 : 20;
                put16(rdram, st::kPairFirst, 0xFFFF);
            } else {
                r = PM_CALL(80148498, uint32_t(-0x440));
            }
        } else if (q.k == 0x637) {
            r = PM_CALL(80148498, uint32_t(-0x43F));
        } else if (q.k == 0x63D || q.k == 0x63E) {
            s = 20;
        } else {
            r = push_if_empty(rdram, q);
        }
        break;
    case 10:
        if (q.k == 0x638) {
            push(rdram, q.entry());
            r = PM_CALL(8015AD70, 0x638);
        } else if (q.a == 0x44E) {
            PM_CALL(8015AD70, 7);
        } else if (q.k == 0x634) {
            if ((q.flags() & 0xF) == 0) PM_CALL(8015AD70, 7);
            else r = kBack;
        } else if (q.choosable(4) || q.choosable(5)) {
            s = q.choosable(5) ? 5 : 4;
        } else {
            r = kBack;
        }
        break;
    case 12: {
        const uint16_t w = u16(rdram, st::kButtonRow);
        // The row bits decide which objects cancel visits before leaving. With w = 0x400,
        // selection 3 goes to 10, then to 11, and the third press reaches the queue test.
        if (q.sel < 10 && w != 0) s = 10;
        else if (q.sel == 11 && (w & 0x200)) s = 10;
        else if (q.sel == 10 && (w & 0x400)) s = 11;
        else if (!(w & 0x100)) r = push_if_empty(rdram, q);
        else if ((u16(rdram, st::kGameState) & 0xF) == 1) r = kBack;
        else {
            push(rdram, q.entry());
            r = PM_CALL(801504B4, 0x638);
        }
        break;
    }
    case 13: r = push_if_empty(rdram, q); break;
    case 14:
        if (q.k == 0x634) {
            r = kBack;
        } else if (q.a == 0x41C && q.v != 0) {
            edit_byte();
            PM_CALL(801494CC, 14);
            set_cue(rdram, 0x403);
        } else {
            s = q.kind(8) == 0x634 ? 8 : 9;
        }
        break;
    case 15:
        if (q.sel == 4) {
            r = kBack;
        } else if (q.a == 0x41C && q.v != 0) {
            edit_byte();
            PM_CALL(801494CC, 15);
            set_cue(rdram, 0x403);
        } else {
            // A nonzero flag field means the object's home x is set to 0xFFFF before the selection
            // leaves it.
            if (q.flags() != 0) put16(rdram, o + of::kHomeX, 0xFFFF);
            s = 4;
        }
        break;
    case 16:
    case 23:
    case 32:
    case 33: break;
    case 17:
        if (q.sel == 12) {
            r = kBack;
        } else if (q.a == 0x41C && q.v != 0) {
            edit_byte();
            PM_CALL(8014A348);
        } else if (q.choosable(12)) {
            s = 12;
        } else {
            r = kBack;
        }
        break;
    case 19:
    case 20:
        // The mask accepts kinds 0x3280 to 0x32FF.
        if ((q.k & ~0x7Fu) == 0x3280) {
            put16(rdram, o + 0x7A, u16(rdram, o + 0x7C));
            PM_CALL(8014D830, uint32_t(q.p));
            // Read again because the call may have changed the panel, and q.p still holds the id
            // from before it.
            r = s16(rdram, st::kPanelId);
            set_cue(rdram, 0x403);
        } else {
            const int32_t w = s32(rdram, st::kGroupEditMode);
            if (w == 0x81 || w == 0x82) {
                // The negated mode is stored before the call, and the mode is read again
                // afterwards: only 0x81 at that point goes back, anything else stays on the panel.
                put32(rdram, st::kGroupEditMode, uint32_t(-w));
                put32(rdram, st::kPublication, uint32_t(-2));
                put32(rdram, kSecondPublished, uint32_t(-2));
                PM_CALL(8014DE8C, uint32_t(q.p));
                if (s32(rdram, st::kGroupEditMode) == 0x81) r = kBack;
                set_cue(rdram, 0x403);
            } else {
                r = kBack;
            }
        }
        break;
    case 21:
        if (q.sel == 6) s = 7;
        else if (q.sel == 7) r = 0x458;
        break;
    case 22:
        if (q.sel == 0) s = 1;
        else if (q.sel == 1) r = 0x458;
        break;
    case 24:
        if (leaving) {
            const int16_t t = s16(rdram, q.object(7) + of::kValue);
            // Object 7's value selects the way out: 3 takes the call's result and resets four
            // published words to -1, 0 goes back with no call, and other values make the call with
            // -1 first.
            if (t == 3) {
                r = PM_CALL(8015FEE0, uint32_t(-2));
                for (uint32_t i = 0; i < 4; ++i) put32(rdram, kPublished + 4 * i, 0xFFFFFFFF);
            } else if (t == 0) {
                r = kBack;
            } else {
                PM_CALL(8015FEE0, uint32_t(-1));
                r = kBack;
            }
        } else {
            s = q.choosable(8) ? 8 : 7;
        }
        break;
    case 25:
        if (leaving) {
            r = kBack;
        } else if (q.a == 0x41C && q.v != 0 && q.k != 0x510A) {
            // This panel restores a full halfword into the home x field, where panels 14, 15 and
            // 17 restore one byte.
            put16(rdram, o + of::kHomeX, u16(rdram, kTextEntry));
            PM_CALL(801494CC, 25);
            set_cue(rdram, 0x403);
            r = 25;
        } else {
            if (q.k == 0x510A && q.v != 0) put16(rdram, o + of::kHomeX, 0xFFFF);
            s = q.choosable(10) ? 10 : 9;
        }
        break;
    case 26:
        if (q.k == 0x634) {
            r = kBack;
        } else if (q.k == 0x638) {
            PM_CALL(80161564);
            r = kBack;
        } else if (q.sel == 9 || q.sel == 10) {
            r = kBack;
        } else {
            s = q.choosable(15) ? 15 : 14;
        }
        break;
    case 27:
        // Below selection 6 with the flags clear, cancel only moves the selection; a set flag or a
        // later object goes back at once, unless the kind is 0x637.
        if (q.k == 0x637 || (q.sel < 6 && q.flags() == 0)) s = q.choosable(10) ? 10 : 9;
        else r = kBack;
        break;
    case 28:
        if (leaving) {
            r = kBack;
        } else if (q.a == 0x436 && q.v != 0) {
            edit_byte();
            PM_CALL(80164CCC, 0x436);
            set_cue(rdram, 0x403);
        } else {
            // Object 23 has its requested byte set to 0xFF before the selection moves away.
            if (q.sel == 23) put8(rdram, o + of::kRequested, 0xFF);
            s = q.choosable(22) ? 22 : 21;
        }
        break;
    case 29:
        if (leaving) {
            r = kBack;
        } else if (q.k != 0x623A && q.a == 0x43B && q.v != 0) {
            edit_byte();
            r = PM_CALL(80165920);
            set_cue(rdram, 0x403);
        } else {
            s = q.choosable(13) ? 13 : 12;
        }
        break;
    default: r = kBack; break; // 7, 9, 11, 18, 30, 31 and outside 6..33
    }
    finish(rdram, ctx, q, r, s, fr);
}
