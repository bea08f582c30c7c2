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
    Lumir::Interpreter interpreter{microcodeTables(image, TestF3DEX2)};

    TestRenderer() {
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
    // Writes words at `address`, an end-of-list command after them, and runs
    // them as a display list.
    void runList(uint32_t address, std::vector<uint32_t> words) {
        words.push_back(0xDF000000);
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

} // namespace lumir_test
