// Pre-match scene logic (ovl_c): the pairing board's cursor handlers, one
// per board mode: the bracket's two columns with the pairing browse and the
// value of the shown pairing, the league list with its pairing chooser, and
// the two sides of the team board with their member choosers.
#include <algorithm>
#include <vector>

#include "prematch_board.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::board;

// Turns button presses into cursor, pairing and value changes on the pairing board, through one
// handler for each of three board modes. Each handler takes the object under the cursor, branches
// on that object's action and reports in r2, starting from -1 for no result. Entrants are numbered
// from 0 and slot objects from 1, so a move writes a pair field and a cursor that must agree. The
// pair fields, the current pairing and object 0 keep state between calls; in the bracket and
// two-team modes, object 0 decides which side a press on the start object leads back to.
GAME_DECL(800F6474);
GAME_DECL(8011E2BC);
GAME_DECL(80146208);
GAME_DECL(80146A78);
GAME_DECL(80146C50);
GAME_DECL(80148358);
GAME_DECL(80148498);

namespace {

constexpr uint16_t kA = 0x8000, kB = 0x4000, kUp = 0x0800, kDown = 0x0400, kTriggers = 0x0030;
constexpr uint16_t kCUp = 0x0008, kCDown = 0x0004, kCLeft = 0x0002, kCRight = 0x0001;
// Each side of the two-team chooser reads its own halfword here instead of the a0 buttons.
constexpr uint32_t kSideButtons = 0x8011928C; // + 2s
// A side's members take positions 0 to 4, so 5 is free for its confirm entry; -1 then stands for a
// side that has confirmed.
constexpr int32_t kConfirm = 5;

// Object 1 alone answers for the slots. A false result together with a current pairing of 0 or
// more is what lets the handlers browse pairings.
bool slot_objects_choosable(const uint8_t* rdram) { return choosable(rdram, obj(rdram, 1)); }

// The bracket pairing k shown: its entrants, value and command row.
void show_bracket_pairing(uint8_t* rdram, zarnet_context* ctx, int32_t k) {
    show_pairing(rdram, k);
    // This is the same byte that the command row steps with the triggers, so showing another
    // pairing replaces a value stepped there.
    put8(rdram, obj(rdram, 0) + of::kRequested, bracket_value(rdram, k));
    PM_CALL(80146208);
    cue(rdram, kCueMove);
}

// Mode 2's position cycle 0 .. v - 1, 5 of one side, without the marked
// position and 5 while a member is marked: the next (dir > 0) or previous.
int32_t cycle(int32_t c, int32_t v, int32_t mark, int32_t dir) {
    // A list of the allowed positions lets one wrap serve every case. With v = 3 and no mark it is
    // 0, 1, 2, 5, so a step on from 2 gives 5 and the next gives 0; with mark 1 it is 0, 2.
    std::vector<int32_t> ring;
    for (int32_t p = 0; p < std::min(v, kConfirm); ++p) {
        if (p != mark) ring.push_back(p);
    }
    if (mark < 0) ring.push_back(kConfirm);
    const auto it = std::find(ring.begin(), ring.end(), c);
    // A position that is not in the ring, such as -1, comes back unchanged, and an empty ring
    // never reaches the remainder by its size.
    if (ring.empty() || it == ring.end()) return c;
    const int32_t i = int32_t(it - ring.begin()), size = int32_t(ring.size());
    // C++ gives -1 % 4 as -1, so size is added before the second remainder: a step back from index
    // 0 of four lands on 3.
    return ring[size_t(((i + dir) % size + size) % size)];
}

} // namespace

// Mode 0 (bracket), a0 = buttons: v0 = 8 when the cursor moved, -1 when
// nothing did, or the value editor's result.
GAME_FUNC(ovl_c, 801470F8, 0x5C0) {
    const Saved fr = enter(rdram, ctx, 0x30);
    const uint16_t b = uint16_t(U32(ctx->r4));
    const int32_t h = cursor(rdram), n = entrants(rdram);
    const int32_t L = s32(rdram, kLeftSize), R = s32(rdram, kRightSize);
    const uint32_t c = obj(rdram, uint32_t(h)), o0 = obj(rdram, 0);
    int32_t r = -1;
    if (!slot_objects_choosable(rdram) && s32(rdram, kCurrent) >= 0 && (b & (kUp | kDown))) {
        const int32_t before = s32(rdram, kCurrent);
        // The call moves kCurrent itself, so the value saved before it is the only way to tell
        // whether another pairing has to be shown. This step leaves r alone.
        PM_CALL(80146A78, (b & kUp) ? uint32_t(-1) : 1);
        if (s32(rdram, kCurrent) != before) show_bracket_pairing(rdram, ctx, s32(rdram, kCurrent));
    }
    const int16_t act = action(rdram, c);
    if (act == kSlotAction) {
        int32_t e = s16(rdram, st::kPairFirst);
        // If object 20 can be chosen, a step past either end of a column becomes -1 and leads
        // there; otherwise both columns form one ring. With L = 4 and R = 3, down from entrant 3
        // gives -1 in the first case and 4 in the second.
        const bool leave_open = choosable(rdram, obj(rdram, 20));
        const bool left = h < 9;
        if (b & kUp) {
            --e;
            if (!leave_open) {
                if (e < 0) e = L + R - 1;
            } else if ((left && e < 0) || (!left && e < L)) {
                e = -1;
            }
        } else if (b & kDown) {
            ++e;
            if (!leave_open) {
                if (e >= L + R) e = 0;
            } else if ((left && e >= L) || (!left && e >= L + R)) {
                e = -1;
            }
        } else {
            // Without up or down the editor gets the slot first, and only a negative result from
            // it lets the cursor change column.
            r = PM_CALL(80146C50, c);
            if (r < 0 && R != 0) {
                if (b & kTriggers) {
                    // The row is kept across columns and clamped to the shorter one. With L = 4
                    // and R = 3, entrant 3 would go to 7 and is held at 6, the last on the right.
                    e = left ? std::min(e + L, L + R - 1) : std::min(e - L, L - 1);
                } else if (!choosable(rdram, c)) {
                    // A cursor on an unchoosable slot moves one place per call towards the middle
                    // of its column: with L = 4, entrant 0 goes to 1 and entrant 3 to 2.
                    if (left) e += e < L / 2 ? 1 : -1;
                    else e += e < L + R / 2 ? 1 : -1;
                }
            }
        }
        // Left slots are objects from 1 and right slots from 9, so with L = 4 entrant 5 is object
        // 10.
        const int32_t target = e < 0 ? 20 : e < L ? e + 1 : e - L + 9;
        put16(rdram, st::kPairFirst, uint16_t(e));
        if (target != h) {
            set_cursor(rdram, target);
            cue(rdram, kCueMove);
            r = 8;
        }
        put16(rdram, st::kPairSecond, 0xFFFF);
    } else if (act == kCommandAction) {
        const int32_t e0 = s16(rdram, st::kPairFirst);
        int32_t e = e0;
        // Object 0's value picks the column to return to, left below 4 and right from 4; up enters
        // at the bottom and down at the top.
        const bool low = u8(rdram, o0 + of::kRequested) < 4;
        if (kind(rdram, obj(rdram, 20)) == kStartKind) {
            if (b & kUp) e = low ? L - 1 : L + R - 1;
            else if (b & kDown) e = low ? 0 : L;
        }
        if (e != e0) {
            put16(rdram, st::kPairFirst, uint16_t(e));
            set_cursor(rdram, e < L ? e + 1 : e - L + 9);
            cue(rdram, kCueMove);
            r = 8;
        } else {
            // The highest value depends on the number of entrants, and the triggers wrap between 0
            // and it: with 9 entrants, 0x0010 takes 5 to 0 and 0x0020 takes 0 to 5.
            const int32_t vmax = n < 5 ? 1 : n <= 8 ? 2 : n == 9 ? 5 : 6;
            int32_t v = u8(rdram, o0 + of::kRequested);
            if (b & 0x0020) {
                v = v == 0 ? vmax : v - 1;
                put8(rdram, o0 + of::kRequested, uint8_t(v));
                cue(rdram, kCueValue);
            } else if (b & 0x0010) {
                v = v + 1 > vmax ? 0 : v + 1;
                put8(rdram, o0 + of::kRequested, uint8_t(v));
                cue(rdram, kCueValue);
            }
        }
    }
    ctx->r2 = S32(r);
    leave(rdram, ctx, fr);
}

// Mode 1 (league), a0 = buttons, a1 = the cursor: the entrant list, the
// start object and the pairing chooser. v0 = 8 when the cursor or the
// pairing changed, else -1 or the value editor's result.
GAME_FUNC(ovl_c, 80146D7C, 0x37C) {
    const Saved fr = enter(rdram, ctx, 0x30);
    const uint16_t b = uint16_t(U32(ctx->r4));
    const int32_t h = int32_t(U32(ctx->r5)), n = entrants(rdram);
    const uint32_t c = obj(rdram, uint32_t(h));
    int32_t r = -1;
    const int16_t act = action(rdram, c);
    if (act == kSlotAction) {
        int32_t e;
        int32_t still = -1;
        if (b & kUp) {
            // The cursor is on entrant h - 1, so h - 2 is one up and h is one down.
            e = h - 2;
        } else if (b & kDown) {
            e = h;
        } else {
            still = PM_CALL(80146C50, c);
            e = h - 1;
        }
        r = still;
        // Both ends of the list lead to the start object: with n = 6, down from object 6 gives e =
        // 6. The 8 set here replaces the editor's result.
        if (e < 0 || e >= n) {
            set_cursor(rdram, 20);
            put16(rdram, st::kPairFirst, 0xFFFF);
            cue(rdram, kCueMove);
            r = 8;
        } else if (e + 1 != cursor(rdram)) {
            set_cursor(rdram, e + 1);
            put16(rdram, st::kPairFirst, uint16_t(e));
            cue(rdram, kCueMove);
            r = 8;
        }
        put16(rdram, st::kPairSecond, 0xFFFF);
    } else if (act == kCommandAction && kind(rdram, c) == kStartKind) {
        if (b & kUp) {
            set_cursor(rdram, n);
            put16(rdram, st::kPairFirst, uint16_t(n - 1));
            cue(rdram, kCueMove);
        } else if (b & kDown) {
            set_cursor(rdram, 1);
            put16(rdram, st::kPairFirst, 0);
            cue(rdram, kCueMove);
        }
    } else if (act == kCommandAction && (b & (kCUp | kCDown | kCLeft | kCRight))) {
        int32_t a = s16(rdram, st::kPairFirst), bb = s16(rdram, st::kPairSecond);
        // Shared so that the loop below can repeat the very same step when it has to pass over a
        // pair of equal entrants.
        const auto step = [&] {
            if (b & kCUp) --a;
            else if (b & kCDown) ++a;
            else if (b & kCLeft) --bb;
            else ++bb;
        };
        step();
        if (!slot_objects_choosable(rdram) && s32(rdram, kCurrent) >= 0) {
            // One entrant cannot meet itself: with fewer than two there is
            // no pair to step to.
            if (n > 1) {
                const auto wrap = [n](int32_t& x) {
                    if (x < 0) x = n - 1;
                    else if (x >= n) x = 0;
                };
                wrap(a), wrap(bb);
                // With n = 4 and the pair 1, 2, C-down makes 2, 2 and the repeat makes 3, 2. The
                // wrap comes before each comparison, so equality is tested on real entrant
                // numbers.
                for (int32_t tries = 0; a == bb && tries < n; ++tries) {
                    cue(rdram, kCueChoose);
                    step();
                    wrap(a), wrap(bb);
                }
                put16(rdram, st::kPairFirst, uint16_t(a));
                put16(rdram, st::kPairSecond, uint16_t(bb));
                // The new pair is turned into its pairing number before the following call, which
                // therefore runs with kCurrent already updated.
                put32(rdram, kCurrent, uint32_t(PM_CALL(800F6474, uint32_t(a), uint32_t(bb))));
                PM_CALL(80146208);
                cue(rdram, kCueChoose);
                r = 8;
            }
        } else {
            if (n < 9) {
                a = bb = 16;
            } else {
                // Here both numbers run from 16 to n + 8 and wrap at the ends: with n = 12, a step
                // on from 20 gives 16. Equal numbers are allowed, unlike in the branch above.
                const auto confine = [n](int32_t& x) {
                    if (x < 16) x = n + 8;
                    else if (x > n + 8) x = 16;
                };
                confine(a), confine(bb);
            }
            put16(rdram, st::kPairFirst, uint16_t(a));
            put16(rdram, st::kPairSecond, uint16_t(bb));
            cue(rdram, kCueChoose);
        }
    }
    ctx->r2 = S32(r);
    leave(rdram, ctx, fr);
}

// Mode 2 (two teams), a0 = buttons: the two sides' choosers on object 17,
// the members of the side under the cursor, the start object and the
// pairing chooser. v0 = 8, -1, 512 (back) or the start command's result.
GAME_FUNC(ovl_c, 801476B8, 0x748) {
    const Saved fr = enter(rdram, ctx, 0x38);
    const uint16_t buttons = uint16_t(U32(ctx->r4));
    const int32_t h = cursor(rdram), n = entrants(rdram);
    const uint32_t c = obj(rdram, uint32_t(h)), o0 = obj(rdram, 0);
    const auto side_count = [rdram, n](int32_t s) { return s == 0 ? n : int32_t(s16(rdram, st::kSecondCount)); };
    int32_t r = -1;
    if (h == int32_t(kChooser)) {
        const uint32_t chooser = obj(rdram, kChooser);
        r = 8;
        // No side's buttons are read while kSlide is nonzero, and both pair fields are emptied.
        if (s32(rdram, kSlide) != 0) {
            put16(rdram, st::kPairFirst, 0xFFFF);
            put16(rdram, st::kPairSecond, 0xFFFF);
        } else {
            for (int32_t s = 0; s < 2; ++s) {
                const uint16_t bs = u16(rdram, kSideButtons + 2 * uint32_t(s));
                int32_t ch = s16(rdram, chooser + 0x74 + 2 * uint32_t(s));
                int32_t mark = s16(rdram, chooser + 0x78 + 2 * uint32_t(s));
                const int32_t v = side_count(s);
                const uint32_t lamp = obj(rdram, uint32_t(15 + s));
                if (bs & kA) {
                    if (ch == kConfirm) {
                        ch = -1;
                        set_flags(rdram, lamp, 4, 0);
                    } else if (v >= 2 && ch >= 0) {
                        if (mark < 0) {
                            mark = ch;
                            put32(rdram, kFirstPick, uint32_t(5 * s + ch));
                            PM_CALL(80148358, 0, uint32_t(5 * s + ch));
                            // The ring is built without the new mark so that ch is still in it.
                            // With three members, marking 2 gives 5, which is turned into 0, so
                            // the cursor never stays on the marked member.
                            ch = cycle(ch, v, -1, 1);
                            if (ch == kConfirm) ch = 0;
                            set_flags(rdram, lamp, 4, 0);
                        } else {
                            put32(rdram, kFirstPick, uint32_t(5 * s + mark));
                            put32(rdram, kSecondPick, uint32_t(5 * s + ch));
                            PM_CALL(80148358, 1, uint32_t(5 * s + ch));
                        }
                    }
                    cue(rdram, kCuePick);
                } else if (bs & kB) {
                    cue(rdram, kCueBack);
                    if (ch == kConfirm) {
                        // B steps back one stage at a time: from a mark to the marked member, from
                        // a member or a confirmed side to the confirm entry, and from there out
                        // with 512.
                        r = 512;
                    } else if (ch < 0 || mark < 0) {
                        ch = kConfirm;
                        set_flags(rdram, lamp, 0, 4);
                        cue(rdram, kCueChoose);
                    } else {
                        PM_CALL(80148358, uint32_t(-1), uint32_t(5 * s + mark));
                        ch = mark;
                        mark = -1;
                        set_flags(rdram, lamp, 0, 4);
                    }
                }
                if ((bs & (kUp | kDown)) && v >= 2 && ch >= 0) {
                    const int32_t next = cycle(ch, v, mark, (bs & kDown) ? 1 : -1);
                    if (next != ch) {
                        ch = next;
                        cue(rdram, kCueChoose);
                    }
                }
                put16(rdram, chooser + 0x74 + 2 * uint32_t(s), uint16_t(ch));
                put16(rdram, chooser + 0x78 + 2 * uint32_t(s), uint16_t(mark));
                // A pick may have started a slide. Positions and marks are already stored, but the
                // pair field is left alone and a side not yet handled is skipped.
                if (s32(rdram, kSlide) != 0) break;
                // Side 1 at position 2 becomes 7, and its confirm entry becomes 11, clear of the
                // member numbers 0 to 9.
                put16(rdram, s == 0 ? st::kPairFirst : st::kPairSecond,
                      uint16_t(ch < 0 ? -1 : ch == kConfirm ? 10 + s : 5 * s + ch));
            }
        }
        // Only when both sides have confirmed does the start command run; the positions then
        // return to the confirm entry, so another start needs both to confirm again.
        if (s16(rdram, chooser + 0x74) < 0 && s16(rdram, chooser + 0x76) < 0) {
            PM_CALL(8011E2BC, uint32_t(int32_t(s16(rdram, st::kPanelId))), uint32_t(int32_t(cursor(rdram))));
            put16(rdram, o0 + of::kValue, 1);
            r = PM_CALL(80148498, 1591);
            put16(rdram, chooser + 0x74, kConfirm);
            put16(rdram, chooser + 0x76, kConfirm);
            set_flags(rdram, obj(rdram, 15), 0, 4);
            set_flags(rdram, obj(rdram, 16), 0, 4);
            cue(rdram, kCuePick);
        }
    } else if (action(rdram, c) == kSlotAction) {
        const int32_t s = h > 5 ? 1 : 0;
        // The side is remembered in object 0 because the start object uses it to choose which
        // members up and down lead to.
        put16(rdram, o0 + of::kValue, uint16_t(s));
        const int32_t lo = 5 * s, hi = lo + side_count(s); // slots lo .. hi - 1
        const int32_t t = (buttons & kUp) ? h - 2 : (buttons & kDown) ? h : h - 1;
        // Leaving a side never enters the other one: with three members on side 1, down from
        // object 8 gives t = 8 = hi and leads to object 22.
        if (t < lo || t >= hi) {
            put16(rdram, st::kPairFirst, 0xFFFF);
            set_cursor(rdram, s == 1 ? 22 : 20);
            cue(rdram, kCueChoose);
            r = 8;
        } else if (t + 1 != h) {
            put16(rdram, st::kPairFirst, uint16_t(t));
            set_cursor(rdram, t + 1);
            cue(rdram, kCueChoose);
            r = 8;
        }
    } else if (action(rdram, c) == kCommandAction && kind(rdram, c) == kStartKind) {
        const int32_t u = u16(rdram, o0 + of::kValue) != 0 ? 1 : 0;
        const int32_t v = side_count(u);
        if (v >= 2 && (buttons & (kUp | kDown))) {
            if (buttons & kUp) {
                // For three members on side 1, up selects member 7, which is object 8.
                put16(rdram, st::kPairFirst, uint16_t(u == 0 ? v - 1 : v + 4));
                set_cursor(rdram, u == 0 ? v : v + 5);
            } else {
                put16(rdram, st::kPairFirst, uint16_t(u == 0 ? 0 : 5));
                set_cursor(rdram, u == 0 ? 1 : 6);
            }
            cue(rdram, kCueChoose);
            r = 8;
        }
    } else if (action(rdram, c) == kCommandAction && (buttons & (kUp | kDown))) {
        constexpr int32_t kTeamPairings = 10;
        const int32_t k = s32(rdram, kCurrent), dir = (buttons & kUp) ? -1 : 1;
        // Ten records: a walk that finds none stays where it was.
        int32_t g = k, found = k;
        for (int32_t steps = 0; steps < kTeamPairings; ++steps) {
            g += dir;
            if (g < 0) g = kTeamPairings - 1;
            else if (g >= kTeamPairings) g = 0;
            // A record counts as filled only if both signed bytes are non-negative; others are
            // stepped over.
            if (s8(rdram, pairing(g) + 6) >= 0 && s8(rdram, pairing(g) + 7) >= 0) {
                found = g;
                break;
            }
        }
        g = found;
        if (g != k) {
            put32(rdram, kCurrent, uint32_t(g));
            show_pairing(rdram, g);
            cue(rdram, kCueChoose);
        }
        // The result is 8 even when the walk found no other pairing.
        r = 8;
    }
    ctx->r2 = S32(r);
    leave(rdram, ctx, fr);
}
