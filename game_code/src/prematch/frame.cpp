// Pre-match scene logic frame (ovl_c): the frame head, which counts the
// frame, keeps the music, hands frames to the front-end flow while a request
// is pending and chooses the series step or the focused object's prompt
// before it jumps through the fan edition's hook; and the panel handler that
// the hook continues in the head's open frame: value edits, the panels' own
// actions, the confirm, start and cancel keys, the cursor move, then the
// panel change with its entry actions or the panel's tail, the entry
// publication and the frame's sound cue.
#include "game_code/ovl_c_frames.hpp"
#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace pf = game_code::prematch::state::panel_field;
namespace of = game_code::prematch::state::object_field;
namespace hf = game_code::ovl_c_frames::scene_step_epilogue;

// Runs one logic frame of the pre-match panels. The head at 80124810 opens a stack frame, does the
// per-frame upkeep and either closes that frame early or jumps on with the target, the focused
// object and the panel record in s1 to s3. The handler at 80124A3C then tries a value edit, the
// panel's own action and the keys in that order, stopping at the first that yields a target, and
// carry_out changes the panel or runs its tail. A target equal to the current panel means that the
// input is used up and the panel stays. Each path closes the head's frame exactly once.
GAME_DECL(800039D4);
GAME_DECL(80000A00);
GAME_DECL(80009CC4);
GAME_DECL(8000A2B0);
GAME_DECL(80015DC0);
GAME_DECL(800A00C0);
GAME_DECL(800A00D0);
GAME_DECL(800E9C74);
GAME_DECL(800E9E5C);
GAME_DECL(800E9EE8);
GAME_DECL(800F0C80);
GAME_DECL(800F4668);
GAME_DECL(800FAFC0);
GAME_DECL(800FD208);
GAME_DECL(800FF8BC);
GAME_DECL(80102D14);
GAME_DECL(8011BDB8);
GAME_DECL(8011BE8C);
GAME_DECL(8011C028);
GAME_DECL(8011C1BC);
GAME_DECL(8011D588);
GAME_DECL(8011D6E0);
GAME_DECL(8011E354);
GAME_DECL(8011F7F0);
GAME_DECL(801201A0);
GAME_DECL(80120A84);
GAME_DECL(80122848);
GAME_DECL(801238E8);
GAME_DECL(80123EC8);
GAME_DECL(80124074);
GAME_DECL(80142BF0);
GAME_DECL(80142C3C);
GAME_DECL(80142D48);
GAME_DECL(80143158);
GAME_DECL(80143924);
GAME_DECL(80143EB4);
GAME_DECL(80147FD8);
GAME_DECL(80148E60);
GAME_DECL(801492E0);
GAME_DECL(801496EC);
GAME_DECL(80149C04);
GAME_DECL(8014A234);
GAME_DECL(8014A4D8);
GAME_DECL(8014A55C);
GAME_DECL(8014AE10);
GAME_DECL(8014AFBC);
GAME_DECL(8014C4A0);
GAME_DECL(8014CD98);
GAME_DECL(8014D5E8);
GAME_DECL(8014DC70);
GAME_DECL(8015137C);
GAME_DECL(8015ACE0);
GAME_DECL(8015AD70);
GAME_DECL(8015B7E8);
GAME_DECL(8015BC60);
GAME_DECL(8015BCFC);
GAME_DECL(8015D8C4);
GAME_DECL(8015F380);
GAME_DECL(8015F544);
GAME_DECL(8015F9CC);
GAME_DECL(80160A48);
GAME_DECL(80161264);
GAME_DECL(8016179C);
GAME_DECL(80162BD0);
GAME_DECL(801634F4);
GAME_DECL(80164288);
GAME_DECL(80164914);
GAME_DECL(80164A14);
GAME_DECL(80165838);
GAME_DECL(80165C58);
GAME_DECL(80165F30);
GAME_DECL(801671FC);
GAME_DECL(80124A3C);
GAME_DECL(80125880);
GAME_DECL_IN(8012B1D8, ovl_c);

namespace {

constexpr uint32_t kTextPlace = 0x800E9B68, kChooser = 0x800F7A14; // through the function lookup
constexpr uint32_t kCountdown = 0x801041B4;
constexpr uint32_t kFocusCopy = 0x80119178;
// Publication waits until this reaches 6. Moving the cursor to another entry or changing its
// variant sets it back to 0.
constexpr uint32_t kShown = 0x8017646C;       // frames the focused entry has been shown
constexpr uint32_t kPreviewSlot = 0x801181B8; // display slot 0..3
constexpr uint32_t kPublished = 0x80119118;   // entry ids of the four display slots
constexpr uint32_t kPublishedFlags = 0x801192A0;
constexpr uint32_t kPaging = 0x8017649C;
constexpr uint32_t kTitleObjects = 0x80178C1C; // panel 31's objects
constexpr uint32_t kRecords = 0x800A4184;
constexpr uint32_t kSeriesMode = 0x8009D5F0;
constexpr uint32_t kRecordSlots = 50;
constexpr int32_t kPanels = 34;
// Rounds of follow-up codes (bit 0x400) the handler passes on before it gives
// up and stays: far more than any chain of actions the panels make.
constexpr int kFollowUpRounds = 32;

uint16_t game_state(const uint8_t* rdram) { return u16(rdram, st::kGameState); }
int32_t panel_id(const uint8_t* rdram) { return s16(rdram, st::kPanelId); }
uint32_t record_of(int32_t p) { return st::kPanels + uint32_t(int32_t(st::kPanelSize) * p); }
uint32_t cursor_of(const uint8_t* rdram, uint32_t r) { return uint32_t(int32_t(s16(rdram, r + pf::kHighlight))); }
// The focused object comes from kCurrent, whereas cursor_of reads kHighlight. The key handling
// here writes only kHighlight, so the two can differ for a while after a cursor move.
uint32_t focused(const uint8_t* rdram, uint32_t r) {
    return object_at(rdram, r, uint32_t(int32_t(s16(rdram, r + pf::kCurrent))));
}
// Codes up to 33 name a panel, higher ones are decoded by their upper bits, and a negative one
// means that confirm and start do nothing on the object.
int32_t action_code(const uint8_t* rdram, uint32_t o) { return s16(rdram, u32(rdram, o + of::kTemplate) + 0x12); }
int32_t cue(const uint8_t* rdram) { return s32(rdram, st::kSoundCue); }
void set_cue(uint8_t* rdram, int32_t c) { put32(rdram, st::kSoundCue, uint32_t(c)); }
int16_t entry_id(const uint8_t* rdram, int32_t k) { return s16(rdram, kRecords + uint32_t(12 * k)); }
uint8_t variant(const uint8_t* rdram, int32_t k) { return u8(rdram, kRecords + uint32_t(12 * k) + 2); }

void set_flags(uint8_t* rdram, uint32_t o, uint16_t set, uint16_t clear) {
    // Clearing comes first, so a bit named in both masks ends up set.
    put16(rdram, o + of::kFlags, uint16_t((u16(rdram, o + of::kFlags) & ~clear) | set));
}

// Word `d` of the display slot words at `base`: an index outside the four
// slots writes nothing (reported once), where the console wrote past them.
void put_slot(uint8_t* rdram, uint32_t base, uint32_t d, uint32_t v) {
    static bool reported = false;
    if (d < 4) {
        put32(rdram, base + 4 * d, v);
    } else if (!reported) {
        reported = true;
        std::fprintf(stderr, "[gorm64vx] The pre-match scene's preview slot %d is outside the four display slots\n",
                     int32_t(d));
    }
}
void all_slots(uint8_t* rdram, int32_t v) {
    // Only the id words are filled; the flag words keep their old contents. Callers that show a
    // real entry must write its slot after this call.
    for (uint32_t s = 0; s < 4; ++s) put32(rdram, kPublished + 4 * s, uint32_t(v));
}

// Text a0 placed at (x, y) through the front end's text placing.
void place_text(uint8_t* rdram, zarnet_context* ctx, uint32_t text, uint32_t x, uint32_t y, uint32_t a3, uint32_t style) {
    args(ctx, text, x, y, a3);
    stack_words(rdram, ctx, {style});
    LOOKUP_FUNC(int32_t(kTextPlace))(rdram, ctx);
}

void request(uint8_t* rdram, zarnet_context* ctx, uint32_t key, uint32_t y, uint32_t mode) {
    args(ctx, key, 0, y, 0);
    stack_words(rdram, ctx, {mode});
    GAME_CALL(800E9C74);
}

int32_t chooser(uint8_t* rdram, zarnet_context* ctx, uint32_t e, uint32_t v) {
    // Callers store the result plus one in bits 8-12 of the slot flags: 2 becomes 0x200 + 0x100 =
    // 0x300, and -1 becomes 0.
    args(ctx, e, v, u32(rdram, st::kSelection), 6);
    LOOKUP_FUNC(int32_t(kChooser))(rdram, ctx);
    return int32_t(U32(ctx->r2));
}

// The head's frame closed: s0-s4 and ra back.
void close_frame(uint8_t* rdram, zarnet_context* ctx) {
    // Works on the frame that 80124810 opened, so the stack pointer must be back at that level. It
    // must run once on each way out, or the caller's s0-s4 and return address are lost.
    const uint32_t at = sp(ctx);
    for (uint32_t i = 0; i < 5; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + hf::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, at + hf::kRa));
    pop_frame(ctx, hf::kSize);
}

// The sound cue of the frame, played once.
void play_cue(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t c = cue(rdram);
    // A negative cue means silence. The reset to -1 keeps a cue from sounding again in the next
    // frame.
    if (c >= 0) PM_CALL(80015DC0, uint32_t(int32_t(int16_t(c))));
    set_cue(rdram, -1);
}

// A return point for the cursor of panel p: cursor << 8 | p.
void queue_cursor(uint8_t* rdram, int32_t p, uint32_t c) {
    // Cursor 3 on panel 8 is stored as 0x0308. The 64th entry is still written, but the count then
    // falls to 0, which forgets all earlier return points and keeps later writes inside the 64
    // entries.
    int32_t count = std::max<int32_t>(s16(rdram, st::kQueueCount), 0);
    put16(rdram, st::kQueue + 2 * uint32_t(count), uint16_t(c << 8 | uint32_t(p)));
    ++count;
    put16(rdram, st::kQueueCount, uint16_t(count >= 64 ? 0 : count));
}

struct Frame {
    // t is the target: negative for none, a panel id, or 0x200 for a return to the queued panel. o
    // is the focused object and r the panel record; steps that move to another object or panel
    // must update them too.
    int32_t t;
    uint32_t o, r;
};

// A key handler's target above 33, decoded by bits 8-14.
int32_t decode(uint8_t* rdram, zarnet_context* ctx, Frame& f, int32_t t) {
    // Plain panel ids and negative values pass through unchanged.
    if (t <= 33) return t;
    switch (t & 0x7F00) {
    case 0x100:
        // This code moves the cursor on the same panel to the object named in the template's byte
        // +0x13, so no target remains.
        put16(rdram, f.r + pf::kHighlight, u8(rdram, u32(rdram, f.o + of::kTemplate) + 0x13));
        return -1;
    case 0: return -1;
    case 0x200: {
        // On confirm the entry dropped here is the one that the same key press has just queued.
        // That leaves the older return point on top for carry_out, which gives up if none is left.
        const int16_t count = s16(rdram, st::kQueueCount);
        if (count < 1) return -1;
        put16(rdram, st::kQueueCount, uint16_t(count - 1));
        set_cue(rdram, 0x403);
        return 0x200;
    }
    case 0x400:
        for (int round = 0; round < kFollowUpRounds; ++round) {
            // An action can answer with another follow-up code, so the call repeats until the
            // answer is negative or lacks bit 0x400.
            t = PM_CALL(80120A84, f.r, uint32_t(t), f.o);
            if (t < 0 || !(t & 0x400)) return t;
        }
        return -1;
    default: return 33;
    }
}

// The action-code check of panels 14, 15 and 17: a value edited on a row.
int32_t row_edit(uint8_t* rdram, zarnet_context* ctx, const Frame& f, int32_t p, int32_t t) {
    // Returning the panel's own id marks the input as used, which keeps the keys from acting on
    // the row in the same frame.
    if (action_code(rdram, f.o) == 0x41C && u16(rdram, f.o + of::kValue) != 0 && PM_CALL(801496EC, f.o) != 0) return p;
    return t;
}

// StepD goes on to carry_out, KeysNext reads the keys first, and EndQuiet closes the frame at
// once, without panel tail or sound cue.
enum class After { StepD, KeysNext, EndQuiet };

// Step A: the focused object's value.
int32_t value_edit(uint8_t* rdram, zarnet_context* ctx, const Frame& f, int32_t p) {
    const uint32_t o = f.o;
    const uint16_t flags = u16(rdram, o + of::kFlags);
    // An object that is still stepping, or whose flags have no limits in the upper byte, cannot be
    // edited.
    if (s16(rdram, o + of::kStepVelocity) != 0 || (flags & 0xFF00) == 0) return -1;
    const uint32_t y = u8(rdram, u32(rdram, o + of::kTemplate) + 0x0F) & 0xF;
    const int8_t old = s8(rdram, o + of::kRequested);
    const uint16_t k = u16(rdram, st::kPressed);
    // Bits 8-11 hold the upper limit and bits 12-15 the lower one: flags 0x1300 allow 1 to 3.
    const int32_t u = (flags >> 8) & 0xF, l = (flags >> 12) & 0xF;
    int32_t v = old;
    const auto sideways = [&] {
        if (k & 0x100) ++v;
        else if (k & 0x200) --v;
    };
    switch (y) {
    case 2:
        if (u16(rdram, o + of::kValue) == 0) {
            if (k & 0x28) --v;
            else if (k & 0x14) ++v;
        }
        break;
    case 3:
    case 4: sideways(); break;
    case 5:
        if (s16(rdram, o + of::kHomeX) == 0) {
            if (k & 0x400) --v;
            else if (k & 0x800) ++v;
        }
        break;
    case 6:
        // This kind wraps the stored value itself between 0 and the upper limit; the others wrap
        // only the value shown.
        if (k & 0x200) {
            if (--v < 0) v = u;
        } else if (k & 0x100) {
            if (++v > u) v = 0;
        }
        break;
    case 8:
        // The routine is asked in each frame, even without a key, and a negative answer blocks the
        // edit.
        if (PM_CALL(8015F544) >= 0) sideways();
        break;
    default: break;
    }
    const int8_t now = int8_t(v);
    put8(rdram, o + of::kRequested, uint8_t(now));
    if (now == old) return -1;
    int32_t shown = now;
    // With limits 1 to 3, a step from 3 stores 4 as requested but 1 as arrival, and a step down
    // from 1 stores 0 and 3. The two bytes differ on purpose of the wrap, so code that needs a
    // value within the limits must read the arrival byte. An upper flag byte of 0xF0 turns the
    // wrapping off.
    if ((flags >> 8) != 0xF0) shown = now > u ? l : now < l ? u : now;
    put8(rdram, o + of::kArrival, uint8_t(shown));
    set_cue(rdram, 0x404);
    return p;
}

// Step C, the panel's own action.
After panel_action(uint8_t* rdram, zarnet_context* ctx, Frame& f, int32_t p) {
    const uint32_t r = f.r, c = cursor_of(rdram, r);
    const uint16_t k = u16(rdram, st::kPressed);
    const auto obj = [&](uint32_t j) { return object_at(rdram, r, j); };
    switch (p) {
    case 0: {
        int32_t timer = s32(rdram, st::kExitSelector);
        // A negative timer is switched off. While it runs, the text is placed for 16 frames and
        // left out for the next 16.
        if (timer < 0) break;
        put32(rdram, st::kExitSelector, uint32_t(++timer));
        if (!(timer & 0x10)) place_text(rdram, ctx, 0x16, 240, 200, 0, 0xC01);
        if (timer != 900) break;
        // At frame 900 bit 0 of the alternation byte picks between a flow request and the fade.
        // The byte goes up by one afterwards, and the timer is switched off so that this happens
        // only once.
        if (!(u8(rdram, st::kAlternation) & 1)) {
            put8(rdram, st::kAlternation, uint8_t(PM_CALL(8014C4A0, u8(rdram, st::kAlternation))));
            put32(rdram, st::kFlowRequest, 0x61);
        } else {
            put32(rdram, st::kFadeCounter, 1);
        }
        put16(rdram, st::kReturnPanel, 0);
        put32(rdram, st::kExitSelector, 0xFFFFFFFF);
        put8(rdram, st::kAlternation, uint8_t(u8(rdram, st::kAlternation) + 1));
        return After::EndQuiet;
    }
    case 3: PM_CALL(80143158, 3); break;
    case 6:
        if (int32_t(c) < 4) f.t = PM_CALL(80143924);
        break;
    case 7:
        if (s16(rdram, obj(2) + of::kHomeX) != 0) f.t = PM_CALL(80143EB4);
        break;
    // While the panel scrolls, its own id is returned, so no key is read until the speed is 0.
    case 8: f.t = u32(rdram, st::kScrollSpeed0) == 0 ? PM_CALL(80147FD8, k) : p; break;
    case 10: {
        for (uint32_t id : {0x35u, 0x34u, 0x33u}) PM_CALL(800F0C80, id, 0);
        // kMoving serves as the panel's argument here: bit 1 selects the edit of object 8's byte
        // +0x61, and bit 0 a coarse step of 4 instead of 8.
        const uint16_t arg = u16(rdram, r + pf::kMoving);
        const uint32_t o8 = obj(8);
        if (!(arg & 2)) {
            const int32_t v = PM_CALL(8015ACE0);
            if (c != 6 && c != 7) {
                f.t = v;
            } else if (v >= 0) {
                PM_CALL(8015AD70, 7);
                f.t = 10;
                return After::StepD;
            } else {
                f.t = PM_CALL(8015B7E8, k);
                const int16_t s = s16(rdram, o8 + of::kHomeX);
                if (s > 1) {
                    args(ctx, uint32_t(int32_t(s)) | 0x7900, 0, 0x29, 0);
                    stack_words(rdram, ctx, {1});
                    GAME_CALL(800E9C74);
                }
            }
        } else {
            int32_t s = u8(rdram, o8 + 0x61);
            const int32_t n = (arg & 1) ? 4 : 8;
            if (k & 0x800) s -= 1, f.t = 10;
            else if (k & 0x400) s += 1, f.t = 10;
            else if (k & 0x8) s -= n, f.t = 10;
            else if (k & 0x4) s += n, f.t = 10;
            const int32_t lo = s16(rdram, o8 + of::kHomeX), hi = s16(rdram, o8 + of::kHomeY);
            // The sum is held in 32 bits, so 3 - 8 is -5 and is limited to the lower bound instead
            // of wrapping round as a byte. The cue follows only a real change, although a key at
            // the bound still counts as used.
            if (s <= lo) s = lo;
            else if (s >= hi) s = hi;
            if (uint8_t(s) != u8(rdram, o8 + 0x61)) {
                set_cue(rdram, 0x404);
                put8(rdram, o8 + 0x61, uint8_t(s));
            }
        }
        break;
    }
    case 11: f.t = PM_CALL(8015BCFC); break;
    case 12:
        f.t = PM_CALL(8015137C);
        PM_CALL(800E9EE8, 0xF1D9);
        break;
    case 14: f.t = row_edit(rdram, ctx, f, p, f.t); break;
    case 15:
        if (u16(rdram, r + pf::kMoving) == 0) f.t = row_edit(rdram, ctx, f, p, f.t);
        else f.t = PM_CALL(801492E0);
        break;
    case 16: f.t = PM_CALL(8014A55C); break;
    case 17:
        PM_CALL(8014A234);
        f.t = row_edit(rdram, ctx, f, p, f.t);
        break;
    case 18:
        // The first pass raises the flow request and sets kMoving so that it is raised only once.
        // Later passes wait until 8012B1D8 returns 0; until then the panel's own id keeps the keys
        // out.
        if (u16(rdram, r + pf::kMoving) == 0) {
            put32(rdram, st::kFlowRequest, (u32(rdram, st::kRulesWord) & 0x80000) ? 0x5F : 0x53);
            put32(rdram, st::kRequestArg1, 0);
            put16(rdram, r + pf::kMoving, 1);
            f.t = 18;
        } else if (PM_CALL_IN(8012B1D8, ovl_c) != 0) {
            f.t = 18;
            return After::StepD;
        } else if (c == 0) {
            f.t = PM_CALL(8014AE10);
        } else {
            PM_CALL(80143158, 18);
        }
        break;
    case 19:
    case 20: {
        if (c == 8 && (u16(rdram, f.o + of::kKind) & 0x80)) {
            f.t = PM_CALL(8014DC70, uint32_t(p));
            break;
        }
        if (s32(rdram, st::kGroupEditMode) == 2) place_text(rdram, ctx, 0xF388, 0x152, 0x78, 0x30, 0xC00);
        // Cursor places 9 and 10 page back and forward through the groups. The group record is
        // worked out after the call, because the call may have changed the current group, and the
        // preview slot is emptied so that the old entry does not linger.
        if (c == 9 || c == 10) {
            put32(rdram, kPaging, 1);
            f.t = PM_CALL(8011BE8C, c == 9 ? uint32_t(-1) : 1);
            put16(rdram, st::kPanelChange, 1);
            set_cue(rdram, 0x414);
            put32(rdram, st::kGroupRecord, st::kGroupTable + st::kGroupSize * uint32_t(s16(rdram, st::kCurrentGroup)));
            put_slot(rdram, kPublished, u32(rdram, kPreviewSlot), 0xFFFFFFFF);
            f.o = obj(c);
            break;
        }
        const uint16_t input = u16(rdram, st::kFrameInput);
        // A variant change is refused while bit 0x80 of the edit mode is set. The input counts as
        // used even when the variant stays the same, but only a real change restarts the preview
        // delay.
        if (!(u32(rdram, st::kGroupEditMode) & 0x80) && (input & 3)) {
            const int16_t old = s16(rdram, st::kNextVariant);
            const int32_t v = PM_CALL(8011D588, u16(rdram, f.o + of::kValue), uint32_t(int32_t(old)),
                                      (input & 1) ? 1 : uint32_t(-1));
            put16(rdram, st::kNextVariant, uint16_t(v));
            if (int16_t(v) != old) {
                put32(rdram, kShown, 0);
                set_cue(rdram, 0x401);
            }
            f.t = p;
            break;
        }
        if (input & 0x8) {
            f.t = PM_CALL(8011D6E0);
            set_cue(rdram, 0x414);
            put_slot(rdram, kPublished, u32(rdram, kPreviewSlot), 0xFFFFFFFF);
            break;
        }
        // These keys only place the cursor on a paging object; the paging itself happens in a
        // later frame, when the cursor is found on 9 or 10.
        if (k & 0x220) put16(rdram, r + pf::kHighlight, 9), f.t = p;
        else if (k & 0x110) put16(rdram, r + pf::kHighlight, 10), f.t = p;
        break;
    }
    case 21:
        if (c == 5) f.t = PM_CALL(8015F380);
        break;
    case 23: f.t = PM_CALL(8015D8C4); break;
    case 24:
        if (u16(rdram, obj(7) + of::kValue) == 0 && (k & 0x33)) {
            // When keys of both directions are held, the backward one wins.
            PM_CALL(8015F9CC, (k & 0x22) ? uint32_t(-1) : 1);
            f.t = p;
        }
        break;
    case 25:
        if ((action_code(rdram, f.o) == 0x41C && u16(rdram, f.o + of::kValue) != 0) ||
            u16(rdram, obj(8) + of::kValue) != 0) {
            f.t = PM_CALL(80160A48);
        }
        break;
    case 26:
        if (action_code(rdram, f.o) == 0x42E && !(u16(rdram, f.o + of::kValue) & 0xC0)) {
            PM_CALL(80123EC8, 0xF0C9, 0, uint32_t(-1));
        }
        f.t = PM_CALL(80162BD0);
        break;
    case 27:
        PM_CALL(800FF8BC, uint32_t(-1), uint32_t(-1));
        f.t = PM_CALL(80164288);
        break;
    case 28:
        if (c < 18 || c > 20) f.t = PM_CALL(80164A14);
        break;
    case 29:
        PM_CALL(800FF8BC, uint32_t(-1), uint32_t(-1));
        f.t = PM_CALL(80165C58);
        break;
    case 32:
        put32(rdram, st::kRequestFrames, 0);
        put32(rdram, st::kFlowRequest, u16(rdram, r + pf::kMoving));
        return After::EndQuiet;
    default: break;
    }
    // Target 0 is a valid panel, so only a negative value lets the keys have their turn.
    return f.t >= 0 ? After::StepD : After::KeysNext;
}

// Steps C2 and C3: the confirm, start and cancel keys, then the cursor.
void keys(uint8_t* rdram, zarnet_context* ctx, Frame& f, int32_t p) {
    const uint16_t input = u16(rdram, st::kFrameInput), k = u16(rdram, st::kPressed);
    const int32_t a = action_code(rdram, f.o);
    // Start wins over confirm when both are pressed. Only confirm queues a return point, and it
    // does so before the decoding, which may take it off again.
    if ((input & 0x9000) && a >= 0) {
        const int16_t q0 = s16(rdram, st::kQueueCount);
        if (input & 0x1000) {
            f.t = PM_CALL(8011F7F0, f.r, uint32_t(a));
        } else {
            queue_cursor(rdram, p, cursor_of(rdram, f.r));
            f.t = a;
        }
        f.t = decode(rdram, ctx, f, f.t);
        put16(rdram, st::kPanelChange, 1);
        // A changed count means that the confirm left a return point behind, so the forward cue
        // sounds, unless an action has already set one.
        if (!(input & 0x1000) && s16(rdram, st::kQueueCount) != q0 && cue(rdram) < 0) set_cue(rdram, 0x402);
        if (f.t >= 0) return;
    } else if ((input | k) & 0x4000) {
        f.t = PM_CALL(801201A0, f.r, f.o);
        // A return to the queued panel is left to carry_out, so the code must not go through
        // decode, which would drop an entry first.
        if (f.t == 0x200) {
            if (s16(rdram, st::kQueueCount) > 0) set_cue(rdram, 0x403);
            return;
        }
        // A target that is the panel itself skips the decoding but still counts as handled, so the
        // cursor does not move.
        if (f.t >= 0 && f.t != p) {
            f.t = decode(rdram, ctx, f, f.t);
            put16(rdram, st::kPanelChange, 1);
        }
        if (f.t >= 0) return;
    }
    // The cursor, as func_8011F1A8 moves it.
    f.t = -1;
    const uint32_t c = cursor_of(rdram, f.r);
    // Reached also when a confirm, start or cancel gave no target, so the cursor can still move in
    // that frame.
    const uint32_t n = uint32_t(cursor_step(rdram, f.r, k));
    if (n == c) return;
    const uint32_t templates = u32(rdram, u32(rdram, f.r + pf::kDescriptor));
    // This sound is played directly and leaves the frame's cue word alone, so a cue set earlier is
    // still played at the end.
    PM_CALL(80015DC0, 0x401);
    put16(rdram, f.r + pf::kHighlight, uint16_t(n));
    const uint32_t o = object_at(rdram, f.r, n);
    const uint32_t t = templates + st::kTemplateSize * n;
    if ((u16(rdram, t + 0x14) & 0x700) || (s16(rdram, t + 0x12) == 0x41C && u16(rdram, o + of::kValue) != 0)) return;
    PM_CALL(80142BF0, o, 6, 0x90, 0x60);
}

// The entry action of panel n after a change chosen by keys; `from` is the
// panel being left.
void entry_action(uint8_t* rdram, zarnet_context* ctx, int32_t n, int32_t from) {
    // Works on the record of the panel being entered. The stored panel id still names the old one,
    // as it is written only after this action.
    const uint32_t r = record_of(n);
    const auto obj = [&](uint32_t j) { return object_at(rdram, r, j); };
    switch (n) {
    case 1:
        PM_CALL(80142C3C);
        put16(rdram, st::kQueueCount, 0);
        break;
    case 2:
        put16(rdram, 0x801768B4, u8(rdram, 0x800A4059));
        // A nonzero answer clears the low four flag bits of object 4; otherwise bit 0 is set.
        if (PM_CALL(800F4668, 0x37) != 0) set_flags(rdram, obj(4), 0, 0xF);
        else set_flags(rdram, obj(4), 1, 0);
        break;
    case 4: PM_CALL(80142D48); break;
    case 11: PM_CALL(8015BC60); break;
    case 14: {
        PM_CALL(80148E60);
        const uint8_t b = u8(rdram, 0x800A4056);
        put32(rdram, 0x80176634, b);
        PM_CALL(800039D4, b == 0 ? 1 : 0);
        break;
    }
    case 16: PM_CALL(8014A4D8); break;
    case 17: PM_CALL(80149C04); break;
    case 18:
        PM_CALL(8014AFBC, 1);
        put32(rdram, st::kRequestArg2, 0);
        break;
    case 19:
    case 20:
        put32(rdram, st::kGroupRecord, st::kGroupTable + st::kGroupSize * uint32_t(s16(rdram, st::kCurrentGroup)));
        PM_CALL(8014D5E8, uint32_t(n));
        // Going from one roster panel to the other is paging, so the paging mark is kept. Only an
        // entry from elsewhere clears it and refreshes the count in the title object.
        if (from != 19 && from != 20) {
            put32(rdram, kPaging, 0);
            put16(rdram, u32(rdram, kTitleObjects) + 0x528, uint16_t(u32(rdram, st::kRecordCount) | 0x8200));
        }
        break;
    case 26: PM_CALL(8016179C); break;
    case 27: PM_CALL(801634F4); break;
    case 28: PM_CALL(80164914); break;
    case 29: PM_CALL(80165838); break;
    case 30:
        PM_CALL(800FAFC0);
        if (s16(rdram, 0x800B5D32) == 0) set_flags(rdram, obj(3), 1, 0);
        else set_flags(rdram, obj(3), 0, 0xF);
        break;
    case 33: put16(rdram, 0x80178E7C, 0); break;
    default: break;
    }
}

// The first free variant of the entry of object x, or -1.
int32_t free_variant(const uint8_t* rdram, uint32_t x) {
    const int16_t id = s16(rdram, x + of::kValue);
    // In these modes a single record with the id holds all four variants, so the answer is 0 or
    // -1. Otherwise only equal variants clash: with variants 0 and 1 of an id taken, the result is
    // 2.
    const bool any = (game_state(rdram) & 0xF) == 1 || (u32(rdram, st::kGroupEditMode) & 0x80);
    for (int32_t s = 0; s < 4; ++s) {
        bool held = false;
        for (int32_t k = 0; k < int32_t(kRecordSlots) && !held; ++k) {
            held = entry_id(rdram, k) == id && (any || variant(rdram, k) == s);
        }
        if (!held) return s;
    }
    return -1;
}

// The entry under the roster cursor of panels 19/20 published for the
// front end's preview.
void entry_publication(uint8_t* rdram, zarnet_context* ctx, const Frame& f, uint32_t cobj, uint32_t c) {
    const uint32_t o = f.o;
    if (action_code(rdram, o) == 0x417) {
        // Without bit 0x20 the preview uses slot 0, or slot 1 in edit mode 0x82. With it, the slot
        // is the record count less the pick stage.
        const int32_t n = !(game_state(rdram) & 0x20) ? (s32(rdram, st::kGroupEditMode) == 0x82 ? 1 : 0)
                                                     : s32(rdram, st::kRecordCount) - s32(rdram, st::kPickStage);
        const bool moved = n != s32(rdram, kPreviewSlot);
        if (moved) put32(rdram, kPreviewSlot, uint32_t(n));
        int32_t v;
        // The cursor rests on the focused entry or on an object that is no entry. The shown
        // variant is then written into the low two bits of the object's kind word, and the delay
        // counts on.
        if (cobj == o || action_code(rdram, cobj) != 0x417) {
            const int16_t s = s16(rdram, st::kNextVariant);
            if (s >= 0) put16(rdram, o + of::kKind, uint16_t((u16(rdram, o + of::kKind) & 0xFFFC) | (s & 3)));
            put32(rdram, kShown, u32(rdram, kShown) + 1);
            v = moved ? -1 : -2;
        } else {
            // The cursor has moved to another entry while the old one is still focused. Both
            // entries get a free variant, and the delay starts again.
            const int32_t vo = free_variant(rdram, o), vc = free_variant(rdram, cobj);
            if (vo >= 0) put16(rdram, o + of::kKind, uint16_t((u16(rdram, o + of::kKind) & 0xFFFC) | vo));
            put16(rdram, st::kNextVariant, uint16_t(vc));
            put16(rdram, cobj + of::kKind, uint16_t((u16(rdram, cobj + of::kKind) & 0xFFFC) | uint16_t(vc)));
            put32(rdram, kShown, 0);
            v = -1;
        }
        // The slot first takes the marker -1 or -2; an entry that is ready overwrites it further
        // down, so the order matters.
        put_slot(rdram, kPublished, u32(rdram, kPreviewSlot), uint32_t(v));
        put32(rdram, st::kPublication, uint32_t(v));
        if (c <= 7) put16(rdram, st::kRosterCursor, uint16_t(c));
        const uint16_t e = u16(rdram, o + of::kValue);
        // Six resting frames must pass before the entry is published, which spares the requests
        // for entries that the cursor merely crosses. A slot change gives -1 and also holds
        // publication back for that frame.
        if (e < 0x1000 && s32(rdram, kShown) >= 6 && v == -2) {
            const int32_t s = s16(rdram, st::kNextVariant);
            const uint32_t index = uint32_t(PM_CALL(8000A2B0, e));
            args(ctx, (uint32_t(s & 3) << 16) | index | 0x3100, 0, 0, 0);
            stack_words(rdram, ctx, {0});
            GAME_CALL(800E9C74);
            const int32_t w = chooser(rdram, ctx, e, uint32_t(s & 3));
            const uint32_t style = (uint32_t(s) & ~0x1F00u) | ((uint32_t(w << 8) + 0x100) & 0x1F00);
            const uint32_t d = u32(rdram, kPreviewSlot);
            put_slot(rdram, kPublished, d, e);
            put_slot(rdram, kPublishedFlags, d, style);
            // Held at 6, the count rises to 7 in the next resting frame and passes the test again,
            // so publication repeats each frame.
            put32(rdram, kShown, 6);
        }
    } else {
        all_slots(rdram, -2);
        put32(rdram, st::kPublication, uint32_t(-2));
    }
    // When the preview uses another slot than 0, slot 0 shows the last entry already recorded.
    if (u32(rdram, kPreviewSlot) != 0 && s32(rdram, st::kPublication) != -1) {
        const int32_t m = s32(rdram, st::kRecordCount) - 1;
        const int16_t e = entry_id(rdram, m);
        const uint8_t b = variant(rdram, m);
        put32(rdram, kPublished, uint32_t(int32_t(e)));
        // The console passes no defined fourth argument here; 6 as in the
        // first call.
        const int32_t w = chooser(rdram, ctx, uint32_t(int32_t(e)), b & 3u);
        put32(rdram, kPublishedFlags, b | ((uint32_t(w << 8) + 0x100) & 0x1F00));
    }
    put16(rdram, u32(rdram, kTitleObjects) + 0x528, uint16_t(u32(rdram, st::kRecordCount) | 0x8200));
}

// The fixed publication of panels 24 and 25: record j of the panel's
// argument in slot 0.
void fixed_publication(uint8_t* rdram, uint32_t r) {
    // All four slots get -14 first and slot 0 is then overwritten. The count of 6 skips the delay,
    // since this entry does not depend on the cursor.
    all_slots(rdram, -14);
    const int32_t j = u16(rdram, r + pf::kMoving);
    put32(rdram, st::kPublication, uint32_t(-14));
    put32(rdram, kShown, 6);
    put32(rdram, kPublished, uint32_t(int32_t(entry_id(rdram, j))));
    put32(rdram, kPublishedFlags, variant(rdram, j));
}

// Step E, the per-frame tail of panel p.
void panel_tail(uint8_t* rdram, zarnet_context* ctx, const Frame& f, int32_t p) {
    const uint32_t r = f.r, c = cursor_of(rdram, r);
    const auto obj = [&](uint32_t j) { return object_at(rdram, r, j); };
    switch (p) {
    // The head sets this word to -1 once it finds the panel ready, so it holds a cursor only after
    // this tail has run.
    case 2: put32(rdram, kFocusCopy, c); break;
    case 3: PM_CALL(800F0C80, 0x1A, 0); break;
    case 8: {
        const int32_t m = s32(rdram, kSeriesMode);
        if (m == 0) {
            // Cursor places 1-8 select value 0 and places 9-16 value 5 or 6, depending on the
            // entrant count. Any other place keeps the value from before.
            if (c >= 1 && c <= 8) put8(rdram, obj(0) + of::kRequested, 0);
            else if (c >= 9 && c <= 16) put8(rdram, obj(0) + of::kRequested, s16(rdram, st::kEntrantCount) == 9 ? 5 : 6);
            PM_CALL(8011C028, uint32_t(int32_t(s8(rdram, obj(0) + of::kRequested))));
        } else if (m == 1) {
            PM_CALL(8011C1BC);
        }
        if (u16(rdram, obj(1) + of::kFlags) & 0xF) request(rdram, ctx, u32(rdram, 0x8009D60C) | 0x2200, 0x24, 1);
        break;
    }
    case 13:
        for (uint32_t id : {0x39u, 0x38u, 0x3Au}) PM_CALL(800F0C80, id, 0);
        break;
    case 14:
        // The pointer is cleared right after the call, so it is handed over only once.
        if (u32(rdram, 0x80118CCC) != 0) {
            PM_CALL(80000A00, u32(rdram, 0x80118CCC));
            put32(rdram, 0x80118CCC, 0);
        }
        break;
    case 15: PM_CALL(800039D4, u8(rdram, obj(0) + of::kArrival) == 0 ? 1 : 0); break;
    case 19:
    case 20: entry_publication(rdram, ctx, f, obj(c), c); break;
    case 22: {
        request(rdram, ctx, 0x2280, 200, 3);
        const int16_t h = s16(rdram, obj(1) + of::kHomeX);
        if (h >= 0) place_text(rdram, ctx, uint32_t(h + 0x7000), 0xF0, 0x48, 0x8030, 0xC00);
        break;
    }
    case 24:
        fixed_publication(rdram, r);
        if (u16(rdram, obj(7) + of::kValue) == 0) {
            put32(rdram, kPreviewSlot, 0);
        } else {
            // The last record joins in slot 1 and the preview moves on to slot 2; without a value
            // in object 7 the preview stays at slot 0.
            const int32_t m = s32(rdram, st::kRecordCount) - 1;
            put32(rdram, kPublished + 4, uint32_t(int32_t(entry_id(rdram, m))));
            put32(rdram, kPublishedFlags + 4, variant(rdram, m));
            put32(rdram, kPreviewSlot, 2);
        }
        break;
    case 25:
        fixed_publication(rdram, r);
        PM_CALL(800FD208, 0, uint32_t(PM_CALL(80009CC4, u16(rdram, obj(2) + of::kHomeX))));
        break;
    case 26: {
        if (action_code(rdram, f.o) == 0x429) PM_CALL(80161264, uint32_t(int32_t(s8(rdram, f.o + of::kArrival))));
        put32(rdram, kShown, 6);
        // Byte +0x61 counts downward from -15, so a byte of 5 gives -20, the one value that also
        // sets bits 3-7 in the flags. Cursor places from 11 on use -14.
        const int32_t x = c < 11 ? -15 - int32_t(u8(rdram, obj(c) + 0x61)) : -14;
        put32(rdram, st::kPublication, uint32_t(x));
        all_slots(rdram, x);
        const int32_t j = u16(rdram, r + pf::kMoving);
        put32(rdram, kPublished, uint32_t(int32_t(entry_id(rdram, j))));
        put32(rdram, kPublishedFlags, (x == -20 ? 0xF8u : 0u) | variant(rdram, j));
        break;
    }
    case 33:
        put32(rdram, st::kFlowRequest, 1);
        PM_CALL(8014CD98, 0);
        put32(rdram, st::kRequestFrames, 0);
        break;
    default: break;
    }
}

// Step D and the end of the frame.
void carry_out(uint8_t* rdram, zarnet_context* ctx, Frame f) {
    int32_t p = panel_id(rdram);
    if (f.t == 0x200) {
        if (s16(rdram, st::kQueueCount) <= 0) {
            f.t = -1;
        } else {
            f.t = PM_CALL(8011E354, f.r);
            // The call may change the panel id, so panel, record and object are all read again
            // before they are compared or used.
            p = panel_id(rdram);
            f.r = record_of(p);
            f.o = focused(rdram, f.r);
        }
    }
    p = panel_id(rdram);
    // A target past the last panel (a spilled queue entry) stays.
    if (f.t >= 0 && f.t != p && f.t < kPanels) {
        const int32_t n = f.t;
        PM_CALL(80165F30, uint32_t(int32_t(s8(rdram, st::kDescriptors + 5 + 8 * uint32_t(n)))));
        // The entry action runs only for changes chosen by keys or paging, which set this word.
        // The new id is stored last, so the action still runs under the old one.
        if (u16(rdram, st::kPanelChange) != 0) entry_action(rdram, ctx, n, p);
        put16(rdram, st::kPanelId, uint16_t(n));
    } else {
        // The panel number is worked out from the record address, so the tail matches the record
        // even if the stored id has changed.
        panel_tail(rdram, ctx, f, int32_t((f.r - st::kPanels) / st::kPanelSize));
        PM_CALL(801671FC, object_at(rdram, f.r, cursor_of(rdram, f.r)));
    }
    play_cue(rdram, ctx);
    close_frame(rdram, ctx);
}

} // namespace

// ---- the frame head ---------------------------------------------------------------------------

// Once per frame before the display list: the frame counted, the music kept,
// frames handed to the flow routine while a request is pending, the panel's
// fixed action, then (once the focused object is ready and the panel rests)
// the series step or the prompt step, and the jump through the fan
// edition's hook with s1 (-1 or the panel id), s2 the focused object and
// s3 the panel record, the 0x50-byte frame left open for the handler.
GAME_FUNC(ovl_c, 80124810, 0x22C) {
    const uint32_t at = push_frame(ctx, hf::kSize);
    // The registers are stored before s1-s3 are given new values at the end. Each early return
    // below must close this frame; the last jump leaves it open.
    for (uint32_t i = 0; i < 5; ++i) put32(rdram, at + hf::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + hf::kRa, U32(ctx->r31));
    const uint32_t r = record_of(panel_id(rdram));
    const uint32_t o = focused(rdram, r);
    PM_CALL(800E9E5C, uint32_t(int32_t(s16(rdram, st::kQueueCount))), 0x1A4, 0x28,
            uint32_t(int32_t(s16(rdram, r + pf::kCurrent))));
    PM_CALL(800E9E5C, u32(rdram, st::kRecordCount), 0x1B0, 0x28);
    GAME_CALL(800A00C0);
    // Publication is switched off at the start of each frame, so a panel that wants a preview has
    // to ask for it again in its tail.
    put32(rdram, st::kPublication, 0xFFFFFFFF);
    put16(rdram, st::kLogicFrames, uint16_t(u16(rdram, st::kLogicFrames) + 1));
    GAME_CALL(80122848);
    // Falls by 16 a frame and stops at 0: 40, 24, 8, 0.
    if (const int32_t n = s32(rdram, kCountdown); n != 0) put32(rdram, kCountdown, uint32_t(std::max(n - 16, 0)));
    // While a request is pending the flow routine gets the frame, and no panel logic or key
    // handling runs.
    if (const uint32_t q = u32(rdram, st::kFlowRequest); q != 0) {
        put32(rdram, st::kRequestFrames, u32(rdram, st::kRequestFrames) + 1);
        PM_CALL(80102D14, q);
        return close_frame(rdram, ctx);
    }
    if (s32(rdram, st::kFadeCounter) != 0) return close_frame(rdram, ctx);
    PM_CALL(801671FC, o);
    const int32_t p = panel_id(rdram);
    switch (p) {
    case 0: put8(rdram, u32(rdram, r + pf::kObjects) + 0xDE, 0xFF); break;
    case 19:
    case 20: GAME_CALL(8011BDB8); break;
    case 22: PM_CALL(80165F30, uint32_t(int32_t(s8(rdram, st::kDescriptors + 5 + 8 * 22)))); break;
    case 23:
        PM_CALL(800F0C80, 4, 0);
        PM_CALL(800F0C80, 5, 0);
        break;
    default: break;
    }
    // Input is held back until the object is fully shown or has flag bit 0, and until the panel
    // has stopped sliding.
    const bool ready = (u16(rdram, o + of::kFlags) & 1) || u8(rdram, o + of::kAlpha) == 0xFF;
    if (!ready || s16(rdram, r + pf::kSlide) != 0 || u16(rdram, r + pf::kSlideStep) != 0) return close_frame(rdram, ctx);
    put32(rdram, kFocusCopy, 0xFFFFFFFF);
    int32_t s1 = -1;
    if (u32(rdram, st::kMatchResult) != 0) {
        GAME_CALL(801238E8);
        // The panel id is read after the series step, as that call may have changed it. Passing it
        // on as the target means that the panel stays.
        s1 = panel_id(rdram);
    } else {
        if (PM_CALL(80124074, o) == 0) return close_frame(rdram, ctx);
        // Bit 4 must be set and bit 7 clear. The panel's own id then goes on as the target,
        // otherwise -1 for none.
        if ((u16(rdram, o + of::kFlags) & 0x90) == 0x10) s1 = panel_id(rdram);
    }
    ctx->r17 = S32(s1);
    ctx->r18 = S32(o);
    ctx->r19 = S32(r);
    // A jump, not a call: whatever runs next uses the open frame and has to close it.
    GAME_TAIL_CALL(800A00D0);
}

// ---- the panel handler -------------------------------------------------------------------------

// The handler from its start, in the frame head's open frame: s2 the focused
// object, s3 the panel record. Ends the frame and closes the head's frame.
GAME_FUNC(ovl_c, 80124A3C, 0xE44) {
    // The target starts at -1 whatever s1 holds; only the object and the record are taken over.
    Frame f{-1, U32(ctx->r18), U32(ctx->r19)};
    const int32_t p = panel_id(rdram);
    f.t = value_edit(rdram, ctx, f, p);
    // A value edit ends the search for a target, so neither the panel's action nor the keys see
    // the same press.
    if (f.t < 0) {
        switch (panel_action(rdram, ctx, f, p)) {
        case After::EndQuiet: return close_frame(rdram, ctx);
        case After::KeysNext: keys(rdram, ctx, f, p); break;
        case After::StepD: break;
        }
    }
    carry_out(rdram, ctx, f);
}

// The handler's second half, entered by the fan edition's hook with s1 the
// target, s2 the focused object and s3 the panel record.
GAME_FUNC(ovl_c, 80125880, 0xD10) { carry_out(rdram, ctx, Frame{int32_t(U32(ctx->r17)), U32(ctx->r18), U32(ctx->r19)}); }
