// Figure part nodes: the 25 part nodes of a slot made into draw nodes and
// tied into one tree (the main list of parts 1-19, parts 20 and 21 below 5
// and 20, the three attachments below parts chosen by the record's
// selectors), and the fixed offsets written into their draw objects by the
// figure's flags.
#include "game_code/slot_layout.hpp"
#include "motion_access.hpp"

using namespace game_code::guest;
using game_code::motion_access::Frame;
using game_code::motion_access::slot_arg;
namespace slots = game_code::slots;

GAME_DECL(8000C1AC); // create a node's draw object
GAME_DECL(8000D174); // link a part entry's image between nodes
GAME_DECL(800186D0);
GAME_DECL(8001870C);
GAME_DECL(8001871C);

namespace {

constexpr uint32_t kParent = 0x00, kFirstChild = 0x04, kNextSibling = 0x08, kWord10 = 0x10, kObject = 0x14;
constexpr uint32_t kView = 0x18;
constexpr uint8_t kHidden = 128;
constexpr uint32_t kPartTable = 0x80046BAC;
constexpr uint32_t kPart20Id = 0xA0, kPart21Id = 0xA8, kAttachmentIds = 0xB0, kSelectors = 0x25E,
                   kSecondSelector = 0x26A, kFlags = 0x248;
constexpr uint32_t kObjectOffset = 0x24;

class Parts {
public:
    Parts(uint8_t* rdram, zarnet_context* ctx, uint32_t record, uint32_t slot, uint32_t stack)
        : rdram(rdram), ctx(ctx), record(record), slot(slot), stack(stack) {}

    uint32_t node(int32_t k) const { return slots::part_node(slot, 0) + uint32_t(k) * slots::kDrawNodeSize; }
    uint32_t entry(int32_t k) const { return slots::part_entry(slot, 0) + uint32_t(k) * slots::kPartEntrySize; }
    uint32_t object(int32_t k) const { return u32(rdram, node(k) + kObject); }

    void create(int32_t k, uint32_t id, uint32_t parent, uint32_t child, uint32_t sibling) {
        put32(rdram, stack + 16, parent);
        put32(rdram, stack + 20, child);
        put32(rdram, stack + 24, sibling);
        args(ctx, node(k), entry(k), slots::kDrawRecord.at(slot), id);
        GAME_CALL(8000C1AC);
    }
    // An absent part: hidden, one link word cleared and its draw object's
    // image fields emptied.
    void hide(int32_t k, uint32_t link_word) {
        put8(rdram, node(k) + kView, kHidden);
        put32(rdram, node(k) + link_word, 0);
        if (const uint32_t o = object(k)) {
            put32(rdram, o + 0x30, 0);
            put16(rdram, o + 0x2C, 0);
            put16(rdram, o + 0x2E, 0);
            put32(rdram, o + 0x34, 0);
        }
    }
    void link(int32_t n, int32_t e, uint32_t a, uint32_t b) {
        args(ctx, node(n), entry(e), a, b);
        GAME_CALL(8000D174);
    }
    void offset(int32_t k, float v) { putf(rdram, object(k) + kObjectOffset, v); }
    // Part number from selector index `index` of `h`, 2 counted as 1.
    int32_t selected(uint32_t index, uint32_t h) {
        args(ctx, index, h);
        GAME_CALL(800186D0);
        const int32_t t = int32_t(U32(ctx->r2));
        return t == 2 ? 1 : t;
    }
    // A hanging part (20 below 5, 21 below 20).
    void hanging(int32_t k, uint32_t id_at, int32_t parent, uint32_t absent_word) {
        const uint32_t id = u16(rdram, record + id_at);
        if (id != 0) {
            put8(rdram, node(k) + kView, u8(rdram, node(parent) + kView));
            create(k, id, node(parent), 0, 0);
            put32(rdram, node(parent) + kFirstChild, node(k));
        } else {
            hide(k, absent_word);
            put32(rdram, node(parent) + kFirstChild, 0);
        }
    }

    uint8_t* rdram;
    zarnet_context* ctx;
    uint32_t record, slot, stack;
};

} // namespace

// a0 figure record, a1 slot: builds the slot's part-node tree.
GAME_FUNC(main_1050, 800174B8, 0x6F4) {
    const uint32_t record = U32(ctx->r4);
    const uint32_t slot = uint32_t(slot_arg(ctx->r5));
    Frame frame(rdram, ctx, 120);
    Parts p(rdram, ctx, record, slot, frame.at(0));
    put32(rdram, p.node(0) + kFirstChild, p.node(1));
    for (int32_t k = 1; k <= 19; ++k) {
        const uint32_t id = u16(rdram, record + 8 * uint32_t(k));
        if (id != 0) p.create(k, id, p.node(0), 0, p.node(k + 1));
    }
    put32(rdram, p.node(19) + kNextSibling, 0);
    p.hanging(20, kPart20Id, 5, kWord10);
    p.hanging(21, kPart21Id, 20, kParent);

    for (uint32_t j = 0; j < 3; ++j) {
        const int32_t part = 22 + int32_t(j);
        const uint32_t h = u16(rdram, record + kSelectors + 2 * j);
        const int32_t t = p.selected(0, h);
        if (t == 0) {
            p.hide(part, kParent);
            continue;
        }
        p.create(part, u16(rdram, record + kAttachmentIds + 8 * j), p.node(t), 0, 0);
        put32(rdram, p.node(part) + kNextSibling, u32(rdram, p.node(t) + kFirstChild));
        put32(rdram, p.node(t) + kFirstChild, p.node(part));
        const int32_t u = p.selected(2, h), v = p.selected(1, h);
        p.link(part, part, u != 0 ? p.node(u) : 0, v != 0 ? p.node(v) : 0);
        args(ctx, h);
        GAME_CALL(8001870C);
        p.offset(part, float(int32_t(U32(ctx->r2))));
        args(ctx, j, u16(rdram, record + kSecondSelector));
        GAME_CALL(8001871C);
        if (const int32_t w = int32_t(U32(ctx->r2)); w != 0) {
            for (uint32_t field : {0x0Cu, 0x10u, 0x14u}) {
                put32(rdram, p.object(part) + field, u32(rdram, p.object(w) + field));
            }
        }
    }

    const int32_t links[][4] = {{2, 2, 1, 3},    {4, 4, 3, 5},     {7, 7, 6, 1},  {14, 14, 13, 1},
                                {11, 11, 9, 12}, {16, 16, 17, 19}, {1, 1, 7, 14}};
    for (const auto& l : links) p.link(l[0], l[1], p.node(l[2]), p.node(l[3]));
    for (int32_t k : {12, 19}) putf(rdram, p.object(k) + 0x10, f32(rdram, p.object(k) + 0x10) - 5.0f);
    put32(rdram, p.object(3) + 0x14, u32(rdram, p.object(5) + 0x14));
    p.offset(4, 0.0f);
    p.offset(21, 0.0f);

    const uint32_t flags = u32(rdram, record + kFlags);
    if ((flags & 0x20) != 0) {
        p.offset(20, 0.0f), p.offset(4, -4.0f), p.offset(5, 0.0f);
    } else if ((flags & 0x200) != 0) {
        p.offset(20, 3.0f), p.offset(5, -2.0f);
    } else if ((flags & 0x80) != 0) {
        p.offset(20, 1.0f), p.offset(5, 2.0f), p.offset(21, -4.0f);
    } else if ((flags & 0x100) != 0) {
        p.offset(20, 0.0f), p.offset(4, 4.0f), p.offset(5, 3.0f), p.offset(21, -1.0f);
    } else if ((flags & 1) != 0) {
        p.offset(20, 0.0f), p.offset(5, 3.0f), p.offset(21, -1.0f);
    } else {
        p.offset(20, 3.0f), p.offset(5, -4.0f);
    }
    p.offset(7, -5.0f), p.offset(14, -5.0f);
    p.offset(6, -7.0f), p.offset(13, -7.0f);
    p.offset(8, 7.0f), p.offset(15, 7.0f);
}

// a0 selector index k, a1 selector halfword h: the part number of nibble k
// of h from the part table (k above 2: 0).
GAME_FUNC(main_1050, 800186D0, 0x3C) {
    const uint32_t k = U32(ctx->r4) & 0xFF;
    if (k > 2) {
        ctx->r2 = 0;
        return;
    }
    const int32_t h = int16_t(U32(ctx->r5) & 0xFFFF);
    ctx->r2 = S32(int32_t(s8(rdram, kPartTable + (uint32_t(h >> (4 * k)) & 0xF))));
}

// The same routine a second time.
GAME_FUNC(main_1050, 8001871C, 0x3C) { GAME_TAIL_CALL(800186D0); }

// a0 halfword h: its top five bits, doubled, as a signed offset.
GAME_FUNC(main_1050, 8001870C, 0x10) {
    ctx->r2 = S32(uint32_t(int32_t(int16_t(U32(ctx->r4) & 0xFFFF)) >> 11) & ~1u);
}
