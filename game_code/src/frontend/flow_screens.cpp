// Front-end overlay (ovl_a), the screens of the front-end flow: the
// controller-pak manager (message screens with their yes/no prompts, the
// finishing actions, the note list with browsing and its two prompts), the
// result list with its question and follow-up, the view words of the item
// preview and the typewriter text pages.
#include "flow_access.hpp"
#include "game_code/game_functions.h"

using namespace game_code::flow;

GAME_DECL(80006CD4); // next line of a text
GAME_DECL(8000B628); // a0 entry index: copies the entry before its save
GAME_DECL(800F5808); // creates the game's file on the pak in port 0
GAME_DECL(800F5C2C); // reads a save section from SRAM
GAME_DECL(800F5CF4); // writes a save section
GAME_DECL(800F53D8); // pak status of port a0
GAME_DECL(800F5DDC); // lists the pak in port a0
GAME_DECL(800F603C); // frees the note list
GAME_DECL(800F606C); // note a0's name
GAME_DECL(800F60AC); // note a0's size
GAME_DECL(800F60E8); // note count
GAME_DECL(800F60F4); // note slots
GAME_DECL(800F6100); // free bytes
GAME_DECL(800F610C); // deletes note a0
GAME_DECL(800F61BC); // repairs the pak's identification area
GAME_DECL(800F3F28); // first-page service
GAME_DECL(800F716C); // packs and writes an entry's save slot
GAME_DECL(800FC054); // formats the cartridge save
GAME_DECL(800FF9F8);
GAME_DECL(800FFB5C);
GAME_DECL(800FFC2C);
GAME_DECL(800FFDAC);
GAME_DECL(801002DC);
GAME_DECL(801004C8);
GAME_DECL(80102080);
// Pre-match scene routines, called directly.
GAME_DECL(8014AFBC);
GAME_DECL(8014BE08);
GAME_DECL(8014D5E8);
GAME_DECL(80150400);
GAME_DECL(80158FBC);
GAME_DECL(801597F0);
GAME_DECL(8015AD00);
GAME_DECL(80165F30);
GAME_DECL(80166498);
GAME_DECL(80166C34);
GAME_DECL_IN(80157EEC, ovl_c);

namespace {

constexpr uint32_t kCursorText = 0xF146;
constexpr uint32_t kYesNo = 0xF5A4;
constexpr uint32_t kScreenBytes = 0x8016DFC5; // 8 bytes per screen
constexpr uint32_t kDone = 0x418;
constexpr int32_t kStatusRestart = 10;

int32_t acknowledged(const uint8_t* rdram) { return pressed(rdram, kConfirm) ? 1 : 0; }

int32_t notes(uint8_t* rdram, zarnet_context* ctx) { return FLOW_CALL(800F60E8); }

void relist(uint8_t* rdram, zarnet_context* ctx) {
    FLOW_CALL(800F603C);
    FLOW_CALL(800F5DDC, u32(rdram, kPakPort));
}

// The answer of a 0x4xx message's prompt goes to the mode word.
int32_t message_prompt(uint8_t* rdram, zarnet_context* ctx, uint32_t list_word) {
    draw_list(rdram, ctx, list_word);
    const int32_t answer = yes_no_prompt(rdram, ctx, kYesNo, 140);
    set_word(rdram, kMode, answer);
    return answer;
}

// The retry prompt of codes 0x103/0x104/0x10A and their 0x2xx twins.
int32_t retry_prompt(uint8_t* rdram, zarnet_context* ctx, uint32_t code) {
    draw_list(rdram, ctx, 0x8010C0D8);
    const int32_t answer = yes_no_prompt(rdram, ctx, 0xF5D5, 120);
    if (answer < 0) return 1;
    if (answer == 0) return 0;
    const uint32_t r = uint32_t(FLOW_CALL(800F61BC));
    if (r == 0) {
        set_word(rdram, kStateWord, 62);
        return 0;
    }
    set_word(rdram, kArgument, int32_t(r | (code & 0xF00)));
    const uint32_t low = r & 0xFF;
    set_word(rdram, kStateWord, low == 3 || low == 4 || low == 10 ? 63 : 61);
    set_word(rdram, kPromptChoice, 1);
    return 0;
}

// ---- result rows ----

uint32_t row_count(const uint8_t* rdram) { return uint32_t(std::max<int32_t>(s16(rdram, kRowCount), 0)); }
uint32_t rank(const uint8_t* rdram, uint32_t r) { return u8(rdram, kResultRows + 2 * r); }
uint32_t number(const uint8_t* rdram, uint32_t r) { return u8(rdram, kResultRows + 2 * r + 1); }

bool highlighted(const uint8_t* rdram, uint32_t i) {
    const int32_t a = word(rdram, kArgument), m = word(rdram, kMode);
    if (a == -1) return rank(rdram, i) == 1;
    if (a == -2) return rank(rdram, i) == 2;
    if (a >= 0) return i == 0 || (i == 1 && (m & 2) != 0);
    return false;
}

// ---- text pages ----

// The lines of `text` from number `first` on, drawn once the state frame
// counter reaches their number; lines that start with a newline are
// skipped without a number.
void draw_page(uint8_t* rdram, zarnet_context* ctx, uint32_t text, int32_t first, int32_t x, int32_t y) {
    if (text == 0) return;
    const int32_t counter = word(rdram, kCounter);
    int32_t k = 0;
    for (uint32_t line = text; u8(rdram, line) != 0; y += 14) {
        if (u8(rdram, line) != 10) {
            if (first + k <= counter) draw_text(rdram, ctx, line, x, y, 0x31, 4);
            ++k;
        }
        args(ctx, line);
        GAME_CALL(80006CD4);
        line = U32(ctx->r2);
    }
}

uint32_t text_of(uint8_t* rdram, zarnet_context* ctx, uint32_t id) {
    args(ctx, id);
    GAME_CALL(800E9EE8);
    return U32(ctx->r2);
}

// ---- preview ----

constexpr uint32_t kV1 = 0x80118DC8, kV2 = 0x80118DD8, kV3 = 0x80118DE8;
constexpr uint32_t kPreviousOffset = 8;
constexpr uint32_t kAttributeBits = 0x801193D8;
constexpr uint32_t kRecordFlags = 0x80118AB0;
constexpr uint32_t kFirstId = 0x80118A70, kSecondId = 0x80118A74;
constexpr uint32_t kSpacing = 0x801190C8;

void put_vector(uint8_t* rdram, uint32_t at, int32_t a, int32_t b, int32_t c, int32_t d) {
    put16(rdram, at, uint16_t(a));
    put16(rdram, at + 2, uint16_t(b));
    put16(rdram, at + 4, uint16_t(c));
    put16(rdram, at + 6, uint16_t(d));
}

// Steps 1-2 of the preview set-up for item x; v0 = its attribute word.
uint32_t preview_ids(uint8_t* rdram, zarnet_context* ctx, int32_t x) {
    const uint32_t w = uint32_t(FLOW_CALL(800FFB5C, uint32_t(x)));
    put32(rdram, kAttributeBits, w & 0xFF00);
    put32(rdram, kRecordFlags, uint32_t(FLOW_CALL(800FFDAC, 0xFFFFFFFF, uint32_t(x))));
    const bool pair = (w & 0x400) != 0 && x % 10 == 0;
    const int32_t first = pair ? x + 2 : x, second = pair ? x + 3 : x + 1;
    put32(rdram, kFirstId, uint32_t(FLOW_CALL(800FF9F8, 0xFFFFFFFF, uint32_t(first))));
    put32(rdram, kSecondId, uint32_t(FLOW_CALL(800FF9F8, 0xFFFFFFFF, uint32_t(second))));
    return w;
}

} // namespace

namespace game_code::flow {

int32_t yes_no_prompt(uint8_t* rdram, zarnet_context* ctx, uint32_t question, int32_t y) {
    int32_t choice = word(rdram, kPromptChoice);
    int32_t answer = 0;
    if (pressed(rdram, kUp | kDown)) {
        choice ^= 1;
        sound(rdram, 0x409);
    } else if (pressed(rdram, kButtonA)) {
        answer = choice == 0 ? 1 : -1;
        sound(rdram, choice == 0 ? 0x408 : 0x403);
    } else if (pressed(rdram, kButtonB)) {
        if (choice == 0) {
            choice = 1;
            sound(rdram, 0x409);
        } else {
            answer = -1;
            sound(rdram, 0x403);
        }
    }
    set_word(rdram, kPromptChoice, choice);
    draw_text(rdram, ctx, question, 224, y, 48, 0);
    draw_text(rdram, ctx, kCursorText, 224, y + 14 * choice, 48, 0x101);
    return answer;
}

} // namespace game_code::flow

// ==== Controller-pak manager screens ==========================================================

// Overwrite prompt: on yes create the file (then write the whole image,
// v0 = -1) or show the failure as the next message; v0 = 1 on no.
GAME_FUNC(ovl_a, 801002DC, 0x1EC) {
    draw_list(rdram, ctx, 0x8010C0B8);
    const int32_t answer = yes_no_prompt(rdram, ctx, kYesNo, 140);
    if (answer < 0) {
        ctx->r2 = 1;
        return;
    }
    if (answer > 0) {
        const uint32_t r = uint32_t(FLOW_CALL(800F5808));
        if (r == 0) {
            FLOW_CALL(800F5CF4, 11);
            ctx->r2 = S32(0xFFFFFFFF);
            return;
        }
        set_word(rdram, kArgument, int32_t(r | (u32(rdram, kVariantFlag) != 0 ? 0x200 : 0x100)));
        set_word(rdram, kStateWord, 61);
    }
    ctx->r2 = 0;
}

// Acknowledgement: on confirm the settings section is read back from SRAM
// and the argument word cleared; v0 = -1 then, else 0.
GAME_FUNC(ovl_a, 801004C8, 0xDC) {
    draw_list(rdram, ctx, 0x8010C0C0);
    if (!pressed(rdram, kConfirm)) {
        ctx->r2 = 0;
        return;
    }
    FLOW_CALL(800F5C2C, 1);
    set_word(rdram, kArgument, 0);
    ctx->r2 = S32(0xFFFFFFFF);
}

// Message screen of the code in the argument word; v0 nonzero leaves to
// the finishing action.
GAME_FUNC(ovl_a, 801005A4, 0xAD8) {
    const uint32_t code = u32(rdram, kArgument);
    put32(rdram, kVariantFlag, code & 0x200);
    const int32_t state = word(rdram, kStateWord);
    int32_t v = 0;
    switch (code) {
    case 0x140:
    case 0x240: draw_list(rdram, ctx, 0x8010C0C4); [[fallthrough]];
    case 0x101:
    case 0x201:
        draw_list(rdram, ctx, 0x8010C0C8);
        if (state == 61) v = FLOW_CALL(801004C8);
        break;
    case 0x105:
    case 0x205:
        draw_list(rdram, ctx, 0x8010C0CC);
        if (state == 61) {
            v = FLOW_CALL(801002DC);
        } else if (state == 62) {
            if (u32(rdram, kVariantFlag) != 0) {
                draw_list(rdram, ctx, 0x8010C0C0);
                v = acknowledged(rdram);
            } else {
                v = FLOW_CALL(801004C8);
            }
        }
        break;
    case 0x107:
    case 0x207:
        draw_list(rdram, ctx, 0x8010C0D0);
        v = acknowledged(rdram);
        break;
    case 0x108:
    case 0x208:
        draw_list(rdram, ctx, 0x8010C0D4);
        v = acknowledged(rdram);
        break;
    case 0x10B:
    case 0x20B:
        draw_list(rdram, ctx, 0x8010C0E4);
        draw_list(rdram, ctx, 0x8010C0C0);
        v = acknowledged(rdram);
        break;
    case 0x103:
    case 0x104:
    case 0x10A:
    case 0x203:
    case 0x204:
    case 0x20A:
        if (state == 61) {
            v = retry_prompt(rdram, ctx, code);
        } else if (state == 62 || state == 63) {
            draw_list(rdram, ctx, state == 62 ? 0x8010C0DC : 0x8010C0E0);
            v = acknowledged(rdram);
        }
        break;
    case 0x401:
        draw_list(rdram, ctx, 0x8010C114);
        v = acknowledged(rdram);
        break;
    case 0x402:
        draw_list(rdram, ctx, 0x8010C118);
        v = acknowledged(rdram);
        break;
    case 0x403: v = message_prompt(rdram, ctx, 0x8010C110); break;
    case 0x404: v = message_prompt(rdram, ctx, 0x8010C108); break;
    case 0x406: v = message_prompt(rdram, ctx, 0x8010C10C); break;
    case 0x407:
    case 0x408:
    case 0x409:
    case 0x40A: v = message_prompt(rdram, ctx, 0x8010C100); break;
    default: v = 1; break;
    }
    ctx->r2 = S32(uint32_t(v));
}

// Finishing action of the message code (state 69).
GAME_FUNC(ovl_a, 8010107C, 0x210) {
    const uint32_t code = u32(rdram, kArgument);
    const int32_t m = word(rdram, kMode);
    const uint32_t i = u32(rdram, kCursor);
    switch (code) {
    case 0x401:
    case 0x402:
        put16(rdram, kScreenHalf, uint16_t(i));
        FLOW_CALL(80165F30, uint32_t(int32_t(s8(rdram, kScreenBytes + 8 * i))));
        break;
    case 0x403:
        if (m >= 0) {
            FLOW_CALL(80166C34, 0xFFFFFFFF);
            FLOW_CALL(8014BE08);
            FLOW_CALL(8014AFBC, 1);
            put16(rdram, kScreenHalf, 18);
            set_word(rdram, kCursor, 0);
        } else {
            decrement_countdown(rdram);
        }
        break;
    case 0x404: {
        // The cursor's low 12 bits are handed on as they stand: the slot
        // write answers 0 and writes nothing for a value that names no
        // saved entry.
        if (m > 0) {
            FLOW_CALL(8000B628, i & 0xFFF);
            FLOW_CALL(800F716C, i & 0xFFF);
        }
        if ((u16(rdram, kGameState) & 0xF) != 10) FLOW_CALL(80166498, 24);
        const uint32_t screen = (i & 0x8000) != 0 ? 20 : 19;
        put16(rdram, kScreenHalf, uint16_t(screen));
        FLOW_CALL(8014D5E8, screen);
        break;
    }
    case 0x407:
        if (m > 0) {
            FLOW_CALL(80150400);
            sound(rdram, kDone);
        } else {
            decrement_countdown(rdram);
        }
        break;
    case 0x408:
        if (m > 0) {
            args(ctx, 0);
            GAME_CALL_IN(80157EEC, ovl_c);
            sound(rdram, kDone);
        } else {
            decrement_countdown(rdram);
        }
        break;
    case 0x409:
        if (m > 0) {
            FLOW_CALL(801597F0);
            sound(rdram, kDone);
        }
        decrement_countdown(rdram);
        break;
    case 0x40A:
        if (m > 0) {
            FLOW_CALL(8015AD00, i);
            sound(rdram, kDone);
        }
        break;
    default: decrement_countdown(rdram); break;
    }
}

// Note list of the listed pak; a0 = the cursor's shift (0: no cursor).
GAME_FUNC(ovl_a, 801012BC, 0x350) {
    const int32_t shift = int32_t(U32(ctx->r4));
    const int32_t n = notes(rdram, ctx);
    const int32_t c = word(rdram, kArgument);
    const int32_t f = c >= 0 ? std::max(c - 7, 0) : std::max(n - 8, 0);
    if (shift != 0) {
        if (c >= 0) {
            draw_text(rdram, ctx, kCursorText, 64 - shift, 56 + 16 * (c - f), 48, 0x101);
        } else if (c == -1) {
            draw_text(rdram, ctx, kCursorText, 120 - shift, 184, 48, 0x101);
        } else {
            draw_text(rdram, ctx, kCursorText, 120 - (word(rdram, kCounter) & 7), 200, 48, 0x101);
        }
    }
    draw_text(rdram, ctx, 0xF5AC + u32(rdram, kPakPort), 240, 24, 48, 0xC01);
    if (n == 0) {
        const int32_t status = word(rdram, kPakStatus);
        const uint32_t text = status == 0 || status == 5 ? 0xF5A6 : status == 0x40 ? 0xF5B1 : 0xF5B0;
        draw_text(rdram, ctx, text, 96, 40, 48, 1);
        draw_list(rdram, ctx, 0x8010C0F0);
        return;
    }
    draw_list(rdram, ctx, 0x8010C0E8);
    for (int32_t r = 0; r < std::min(n, 8); ++r) {
        const int32_t y = 40 + 16 * r;
        draw_number(rdram, ctx, f + r + 1, 88, y, 48, 0x101);
        draw_text(rdram, ctx, uint32_t(FLOW_CALL(800F606C, uint32_t(f + r))), 96, y, 48, 1);
        draw_number(rdram, ctx, FLOW_CALL(800F60AC, uint32_t(f + r)) / 256, 380, y, 48, 0x101);
    }
    draw_number(rdram, ctx, FLOW_CALL(800F6100) / 256, 340, 184, 48, 0x101);
    const int32_t free_slots = FLOW_CALL(800F60F4) - n;
    if (free_slots != 0) {
        draw_list(rdram, ctx, 0x8010C0EC);
        draw_number(rdram, ctx, free_slots, 260, 184, 48, 1);
    }
    draw_list(rdram, ctx, 0x8010C0F0);
}

// Note-list browsing (state 72): pak changes, the commands and the cursor
// over notes 0..n-1, then the two items below (-1, -2), wrapping.
GAME_FUNC(ovl_a, 8010160C, 0x2E0) {
    set_word(rdram, kPakPort, 0);
    const int32_t status = FLOW_CALL(800F53D8, 0);
    if (status != word(rdram, kPakStatus)) {
        set_word(rdram, kPakStatus, status);
        if (status == kStatusRestart) {
            set_word(rdram, kStateWord, 61);
            set_word(rdram, kCursor, 14);
            set_word(rdram, kMode, -2);
            set_word(rdram, kCounter, 0);
            set_word(rdram, kArgument, 0x10A);
            return;
        }
        relist(rdram, ctx);
        set_word(rdram, kArgument, notes(rdram, ctx) == 0 ? -1 : 0);
    }
    const int32_t c = word(rdram, kArgument);
    if (pressed(rdram, kButtonA)) {
        sound(rdram, 0x408);
        if (c == -1) {
            go(rdram, 75);
        } else {
            set_word(rdram, kStateWord, c == -2 ? 74 : 73);
            set_word(rdram, kPromptChoice, 1);
        }
    } else if (pressed(rdram, kButtonB | kStart)) {
        if (c != -1) sound(rdram, 0x409);
        set_word(rdram, kArgument, -1);
        if (held(rdram, kButtonZ)) {
            relist(rdram, ctx);
        } else if (held(rdram, kButtonL)) {
            FLOW_CALL(800F3F28);
        }
    } else {
        const int32_t n = notes(rdram, ctx);
        int32_t next = c;
        if (repeated(rdram, kUp)) {
            next = c == -1 ? (n == 0 ? -2 : n - 1) : c == -2 ? -1 : c == 0 ? -2 : c - 1;
        } else if (repeated(rdram, kDown)) {
            next = c == -1 ? -2 : c == -2 ? (n == 0 ? -1 : 0) : c >= n - 1 ? -1 : c + 1;
        }
        if (next != c) {
            set_word(rdram, kArgument, next);
            sound(rdram, 0x401);
        }
    }
    args(ctx, u32(rdram, kCounter) & 6);
    GAME_CALL(801012BC);
}

// Delete prompt of the note under the cursor (state 73).
GAME_FUNC(ovl_a, 801018EC, 0x208) {
    const int32_t c = word(rdram, kArgument);
    draw_text(rdram, ctx, uint32_t(FLOW_CALL(800F606C, uint32_t(c))), 96, 56, 48, 1);
    draw_number(rdram, ctx, FLOW_CALL(800F60AC, uint32_t(c)) / 256, 380, 56, 48, 0x101);
    draw_text(rdram, ctx, 0xF5A7, 240, 100, 48, 0xC00);
    const int32_t answer = yes_no_prompt(rdram, ctx, kYesNo, 120);
    if (answer > 0) {
        FLOW_CALL(800F610C, uint32_t(c));
        relist(rdram, ctx);
        set_word(rdram, kArgument, notes(rdram, ctx) > 0 ? 0 : -1);
    }
    if (answer != 0) set_word(rdram, kStateWord, 72);
}

// Prompt of the extra command (state 74): on yes the cartridge save is
// formatted.
GAME_FUNC(ovl_a, 80101AF4, 0x190) {
    draw_list(rdram, ctx, 0x8010C0F4);
    const int32_t answer = yes_no_prompt(rdram, ctx, kYesNo, 140);
    if (answer > 0) FLOW_CALL(800FC054);
    if (answer != 0) set_word(rdram, kStateWord, 72);
}

// ==== Result list, item preview and text pages ===============================================

// Result list at time a0 with title a1 and subtitle a2 (0 = none): rows
// come up every 8 frames, and from 128 on only the highlighted rows stay,
// closing up by 160.
GAME_FUNC(ovl_a, 80102080, 0x338) {
    const int32_t t = int32_t(U32(ctx->r4));
    const uint32_t title = U32(ctx->r5), subtitle = U32(ctx->r6);
    const int32_t n = int32_t(row_count(rdram));
    int32_t h = 0;
    for (int32_t i = 0; i < n; ++i) h += highlighted(rdram, uint32_t(i));
    if (t >= 128 && h > 9 && title != 0 && subtitle != 0) {
        draw_text(rdram, ctx, title, 240, 25, 0x30, 0xC22);
        draw_text(rdram, ctx, subtitle, 240, 39, 0x30, 0xC22);
    } else {
        if (title != 0) draw_text(rdram, ctx, title, 240, 32, 0x8030, 0xC22);
        if (subtitle != 0) draw_text(rdram, ctx, subtitle, 240, 56, 0x8030, 0xC22);
    }
    int32_t j = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (t < 8 * i) continue;
        const uint32_t k = rank(rdram, uint32_t(i)), v = number(rdram, uint32_t(i));
        const int32_t y = 48 + 7 * (12 - n) + 14 * i;
        if (t < 128) {
            draw_text(rdram, ctx, 0x1500 | v, 150, y, 0x30, 0x22);
            draw_text(rdram, ctx, 0x1300 + k + 16 * v, 150, y, uint32_t(i) << 16 | 0x30, 0x22);
            continue;
        }
        if (!highlighted(rdram, uint32_t(i))) continue;
        const int32_t target = 48 + 7 * (12 - h) + 14 * j++;
        const int32_t at = t < 160 ? y + (t - 128) * (target - y) / 32 : target;
        draw_text(rdram, ctx, 0x1500 | v, 150, at, 0x30, 0x22);
        draw_text(rdram, ctx, 0x1300 + k + 16 * v, 150, at, uint32_t(i) << 17 | 0x430, 0x22);
    }
}

// Result step (state 38): the question, then the list; v0 = -1 declined,
// 1 list confirmed, else 0.
GAME_FUNC(ovl_a, 801023B8, 0x224) {
    if (word(rdram, kResultPhase) == 0) {
        draw_text(rdram, ctx, 0xF68B, 240, 72, 0x8030, 0xC22);
        draw_text(rdram, ctx, 0xF68C, 240, 96, 0x8030, 0xC22);
        const int32_t answer = yes_no_prompt(rdram, ctx, kYesNo, 140);
        if (answer > 0) {
            set_word(rdram, kCounter, 0);
            set_word(rdram, kResultPhase, 1);
        }
        ctx->r2 = answer < 0 ? S32(0xFFFFFFFF) : 0;
        return;
    }
    int32_t t = word(rdram, kCounter);
    if (t < 128 && t >= 8 * int32_t(row_count(rdram)) + 16) {
        t = 128;
        set_word(rdram, kCounter, 128);
    }
    const int32_t shown = word(rdram, kArgument) < 0 && t >= 128 ? 127 : t;
    args(ctx, uint32_t(shown), (word(rdram, kMode) & 1) == 0 ? 0xF68D : 0, 0);
    GAME_CALL(80102080);
    ctx->r2 = acknowledged(rdram);
}

// v0 = the result side: the first row's number, or -1 / -2 for a shared
// first / second rank (mode bit 2 set when exactly two rows share it).
GAME_FUNC(ovl_a, 801025DC, 0x104) {
    const int32_t m = word(rdram, kMode);
    int32_t side = int32_t(number(rdram, 0));
    if ((m & 2) == 0) {
        if (rank(rdram, 1) == 1) side = -1;
    } else if (rank(rdram, 2) == 1) {
        side = -1;
    } else if (rank(rdram, 1) == 2 && rank(rdram, 2) == 2) {
        side = -2;
    }
    if (side < 0) {
        uint32_t shared = 0;
        for (uint32_t r = 0; r < row_count(rdram); ++r) shared += rank(rdram, r) == uint32_t(-side);
        if (shared == 2) set_word(rdram, kMode, m | 4);
    }
    ctx->r2 = S32(uint32_t(side));
}

// Result follow-up: the pre-match code of the two leading numbers, and
// their entry ids into 0x8009C1CC/0x8009C1CE; v0 = the code routine's.
GAME_FUNC(ovl_a, 801026E0, 0x144) {
    const int32_t a = word(rdram, kArgument);
    int32_t p, q;
    uint32_t code = 0x188;
    if (a == -2) {
        p = int32_t(number(rdram, 0));
        q = -1;
    } else if (a == -1) {
        p = q = -1;
    } else {
        p = int32_t(number(rdram, 0));
        q = int32_t(number(rdram, 1));
        code = uint32_t(q) << 4 | uint32_t(p) | 0x180;
    }
    const int32_t r = FLOW_CALL(80158FBC, code);
    const uint32_t stride = (u16(rdram, kGameState) & 0x20) != 0 ? 24 : 12;
    const auto id = [&](int32_t k) { return k < 0 ? uint16_t(0) : u16(rdram, 0x800A4184 + stride * uint32_t(k)); };
    put16(rdram, 0x8009C1CC, id(p));
    put16(rdram, 0x8009C1CE, id(q));
    ctx->r2 = S32(uint32_t(r));
}

// View words of the item preview for item a0 (its substitute's when the
// substitution pairs name one).
GAME_FUNC(ovl_a, 80101C84, 0x3FC) {
    int32_t x = int32_t(U32(ctx->r4));
    uint32_t w = preview_ids(rdram, ctx, x);
    const uint32_t list = u16(rdram, u32(rdram, 0x80176630));
    const int32_t s = FLOW_CALL(800FFC2C, u32(rdram, kFirstId), list);
    if (s != 0) {
        x = FLOW_CALL(800FF9F8, uint32_t(s), 0xFFFFFFFF);
        w = preview_ids(rdram, ctx, x);
    }
    const int32_t v = int32_t(w & 0xFF);
    const uint32_t f = w & 0xFF00;
    if (w & 0x1000) put32(rdram, kRecordFlags, u32(rdram, kRecordFlags) | 0x01000000);
    put16(rdram, 0x80118DF0, uint16_t((w & 0x4000) != 0 ? 200 : 40));
    put16(rdram, 0x80118DF4, uint16_t((w & 0x4000) != 0 ? -512 : -640));
    put16(rdram, 0x80118DF2, uint16_t((w & 0x2000) != 0 ? 0 : 64));
    put_vector(rdram, kV1, 0, 0, v, -1024);
    put_vector(rdram, kV2, 0, 0, -v, 1024);
    put_vector(rdram, kV3, 0, 0, -v, s16(rdram, kV3 + 6));
    put32(rdram, 0x80119390, 1024);
    put32(rdram, kSpacing, uint32_t(v));
    if ((w & 0x800) == 0) {
        if (f & 0x200) put16(rdram, kV1 + 6, 1024);
        if (f & 0x100) put16(rdram, kV2 + 6, uint16_t(-1024));
    } else {
        put16(rdram, kV3 + 6, uint16_t((f & 0x100) != 0 ? -1024 : 1024));
        if ((f & 0x200) == 0) {
            put_vector(rdram, kV1, 50, 0, v, -683);
            put_vector(rdram, kV2, -50, 0, -v, -1365);
        } else {
            put16(rdram, kV3 + 4, 0);
        }
    }
    for (uint32_t vec : {kV1, kV2, kV3}) {
        for (uint32_t i = 0; i < 8; i += 2) put16(rdram, vec - kPreviousOffset + i, u16(rdram, vec + i));
    }
    for (uint32_t at : {0x80119270u, 0x80119274u, 0x80119278u}) put32(rdram, at, 0xFFFFFFFE);
}

// Text page a0, line by line with the state frame counter.
GAME_FUNC(ovl_a, 80102824, 0x2F4) {
    const uint32_t id = U32(ctx->r4);
    const uint32_t mode = u32(rdram, kMode);
    if (id == 0xF0CF) {
        draw_page(rdram, ctx, text_of(rdram, ctx, 0xF4EB + (mode & 0xFF)), 0, 48, 42);
        const uint32_t v = mode >> 8 & 0xFF;
        if (v < 69) {
            draw_page(rdram, ctx, text_of(rdram, ctx, 0xF4E9), 7, 40, 140);
            draw_page(rdram, ctx, text_of(rdram, ctx, u16(rdram, 0x8010588E + 8 * v)), 8, 48, 154);
        }
        return;
    }
    draw_page(rdram, ctx, text_of(rdram, ctx, id), 0, 48, 42);
    if (id >= 0xF4AA && id <= 0xF4E6) draw_page(rdram, ctx, text_of(rdram, ctx, 0xF0D1), 9, 48, 168);
}
