// Pre-match scene logic (ovl_c): the look of the match-list screen's objects
// (the raised, dimmed or hidden slot objects, the lists lifted out of view,
// the four decorations around a reference object) and the per-frame list
// input that moves the selection and scrolls the three-row window.
#include <algorithm>

#include "prematch_match_list.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::match_list;

GAME_DECL(8011A2E0);
GAME_DECL(8014F748);
GAME_DECL_IN(8011BB50, ovl_c);

namespace {

constexpr uint32_t kDecorations = 0x80170A44; // four (x, y) pairs of signed halfwords
constexpr float kRaisedY = -40.0f;
constexpr uint32_t kFirstSlotObject = 7;
constexpr uint16_t kSlotKind = 0x6800, kScheduleSlotKind = 0x6B00;
constexpr int32_t kHandled = 12, kNotHandled = -1;
constexpr uint16_t kUp = 0x800, kDown = 0x400;
constexpr int32_t kScrollSound = 0x409, kLeaveSound = 0x401;

void depth(uint8_t* rdram, zarnet_context* ctx, uint32_t o, int32_t addend) {
    PM_CALL(8011A2E0, o, uint32_t(addend));
}

void home(uint8_t* rdram, uint32_t o) {
    const uint32_t t = u32(rdram, o + of::kTemplate);
    putf(rdram, o + of::kX, float(s16(rdram, t)));
    putf(rdram, o + of::kY, float(s16(rdram, t + 2)));
}

// The window around selection s as the list input leaves it: a selection
// above the window starts the window there, one below it ends it there.
void follow_selection(uint8_t* rdram, uint32_t list, int32_t s) {
    if (s < 0) {
        put8(rdram, list + kWindowRow, 0xFF);
        return;
    }
    const int32_t d = s - int32_t(u8(rdram, list + kWindowStart));
    if (d < 0) {
        put16(rdram, list + of::kKind, uint16_t(kListKind | uint32_t(s)));
        put8(rdram, list + kWindowRow, 0);
    } else if (d >= 3) {
        put8(rdram, list + kWindowRow, 2);
        put16(rdram, list + of::kKind, uint16_t(kListKind - 2 + s));
    } else {
        put8(rdram, list + kWindowRow, uint8_t(d));
    }
}

// The window around selection s when the list is entered: the selection in
// the middle row except at the two ends of the list (last row b).
void centre_selection(uint8_t* rdram, uint32_t list, int32_t s, int32_t b) {
    if (s < 2) {
        put8(rdram, list + kWindowRow, uint8_t(s));
        put16(rdram, list + of::kKind, kListKind);
    } else if (s < b) {
        put8(rdram, list + kWindowRow, 1);
        put16(rdram, list + of::kKind, uint16_t(kListKind - 1 + s));
    } else {
        put8(rdram, list + kWindowRow, 2);
        put16(rdram, list + of::kKind, uint16_t(kListKind - 2 + s));
    }
}

} // namespace

// a0 object, a1 flag: lifts the object out of view and styles it (raised
// and shown with a1 != 0, lowered behind with a1 = 0). a0 = 0: the visible
// ones of objects 4-6 are lowered behind and put at y = a1.
GAME_FUNC(ovl_c, 8014F748, 0x110) {
    const uint32_t o = U32(ctx->r4);
    const int32_t a1 = int32_t(U32(ctx->r5));
    const Saved fr = enter(rdram, ctx, 0x20);
    if (o != 0) {
        putf(rdram, o + of::kY, kRaisedY);
        if (a1 != 0) {
            put8(rdram, o + of::kAlpha, 0xFF);
            set_flags(rdram, o, 0, 0xF);
            style(rdram, o, kStyleB, 5);
            depth(rdram, ctx, o, 0);
        } else {
            style(rdram, o, kStyleA, 3);
            depth(rdram, ctx, o, 1);
        }
    } else {
        for (uint32_t k = 4; k <= 6; ++k) {
            const uint32_t p = screen_object(rdram, k);
            if (u8(rdram, p + of::kAlpha) == 0) continue;
            PM_CALL(8014F748, p, 0);
            putf(rdram, p + of::kY, float(a1));
        }
    }
    leave(rdram, ctx, fr);
}

// a0 slot (or -1), a1 mode on the three slot objects: a1 < 0 lays them out
// afresh (all at home, or only slot a0 shown and raised) with the kinds and
// styles of the game mode; a1 = 0 brings slot a0 to the front and the others
// back into play; a1 > 0 raises slot a0 and dims the others.
GAME_FUNC(ovl_c, 8014F858, 0x214) {
    const int32_t a0 = int32_t(U32(ctx->r4));
    const int32_t a1 = int32_t(U32(ctx->r5));
    const Saved fr = enter(rdram, ctx, 0x28);
    for (int32_t i = 0; i < kSlots; ++i) {
        const uint32_t o = screen_object(rdram, kFirstSlotObject + uint32_t(i));
        const bool chosen = i == a0;
        if (a1 < 0) {
            if (a0 < 0) {
                set_flags(rdram, o, 0, 0xF);
                home(rdram, o);
                depth(rdram, ctx, o, 0);
            } else if (chosen) {
                putf(rdram, o + of::kY, kRaisedY);
                put16(rdram, o + of::kKind, uint16_t(kSlotKind + i));
                put32(rdram, o + of::kStyle, kSlotStyle);
                set_flags(rdram, o, 0, 0xF);
                depth(rdram, ctx, o, -2);
            } else {
                set_flags(rdram, o, 1);
            }
            const bool list_mode = PM_CALL_IN(8011BB50, ovl_c) == 11;
            put16(rdram, o + of::kKind, uint16_t((list_mode ? kSlotKind : kScheduleSlotKind) + i));
            put32(rdram, o + of::kStyle, list_mode ? kSlotStyle : kScheduleSlotStyle);
        } else if (a1 == 0) {
            depth(rdram, ctx, o, 0);
            if (chosen) {
                putf(rdram, o + of::kY, kRaisedY);
                style(rdram, o, kStyleB, 5);
            } else {
                set_flags(rdram, o, 0, 2);
            }
        } else if (chosen) {
            depth(rdram, ctx, o, -2);
            putf(rdram, o + of::kY, kRaisedY);
            style(rdram, o, kStyleA, 1);
        } else {
            depth(rdram, ctx, o, 1);
            set_flags(rdram, o, 2);
        }
    }
    leave(rdram, ctx, fr);
}

// a0 reference object, a1 flag: the four decorations (objects 0-3) around
// the reference, lowered behind (a1 != 0) or shown in front (a1 = 0).
GAME_FUNC(ovl_c, 80150234, 0xE8) {
    const uint32_t r = U32(ctx->r4);
    const bool behind = U32(ctx->r5) != 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t o = screen_object(rdram, k);
        putf(rdram, o + of::kX, f32(rdram, r + of::kX) + float(s16(rdram, kDecorations + 4 * k)));
        putf(rdram, o + of::kY, f32(rdram, r + of::kY) + float(s16(rdram, kDecorations + 4 * k + 2)));
        if (behind) {
            style(rdram, o, kStyleA, 3);
        } else {
            set_flags(rdram, o, 0, 0xF);
            style(rdram, o, kStyleB, 5);
            put8(rdram, o + of::kAlpha, 0xFF);
        }
    }
}

// The list input of one frame: up and down move the selection (leaving the
// list at its ends unless a slot is open) or, from the button row, scroll
// the window of an open slot. v0 = 12 handled (or busy moving), -1 not.
GAME_FUNC(ovl_c, 8015137C, 0x32C) {
    if (s16(rdram, screen_object(rdram, 0) + of::kBounce) != 0) {
        ctx->r2 = kHandled;
        return;
    }
    const uint32_t m = u16(rdram, kMode);
    if (m == 0) {
        ctx->r2 = kNotHandled;
        return;
    }
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t pressed = u16(rdram, st::kPressed);
    const int32_t cur = s16(rdram, kFocus);
    const uint8_t old = u8(rdram, kSelectionByte);
    const uint32_t list = screen_object(rdram, kListObject);
    const int32_t last = u16(rdram, list + kLastRow);
    int32_t result = kNotHandled;
    int32_t sound = -1;

    if (cur == 4) {
        int32_t s = int8_t(old);
        const auto leave_list = [rdram, &s] {
            put16(rdram, kFocus, 10);
            s = -1;
        };
        if (pressed & kUp) {
            if (--s < 0) {
                if (m >= 2) s = 0;
                else leave_list();
            }
            result = kHandled;
        } else if (pressed & kDown) {
            if (++s > last) {
                if (m < 2) leave_list();
                else s = last;
            }
            result = kHandled;
        }
        put8(rdram, kSelectionByte, uint8_t(s));
        follow_selection(rdram, list, selection(rdram));
    } else if (cur >= 10 && cur <= 12) {
        if (m == 2) {
            const int32_t r = u8(rdram, list + kWindowStart);
            int32_t h = r;
            if (pressed & kUp) {
                h = r - 1;
                result = kHandled;
            } else if (pressed & kDown) {
                h = r + 1;
                result = kHandled;
            }
            const int32_t o = last < 3 ? 0 : std::clamp(h, 0, last - 2);
            if (o != r) {
                put16(rdram, list + of::kKind, uint16_t((u16(rdram, list + of::kKind) & 0xFF00) | uint32_t(o & 0xFF)));
                sound = kScrollSound;
            }
            put8(rdram, list + kWindowRow, uint8_t(selection(rdram) - o));
        } else if (PM_CALL_IN(8011BB50, ovl_c) != 1 && (pressed & (kUp | kDown))) {
            put8(rdram, kSelectionByte, uint8_t((pressed & kUp) ? last : 0));
            centre_selection(rdram, list, selection(rdram), last);
            put16(rdram, kFocus, 4);
            result = kHandled;
        }
    }

    if (sound >= 0) {
        put32(rdram, st::kSoundCue, uint32_t(sound));
    } else if (u8(rdram, kSelectionByte) != old) {
        put32(rdram, st::kSoundCue, uint32_t(selection(rdram) >= 0 ? kScrollSound : kLeaveSound));
    }
    ctx->r2 = S32(result);
    leave(rdram, ctx, fr);
}
