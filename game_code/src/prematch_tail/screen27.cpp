// Screen 27 of the pre-match tail (ovl_c): six menu items over three nested
// lists (object 6 the items' list, 7 the list opened from one of its
// entries, 8 the list opened from one of 7's), the entry and keep of the
// 172-halfword value array, the per-frame step, and the moves of lists 7
// and 8 that the front-end flow asks for. With a value in the screen
// record's +0x0A the screen is screen 29's picker: it opens on list 7 at
// the preselected entry and hands the chosen entry back to screen 29.
#include "prematch_tail.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
using namespace game_code::prematch::tail;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(800FDFA8);
GAME_DECL(800FF0F8);
GAME_DECL(800FF1A4);
GAME_DECL(800FF40C);
GAME_DECL(800FF6A4);
GAME_DECL(800FF7E4);
GAME_DECL(800FFCD0);
GAME_DECL(800FFEA0);
GAME_DECL(8010006C);
GAME_DECL(80100204);
GAME_DECL(8011A2E0);
GAME_DECL(8015F544);
GAME_DECL(80162AC4);

namespace {

constexpr uint32_t kFocus = 0x8017872C, kValue = 0x80178732, kObjects = 0x8017873C;
constexpr uint32_t kLayerObjects = 0x80178C1C; // screen 31's array; object 16 the shared box
constexpr uint32_t kPickerFocus = 0x8017899C, kPickerObjects = 0x801789AC; // screen 29
constexpr uint32_t kPickerFirst = 0x80119430, kPickerSecond = 0x80119436;
constexpr uint32_t kByteList = 0x80118E00;     // word
constexpr uint32_t kEntrySets = 0x80109384;    // byte per 4-byte row: the item's first list id
constexpr uint32_t kFirstEntries = 0x80118A80; // bytes by position in list 6
constexpr uint32_t kWorkingArray = 0x80119110, kKeptArray = 0x8017905C, kListHalfwords = 172; // words
constexpr uint32_t kValueBlock = 0x80176630;  // word
constexpr uint32_t kPairIn = 0x80171094, kPairOut = 0x8017109A;

// List fields: first entry shown, entry count, list 6 open, list 8's
// pending entry (-1 none) with its companion, list 7's allowed shoulder
// actions.
constexpr uint32_t kFirst = 0x74, kCount = 0x76, kOpen = 0x78, kPending = 0x78, kCompanion = 0x7A, kActions = 0x7C;
constexpr uint32_t kCursor = of::kRequested, kInUse = of::kStep;

constexpr uint16_t kLocked = 0x8000; // +0x62 of list 7 while list 8 is open, of list 8 while it is away
constexpr uint16_t kAutoAnswer = 0x8000;
constexpr uint16_t kPickerList = 32;
constexpr int32_t kScreen27 = 27, kPicked = 512;

uint32_t object_of(const uint8_t* rdram, int32_t k) { return u32(rdram, kObjects) + object::kSize * uint32_t(k); }
int16_t display_value(const uint8_t* rdram, uint32_t o) { return s16(rdram, layout_of(rdram, o) + 4); }
void set_value_bits(uint8_t* rdram, uint32_t o, uint16_t set, uint16_t keep = 0xFFFF) {
    put16(rdram, o + of::kValue, uint16_t((u16(rdram, o + of::kValue) & keep) | set));
}

int32_t cursor(const uint8_t* rdram, uint32_t o) { return s8(rdram, o + kCursor); }
int32_t first(const uint8_t* rdram, uint32_t o) { return s16(rdram, o + kFirst); }
uint32_t entry_under_cursor(const uint8_t* rdram, uint32_t o) {
    return u8(rdram, u32(rdram, kByteList) + uint32_t(first(rdram, o) + cursor(rdram, o)));
}
uint32_t working_value(const uint8_t* rdram, uint32_t w) { return u16(rdram, u32(rdram, kWorkingArray) + 2 * w); }

// Position p of a list of n entries shown in a window of `page` rows: the
// window starts at p unless that leaves rows empty at the end.
void show_at(uint8_t* rdram, uint32_t o, int32_t p, int32_t n, int32_t page) {
    int32_t f = 0, c = p;
    if (p > page - 1 && p > n - page) {
        f = n - page;
        c = p - n + page;
    } else if (p > page - 1) {
        f = p;
        c = 0;
    }
    put16(rdram, o + kFirst, uint16_t(f));
    put8(rdram, o + kCursor, uint8_t(c));
}

// Just below list 7's cursor row.
float below_cursor(const uint8_t* rdram, uint32_t list7) {
    return f32(rdram, list7 + of::kY) + float(25 * cursor(rdram, list7)) + 12.0f;
}

bool restricted(uint8_t* rdram, zarnet_context* ctx) { return PM_CALL(8015F544) != 0; }

void rewrite_input(uint8_t* rdram, uint16_t keep, uint16_t press) {
    put16(rdram, st::kFrameInput, uint16_t((u16(rdram, st::kFrameInput) & keep) | press));
}
void answer_b(uint8_t* rdram) { rewrite_input(rdram, 0x2FFF, 0x4000); }

void scroll(uint8_t* rdram, zarnet_context* ctx, uint32_t o, uint32_t page) {
    if (PM_CALL(80162AC4, o, page) != 0) put32(rdram, st::kSoundCue, 1028);
}

// Screen 29's focused option takes entry v; the picker halfwords keep it
// in the one that suits its kind.
void hand_to_picker(uint8_t* rdram, zarnet_context* ctx, uint32_t v) {
    const uint32_t option = u32(rdram, kPickerObjects) + object::kSize * uint32_t(int32_t(s16(rdram, kPickerFocus)));
    put16(rdram, option + of::kValue, uint16_t(v));
    const bool second = PM_CALL(800FFEA0, v) != 0;
    put16(rdram, kPickerFirst, uint16_t(second ? 0 : v));
    put16(rdram, kPickerSecond, uint16_t(second ? v : 0));
    pop_return(rdram);
    put32(rdram, st::kSoundCue, 1026);
}

void open_first_list(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t f = s16(rdram, kFocus);
    const uint32_t list6 = object_of(rdram, 6), item = object_of(rdram, f);
    put16(rdram, object_of(rdram, 0) + of::kValue, u8(rdram, kEntrySets + 4 * uint32_t(f)));
    for (int32_t k = 0; k < 6; ++k) {
        set_flags(rdram, object_of(rdram, k), 2);
        PM_CALL(8011A2E0, object_of(rdram, k), 0);
    }
    for (int32_t k : {9, 10}) set_flags(rdram, object_of(rdram, k), 2);
    transition(rdram, item, 3, kPairIn);
    place(rdram, item, 0.0f, float(home_y(rdram, list6)));
    set_flags(rdram, item, 0, 2);
    PM_CALL(8011A2E0, item, uint32_t(-4));
    put16(rdram, list6 + kFirst, 0);
    put16(rdram, list6 + of::kKind, uint16_t(0x5900 + f));
    put16(rdram, list6 + kCount, uint16_t(PM_CALL(800FF1A4, uint32_t(f))));
    put16(rdram, list6 + kOpen, 1);
    put8(rdram, list6 + kCursor, 0);
    put16(rdram, list6 + of::kValue, 0);
    put8(rdram, list6 + of::kAlpha, 255);
    set_flags(rdram, list6, 0, 0x2F);
    transition(rdram, list6, 5, kPairOut);
    place(rdram, list6, float(home_x(rdram, item) - 84), float(home_y(rdram, item)));
    PM_CALL(8011A2E0, list6, 0);
    put16(rdram, list6 + of::kSize, uint16_t(display_value(rdram, list6)));
    put16(rdram, kFocus, 6);
}

void open_second_list(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t list6 = object_of(rdram, 6), list7 = object_of(rdram, 7);
    transition(rdram, list6, 3, kPairIn);
    put16(rdram, list6 + of::kSize, uint16_t(4 * display_value(rdram, list6) / 3));
    PM_CALL(8011A2E0, list6, uint32_t(-4));
    place_home(rdram, list6, list6);
    set_flags(rdram, list6, 2);
    put16(rdram, list6 + of::kValue, 1);
    put16(rdram, list7 + of::kKind, 0x5A00);
    const uint32_t v = (u8(rdram, kFirstEntries + uint32_t(first(rdram, list6) + cursor(rdram, list6))) +
                        u16(rdram, object_of(rdram, 0) + of::kValue)) & 0xFFFF;
    put16(rdram, list7 + of::kValue, uint16_t(v));
    put16(rdram, list7 + kFirst, 0);
    put16(rdram, list7 + kCount, uint16_t(PM_CALL(800FF0F8, v)));
    put8(rdram, list7 + kCursor, 0);
    put8(rdram, list7 + of::kAlpha, 255);
    set_flags(rdram, list7, 0, 0x2F);
    transition(rdram, list7, 5, kPairOut);
    place_home(rdram, list7, list6);
    put16(rdram, list7 + of::kSize, uint16_t((3 * display_value(rdram, list6)) >> 2));
    put16(rdram, kFocus, 7);
    put16(rdram, object_of(rdram, 8) + kPending, 0xFFFF);
}

void open_third_list(uint8_t* rdram, zarnet_context* ctx) {
    if (restricted(rdram, ctx)) {
        pop_return(rdram);
        return;
    }
    const uint32_t list7 = object_of(rdram, 7), list8 = object_of(rdram, 8);
    set_value_bits(rdram, list7, kLocked);
    transition(rdram, list7, 1, kPairIn);
    place_home(rdram, list7, list7);
    put16(rdram, list7 + of::kSize, uint16_t(display_value(rdram, list7)));
    const uint32_t w = entry_under_cursor(rdram, list7);
    put16(rdram, list8 + of::kValue, uint16_t(w));
    put16(rdram, list8 + kCount, uint16_t(PM_CALL(800FF40C, w)));
    const int32_t p = PM_CALL(800FF7E4, working_value(rdram, w) & 0xFFF);
    show_at(rdram, list8, p, s16(rdram, list8 + kCount), 9);
    put8(rdram, list8 + kInUse, 0);
    transition(rdram, list8, 5, kPairOut);
    place(rdram, list8, f32(rdram, list7 + of::kX), below_cursor(rdram, list7));
    set_flags(rdram, list8, 0, 0x2F);
    put8(rdram, list8 + of::kAlpha, 255);
    put16(rdram, kFocus, 8);
}

void close_first_list(uint8_t* rdram, zarnet_context* ctx) {
    for (int32_t k : {0, 1, 2, 3, 4, 5, 9}) set_flags(rdram, object_of(rdram, k), 0, 3);
    if (!restricted(rdram, ctx)) set_flags(rdram, object_of(rdram, 10), 0, 3);
    const uint32_t list6 = object_of(rdram, 6);
    const uint32_t item = object_of(rdram, u8(rdram, list6 + of::kKind + 1));
    put8(rdram, item + of::kAlpha, 255);
    transition(rdram, item, 5, kPairOut);
    place(rdram, item, 0.0f, float(home_y(rdram, list6)));
    transition(rdram, list6, 3, kPairIn);
    place(rdram, list6, float(home_x(rdram, item) - 84), float(home_y(rdram, item)));
    put16(rdram, list6 + of::kValue, 0);
    put16(rdram, list6 + of::kSize, uint16_t(display_value(rdram, list6)));
}

void close_second_list(uint8_t* rdram) {
    const uint32_t list6 = object_of(rdram, 6), list7 = object_of(rdram, 7);
    set_flags(rdram, list6, 0, 3);
    transition(rdram, list6, 5, kPairOut);
    place(rdram, list6, 0.0f, -35.0f);
    transition(rdram, list7, 3, kPairIn);
    place_home(rdram, list7, list6);
    put16(rdram, list7 + of::kSize, uint16_t((3 * display_value(rdram, list6)) >> 2));
}

void close_third_list(uint8_t* rdram) {
    const uint32_t list7 = object_of(rdram, 7), list8 = object_of(rdram, 8);
    set_value_bits(rdram, list7, 0, 0x7FFF);
    transition(rdram, list7, 1, kPairOut);
    transition(rdram, list8, 3, kPairIn);
    place(rdram, list8, f32(rdram, list7 + of::kX), below_cursor(rdram, list7));
    if (u8(rdram, list8 + kInUse) == 0) set_flags(rdram, list8, 2);
}

// List 7 on a frame of its own: the entry under the cursor is looked up,
// a pending choice of list 8 is stored, or a shoulder button acts on the
// entry; otherwise the list scrolls.
void step_second_list(uint8_t* rdram, zarnet_context* ctx, uint32_t o) {
    const uint32_t w = entry_under_cursor(rdram, o);
    PM_CALL(800FFCD0, w, working_value(rdram, w) & 0xFFF);
    const uint32_t list8 = object_of(rdram, 8);
    if (s16(rdram, list8 + kPending) >= 0) {
        PM_CALL(800FF6A4, uint32_t(int32_t(s16(rdram, list8 + kPending))),
                uint32_t(int32_t(s16(rdram, list8 + kCompanion))));
        PM_CALL(80100204);
        put16(rdram, list8 + kPending, 0xFFFF);
    } else if (u16(rdram, kValue) == 0 && !restricted(rdram, ctx)) {
        const uint16_t b = u16(rdram, st::kFrameInput), allowed = u16(rdram, o + kActions);
        uint32_t action = 0;
        if ((b & 0x0001) && (allowed & 0x80)) action = 0x8000;
        else if ((b & 0x0020) && (allowed & 0x20)) action = 0x2000;
        else if ((b & 0x0010) && (allowed & 0x40)) action = 0x4000;
        if (action != 0 && PM_CALL(8010006C, w, action) != 0) {
            put32(rdram, st::kSoundCue, 1032);
            return;
        }
    }
    scroll(rdram, ctx, o, 6);
}

} // namespace

// Enters screen 27: the kept value array becomes the working one; in picker
// mode list 7 opens at the preselected entry, else the items are laid out.
GAME_FUNC(ovl_c, 801634F4, 0x340) {
    const Saved frame = enter(rdram, ctx, 0x28);
    for (int32_t k : {6, 7, 8}) set_flags(rdram, object_of(rdram, k), 1);
    const uint32_t kept = u32(rdram, kKeptArray), working = u32(rdram, kWorkingArray);
    for (uint32_t i = 0; i < kListHalfwords; ++i) put16(rdram, working + 2 * i, u16(rdram, kept + 2 * i));
    PM_CALL(80100204);
    const uint32_t block = u32(rdram, kValueBlock);
    PM_CALL(800FDFA8, u16(rdram, block), u16(rdram, block + 0x0C));
    const uint16_t value = u16(rdram, kValue);
    if (value != 0) {
        for (int32_t k = 0; k < 6; ++k) {
            set_flags(rdram, object_of(rdram, k), 1);
            place_home(rdram, object_of(rdram, k), object_of(rdram, k));
        }
        for (int32_t k : {9, 10}) set_flags(rdram, object_of(rdram, k), 1);
        const uint32_t list7 = object_of(rdram, 7);
        put16(rdram, list7 + of::kKind, 0x5A00);
        put16(rdram, list7 + of::kValue, kPickerList);
        const int32_t n = PM_CALL(800FF0F8, kPickerList);
        put16(rdram, list7 + kCount, uint16_t(n));
        int32_t b = 0;
        const uint32_t list = u32(rdram, kByteList), wanted = value & 0x3FFFu;
        for (int32_t i = 0; i < n; ++i) {
            if (u8(rdram, list + uint32_t(i)) == wanted) {
                b = i;
                break;
            }
        }
        show_at(rdram, list7, b, n, 6);
        set_flags(rdram, list7, 0, 0x23);
        place_home(rdram, list7, list7);
        put16(rdram, list7 + of::kSize, uint16_t(display_value(rdram, list7)));
        put16(rdram, kFocus, 7);
    } else {
        for (int32_t k = 0; k < 6; ++k) {
            set_flags(rdram, object_of(rdram, k), 0, 3);
            place_home(rdram, object_of(rdram, k), object_of(rdram, k));
        }
        put16(rdram, kFocus, 0);
        set_flags(rdram, object_of(rdram, 9), 0, 0xF);
        place_labels(rdram, object_of(rdram, 9), object_of(rdram, 10), restricted(rdram, ctx));
    }
    leave(rdram, ctx, frame);
}

// Keeps the working value array, each value without bit 12; v0 = 0.
GAME_FUNC(ovl_c, 80163834, 0x3C) {
    const uint32_t kept = u32(rdram, kKeptArray), working = u32(rdram, kWorkingArray);
    for (uint32_t i = 0; i < kListHalfwords; ++i) put16(rdram, kept + 2 * i, u16(rdram, working + 2 * i) & 0xEFFF);
    ctx->r2 = 0;
}

// Opens (1072-1074) or closes (the negated codes) the lists; v0 = 27, or
// 512 once the picker has handed its entry to screen 29.
GAME_FUNC(ovl_c, 80163870, 0xA18) {
    const int32_t code = int32_t(U32(ctx->r4));
    const Saved frame = enter(rdram, ctx, 0x30);
    int32_t result = kScreen27;
    switch (code) {
    case 1072: open_first_list(rdram, ctx); break;
    case 1073: open_second_list(rdram, ctx); break;
    case 1074: {
        const uint32_t list7 = object_of(rdram, 7);
        if (u16(rdram, list7 + of::kValue) == kPickerList) {
            hand_to_picker(rdram, ctx, entry_under_cursor(rdram, list7));
            result = kPicked;
        } else {
            open_third_list(rdram, ctx);
        }
        break;
    }
    case -1072: close_first_list(rdram, ctx); break;
    case -1073: close_second_list(rdram); break;
    case -1074: close_third_list(rdram); break;
    default: break;
    }
    leave(rdram, ctx, frame);
    ctx->r2 = result;
}

// Per frame: scrolls the focused list, lets list 7 act on its entry, or
// turns the frame's input into an answer while the lists answer on their
// own; v0 = 27 while a focused item moves, else -1.
GAME_FUNC(ovl_c, 80164288, 0x330) {
    const int32_t focus = s16(rdram, kFocus);
    const uint32_t o = object_of(rdram, focus);
    const bool moving = s16(rdram, o + of::kBounce) != 0;
    const bool auto_answer = (u16(rdram, kValue) & kAutoAnswer) != 0;
    const Saved frame = enter(rdram, ctx, 0x28);
    int32_t result = -1;
    switch (focus) {
    case 6:
        if (!moving && (s16(rdram, o + kCount) == 1 || auto_answer)) {
            // A list of one entry takes it at once, or goes back when it was just left.
            if (s16(rdram, o + of::kValue) == 1 || auto_answer) answer_b(rdram);
            else rewrite_input(rdram, 0x6FFF, 0x8000);
        } else {
            scroll(rdram, ctx, o, 8);
        }
        break;
    case 7:
        if (moving) break;
        if (auto_answer) answer_b(rdram);
        else step_second_list(rdram, ctx, o);
        break;
    case 8:
        if (auto_answer) answer_b(rdram);
        else scroll(rdram, ctx, o, 9);
        break;
    default:
        if (moving) {
            result = kScreen27;
        } else {
            put16(rdram, kValue, uint16_t(u16(rdram, kValue) & 0x7FFF));
            PM_CALL(8011A2E0, o, 0);
        }
        break;
    }
    leave(rdram, ctx, frame);
    ctx->r2 = result;
}

// Moves lists 7 and 8 for the front-end flow: 0 and 1 send list 8 away and
// back below list 7, 2 and 3 list 7 itself; modes 0 and 2 also give the
// shared box its list look.
GAME_FUNC(ovl_c, 801645B8, 0x1E0) {
    const int32_t mode = int32_t(U32(ctx->r4));
    const uint32_t list7 = object_of(rdram, 7), list8 = object_of(rdram, 8);
    const float x = f32(rdram, list7 + of::kX), y = f32(rdram, list7 + of::kY) - 6.0f;
    switch (mode) {
    case 0:
    case 1: {
        const bool away = mode == 0;
        set_flags(rdram, list7, away ? 2 : 0, away ? 0 : 2);
        transition(rdram, list8, away ? 1 : 5, away ? kPairIn : kPairOut);
        set_value_bits(rdram, list8, away ? kLocked : 0, away ? 0xFFFF : 0x7FFF);
        place(rdram, list8, x, y);
        break;
    }
    case 2:
    case 3: {
        const bool away = mode == 2;
        transition(rdram, list7, away ? 1 : 5, away ? kPairIn : kPairOut);
        set_value_bits(rdram, list7, away ? kLocked : 0, away ? 0xFFFF : 0x7FFF);
        putf(rdram, list7 + of::kY, y);
        break;
    }
    default: return;
    }
    if (mode == 0 || mode == 2) put16(rdram, u32(rdram, kLayerObjects) + object::kSize * 16 + of::kKind, 0x8109);
}
