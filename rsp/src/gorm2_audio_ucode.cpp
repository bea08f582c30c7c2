#include "gorm2_audio_ucode.hpp"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "audio_vector.hpp"
#include "zarnet.h"

namespace qrv::audio {

namespace {

constexpr uint32_t kPhysMask = 0x1FFFFFFF;

inline int16_t clamp16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

inline int16_t sat16(int32_t v) {
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v));
}

inline gpr physToGuest(uint32_t phys) { return zarnet_sext32(0x80000000u | phys); }

// Catmull-Rom weights for 1024 fractional positions, Q15. Phase 0 is
// {0, 1, 0, 0}, so whole-sample positions pass samples through unchanged, and
// a straight line stays straight.
constexpr int kCubicPhaseBits = 10;
struct CubicTable {
    int16_t taps[1 << kCubicPhaseBits][4];
};

const CubicTable& cubicTable() {
    static const CubicTable table = [] {
        CubicTable t{};
        for (int p = 0; p < (1 << kCubicPhaseBits); ++p) {
            const double x = double(p) / double(1 << kCubicPhaseBits);
            const double w[4] = {
                0.5 * (-x + 2 * x * x - x * x * x),
                0.5 * (2 - 5 * x * x + 3 * x * x * x),
                0.5 * (x + 4 * x * x - 3 * x * x * x),
                0.5 * (-x * x + x * x * x),
            };
            for (int i = 0; i < 4; ++i) {
                t.taps[p][i] = static_cast<int16_t>(std::lround(std::min(w[i] * 32768.0, 32767.0)));
            }
        }
        return t;
    }();
    return table;
}

// Log lines for bad commands: enough to diagnose, never a flood.
std::atomic<uint32_t> g_logged{0};
constexpr uint32_t kMaxLogLines = 32;

} // namespace

const char* opcodeName(uint8_t op) {
    switch (op) {
    case kOpNoop: return "noop";
    case kOpDecode: return "decode";
    case kOpClear: return "clear";
    case kOpEnvMixer: return "envelope mixer";
    case kOpLoad: return "load";
    case kOpResample: return "resample";
    case kOpSave: return "save";
    case kOpSetVolume: return "set volume";
    case kOpDmemMove: return "dmem move";
    case kOpTableLoad: return "table load";
    case kOpMix: return "mix";
    case kOpInterleave: return "interleave";
    case kOpPoleFilter: return "pole filter";
    case kOpSetLoop: return "set loop";
    default: return "unknown";
    }
}

Path defaultPath() { return vec::haveAvx2() ? Path::kVector : Path::kScalar; }

AudioMicrocode::AudioMicrocode(uint8_t* rdram) : rdram_(rdram), path_(defaultPath()) {}

Path AudioMicrocode::setPath(Path path) {
    path_ = path == Path::kVector && vec::haveAvx2() ? Path::kVector : Path::kScalar;
    return path_;
}

uint8_t AudioMicrocode::dmemByte(uint32_t byteOffset) const {
    uint16_t half = static_cast<uint16_t>(dmem_[(byteOffset & (kDmemBytes - 1)) >> 1]);
    return (byteOffset & 1) ? static_cast<uint8_t>(half) : static_cast<uint8_t>(half >> 8);
}

bool AudioMicrocode::dmemRange(uint32_t offset, uint32_t bytes) const {
    return offset <= kDmemBytes && bytes <= kDmemBytes - offset;
}

bool AudioMicrocode::ramRange(uint32_t phys, uint32_t bytes) const {
    return phys <= ZARNET_GUEST_RW_SIZE && bytes <= ZARNET_GUEST_RW_SIZE - phys;
}

void AudioMicrocode::reject(uint8_t op, const char* what, uint32_t value) {
    ++rejected_;
    if (g_logged.fetch_add(1) < kMaxLogLines) {
        std::fprintf(stderr, "[gorm64vx] audio microcode: %s command skipped, %s 0x%08X out of range\n",
                     opcodeName(op), what, value);
    }
}

uint32_t AudioMicrocode::readWord(uint32_t phys) const { return zarnet_mem::read_u32(rdram_, physToGuest(phys)); }

void AudioMicrocode::writeWord(uint32_t phys, uint32_t value) { zarnet_mem::write_u32(rdram_, physToGuest(phys), value); }

void AudioMicrocode::readHalves(uint32_t phys, int16_t* out, uint32_t count) const {
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = zarnet_mem::read_s16(rdram_, physToGuest(phys + 2 * i));
    }
}

void AudioMicrocode::writeHalves(uint32_t phys, const int16_t* in, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        zarnet_mem::write_u16(rdram_, physToGuest(phys + 2 * i), static_cast<uint16_t>(in[i]));
    }
}

void AudioMicrocode::ramToDmem(uint32_t phys, uint32_t dmemOffset, uint32_t bytes) {
    readHalves(phys & ~1u, dmem_ + (dmemOffset >> 1), (bytes + 1) >> 1);
}

void AudioMicrocode::dmemToRam(uint32_t dmemOffset, uint32_t phys, uint32_t bytes) {
    writeHalves(phys & ~1u, dmem_ + (dmemOffset >> 1), (bytes + 1) >> 1);
}

bool AudioMicrocode::run(uint32_t list, uint32_t bytes) {
    uint32_t phys = list & kPhysMask;
    if (!ramRange(phys, bytes)) {
        reject(kOpNoop, "command list", list);
        return false;
    }
    for (uint32_t off = 0; off + 8 <= bytes; off += 8) {
        execute(readWord(phys + off), readWord(phys + off + 4));
    }
    return true;
}

void AudioMicrocode::execute(uint32_t w0, uint32_t w1) {
    switch (static_cast<uint8_t>(w0 >> 24)) {
    case kOpNoop: break;
    case kOpDecode: decode(w0, w1); break;
    case kOpClear: clear(w0, w1); break;
    case kOpEnvMixer: envMixer(w0, w1); break;
    case kOpLoad: load(w0, w1); break;
    case kOpResample: resample(w0, w1); break;
    case kOpSave: save(w0, w1); break;
    case kOpSetVolume: setVolume(w0, w1); break;
    case kOpDmemMove: dmemMove(w0, w1); break;
    case kOpTableLoad: tableLoad(w0, w1); break;
    case kOpMix: mix(w0, w1); break;
    case kOpInterleave: interleave(); break; // word 1 is whatever the list memory held
    case kOpPoleFilter: poleFilter(w0, w1); break;
    case kOpSetLoop: loopState_ = w1 & kPhysMask; break;
    default: reject(static_cast<uint8_t>(w0 >> 24), "opcode", w0 >> 24); break;
    }
}

// ---- ADPCM ------------------------------------------------------------------
//
// Frames of 9 bytes hold 16 samples: a header byte (scale exponent in the high
// nibble, predictor index in the low one) and 16 signed 4-bit residuals, high
// nibble first. Each group of 8 samples is predicted from the two samples
// before it with an order-2 codebook entry (two rows of 8 coefficients, 2.11
// fixed point): out[j] = (c0[j]*s[-2] + c1[j]*s[-1]
//                        + sum_{k<j} c1[j-1-k]*r[k] + 2048*r[j]) >> 11.
// The output first repeats the 16 samples of the decoder state (the last
// frame decoded before, or the loop state), then the new frames; the loader
// skips the part of that frame it already used.
void AudioMicrocode::decode(uint32_t w0, uint32_t w1) {
    const uint32_t flags = w1 >> 28;
    const uint32_t count = (w1 >> 16) & 0xFFF;
    const uint32_t align = (w1 >> 12) & 0xF;
    const uint32_t out = (w1 & 0xFFF) & ~1u;
    const uint32_t statePhys = w0 & 0xFFFFFF;
    const uint32_t frames = (count + 31) / 32;

    if (!ramRange(statePhys, 32)) return reject(kOpDecode, "state address", statePhys);
    if ((flags & 2) && !(flags & 1) && !ramRange(loopState_, 32)) return reject(kOpDecode, "loop state", loopState_);
    if (!dmemRange(out, 32 + frames * 32)) return reject(kOpDecode, "output", out);
    if (!dmemRange(align, frames * 9)) return reject(kOpDecode, "input length", frames * 9);

    int16_t* dst = dmem_ + (out >> 1);
    if (flags & 1) {
        std::memset(dst, 0, 32);
    } else {
        readHalves((flags & 2) ? loopState_ : statePhys, dst, 16);
    }

    // The vector loop reads all input up front, so it only runs when no
    // decoded frame lands on input bytes still to be read.
    const bool overlaps = out + 32 < align + frames * 9 && align < out + 32 + frames * 32;
    if (path_ == Path::kVector && !overlaps) {
        // DMEM bytes in console order: the high byte of each halfword first.
        uint16_t input[kDmemBytes / 2];
        const uint32_t first = align >> 1;
        const uint32_t halves = ((align & 1) + frames * 9 + 1) >> 1;
        for (uint32_t h = 0; h < halves; ++h) {
            input[h] = __builtin_bswap16(static_cast<uint16_t>(dmem_[first + h]));
        }
        vec::decodeAdpcmAvx2(reinterpret_cast<const uint8_t*>(input) + (align & 1), frames, table_, tableBytes_,
                             dst + 16);
        writeHalves(statePhys, dst + frames * 16, 16);
        return;
    }

    static const int16_t kZeroBook[16] = {};
    uint32_t in = align;
    for (uint32_t f = 0; f < frames; ++f, in += 9) {
        uint8_t bytes[9];
        for (int b = 0; b < 9; ++b) {
            bytes[b] = dmemByte(in + b);
        }
        const int shift = bytes[0] >> 4;
        const uint32_t predictor = bytes[0] & 0xF;
        const int16_t* book = (predictor + 1) * 32 <= tableBytes_ ? table_ + predictor * 16 : kZeroBook;
        int16_t* frameOut = dst + 16 + f * 16;
        for (int half = 0; half < 2; ++half) {
            int64_t r[8];
            for (int k = 0; k < 8; ++k) {
                const uint8_t byte = bytes[1 + half * 4 + k / 2];
                const int nibble = (((k & 1) ? (byte & 0xF) : (byte >> 4)) ^ 8) - 8;
                r[k] = int64_t(nibble) * (1 << shift);
            }
            const int64_t s2 = frameOut[half * 8 - 2];
            const int64_t s1 = frameOut[half * 8 - 1];
            for (int j = 0; j < 8; ++j) {
                int64_t acc = (r[j] << 11) + book[j] * s2 + book[8 + j] * s1;
                for (int k = 0; k < j; ++k) {
                    acc += book[8 + j - 1 - k] * r[k];
                }
                frameOut[half * 8 + j] = clamp16(acc >> 11);
            }
        }
    }
    writeHalves(statePhys, dst + frames * 16, 16);
}

void AudioMicrocode::clear(uint32_t w0, uint32_t w1) {
    const uint32_t offset = (w0 & 0xFFFFFF) & ~1u;
    const uint32_t bytes = (w1 + 1) & ~1u;
    if (!dmemRange(offset, bytes)) return reject(kOpClear, "range", offset);
    std::memset(dmem_ + (offset >> 1), 0, bytes);
}

// ---- envelope mixer -------------------------------------------------------
//
// Mixes the 184 input samples into the main bus (dry) and the effect bus
// (wet). Each side's volume is 16.16 fixed point and moves by its step once
// every 8 samples until it reaches its target. State (80 bytes in RAM):
// +0 left volume, +4 right volume, +8 left step, +12 right step (s32 16.16),
// +16 left target, +18 right target, +20 dry, +22 wet (s16).
void AudioMicrocode::envMixer(uint32_t w0, uint32_t w1) {
    const uint32_t flags = (w0 >> 16) & 0xFF;
    const uint32_t statePhys = w1 & 0xFFFFFF;
    if (!ramRange(statePhys, 80)) return reject(kOpEnvMixer, "state address", statePhys);

    int64_t vol[2], step[2], target[2];
    int32_t dry, wet;
    if (flags & 1) {
        vol[0] = int64_t(leftCurrent_) << 16;
        vol[1] = int64_t(static_cast<int16_t>(w0 & 0xFFFF)) << 16;
        step[0] = leftStep_;
        step[1] = rightStep_;
        target[0] = int64_t(leftTarget_) << 16;
        target[1] = int64_t(rightTarget_) << 16;
        dry = dry_;
        wet = wet_;
    } else {
        vol[0] = static_cast<int32_t>(readWord(statePhys));
        vol[1] = static_cast<int32_t>(readWord(statePhys + 4));
        step[0] = static_cast<int32_t>(readWord(statePhys + 8));
        step[1] = static_cast<int32_t>(readWord(statePhys + 12));
        int16_t halves[4];
        readHalves(statePhys + 16, halves, 4);
        target[0] = int64_t(halves[0]) << 16;
        target[1] = int64_t(halves[1]) << 16;
        dry = halves[2];
        wet = halves[3];
    }

    const int16_t* in = dmem_ + (kEnvMixerInput >> 1);
    int16_t* mainL = dmem_ + (kMainBusLeft >> 1);
    int16_t* mainR = dmem_ + (kMainBusRight >> 1);
    int16_t* fxL = dmem_ + (kEffectBusLeft >> 1);
    int16_t* fxR = dmem_ + (kEffectBusRight >> 1);
    // The volumes of each group of 8 first: the ramp does not depend on the samples.
    constexpr uint32_t kGroups = kChunkSamples / 8;
    int32_t groupVolume[2][kGroups];
    for (uint32_t group = 0; group < kGroups; ++group) {
        for (int side = 0; side < 2; ++side) {
            groupVolume[side][group] = static_cast<int32_t>(vol[side] >> 16);
            vol[side] += step[side];
            if ((step[side] > 0 && vol[side] > target[side]) || (step[side] < 0 && vol[side] < target[side])) {
                vol[side] = target[side];
            }
        }
    }
    if (path_ == Path::kVector) {
        vec::envMixerAvx2(in, groupVolume[0], groupVolume[1], kGroups, dry, wet, mainL, mainR, fxL, fxR);
    } else {
        for (uint32_t group = 0; group < kGroups; ++group) {
            const int32_t vl = groupVolume[0][group];
            const int32_t vr = groupVolume[1][group];
            const uint32_t begin = group * 8;
            for (uint32_t i = begin; i < begin + 8; ++i) {
                const int32_t l = (int32_t(in[i]) * vl) >> 15;
                const int32_t r = (int32_t(in[i]) * vr) >> 15;
                mainL[i] = sat16(mainL[i] + ((l * dry) >> 15));
                mainR[i] = sat16(mainR[i] + ((r * dry) >> 15));
                fxL[i] = sat16(fxL[i] + ((l * wet) >> 15));
                fxR[i] = sat16(fxR[i] + ((r * wet) >> 15));
            }
        }
    }

    writeWord(statePhys, static_cast<uint32_t>(vol[0]));
    writeWord(statePhys + 4, static_cast<uint32_t>(vol[1]));
    writeWord(statePhys + 8, static_cast<uint32_t>(step[0]));
    writeWord(statePhys + 12, static_cast<uint32_t>(step[1]));
    const int16_t halves[4] = {static_cast<int16_t>(target[0] >> 16), static_cast<int16_t>(target[1] >> 16),
                               static_cast<int16_t>(dry), static_cast<int16_t>(wet)};
    writeHalves(statePhys + 16, halves, 4);
}

void AudioMicrocode::load(uint32_t w0, uint32_t w1) {
    const uint32_t bytes = (w0 >> 12) & 0xFFF;
    const uint32_t offset = (w0 & 0xFFF) & ~1u;
    const uint32_t phys = w1 & kPhysMask;
    if (!dmemRange(offset, (bytes + 1) & ~1u)) return reject(kOpLoad, "dmem range", offset);
    if (!ramRange(phys & ~1u, bytes + 1)) return reject(kOpLoad, "RAM address", phys);
    ramToDmem(phys, offset, bytes);
}

void AudioMicrocode::save(uint32_t w0, uint32_t w1) {
    const uint32_t bytes = (w0 >> 12) & 0xFFF;
    const uint32_t offset = (w0 & 0xFFF) & ~1u;
    const uint32_t phys = w1 & kPhysMask;
    if (!dmemRange(offset, (bytes + 1) & ~1u)) return reject(kOpSave, "dmem range", offset);
    if (!ramRange(phys & ~1u, bytes + 1)) return reject(kOpSave, "RAM address", phys);
    dmemToRam(offset, phys, bytes);
}

// ---- resampler --------------------------------------------------------------
//
// Produces 184 samples from the input at a pitch in 1.15 fixed point
// (0x8000 = 1.0) with 4-point cubic (Catmull-Rom) interpolation. The position
// is 16.16 fixed point; output i sits between inputs k-2 and k-1 with
// k = position >> 16, so the stream is delayed by two input samples and the
// window never reaches past the samples the position has consumed. State (32
// bytes in RAM): +0 the last four consumed samples (s16), +8 the position's
// fraction (u32).
void AudioMicrocode::resample(uint32_t w0, uint32_t w1) {
    const uint32_t statePhys = w0 & 0xFFFFFF;
    const bool first = (w1 >> 30) != 0;
    const uint32_t pitch = (w1 >> 14) & 0xFFFF;
    const uint32_t in = ((w1 >> 2) & 0xFFF) & ~1u;
    const uint32_t out = (w1 & 3) * kBufferStride;
    if (!ramRange(statePhys, 32)) return reject(kOpResample, "state address", statePhys);

    int16_t history[4] = {0, 0, 0, 0};
    uint32_t frac = 0;
    if (!first) {
        readHalves(statePhys, history, 4);
        frac = readWord(statePhys + 8) & 0xFFFF;
    }
    const uint64_t step = uint64_t(pitch) << 1;
    const uint64_t end = frac + step * kChunkSamples;
    const uint32_t consumed = static_cast<uint32_t>(end >> 16);
    if (!dmemRange(in, consumed * 2)) return reject(kOpResample, "input length", consumed * 2);

    // The input with the four history samples in front of it. The last
    // output's window can end one sample past the consumed ones: it sees the
    // DMEM sample that follows (zero past the end of DMEM), never stack bytes.
    int16_t window[4 + kDmemBytes / 2 + 1];
    std::memcpy(window, history, sizeof history);
    std::memcpy(window + 4, dmem_ + (in >> 1), consumed * 2);
    window[4 + consumed] = (in >> 1) + consumed < kDmemBytes / 2 ? dmem_[(in >> 1) + consumed] : 0;
    const int16_t* s = window + 4;

    const CubicTable& kernel = cubicTable();
    int16_t result[kChunkSamples];
    if (path_ == Path::kVector) {
        static_assert(kCubicPhaseBits == 10, "the vector loop picks the taps' row with a shift of 6");
        vec::resampleCubicAvx2(s, frac, static_cast<uint32_t>(step), &kernel.taps[0][0], kChunkSamples, result);
    } else {
        uint64_t pos = frac;
        for (uint32_t i = 0; i < kChunkSamples; ++i, pos += step) {
            const int64_t k = int64_t(pos >> 16);
            const int16_t* c = kernel.taps[(pos & 0xFFFF) >> (16 - kCubicPhaseBits)];
            const int32_t y = c[0] * s[k - 3] + c[1] * s[k - 2] + c[2] * s[k - 1] + c[3] * s[k];
            result[i] = clamp16((int64_t(y) + 0x4000) >> 15);
        }
    }
    std::memcpy(dmem_ + (out >> 1), result, sizeof result);

    int16_t newHistory[4];
    for (int m = 0; m < 4; ++m) {
        newHistory[m] = s[int64_t(consumed) - 4 + m];
    }
    writeHalves(statePhys, newHistory, 4);
    writeWord(statePhys + 8, static_cast<uint32_t>(end & 0xFFFF));
}

// Latches one set of envelope parameters: flag 0x00 left target and step,
// 0x06 left current volume with the dry and wet levels, 0x04 right target and
// step. Steps are 16.16 (integer half high, fraction low).
void AudioMicrocode::setVolume(uint32_t w0, uint32_t w1) {
    const int16_t value = static_cast<int16_t>(w0 & 0xFFFF);
    switch ((w0 >> 16) & 0xFF) {
    case 0x00:
        leftTarget_ = value;
        leftStep_ = static_cast<int32_t>(w1);
        break;
    case 0x06:
        leftCurrent_ = value;
        dry_ = static_cast<int16_t>(w1 >> 16);
        wet_ = static_cast<int16_t>(w1 & 0xFFFF);
        break;
    case 0x04:
        rightTarget_ = value;
        rightStep_ = static_cast<int32_t>(w1);
        break;
    default: reject(kOpSetVolume, "flags", (w0 >> 16) & 0xFF); break;
    }
}

void AudioMicrocode::dmemMove(uint32_t w0, uint32_t w1) {
    const uint32_t src = (w0 & 0xFFFFFF) & ~1u;
    const uint32_t dst = (w1 >> 16) & ~1u;
    const uint32_t bytes = ((w1 & 0xFFFF) + 1) & ~1u;
    if (!dmemRange(src, bytes)) return reject(kOpDmemMove, "source", src);
    if (!dmemRange(dst, bytes)) return reject(kOpDmemMove, "destination", dst);
    std::memmove(dmem_ + (dst >> 1), dmem_ + (src >> 1), bytes);
}

void AudioMicrocode::tableLoad(uint32_t w0, uint32_t w1) {
    const uint32_t bytes = w0 & 0xFFFFFF;
    const uint32_t phys = w1 & kPhysMask;
    if (bytes > kTableBytes) return reject(kOpTableLoad, "size", bytes);
    if (!ramRange(phys & ~1u, bytes + 1)) return reject(kOpTableLoad, "RAM address", phys);
    readHalves(phys & ~1u, table_, (bytes + 1) >> 1);
    tableBytes_ = bytes;
}

void AudioMicrocode::mix(uint32_t w0, uint32_t w1) {
    const int32_t gain = static_cast<int16_t>(w0 & 0xFFFF);
    const uint32_t in = (w1 >> 16) & ~1u;
    const uint32_t out = (w1 & 0xFFFF) & ~1u;
    if (!dmemRange(in, kChunkSamples * 2)) return reject(kOpMix, "input", in);
    if (!dmemRange(out, kChunkSamples * 2)) return reject(kOpMix, "output", out);
    const int16_t* src = dmem_ + (in >> 1);
    int16_t* dst = dmem_ + (out >> 1);
    for (uint32_t i = 0; i < kChunkSamples; ++i) {
        dst[i] = clamp16(dst[i] + ((src[i] * gain) >> 15));
    }
}

void AudioMicrocode::interleave() {
    int16_t frame[kChunkSamples * 2];
    const int16_t* left = dmem_ + (kMainBusLeft >> 1);
    const int16_t* right = dmem_ + (kMainBusRight >> 1);
    for (uint32_t i = 0; i < kChunkSamples; ++i) {
        frame[2 * i] = left[i];
        frame[2 * i + 1] = right[i];
    }
    std::memcpy(dmem_ + (kInterleaveOutput >> 1), frame, sizeof frame);
}

// ---- pole filter ------------------------------------------------------------
//
// A recursive filter run in groups of 8 like the ADPCM predictor, with the 16
// coefficients of the last table load as two rows in 2.14 fixed point:
// x'[k] = (x[k] * gain) >> 14;
// y[j] = (c0[j]*y[-2] + c1[j]*y[-1] + sum_{k<j} c1[j-1-k]*x'[k] + 16384*x'[j]) >> 14.
// With the game's coefficients (row 0 zero, row 1 the powers of the pole) this
// is a one-pole low-pass with unity gain at DC. State (8 bytes in RAM): the
// last four outputs.
void AudioMicrocode::poleFilter(uint32_t w0, uint32_t w1) {
    const bool first = ((w0 >> 16) & 0xFF) != 0;
    const int32_t gain = static_cast<int16_t>(w0 & 0xFFFF);
    const uint32_t buffer = ((w1 >> 24) & 0xFF) * kBufferStride;
    const uint32_t statePhys = w1 & 0xFFFFFF;
    if (!ramRange(statePhys, 8)) return reject(kOpPoleFilter, "state address", statePhys);
    if (!dmemRange(buffer, kChunkSamples * 2)) return reject(kOpPoleFilter, "buffer", buffer);
    if (tableBytes_ < 32) return reject(kOpPoleFilter, "coefficient table size", tableBytes_);

    int16_t last[4] = {0, 0, 0, 0};
    if (!first) {
        readHalves(statePhys, last, 4);
    }
    int64_t y2 = last[2];
    int64_t y1 = last[3];
    const int16_t* c0 = table_;
    const int16_t* c1 = table_ + 8;
    int16_t* data = dmem_ + (buffer >> 1);
    for (uint32_t group = 0; group < kChunkSamples / 8; ++group) {
        int16_t* g = data + group * 8;
        int64_t x[8];
        for (int k = 0; k < 8; ++k) {
            x[k] = (int64_t(g[k]) * gain) >> 14;
        }
        for (int j = 0; j < 8; ++j) {
            int64_t acc = c0[j] * y2 + c1[j] * y1 + (x[j] << 14);
            for (int k = 0; k < j; ++k) {
                acc += c1[j - 1 - k] * x[k];
            }
            g[j] = clamp16(acc >> 14);
        }
        y2 = g[6];
        y1 = g[7];
    }
    const int16_t* tail = data + kChunkSamples - 4;
    writeHalves(statePhys, tail, 4);
}

} // namespace qrv::audio

bool gorm2_audio_ucode(uint8_t* rdram, uint32_t data_ptr, uint32_t data_size) {
    // DMEM and the latched volumes are scratch: nothing carries over between tasks.
    qrv::audio::AudioMicrocode ucode(rdram);
    return ucode.run(data_ptr, data_size);
}
