// The game heap: best fit over a circular, address-ordered free list with a
// roving start, in 16-byte units with a 16-byte header per block; the fresh
// heap carves allocations downward from its top.
#include "game_code/game_functions.h"
#include "game_code/game_heap.hpp"

GAME_DECL(80032540); // memory clear

namespace {

using namespace game_code::heap;

inline gpr addr(uint32_t a) { return zarnet_sext32(a); }

struct Block {
    uint8_t* rdram;
    uint32_t at;
    uint32_t next() const { return zarnet_mem::read_u32(rdram, addr(at)); }
    uint32_t size() const { return zarnet_mem::read_u32(rdram, addr(at + 4)); }
    uint32_t tag() const { return zarnet_mem::read_u32(rdram, addr(at + 12)); }
    void set_next(uint32_t v) { zarnet_mem::write_u32(rdram, addr(at), v); }
    void set_size(uint32_t v) { zarnet_mem::write_u32(rdram, addr(at + 4), v); }
    void set_zero_word() { zarnet_mem::write_u32(rdram, addr(at + 8), 0); }
    void set_tag(uint32_t v) { zarnet_mem::write_u32(rdram, addr(at + 12), v); }
};

// No free list can hold more blocks than the region has units; a walk longer
// than that means the list was damaged by a stray write, and the heap
// answers "nothing found" instead of spinning for ever.
constexpr uint32_t kMaxWalk = kUnits + 1;

} // namespace

// Allocate a0 bytes; v0 = the usable memory (header + 16) or 0.
GAME_FUNC(main_1050, 80000898, 0x168) {
    const uint32_t size = U32(ctx->r4);
    uint32_t rover = zarnet_mem::read_u32(rdram, addr(kRover));
    if (rover == 0) {
        ctx->r4 = S32(kStart);
        ctx->r5 = S32(kEnd - kStart);
        GAME_CALL(80032540);
        Block first{rdram, kStart};
        first.set_next(kStart);
        first.set_size(kUnits);
        first.set_zero_word();
        first.set_tag(kTagFree);
        rover = kStart;
        zarnet_mem::write_u32(rdram, addr(kRover), rover);
        zarnet_mem::write_u32(rdram, addr(kInUseCount), 0);
    }
    const uint32_t units = (size + 15) >> 4;
    const uint32_t need = units + 1;

    uint32_t best = 0, best_pred = 0, best_size = 0;
    uint32_t pred = rover;
    uint32_t cur = Block{rdram, rover}.next();
    for (uint32_t steps = 0; steps < kMaxWalk; ++steps) {
        const uint32_t cur_size = Block{rdram, cur}.size();
        if (cur_size > units && (best == 0 || cur_size < best_size)) {
            best = cur;
            best_pred = pred;
            best_size = cur_size;
        }
        if (cur == rover) {
            break;
        }
        pred = cur;
        cur = Block{rdram, cur}.next();
    }
    if (best == 0) {
        ctx->r2 = 0;
        return;
    }
    Block old{rdram, best};
    Block prev{rdram, best_pred};
    uint32_t result;
    if (best_size == need) {
        prev.set_next(old.next());
        old.set_next(0);
        result = best;
    } else {
        old.set_size(best_size - need);
        result = best + (best_size - need) * 16;
        Block carved{rdram, result};
        carved.set_size(need);
        carved.set_next(prev.next());
    }
    Block block{rdram, result};
    block.set_zero_word();
    block.set_tag(kTagInUse);
    zarnet_mem::write_u32(rdram, addr(kRover), best_pred);
    zarnet_mem::write_u32(rdram, addr(kInUseCount), zarnet_mem::read_u32(rdram, addr(kInUseCount)) + 1);
    ctx->r2 = S32(result + 16);
}

// Free a0 (an address from the allocator, or 0); anything without the in-use
// header is ignored.
GAME_FUNC(main_1050, 80000A00, 0x14C) {
    const uint32_t p = U32(ctx->r4);
    if (p == 0 || zarnet_mem::read_u32(rdram, addr(p - 8)) != 0 ||
        zarnet_mem::read_u32(rdram, addr(p - 4)) != kTagInUse) {
        return;
    }
    const uint32_t rover = zarnet_mem::read_u32(rdram, addr(kRover));
    if (rover == 0) {
        return; // no heap yet: the header is not one of ours
    }
    Block b{rdram, p - 16};
    uint32_t q = rover;
    bool found = false;
    for (uint32_t steps = 0; steps < kMaxWalk; ++steps) {
        const uint32_t next = Block{rdram, q}.next();
        if ((q < b.at && b.at < next) || (q >= next && (b.at > q || b.at < next))) {
            found = true;
            break;
        }
        q = next;
    }
    if (!found) {
        return;
    }
    Block lower{rdram, q};
    const uint32_t upper_at = lower.next();
    if (b.at + b.size() * 16 == upper_at) {
        Block upper{rdram, upper_at};
        const uint32_t upper_next = upper.next();
        b.set_size(b.size() + upper.size());
        upper.set_size(0);
        upper.set_next(0);
        upper.set_zero_word();
        upper.set_tag(kTagMerged);
        b.set_next(upper_next);
    } else {
        b.set_next(upper_at);
    }
    if (lower.at + lower.size() * 16 == b.at) {
        lower.set_size(lower.size() + b.size());
        lower.set_next(b.next());
        b.set_size(0);
        b.set_next(0);
        b.set_tag(kTagMerged);
    } else {
        lower.set_next(b.at);
        b.set_tag(kTagFree);
    }
    b.set_zero_word();
    zarnet_mem::write_u32(rdram, addr(kRover), q);
    zarnet_mem::write_u32(rdram, addr(kInUseCount), zarnet_mem::read_u32(rdram, addr(kInUseCount)) - 1);
}
