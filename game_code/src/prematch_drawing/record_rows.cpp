// Pre-match overlay (ovl_c): rows of the fan edition's record table (148-byte
// records at (word 0x80089038) - 560: six 20-byte items, the name at +0x78,
// the panel choice at +0x8D, the strip mode at +0x8E, the item count at
// +0x90), the record list of kind 0x7900 and the paged record list of kind
// 0x7A00.
#include <algorithm>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_drawing.hpp"

using namespace game_code::prematch;
using game_code::drawing::stack_arg;
using zarnet_arith::div_s32;
using zarnet_arith::trunc_w_d;
namespace list_frame = game_code::ovl_c_frames::record_list;

GAME_DECL(80009A7C);
GAME_DECL(80009B10);
GAME_DECL(8000A270);
GAME_DECL(800EA304);
GAME_DECL(800F0E44);
GAME_DECL(801265B0);
GAME_DECL(80126E68);
GAME_DECL(8013509C);
GAME_DECL(80130CD0);
GAME_DECL(80130E40);
GAME_DECL(8009FE70);
GAME_DECL(8009FE98);
GAME_DECL(8009FEAC);
GAME_DECL(8009FEC0);
GAME_DECL(8009FED4);
GAME_DECL(800E9EB8);

namespace {

constexpr uint32_t kNearStep = 0x80175098, kFarStep = 0x801750A0; // doubles
constexpr uint32_t kRecordPanel = 0x8D, kItemCount = 0x90, kRecordSize = 148, kItemSize = 20;

// The x pair (L+a, L+b) of layout L in the frame.
void x_pair(uint8_t* rdram, const Frame& f, uint32_t layout, uint32_t a, uint32_t b) {
    put32(rdram, f.x(), uint32_t(int32_t(s16(rdram, layout + a))));
    put32(rdram, f.x() + 4, uint32_t(int32_t(s16(rdram, layout + b))));
}

uint32_t entry_id(uint8_t* rdram, zarnet_context* ctx, uint32_t index) {
    args(ctx, index);
    GAME_CALL(8000A270);
    return U32(ctx->r2);
}

// The resource key of an item's entries: entry A's text, or A's and B's
// texts joined.
uint32_t entry_key(uint8_t* rdram, zarnet_context* ctx, uint32_t item) {
    const uint32_t a = u8(rdram, item + 2), b = u8(rdram, item + 3);
    if (b == 0) {
        args(ctx, entry_id(rdram, ctx, a), u8(rdram, item + 4));
        GAME_CALL(80009A7C);
        return U32(ctx->r2);
    }
    args(ctx, entry_id(rdram, ctx, a), u8(rdram, item + 4));
    GAME_CALL(80009B10);
    const uint32_t first = U32(ctx->r2);
    args(ctx, entry_id(rdram, ctx, b), u8(rdram, item + 5));
    GAME_CALL(80009B10);
    args(ctx, first, U32(ctx->r2));
    GAME_CALL(801265B0);
    return U32(ctx->r2);
}

} // namespace

// a0 cell, a1 layout L, a2 y pair, a3 item, stack +0x10 item number n: the
// number, name, value and image fields of the item; a field without its
// image is left out.
GAME_FUNC(ovl_c, 80130CD0, 0x170) {
    const uint32_t cell = U32(ctx->r4), layout = U32(ctx->r5), y = U32(ctx->r6), item = U32(ctx->r7);
    const uint32_t n = uint32_t(stack_arg(rdram, ctx, 0));
    const Frame f = open_frame(rdram, ctx, cell);
    const auto field = [&](uint32_t image, uint32_t a, uint32_t b, int32_t width) {
        if (image == 0) return;
        x_pair(rdram, f, layout, a, b);
        texture_quad(rdram, ctx, f.cell(), image, f.x(), y, 0, width);
    };
    args(ctx, n);
    GAME_CALL(80126E68);
    field(cached_record(rdram, ctx, U32(ctx->r2), 48), 0x00, 0x50, 32);
    field(cached_record(rdram, ctx, item + 7, 0x8030), 0x08, 0x10, 128);
    args(ctx, u16(rdram, item), 0);
    GAME_CALL(800EA304);
    field(cached_record(rdram, ctx, U32(ctx->r2), 48), 0x30, 0x38, 64);
    if (const uint32_t id = u8(rdram, item + 6); id != 0) {
        args(ctx, id, 0x8B0);
        GAME_CALL(800F0E44);
        field(U32(ctx->r2), 0x40, 0x48, 32);
    }
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 object, a2 layout L, a3 item, stack +0x10 y offset, +0x14
// item number, +0x18 panel flag p: the item's row, over panel image 51
// (p = 0) or 52 (p > 0), none for p < 0; then the fields and the image of
// the item's entries.
GAME_FUNC(ovl_c, 80130E40, 0x1F0) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5), layout = U32(ctx->r6), item = U32(ctx->r7);
    const int32_t offset = stack_arg(rdram, ctx, 0), n = stack_arg(rdram, ctx, 1), p = stack_arg(rdram, ctx, 2);
    const uint32_t alpha = u8(rdram, object + object::kAlpha);
    const Frame f = open_frame(rdram, ctx, cell, 0x58);
    Out out{rdram, f.cell()};
    out.put(kCombineTexture0, kCombineTexture1);
    put32(rdram, f.y(), uint32_t(offset + s16(rdram, layout + 0x02)));
    put32(rdram, f.y() + 4, uint32_t(offset + s16(rdram, layout + 0x4A)));
    if (p >= 0) {
        out.put(kPrimColor, 0x80808000 | alpha);
        x_pair(rdram, f, layout, 0x00, 0x48);
        args(ctx, f.cell(), p != 0 ? 52 : 51, f.x(), f.y());
        GAME_CALL(8013509C);
        out.put(kPipeSync, 0);
        out.put(kPrimColor, alpha);
    }
    text_block(rdram, ctx, f.cell());
    args(ctx, f.cell(), layout, f.y(), item);
    stack_words(rdram, ctx, {uint32_t(n)});
    GAME_CALL(80130CD0);
    const uint32_t image = cached_record(rdram, ctx, entry_key(rdram, ctx, item), 48);
    if (image != 0) {
        x_pair(rdram, f, layout, 0x18, 0x28);
        texture_quad(rdram, ctx, f.cell(), image, f.x(), f.y(), 0, 96);
    }
    close_frame(rdram, ctx, f, cell);
}

// Kind 0x7900, a0 cell, a1 object: the frame, then through the fan
// edition's trampoline (which supplies the record table) to the rows.
GAME_FUNC(ovl_c, 80131030, 0x5C) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t at = push_frame(ctx, list_frame::kSize);
    for (uint32_t i = 0; i < 8; ++i) put32(rdram, at + list_frame::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + list_frame::kS0 + 32, U32(ctx->r30));
    put32(rdram, at + list_frame::kRa, U32(ctx->r31));
    ctx->r21 = S32(object);
    ctx->r30 = S32(cell);
    ctx->r4 = S32(u32(rdram, cell));
    ctx->r2 = S32(kRecordSize * (u16(rdram, object + object::kKind) & 0x7F));
    GAME_TAIL_CALL(8009FE70);
}

// The rows of the record v1 + v0, at most six: item 5 first at offset 0
// down to item 0 last, numbered c, c - 1, ... and 1 for item 0, which
// gets a quarter step more when the record holds more than six items.
GAME_FUNC(ovl_c, 8013108C, 0x12C) {
    const uint32_t at = sp(ctx);
    const uint32_t record = U32(ctx->r3) + U32(ctx->r2), object = U32(ctx->r21), cell = U32(ctx->r30);
    const uint32_t local = at + list_frame::kCell;
    put32(rdram, local, U32(ctx->r4));
    const int32_t c = u16(rdram, record + kItemCount);
    if (c != 0) {
        const uint32_t layout = layout_of(rdram, object);
        const int32_t f = s16(rdram, object + object::kPhase);
        const int32_t s = f > 0 ? trunc_w_d(f64(rdram, kNearStep) * f) : trunc_w_d(f64(rdram, kFarStep) * (f + 127));
        int32_t o = 0, k = c;
        for (int32_t e = std::min(c, 6) - 1; e >= 0; --e) {
            if (e == 0) {
                k = 1;
                if (c > 6) o += s / 4;
            }
            args(ctx, local, object, layout, record + kItemSize * uint32_t(e));
            stack_words(rdram, ctx, {uint32_t(o), uint32_t(k), u8(rdram, record + kRecordPanel)});
            GAME_CALL(80130E40);
            o += s;
            --k;
        }
        put32(rdram, cell, u32(rdram, local));
    }
    for (uint32_t i = 0; i < 8; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + list_frame::kS0 + 4 * i));
    ctx->r30 = S32(u32(rdram, at + list_frame::kS0 + 32));
    ctx->r31 = S32(u32(rdram, at + list_frame::kRa));
    pop_frame(ctx, list_frame::kSize);
}

// ==== Paged record list (kind 0x7A00) ======================================================

namespace {

namespace page_frame = game_code::ovl_c_frames::record_pages;

constexpr uint32_t kSelected = 0x80176574; // word: the selected entry
constexpr uint32_t kMarked = 0x8017656C;   // word: the marked row
constexpr uint32_t kPageImages = 0x8016A5AA;
constexpr uint32_t kNoName = 0xF1A6;

struct Pages {
    uint8_t* rdram;
    zarnet_context* ctx;
    uint32_t at;

    uint32_t word(uint32_t o) const { return u32(rdram, at + o); }
    int32_t sword(uint32_t o) const { return s32(rdram, at + o); }
    void set(uint32_t o, uint32_t v) const { put32(rdram, at + o, v); }
    uint32_t object() const { return U32(ctx->r20); }
    uint32_t layout() const { return U32(ctx->r21); }
    int32_t l(uint32_t o) const { return s16(rdram, layout() + o); }
    bool two() const { return word(page_frame::kRows) == 16; }
    uint32_t alpha() const { return u8(rdram, object() + object::kAlpha); }
    uint32_t cell() const { return at + page_frame::kCell; }
    Out out() const { return {rdram, cell()}; }

    // The rectangle of row j (j mod 8 down; two columns split at x = 0).
    void row_pairs(uint32_t j) const {
        const int32_t step = 14 * int32_t((two() ? j % 8 : j) + 1);
        Box b{l(0x00), l(0x18), l(0x02) + step, l(0x1A) + step};
        if (two()) {
            if (j < 8) {
                b.right = 0;
            } else {
                b.left = 0;
            }
        }
        write_pairs(rdram, at + page_frame::kX, at + page_frame::kY, b);
    }
    // The row's text image 4 in from its sides, at most N wide, centred.
    void text(uint32_t image) const {
        if (image == 0) return;
        const uint32_t x = at + page_frame::kX;
        const int32_t a = s32(rdram, x) + 4, b = s32(rdram, x + 4) - 4;
        const int32_t n = int32_t(U32(ctx->r30)), w = s16(rdram, image + 0x10);
        int32_t m = n;
        put32(rdram, x, uint32_t(a));
        put32(rdram, x + 4, uint32_t(b));
        if (w < n) {
            const int32_t d = b - a, e = (d - div_s32(int32_t(uint32_t(d) * uint32_t(w)), n)) / 2;
            put32(rdram, x, uint32_t(a + e));
            put32(rdram, x + 4, uint32_t(b - e));
            m = w;
        }
        texture_quad(rdram, ctx, cell(), image, x, at + page_frame::kY, 0, m);
    }
    // Two-column pages show entry F's image.
    void entry_text(uint32_t f) const {
        args(ctx, f + (f < 16 ? 0xC01 : 0xCF1), 0);
        GAME_CALL(80009B10);
        text(cached_record(rdram, ctx, U32(ctx->r2), 48));
    }
    void name_text(uint32_t key) const { text(cached_record(rdram, ctx, key, 48)); }
};

enum class PageStep { Done, RowName, CursorName };

// The end: the local cell into the caller's, registers back, frame gone.
void pages_end(const Pages& p) {
    put32(p.rdram, p.word(page_frame::kCaller), p.word(page_frame::kCell));
    for (uint32_t i = 0; i < 8; ++i) (&p.ctx->r16)[i] = S32(p.word(page_frame::kS0 + 4 * i));
    p.ctx->r30 = S32(p.word(page_frame::kS0 + 32));
    p.ctx->r31 = S32(p.word(page_frame::kRa));
    pop_frame(p.ctx, page_frame::kSize);
}

// The cursor over the marked row and the marked entry's text; CursorName
// when a one-column name is to be read through the trampolines (a0 = s7 =
// 148 * entry).
PageStep pages_cursor(const Pages& p) {
    const int32_t m = p.sword(page_frame::kMark);
    if (m < 0) {
        pages_end(p);
        return PageStep::Done;
    }
    uint8_t* rdram = p.rdram;
    zarnet_context* ctx = p.ctx;
    const uint32_t v = p.word(page_frame::kRows) * p.word(page_frame::kPage) + uint32_t(m);
    p.row_pairs(uint32_t(m));
    const uint32_t x = p.at + page_frame::kX, y = p.at + page_frame::kY, second = p.at + page_frame::kCursor;
    const int32_t direction = s16(rdram, p.object() + object::kDirection);
    put32(rdram, second, p.word(page_frame::kCell));
    if (load_image(rdram, ctx, second, u16(rdram, kFrameImage)) != 0) {
        const uint32_t rect = p.at + page_frame::kRect;
        put32(rdram, rect, u32(rdram, y));
        put32(rdram, rect + 4, u32(rdram, y + 4));
        put32(rdram, rect + 8, u32(rdram, x));
        put32(rdram, rect + 12, u32(rdram, x + 4));
        frame_grid(rdram, ctx, second, rect, direction);
        Out{rdram, second}.call(kFrameList);
        p.set(page_frame::kCell, u32(rdram, second));
    }
    shift(rdram, ctx, direction, x, y);
    args(ctx, p.cell(), 50, x, y);
    GAME_CALL(8013509C);
    text_block(rdram, ctx, p.cell());
    if (p.two()) {
        p.entry_text(v);
        pages_end(p);
        return PageStep::Done;
    }
    ctx->r23 = S32(148 * v);
    ctx->r4 = ctx->r23;
    return PageStep::CursorName;
}

// The rest of the row in s3 after its text, and the rows, passes and
// cursor after it, up to the next record name to read (RowName: s7 = 148 *
// entry) or the end.
PageStep pages_rows(const Pages& p, bool from_pass_head, bool after_row);

PageStep pages_after_row(const Pages& p) { return pages_rows(p, false, true); }

PageStep pages_rows(const Pages& p, bool from_pass_head, bool after_row) {
    uint8_t* rdram = p.rdram;
    zarnet_context* ctx = p.ctx;
    const uint32_t rows = p.word(page_frame::kRows);
    const uint32_t selected = u32(rdram, kSelected);
    const int32_t mark = p.sword(page_frame::kMark);
    for (;;) {
        if (from_pass_head) {
            from_pass_head = false;
            Out out = p.out();
            out.put(kPipeSync, 0);
            if (p.word(page_frame::kPass) == 0) {
                load_image(rdram, ctx, p.cell(), 50);
            } else {
                text_block(rdram, ctx, p.cell());
            }
            out.put(kPrimColor, p.word(page_frame::kBase));
            ctx->r19 = 0;
        }
        if (after_row) {
            after_row = false;
            const uint32_t f = U32(ctx->r18);
            if (f == selected || int32_t(f) == mark) p.out().put(kPrimColor, p.word(page_frame::kBase));
            ctx->r19 = S32(U32(ctx->r19) + 1);
            if (U32(ctx->r19) >= rows) {
                if (p.word(page_frame::kPass) == 0) {
                    p.set(page_frame::kPass, 1);
                    p.set(page_frame::kBase, p.alpha());
                    from_pass_head = true;
                    continue;
                }
                return pages_cursor(p);
            }
        }
        // The row head.
        const uint32_t i = U32(ctx->r19);
        const uint32_t f = rows * p.word(page_frame::kPage) + i;
        ctx->r18 = S32(f);
        ctx->r22 = S32(14 * (i + 1));
        if (f == selected) {
            p.out().put(kPrimColor, p.alpha() >> 1);
        } else if (int32_t(f) == mark) {
            p.out().put(kPrimColor, p.alpha());
        }
        p.row_pairs(i);
        if (p.word(page_frame::kPass) == 0) {
            Out out = p.out();
            texel_quad(out, ctx, read_pairs(rdram, p.at + page_frame::kX, p.at + page_frame::kY), 0, 2048, 0, 512);
        } else if (p.two()) {
            p.entry_text(f);
        } else {
            ctx->r23 = S32(148 * f);
            return PageStep::RowName;
        }
        after_row = true;
    }
}

Pages pages(uint8_t* rdram, zarnet_context* ctx) { return {rdram, ctx, sp(ctx)}; }

// A one-column name from the record at v0 - 560: the text 0xF1A6 for an
// empty name; false when the name is to be read through the trampoline.
bool empty_name_text(const Pages& p) {
    uint8_t* rdram = p.rdram;
    zarnet_context* ctx = p.ctx;
    if (u8(rdram, U32(ctx->r2) - 440) != 0) return false;
    p.name_text(text_of(rdram, ctx, kNoName));
    return true;
}

} // namespace

// Kind 0x7A00, a0 cell, a1 object: page k = kind & 7 of the list: the
// header shape with the page image and title, bars and then texts of 8
// rows (16 in two columns for low byte bit 7), colours for the selected and
// the marked entry, and the cursor over the marked row.
GAME_FUNC(ovl_c, 801318FC, 0x2D0) {
    const uint32_t cell = U32(ctx->r4), object = U32(ctx->r5);
    const uint32_t at = push_frame(ctx, page_frame::kSize);
    for (uint32_t i = 0; i < 8; ++i) put32(rdram, at + page_frame::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + page_frame::kS0 + 32, U32(ctx->r30));
    put32(rdram, at + page_frame::kRa, U32(ctx->r31));
    const Pages p{rdram, ctx, at};
    const uint32_t kind = u16(rdram, object + object::kKind), k = kind & 7, layout = layout_of(rdram, object);
    const bool two = (kind & 0x80) != 0;
    const uint32_t alpha = u8(rdram, object + object::kAlpha);
    p.set(page_frame::kCaller, cell);
    p.set(page_frame::kCell, u32(rdram, cell));
    p.set(page_frame::kPage, k);
    p.set(page_frame::kPass, 0);
    p.set(page_frame::kRows, two ? 16 : 8);
    p.set(page_frame::kMark, u8(rdram, object + object::kGrey) == 0 ? u32(rdram, kMarked) : uint32_t(-1));
    p.set(page_frame::kBase, 0x80808000 | alpha);
    ctx->r20 = S32(object);
    ctx->r21 = S32(layout);
    ctx->r30 = two ? 64 : 128;
    Out out = p.out();
    if (out.room(8, 6)) {
        const uint32_t v = pool(rdram);
        load_vertices(out, ctx, 6, 0, v);
        for (uint32_t j = 0; j < 6; ++j) {
            const uint32_t from = layout + 8 * j, to = v + 16 * j;
            position(rdram, to, s16(rdram, from), s16(rdram, from + 2));
            texel(rdram, to, s16(rdram, from + 4) * 32, s16(rdram, from + 6) * 32);
            colour(rdram, to, 0x000000FF);
        }
        advance_pool(rdram, 6);
    }
    out.put(kCombineTexture0, kCombineTexture1);
    out.put(kPrimColor, alpha);
    load_image(rdram, ctx, p.cell(), u16(rdram, kPageImages + 2 * k));
    out.put(0x0700020A, 0x00000A08);
    out.put(0x07000206, 0x00000604);
    text_block(rdram, ctx, p.cell());
    args(ctx, 0xF1A1 + k, 0x8020);
    GAME_CALL(800E9EB8);
    if (const uint32_t image = U32(ctx->r2); image != 0) {
        Box b{p.l(0x00), p.l(0x18), p.l(0x02), p.l(0x1A)};
        const int32_t w = s16(rdram, image + 0x10);
        int32_t m = 160;
        if (w < 160) {
            const int32_t d = b.right - b.left, e = (d - div_s32(int32_t(uint32_t(d) * uint32_t(w)), 160)) / 2;
            b.left += e;
            b.right -= e;
            m = w;
        }
        write_pairs(rdram, at + page_frame::kX, at + page_frame::kY, b);
        texture_quad(rdram, ctx, p.cell(), image, at + page_frame::kX, at + page_frame::kY, 0, m);
    }
    // The pass and row heads continue in line (func_80131BCC, func_80131C78).
    switch (pages_rows(p, true, false)) {
    case PageStep::Done: return;
    case PageStep::RowName: GAME_TAIL_CALL(8009FE98);
    case PageStep::CursorName: GAME_TAIL_CALL(8009FEC0);
    }
}

// The head of a pass (its pipe sync), in the routine's frame.
GAME_FUNC(ovl_c, 80131BCC, 0xAC) {
    switch (pages_rows(pages(rdram, ctx), true, false)) {
    case PageStep::Done: return;
    case PageStep::RowName: GAME_TAIL_CALL(8009FE98);
    case PageStep::CursorName: GAME_TAIL_CALL(8009FEC0);
    }
}

// The head of row s3 (its colour tests), in the routine's frame.
GAME_FUNC(ovl_c, 80131C78, 0x1FC) {
    switch (pages_rows(pages(rdram, ctx), false, false)) {
    case PageStep::Done: return;
    case PageStep::RowName: GAME_TAIL_CALL(8009FE98);
    case PageStep::CursorName: GAME_TAIL_CALL(8009FEC0);
    }
}

// v0 = the record table + 560 + 148 F: the row's text 0xF1A6 for an empty
// name, else on through the trampoline to the name.
GAME_FUNC(ovl_c, 80131E74, 0x14) {
    const Pages p = pages(rdram, ctx);
    if (!empty_name_text(p)) GAME_TAIL_CALL(8009FEAC);
    switch (pages_after_row(p)) {
    case PageStep::Done: return;
    case PageStep::RowName: GAME_TAIL_CALL(8009FE98);
    case PageStep::CursorName: GAME_TAIL_CALL(8009FEC0);
    }
}

// v0 = the record names; + s7: the row's record name.
GAME_FUNC(ovl_c, 80131E88, 0x340) {
    const Pages p = pages(rdram, ctx);
    p.name_text(U32(ctx->r2) + U32(ctx->r23));
    switch (pages_after_row(p)) {
    case PageStep::Done: return;
    case PageStep::RowName: GAME_TAIL_CALL(8009FE98);
    case PageStep::CursorName: GAME_TAIL_CALL(8009FEC0);
    }
}

// v0 = the record table + 560 + 148 v: the cursor's text 0xF1A6 for an
// empty name, else on through the trampoline to the name.
GAME_FUNC(ovl_c, 801321C8, 0x14) {
    const Pages p = pages(rdram, ctx);
    if (!empty_name_text(p)) GAME_TAIL_CALL(8009FED4);
    pages_end(p);
}

// v0 = the record names; + s7: the cursor's record name, then the end.
GAME_FUNC(ovl_c, 801321DC, 0x50) {
    const Pages p = pages(rdram, ctx);
    p.name_text(U32(ctx->r2) + U32(ctx->r23));
    pages_end(p);
}
