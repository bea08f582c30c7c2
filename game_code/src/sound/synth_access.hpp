// Guest-memory access shared by the synthesizer's translated routines.
#pragma once

#include <cstdint>

#include "game_code/game_functions.h"
#include "game_code/synth.hpp"
#include "zarnet/cartridge.hpp"

GAME_DECL(8002FAD0); // the synthesis library's allocator

namespace game_code::synth {

inline gpr at(uint32_t a) { return zarnet_sext32(a); }

inline uint32_t rd32(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_u32(rdram, at(a)); }
inline int32_t rds32(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_s32(rdram, at(a)); }
inline int16_t rd16(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_s16(rdram, at(a)); }
inline uint16_t rdu16(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_u16(rdram, at(a)); }
inline uint8_t rd8(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_u8(rdram, at(a)); }
inline float rdf(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_f32(rdram, at(a)); }
inline double rdd(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_f64(rdram, at(a)); }
inline void wr32(uint8_t* rdram, uint32_t a, uint32_t v) { zarnet_mem::write_u32(rdram, at(a), v); }
inline void wr16(uint8_t* rdram, uint32_t a, uint32_t v) { zarnet_mem::write_u16(rdram, at(a), uint16_t(v)); }
inline void wr8(uint8_t* rdram, uint32_t a, uint32_t v) { zarnet_mem::write_u8(rdram, at(a), uint8_t(v)); }
inline void wrf(uint8_t* rdram, uint32_t a, float v) { zarnet_mem::write_f32(rdram, at(a), v); }

// The synthesizer record as the driver, loader and construction read it, and
// as the effect routines read it.
inline uint32_t synth(const uint8_t* rdram) { return rd32(rdram, kSynthPtr); }
inline uint32_t effect_synth(const uint8_t* rdram) { return rd32(rdram, kEffectSynthPtr); }

// Gain p of the pan table (also the send table).
inline int32_t pan_gain(const uint8_t* rdram, int32_t p) { return rd16(rdram, kPanTable + 2 * uint32_t(p)); }

// Writes one audio command at `cmd`; returns the position after it.
inline uint32_t emit(uint8_t* rdram, uint32_t cmd, uint32_t w0, uint32_t w1) {
    wr32(rdram, cmd, w0);
    wr32(rdram, cmd + 4, w1);
    return cmd + 8;
}

// The console's physical address of `a` (osVirtualToPhysical).
inline uint32_t physical(uint8_t* rdram, zarnet_context* ctx, uint32_t a) {
    ctx->r4 = S32(a);
    osVirtualToPhysical_zarnet(rdram, ctx);
    return U32(ctx->r2);
}

// Loads a0, a1, ... with 32-bit values, held sign-extended.
template <typename... Values>
inline void set_args(zarnet_context* ctx, Values... values) {
    static_assert(sizeof...(Values) <= 4);
    gpr* a = &ctx->r4;
    ((*a++ = S32(uint32_t(values))), ...);
}

// alloc(heap, count, size) through the synthesis library's allocator; the
// caller's frame holds the stack word.
inline uint32_t alloc(uint8_t* rdram, zarnet_context* ctx, uint32_t heap, int32_t count, int32_t size) {
    set_args(ctx, 0, 0, heap, count);
    MEM_W(16, ctx->r29) = size;
    GAME_CALL(8002FAD0);
    return U32(ctx->r2);
}

// ---- delay sections ----------------------------------------------------------

// Taps and gains of the delay section `d` from the preset words at `words`:
// input and output tap, feedback, feed-forward and output gain.
inline void section_taps(uint8_t* rdram, uint32_t d, uint32_t words) {
    wr32(rdram, d + Section::kInTap, rd32(rdram, words));
    wr32(rdram, d + Section::kOutTap, rd32(rdram, words + 4));
    wr16(rdram, d + Section::kFeedback, rd32(rdram, words + 8));
    wr16(rdram, d + Section::kFeedForward, rd32(rdram, words + 12));
    wr16(rdram, d + Section::kGain, rd32(rdram, words + 16));
}

// Modulation step per sample of a rate in thousandths: (rate / 1000 in single
// precision) * 2 / output rate in double precision.
inline float modulation_step(int32_t rate, int32_t output_rate) {
    return float(double(float(rate) / 1000.0f) * 2.0 / double(output_rate));
}

// Modulation depth of the section `d` from its taps: depth / divisor * span,
// the span (output tap - input tap) read as unsigned by adding the bias when
// negative; the doubles are read at `divisor` and `bias`.
inline float modulation_depth(const uint8_t* rdram, uint32_t d, int32_t depth, uint32_t divisor, uint32_t bias) {
    const int32_t span = int32_t(rd32(rdram, d + Section::kOutTap) - rd32(rdram, d + Section::kInTap));
    double len = double(span);
    if (span < 0) len += rdd(rdram, bias);
    return float(double(float(depth)) / rdd(rdram, divisor) * len);
}

// A guest stack frame held open for the rest of the routine (never in a
// routine that ends in a tail call).
class GuestFrame {
public:
    GuestFrame(zarnet_context* ctx, uint32_t size) : ctx_(ctx), size_(size) { ctx_->r29 -= size_; }
    ~GuestFrame() { ctx_->r29 += size_; }
    GuestFrame(const GuestFrame&) = delete;
    GuestFrame& operator=(const GuestFrame&) = delete;
    // Console address of byte `offset` of the frame.
    uint32_t at(uint32_t offset) const { return U32(ctx_->r29) + offset; }

private:
    zarnet_context* ctx_;
    uint32_t size_;
};

// `samples` rounded to the nearest whole chunk, halves away from zero only
// for positive values: trunc((samples + 92) / 184) * 184. Records apply at
// the chunk boundary this gives; ramp lengths are counted in it.
inline int32_t round_to_chunk(int32_t samples) {
    return zarnet_arith::div_s32(int32_t(uint32_t(samples) + 92u), kChunk) * kChunk;
}

} // namespace game_code::synth
