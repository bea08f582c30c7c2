// Shared by the audio microcode tests and benchmark: guest memory, a command
// list writer that packs the game's command words, and an ADPCM encoder that
// mirrors the decoder's arithmetic.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gorm2_audio_ucode.hpp"
#include "velmoor/guest_memory.hpp"
#include "zarnet.h"

namespace audio_test {

// ORs the 0x80000000 segment bit rather than adding it, so phys must stay below that bit; 0x100000
// becomes 0x80100000 before the widening to a gpr.
inline gpr guest(uint32_t phys) { return zarnet_sext32(0x80000000u | phys); }

// RAM layout used by the fixtures (physical addresses).
constexpr uint32_t kListPhys = 0x100000;
constexpr uint32_t kStatePhys = 0x180000; // states, 0x100 bytes apart
constexpr uint32_t kDataPhys = 0x200000;  // sample data and tables
constexpr uint32_t kOutPhys = 0x300000;   // output frames

struct CommandList {
    std::vector<uint32_t> words;

    void add(uint32_t w0, uint32_t w1) {
        words.push_back(w0);
        words.push_back(w1);
    }
    void clear(uint32_t dmem, uint32_t bytes) { add(0x02000000 | (dmem & 0xFFFFFF), bytes); }
    // Both fields keep 12 bits, so a count of 0x1000 is encoded as 0. load(0x2E0, 0x170, phys)
    // gives word 0 as 0x041702E0.
    void load(uint32_t dmem, uint32_t bytes, uint32_t phys) {
        add(0x04000000 | ((bytes & 0xFFF) << 12) | (dmem & 0xFFF), phys);
    }
    void save(uint32_t dmem, uint32_t bytes, uint32_t phys) {
        add(0x06000000 | ((bytes & 0xFFF) << 12) | (dmem & 0xFFF), phys);
    }
    void tableLoad(uint32_t bytes, uint32_t phys) { add(0x0B000000 | (bytes & 0xFFFFFF), phys); }
    // Word 1 holds flags from bit 28, an 11-bit sample count from bit 17, align from bit 12 and a
    // 12-bit output offset. 32 samples to 0x170 with flags 1 give 0x10400170. align isn't masked,
    // so a value above 31 would spill into the count.
    void decode(uint32_t state, uint32_t flags, uint32_t samples, uint32_t align, uint32_t out) {
        add(0x01000000 | (state & 0xFFFFFF), (flags << 28) | ((samples << 17) & 0x0FFE0000) | (align << 12) | (out & 0xFFF));
    }
    // The mask drops the segment bits, so 0x80180100 and 0x180100 encode the same.
    void setLoop(uint32_t state) { add(0x0F000000, state & 0x1FFFFFFF); }
    // Only bits 8 and 9 of the output offset survive, as a 2-bit selector: 0 stays 0 and 0x170
    // becomes 1. The input offset keeps 12 bits.
    void resample(uint32_t state, bool first, uint32_t pitch, uint32_t in, uint32_t out) {
        add(0x05000000 | (state & 0xFFFFFF),
            (uint32_t(first) << 30) | ((pitch & 0xFFFF) << 14) | ((in << 2) & 0x3FFC) | ((out >> 8) & 3));
    }
    // The uint16_t cast stops a negative value from sign-extending over the flags and the opcode.
    void setVolume(uint32_t flags, int16_t value, uint32_t word1) {
        add(0x09000000 | (flags << 16) | uint16_t(value), word1);
    }
    // The right volume is sent only with init; a continuing call carries 0 there and relies on
    // what an earlier call left at state.
    void envMixer(bool init, int16_t rightCurrent, uint32_t state) {
        add(0x03000000 | (uint32_t(init) << 16) | (init ? uint16_t(rightCurrent) : 0), state);
    }
    void move(uint32_t src, uint32_t dst, uint32_t bytes) { add(0x0A000000 | (src & 0xFFFFFF), (dst << 16) | bytes); }
    void mix(int16_t gain, uint32_t in, uint32_t out) { add(0x0C000000 | uint16_t(gain), (in << 16) | out); }
    void interleave() { add(0x0D000000, 0xDEADBEEF); }
    // The buffer travels as its offset divided by 256, so the low byte is lost: 0x170 is sent as
    // 1.
    void poleFilter(bool first, int16_t gain, uint32_t buffer, uint32_t state) {
        add(0x0E000000 | (uint32_t(first) << 16) | uint16_t(gain), (((buffer >> 8) & 0xFF) << 24) | (state & 0xFFFFFF));
    }
};

class GuestRam {
public:
    velmoor::GuestMemory mem;
    uint8_t* rdram() { return mem.base(); }

    void writeWords(uint32_t phys, const std::vector<uint32_t>& words) {
        for (size_t i = 0; i < words.size(); ++i) zarnet_mem::write_u32(rdram(), guest(phys + 4 * uint32_t(i)), words[i]);
    }
    void writeHalves(uint32_t phys, const std::vector<int16_t>& halves) {
        for (size_t i = 0; i < halves.size(); ++i) zarnet_mem::write_u16(rdram(), guest(phys + 2 * uint32_t(i)), uint16_t(halves[i]));
    }
    void writeBytes(uint32_t phys, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) zarnet_mem::write_u8(rdram(), guest(phys + uint32_t(i)), bytes[i]);
    }
    std::vector<int16_t> readHalves(uint32_t phys, size_t count) {
        std::vector<int16_t> out(count);
        for (size_t i = 0; i < count; ++i) out[i] = zarnet_mem::read_s16(rdram(), guest(phys + 2 * uint32_t(i)));
        return out;
    }
    // Writes the list at kListPhys and runs it in `ucode`.
    void run(qrv::audio::AudioMicrocode& ucode, const CommandList& list) {
        // Each run overwrites the list from its start. Words left by a longer earlier list are
        // harmless, because the byte length passed below ends the run.
        writeWords(kListPhys, list.words);
        ucode.run(0x80000000u | kListPhys, uint32_t(list.words.size() * 4));
    }
};

// An order-2 codebook built from a two-tap predictor y[n] = a1*y[n-1] + a2*y[n-2]
// (2.11 fixed point): row 0 weighs s[-2], row 1 weighs s[-1] for each of the 8
// outputs of a group.
inline std::vector<int16_t> codebookFromPredictor(int a1, int a2) {
    // c0[j] is output j when s[-2] is 1.0 and s[-1] is 0, and c1[j] the reverse. With a1 = 4096
    // and a2 = -2048, c0 starts -2048, -4096 and c1 starts 4096, 6144.
    int64_t c0[8], c1[8];
    c0[0] = a2;
    c1[0] = a1;
    c0[1] = (a1 * c0[0]) / 2048;
    // a2 enters only here because s[-1] lies two samples before output 1; c0 takes that sample as
    // zero.
    c1[1] = (a1 * c1[0]) / 2048 + a2;
    for (int j = 2; j < 8; ++j) {
        c0[j] = (a1 * c0[j - 1] + a2 * c0[j - 2]) / 2048;
        c1[j] = (a1 * c1[j - 1] + a2 * c1[j - 2]) / 2048;
    }
    std::vector<int16_t> book(16);
    for (int j = 0; j < 8; ++j) {
        book[j] = int16_t(std::clamp<int64_t>(c0[j], -32768, 32767));
        book[8 + j] = int16_t(std::clamp<int64_t>(c1[j], -32768, 32767));
    }
    return book;
}

// Closed-loop encoder for one predictor (index 0): picks per frame the scale
// whose decoded output is closest to the input, using the decoder's exact
// arithmetic, so the encoder's idea of the previous samples matches the
// decoder's.
inline std::vector<uint8_t> encodeAdpcm(const std::vector<int16_t>& pcm, const std::vector<int16_t>& book) {
    std::vector<uint8_t> out;
    int16_t prev2 = 0, prev1 = 0;
    // Every 16 samples become 9 bytes, and a shorter remainder is dropped: 40 samples give 18
    // bytes.
    for (size_t base = 0; base + 16 <= pcm.size(); base += 16) {
        int bestShift = 0;
        int64_t bestErr = INT64_MAX;
        uint8_t bestBytes[9] = {};
        int16_t bestTail[2] = {};
        // 12 is the largest useful scale: a nibble of -8 then already reaches -32768.
        for (int shift = 0; shift <= 12; ++shift) {
            uint8_t bytes[9] = {};
            bytes[0] = uint8_t(shift << 4);
            int16_t s2 = prev2, s1 = prev1;
            int64_t err = 0;
            for (int half = 0; half < 2; ++half) {
                int32_t r[8];
                int16_t outGroup[8];
                for (int j = 0; j < 8; ++j) {
                    int64_t acc = int64_t(book[j]) * s2 + int64_t(book[8 + j]) * s1;
                    // A residual acts on later outputs like a previous sample, so r[k] reaches
                    // output j through c1[j-1-k]. The sum uses residuals, not the clamped outputs.
                    for (int k = 0; k < j; ++k) acc += int64_t(book[8 + j - 1 - k]) * r[k];
                    double want = double(pcm[base + half * 8 + j]) - double(acc) / 2048.0;
                    int nib = int(std::lround(want / double(1 << shift)));
                    // At shift 3, a wanted 50 rounds to nibble 6 (48), while 100 rounds to 13 and
                    // is cut to 7 (56). The shortfall feeds into the next predictions, so later
                    // nibbles can make up for it.
                    nib = std::clamp(nib, -8, 7);
                    r[j] = nib * (1 << shift);
                    acc += int64_t(r[j]) << 11;
                    outGroup[j] = int16_t(std::clamp<int64_t>(acc >> 11, -32768, 32767));
                    int64_t d = outGroup[j] - pcm[base + half * 8 + j];
                    err += d * d;
                    int idx = half * 8 + j;
                    uint8_t& b = bytes[1 + idx / 2];
                    // Even samples take the high nibble, odd ones the low. The mask keeps a
                    // negative nibble's sign bits out of its neighbour: -3 is stored as 0xD.
                    b |= (idx & 1) ? uint8_t(nib & 0xF) : uint8_t((nib & 0xF) << 4);
                }
                // Residuals start afresh in the second group, so history crosses over only through
                // these two clamped outputs.
                s2 = outGroup[6];
                s1 = outGroup[7];
            }
            // The strict comparison keeps the smaller shift on a tie, so a silent frame is stored
            // with scale 0.
            if (err < bestErr) {
                bestErr = err;
                bestShift = shift;
                std::memcpy(bestBytes, bytes, 9);
                // The tail must be kept with its shift; after the loop, s2 and s1 would belong to
                // shift 12.
                bestTail[0] = s2;
                bestTail[1] = s1;
            }
        }
        (void)bestShift;
        out.insert(out.end(), bestBytes, bestBytes + 9);
        prev2 = bestTail[0];
        prev1 = bestTail[1];
    }
    return out;
}

// Starts at phase zero. amplitude must not exceed 32767, since the cast to int16_t doesn't clamp.
inline std::vector<int16_t> sine(size_t count, double freq, double rate, double amplitude) {
    std::vector<int16_t> s(count);
    for (size_t i = 0; i < count; ++i) s[i] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * freq * double(i) / rate)));
    return s;
}

} // namespace audio_test
