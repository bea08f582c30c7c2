// Shared pieces of the motion routines: their guest frame, motion table
// look-ups and the contact rows.
#pragma once

#include <cstdint>

#include "game_code/game_functions.h"
#include "game_code/motion_layout.hpp"
#include "guest.hpp"

namespace game_code::motion_access {

using namespace game_code::guest;

// A routine's guest frame: ra saved at its top word, restored at the end of
// the scope; locals that callees read through their console address live in
// it (at(offset)).
class Frame {
public:
    Frame(uint8_t* rdram, zarnet_context* ctx, uint32_t size)
        : rdram_(rdram), ctx_(ctx), size_(size), base_(push_frame(ctx, size)) {
        put32(rdram_, base_ + size_ - 4, U32(ctx_->r31));
    }
    ~Frame() {
        ctx_->r31 = S32(u32(rdram_, base_ + size_ - 4));
        pop_frame(ctx_, size_);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    uint32_t at(uint32_t offset) const { return base_ + offset; }

private:
    uint8_t* rdram_;
    zarnet_context* ctx_;
    uint32_t size_;
    uint32_t base_;
};

inline int32_t slot_arg(gpr r) { return int16_t(U32(r) & 0xFFFF); }

// Header entry and record of motion file `file` (no range check, as the
// game's tables have none).
inline uint32_t header_entry(const uint8_t* rdram, int32_t file) {
    return u32(rdram, motion::kHeaderTable) + 4 * uint32_t(file - int32_t(motion::kFirstMotionFile));
}
inline uint32_t record_of(const uint8_t* rdram, int32_t file) {
    return u32(rdram, motion::kRecordTable) +
           motion::motion_record::kSize * uint32_t(file - int32_t(motion::kFirstMotionFile));
}

inline uint32_t contact_strand(uint32_t slot, uint32_t selector) {
    return motion::kContactStrands + motion::kContactRow * slot + selector;
}
inline uint32_t contact_side(uint32_t slot, uint32_t selector) {
    return motion::kContactSides + motion::kContactRow * slot + selector;
}

} // namespace game_code::motion_access
