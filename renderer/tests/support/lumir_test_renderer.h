// A renderer state over a fake guest memory, with an interpreter that knows
// one synthetic microcode, and encoders for rasteriser commands.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <xxhash.h>

#include "lumir/lumir_interpreter.h"
#include "lumir_guest_image.h"

namespace lumir_test {

inline constexpr uint32_t TestTextAddress = 0x80000;
inline constexpr uint32_t TestDataAddress = 0x81000;

// Writes a synthetic microcode at TestTextAddress/TestDataAddress and
// returns identification tables that name `instance` for it. With
// `unmeasuredRow`, every lookup also prints the hash of a row still to be
// measured, which makes lookups visible.
inline Lumir::GBIManager microcodeTables(GuestImage &image, const Lumir::GBIInstance &instance,
                                         bool unmeasuredRow = false) {
    for (uint32_t i = 0; i < 0x100; i += 4) {
        image.write32(TestTextAddress + i, 0xC0DE0000u + i);
        image.write32(TestDataAddress + i, 0xDA7A0000u + i);
    }
    std::vector<Lumir::GBISegment> textRows{
        {0x100, XXH3_64bits(image.data() + TestTextAddress, 0x100), {&instance}}};
    std::vector<Lumir::GBISegment> dataRows{
        {0x100, XXH3_64bits(image.data() + TestDataAddress, 0x100), {&instance}}};
    if (unmeasuredRow) textRows.push_back({0x80, Lumir::UnmeasuredSegmentHash, {&instance}});
    return Lumir::GBIManager(std::move(textRows), std::move(dataRows));
}

inline const Lumir::GBIInstance TestF3DEX2{"F3DEX2 test", Lumir::GBIUCode::F3DEX2, {0, 0, 0, 0}, false};
// What identifying TestF3DEX2 prints on standard error.
inline constexpr const char *TestMatchedLine =
    "[qrv][gbi] matched ucode: name='F3DEX2 test' enum=7 (text=0x80000 data=0x81000)\n";

// State and interpreter over 1 MiB of guest memory; raw rasteriser lists use
// the rasteriser table, display lists the F3DEX2 family.
struct TestRenderer {
    GuestImage image{1 << 20};
    uint32_t interrupts = 0;
    Lumir::State state{image.data(), image.size(), &interrupts};
    Lumir::Interpreter interpreter;

    // Display lists run through the command table of `instance`'s family;
    // guest memory is `memory` bytes.
    explicit TestRenderer(const Lumir::GBIInstance &instance = TestF3DEX2, size_t memory = 1 << 20)
        : image(memory), interpreter(microcodeTables(image, instance)) {
        interpreter.setup(&state);
        state.rdp->setGBI(interpreter.manager().getGBIForRDP());
        interpreter.loadUCodeGBI(TestTextAddress, TestDataAddress, true);
    }
    Lumir::Workload &workload() { return state.currentWorkload(); }
    const Lumir::DrawData &data() { return state.currentWorkload().drawData; }

    // Writes words at `address` and runs them as one raw rasteriser list.
    void runRaw(uint32_t address, const std::vector<uint32_t> &words) {
        for (size_t i = 0; i < words.size(); i++) image.write32(address + uint32_t(4 * i), words[i]);
        interpreter.processRDPLists(address, address + uint32_t(4 * words.size()));
    }
    // Writes words at `address`, the family's end-of-list command after
    // them, and runs them as a display list.
    void runList(uint32_t address, std::vector<uint32_t> words) {
        const Lumir::GBIUCode ucode = interpreter.currentGBI()->ucode;
        const bool ex2 = ucode == Lumir::GBIUCode::F3DEX2 || ucode == Lumir::GBIUCode::F3DZEX2 ||
                         ucode == Lumir::GBIUCode::L3DEX2 || ucode == Lumir::GBIUCode::S2DEX2;
        words.push_back(ex2 ? 0xDF000000 : 0xB8000000);
        words.push_back(0);
        for (size_t i = 0; i < words.size(); i++) image.write32(address + uint32_t(4 * i), words[i]);
        interpreter.processDisplayLists(address);
    }
};

// Rasteriser commands as word pairs, in the display-list opcode numbering
// (0xC0 + n), which raw lists read through the low six bits.
namespace rdp {
using Words = std::vector<uint32_t>;

inline Words colorImage(uint32_t fmt, uint32_t siz, uint32_t width, uint32_t address) {
    return {0xFF000000u | fmt << 21 | siz << 19 | (width - 1), address};
}
inline Words depthImage(uint32_t address) { return {0xFE000000u, address}; }
inline Words otherMode(uint32_t high, uint32_t low) { return {0xEF000000u | (high & 0xFFFFFF), low}; }
inline Words combine(uint32_t low, uint32_t high) { return {0xFC000000u | (low & 0xFFFFFF), high}; }
inline Words fillColor(uint32_t value) { return {0xF7000000u, value}; }
inline Words primColor(uint32_t lodFraction, uint32_t minLevel, uint32_t rgba) {
    return {0xFA000000u | minLevel << 8 | lodFraction, rgba};
}
inline Words scissor(uint32_t mode, uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
    return {0xED000000u | ulx << 12 | uly, mode << 24 | lrx << 12 | lry};
}
inline Words fillRect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
    return {0xF6000000u | lrx << 12 | lry, ulx << 12 | uly};
}
inline Words tile(uint32_t tile, uint32_t fmt, uint32_t siz, uint32_t line, uint32_t tmem, uint32_t cms = 0,
                  uint32_t masks = 0, uint32_t cmt = 0, uint32_t maskt = 0) {
    return {0xF5000000u | fmt << 21 | siz << 19 | line << 9 | tmem,
            tile << 24 | cmt << 18 | maskt << 14 | cms << 8 | masks << 4};
}
inline Words tileSize(uint32_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
    return {0xF2000000u | uls << 12 | ult, tile << 24 | lrs << 12 | lrt};
}
inline Words fullSync() { return {0xE9000000u, 0}; }
inline Words textureImage(uint32_t fmt, uint32_t siz, uint32_t width, uint32_t address) {
    return {0xFD000000u | fmt << 21 | siz << 19 | (width - 1), address};
}
inline Words loadTile(uint32_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
    return {0xF4000000u | uls << 12 | ult, tile << 24 | lrs << 12 | lrt};
}
inline Words loadBlock(uint32_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t dxt) {
    return {0xF3000000u | uls << 12 | ult, tile << 24 | lrs << 12 | dxt};
}
inline Words loadTLUT(uint32_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
    return {0xF0000000u | uls << 12 | ult, tile << 24 | lrs << 12 | lrt};
}
// Raw 16-byte texture rectangle.
inline Words texRectRaw(bool flip, uint32_t tile, uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry,
                        int16_t s, int16_t t, int16_t dsdx, int16_t dtdy) {
    return {(flip ? 0xE5000000u : 0xE4000000u) | lrx << 12 | lry, tile << 24 | ulx << 12 | uly,
            uint32_t(uint16_t(s)) << 16 | uint16_t(t), uint32_t(uint16_t(dsdx)) << 16 | uint16_t(dtdy)};
}
// Display-list texture rectangle: the rectangle and the two half commands.
inline Words texRectList(bool flip, uint32_t tile, uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry,
                         int16_t s, int16_t t, int16_t dsdx, int16_t dtdy) {
    return {(flip ? 0xE5000000u : 0xE4000000u) | lrx << 12 | lry, tile << 24 | ulx << 12 | uly,
            0xE1000000u, uint32_t(uint16_t(s)) << 16 | uint16_t(t),
            0xF1000000u, uint32_t(uint16_t(dsdx)) << 16 | uint16_t(dtdy)};
}

inline Words operator+(Words a, const Words &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace rdp

// F3DEX2 geometry commands as word pairs. Matrix parameters are the shared
// bits (projection 4, load 2, push 1); the encoder flips the push bit as
// this family stores it.
namespace f3dex2 {
using rdp::Words;
inline Words segment(uint32_t index, uint32_t base) { return {0xDB060000u | index * 4, base}; }
inline Words matrix(uint32_t parameters, uint32_t address) { return {0xDA380000u | (parameters ^ 1u), address}; }
inline Words popMatrix(uint32_t count) { return {0xD8380002u, 64 * count}; }
inline Words viewport(uint32_t address) { return {0xDC080008u, address}; }
inline Words light(uint32_t index, uint32_t address) { return {0xDC00000Au | ((index * 24 + 48) / 8) << 8, address}; }
inline Words lookAt(uint32_t index, uint32_t address) { return {0xDC00000Au | (index * 24 / 8) << 8, address}; }
inline Words lightCount(uint32_t lights) { return {0xDB020000u, lights * 24}; }
inline Words moveWord(uint32_t index, uint32_t offset, uint32_t value) {
    return {0xDB000000u | index << 16 | offset, value};
}
inline Words geometryMode(uint32_t clear, uint32_t set) { return {0xD9000000u | (~clear & 0xFFFFFF), set}; }
inline Words texture(uint32_t scaleS, uint32_t scaleT, bool on) {
    return {0xD7000000u | (on ? 2u : 0u), scaleS << 16 | scaleT};
}
// Loads `count` vertices into slots first ... first + count - 1.
inline Words vertex(uint32_t count, uint32_t first, uint32_t address) {
    return {0x01000000u | count << 12 | (first + count) << 1, address};
}
inline uint32_t face(uint32_t a, uint32_t b, uint32_t c) { return (a * 2) << 16 | (b * 2) << 8 | c * 2; }
inline Words tri1(uint32_t a, uint32_t b, uint32_t c) { return {0x05000000u | face(a, b, c), 0}; }
inline Words tri2(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
    return {0x06000000u | face(a, b, c), face(d, e, f)};
}
// Sets the low other-mode bits [shift, shift + length) to `data`.
inline Words otherModeL(uint32_t shift, uint32_t length, uint32_t data) {
    return {0xE2000000u | (32 - shift - length) << 8 | (length - 1), data};
}
inline Words branchZ(uint32_t target, uint32_t slot, uint32_t z) {
    return {0xE1000000u, target, 0x04000000u | (slot * 5) << 12 | slot * 2, z};
}
} // namespace f3dex2

} // namespace lumir_test
