// First front-end scene (ovl_b): the presentation of a roster entry that
// has just become available (announcement mode 9): its set-up by the
// entry's type, the appearance block of its figures and its texts.
#include "announce_access.hpp"
#include "game_code/ovl_b_frames.hpp"

using namespace game_code::first_scene;
using namespace game_code::first_scene::pages;
using namespace game_code::first_scene::announce;
namespace pr = game_code::ovl_b_frames::presented_block;

// Runs the presentation of the entry at the head of the announcement queue. 8011F280 sets it up:
// the first halfword of the entry's 8-byte row picks the case, which fills the screen-entry,
// display, motion and start-place words, and 8011F16C then builds the appearance blocks of the
// figures in use. 8011F60C draws the texts of one phase per call; past phases 0 and 1 it goes
// through presentation, which steps the view and hands back the title to draw. The partner-flag
// word is shared state here: presentation keeps its progress in it from one call to the next.
GAME_DECL(8000A270);
GAME_DECL(8000A440);
GAME_DECL(8000ACB4);
GAME_DECL(80015DC0);
GAME_DECL(80032220);
GAME_DECL(800F3594);
GAME_DECL(800F3800);
GAME_DECL(800FD1D8);
GAME_DECL(800FD5F0);
GAME_DECL(800FDC04);
GAME_DECL(800FF2DC);
GAME_DECL(800FF318);
GAME_DECL(8011B78C);
GAME_DECL(8011F16C);

namespace {

constexpr uint32_t kFeatured = 0x80108CB3;  // byte: the featured entry
constexpr uint32_t kRosterOrder = 0x80110054; // 22 bytes read downward
constexpr uint32_t kRosterOrderBytes = 22;
constexpr uint32_t kViewPairs = 0x8012B24C;   // four (start, view) byte pairs
constexpr uint32_t kOptionHalf = 0x8003FDB0;
constexpr uint32_t kBlock = 0x2AE;            // 20 three-byte items in the figure record
constexpr uint32_t kItems = 20;
constexpr uint32_t kSecondaryBytes = 62;
constexpr int32_t kListStart = -80;

// These values run without a gap from 62524 to 62530, because the set-up tells special entries
// from ordinary ones with a single range test from kGuest to kSetupTwo. A new type has to keep
// that range closed.
enum : uint32_t { kGuest = 62524, kLocked, kListA, kListB, kSetupFour, kShowcase, kSetupTwo };

uint32_t head(const uint8_t* rdram) { return u8(rdram, kAnnounceQueue); }
uint32_t entry_row(uint32_t e) { return kEntryRows + 8 * e; }

// The position of entry e in the roster order, -1 when absent.
int32_t roster_position(const uint8_t* rdram, uint32_t e) {
    // Index 0 sits at the highest address and the scan walks down from it, so if a value occurs
    // twice the one nearer the top wins.
    for (uint32_t i = 0; i < kRosterOrderBytes; ++i) {
        if (u8(rdram, kRosterOrder - i) == e) return int32_t(i);
    }
    return -1;
}

uint32_t entry_of(uint8_t* rdram, zarnet_context* ctx, uint32_t v) {
    args(ctx, v);
    GAME_CALL(8000A270);
    return v0(ctx);
}

// The title and view work of the presentation; v0 = the title (a text
// number or a string).
uint32_t presentation(uint8_t* rdram, zarnet_context* ctx, uint32_t e, uint32_t w, int32_t d) {
    // p is this presentation's own progress, not a partner: a step from 0 to 3 for kGuest, a
    // scroll position for the lists, a done mark for the two set-up types and the start of the
    // running stage for ordinary entries.
    int32_t p = partner_flag(rdram);
    auto set_p = [&](int32_t v) { put32(rdram, kPartnerFlag, uint32_t(v)); };
    switch (w) {
    case kGuest: {
        start_view(rdram, ctx, uint32_t(-1), uint32_t(-1));
        // The next pair starts only once the call with two -1 arguments returns 0. The pairs are
        // taken in turn, and the mask brings step 3 back to step 0.
        if (v0(ctx) == 0) {
            static constexpr uint32_t kPairs[4][2] = {{38, 20}, {20, 38}, {38, 21}, {21, 38}};
            const uint32_t i = (p >= 0 && p <= 2) ? uint32_t(p) : 3;
            start_view(rdram, ctx, kPairs[i][0], kPairs[i][1]);
            set_p((p + 1) & 3);
        }
        return 62531;
    }
    case kLocked: return 62532;
    case kListA:
    case kListB: {
        // For list entries this word holds the number of lines, stored there by the set-up.
        const int32_t length = s32(rdram, kCurrentSlot);
        for (int32_t r = 0; r < 9; ++r) {
            const int32_t line = (p + 8 * r) / 8;
            if (line < 0 || line >= length) continue;
            args(ctx, e, uint32_t(line));
            GAME_CALL(800FF318);
            if (v0(ctx) != 0) draw(rdram, ctx, v0(ctx), 160, uint32_t(40 + 14 * r), 0x30, 1);
        }
        ++p;
        // The last line leaves row 0 at p = 8 * length; the further 64 units keep the rows empty
        // for a while before the list starts again from below.
        if (p > 8 * length + 64) p = kListStart;
        set_p(p);
        return 62533;
    }
    case kSetupFour:
        // The view is requested once: the set-up leaves 0 in the word and the 1 written here
        // blocks later calls.
        if (p == 0) {
            view(rdram, ctx, 38, 22);
            set_p(1);
        }
        return 62534;
    case kShowcase:
        draw(rdram, ctx, 0x3000, 240, 172, 0x30, 0x800);
        return 62536;
    case kSetupTwo:
        if (p == 0) {
            view(rdram, ctx, 38, 23);
            set_p(1);
        }
        return 62537;
    default: {
        for (uint32_t i = 0; i < 4; ++i) {
            const int32_t start = u8(rdram, kViewPairs + 2 * i);
            // The first pair whose start has been reached is taken and ends the loop, so the table
            // has to run from the latest start to the earliest.
            if (start > d) continue;
            // A stage's view starts once, on the call that first finds its start. The set-up seeds
            // p with -1, so a stage that starts at 0 is also seen as new.
            if (start != p) {
                start_view(rdram, ctx, 38, u8(rdram, kViewPairs + 2 * i + 1));
                set_p(start);
                if (start == 90) {
                    put32(rdram, kFlashSpeed, 1);
                    put32(rdram, kFlashLevel, 160);
                    put32(rdram, kMotionWords, uint32_t(-1));
                    put32(rdram, kMotionWords + 4, uint32_t(-1));
                }
            }
            break;
        }
        args(ctx, e);
        GAME_CALL(8000A440);
        args(ctx, v0(ctx));
        GAME_CALL(8011B78C);
        return v0(ctx);
    }
    }
}

} // namespace

// The presentation's set-up for the entry at the head of the queue.
GAME_FUNC(ovl_b, 8011F280, 0x38C) {
    const Frame fr = open_frame(rdram, ctx);
    const uint32_t e = head(rdram), w = u16(rdram, entry_row(e));
    figure_mode(rdram, -13);
    put32(rdram, kDisplayWords, 0);
    put32(rdram, kDisplayWords + 4, 0);
    put32(rdram, kScreenEntries, 0);
    put32(rdram, kScreenEntries + 4, 0);
    const bool featured = e == u8(rdram, kFeatured);
    // Any first halfword outside the special range means an ordinary entry, shown with the one or
    // two figures packed in v: low byte first, next byte second, 0 for no second figure.
    if (w < kGuest || w > kSetupTwo) {
        args(ctx, e);
        GAME_CALL(8000A440);
        const uint32_t v = v0(ctx);
        put32(rdram, kScreenEntries, entry_of(rdram, ctx, v & 0xFF));
        put32(rdram, kMotionWords, 0);
        if ((v >> 8) & 0xFF) {
            put32(rdram, kScreenEntries + 4, entry_of(rdram, ctx, (v >> 8) & 0xFF));
            put32(rdram, kMotionWords + 4, 0);
            put32(rdram, kStartPlaces, 26);
            put32(rdram, kStartPlaces + 4, 27);
        } else {
            put32(rdram, kStartPlaces, 24);
            put32(rdram, kStartPlaces + 4, 24);
        }
        const int32_t i = roster_position(rdram, e);
        // The roster position goes into bits 8 to 12, counted from 1 so that 0 can mean absent:
        // position 4 gives 5 * 256 = 1280. The featured entry gets 5888 = 23 * 256, one above the
        // last of the 22 positions.
        put32(rdram, kDisplayWords, featured ? 5888 : i < 0 ? 0 : (uint32_t(i + 1) * 256) & 0x1F00);
        put32(rdram, kPartnerFlag, uint32_t(-1));
        start_view(rdram, ctx, 1, 2);
    } else if (w == kGuest || w == kLocked) {
        // -1 is a marker for the loop at the end: the figure is present, but its appearance comes
        // from the roster entry's items instead of from an entry number.
        put32(rdram, kScreenEntries, uint32_t(-1));
        put32(rdram, kPartnerFlag, 0);
        put32(rdram, kMotionWords, 0);
        put32(rdram, kStartPlaces, 24);
        if (w == kLocked) {
            const int32_t i = roster_position(rdram, e);
            const int32_t flag = featured ? 22 : i < 0 ? -1 : i + 1;
            put32(rdram, kPartnerFlag, uint32_t(flag));
            put32(rdram, kDisplayWords, (uint32_t(flag + 1) * 256) & 0x1F00);
            view(rdram, ctx, 38, 34);
        }
    } else if (w == kListA || w == kListB) {
        args(ctx, e);
        GAME_CALL(800FF2DC);
        put32(rdram, kCurrentSlot, v0(ctx));
        put32(rdram, kScreenEntries, uint32_t(-1));
        put32(rdram, kStartPlaces, 41);
        put32(rdram, kStartPlaces + 4, 42);
        put32(rdram, kPartnerFlag, uint32_t(kListStart));
        // The row's second halfword, which phase 1 also draws as the description, chooses between
        // the two pairs of motion words.
        const bool second = u16(rdram, entry_row(e) + 2) == kListA;
        put32(rdram, kMotionWords, second ? 10046 : 9984);
        put32(rdram, kMotionWords + 4, second ? 10047 : 9985);
        start_view(rdram, ctx, 1, 2);
    } else if (w == kSetupFour) {
        put8(rdram, kMatchSetup, 4);
        put32(rdram, kPartnerFlag, 0);
    } else if (w == kShowcase) {
        start_view(rdram, ctx, 1, 2);
    } else {
        put16(rdram, kOptionHalf, 1);
        put8(rdram, kMatchSetup, 2);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t entry = u32(rdram, kScreenEntries + 4 * i);
        // Both words were cleared at the start, so 0 means this figure is not used and its
        // appearance block is left alone.
        if (entry == 0) continue;
        args(ctx, i, entry, head(rdram));
        GAME_CALL(8011F16C);
        if (v0(ctx) != 0) put32(rdram, kDisplayWords + 4 * i, u32(rdram, kDisplayWords + 4 * i) | 0xF8);
        // The -1 marker has to last until 8011F16C has seen it as a negative entry; afterwards the
        // word becomes 1.
        if (int32_t(entry) < 0) put32(rdram, kScreenEntries + 4 * i, 1);
    }
    close_frame(rdram, ctx, fr);
}

// a0 = figure i, a1 = entry e, a2 = roster entry q: the appearance block
// of figure i's record; v0 = its signed byte +0x39.
GAME_FUNC(ovl_b, 8011F16C, 0x114) {
    const uint32_t i = U32(ctx->r4), q = U32(ctx->r6);
    const int32_t e = int32_t(U32(ctx->r5));
    const uint32_t at = push_frame(ctx, pr::kSize);
    put32(rdram, at + pr::kRa, U32(ctx->r31));
    args(ctx, i);
    GAME_CALL(800FD1D8);
    const uint32_t block = v0(ctx) + kBlock;
    put32(rdram, at + pr::kBlockWord, block);
    if (e >= 0) {
        args(ctx, uint32_t(e), 0);
        GAME_CALL(8000ACB4);
        args(ctx, v0(ctx), at + pr::kBuffer, kSecondaryBytes);
        GAME_CALL(80032220);
        args(ctx, at + pr::kBuffer, block);
        GAME_CALL(800FDC04);
    } else {
        // The 20 items are first given the empty pattern 0, 0x20, 0x20, so items for which the
        // next loop gets 0 keep it.
        for (uint32_t j = 0; j < kItems; ++j) {
            put8(rdram, block + 3 * j, 0);
            put8(rdram, block + 3 * j + 1, 0x20);
            put8(rdram, block + 3 * j + 2, 0x20);
        }
        bool marked = false;
        for (uint32_t j = 0; j < kItems; ++j) {
            args(ctx, j, q);
            GAME_CALL(800FD5F0);
            const uint32_t v = v0(ctx);
            if (v == 0) continue;
            put8(rdram, block + 3 * j, uint8_t(v & 0xFF));
            put8(rdram, block + 3 * j + 1, 0);
            put8(rdram, block + 3 * j + 2, 0);
            // Bit 8 of any item's value marks the whole set; the low byte alone is stored as the
            // item.
            marked |= (v & 0x100) != 0;
        }
        // Offset 0x0B is the third byte of item 3 (3 * 3 + 2), so this must follow the item loop,
        // which would overwrite it.
        put8(rdram, block + 0x0B, marked ? 1 : 0);
        if (marked) {
            // These are the second and third bytes of items 6 and 7, cleared even when those items
            // are empty.
            for (uint32_t o : {0x13u, 0x14u, 0x16u, 0x17u}) put8(rdram, block + o, 0);
        }
    }
    // Offset 0x39 = 3 * 19 is the first byte of item 19. The set-up tests it for nonzero to add
    // 0xF8 to the figure's display word.
    ctx->r2 = S32(int32_t(s8(rdram, u32(rdram, at + pr::kBlockWord) + 0x39)));
    ctx->r31 = S32(u32(rdram, at + pr::kRa));
    pop_frame(ctx, pr::kSize);
}

// a0 = frame offset d, a1 = phase: the presentation's texts (0 headline,
// 1 description, other the presentation itself).
GAME_FUNC(ovl_b, 8011F60C, 0x540) {
    const int32_t d = int32_t(U32(ctx->r4));
    const uint32_t ph = U32(ctx->r5);
    const Frame fr = open_frame(rdram, ctx);
    const uint32_t e = head(rdram), r = entry_row(e), w = u16(rdram, r);
    if (ph == 0) {
        const uint32_t text = (w == kGuest || w == kLocked || w == kShowcase) ? 2562 : (w == kListA || w == kListB) ? 2563 : 2561;
        draw(rdram, ctx, text, 240, 120, 0, 4);
        if (d == 5) {
            args(ctx, 1052);
            GAME_CALL(80015DC0);
        }
    } else if (ph == 1) {
        draw_lines(rdram, ctx, u16(rdram, r + 2), d, 30, 0x8031, 0xC02);
    } else {
        const uint32_t title = presentation(rdram, ctx, e, w, d);
        draw(rdram, ctx, title, 240, 16, 0x8031, 0x800);
        const uint32_t first = u16(rdram, r + 4);
        // Bit 7 of d swaps the two texts every 128 frames: 0 to 127 shows the one at +6, 128 to
        // 255 the one at +4. An entry with 0 at +4 keeps the +6 text throughout.
        draw(rdram, ctx, ((d & 0x80) && first != 0) ? first : u16(rdram, r + 6), 240, 172, 0x30, 0x800);
        flash_countdown(rdram);
    }
    close_frame(rdram, ctx, fr);
}
