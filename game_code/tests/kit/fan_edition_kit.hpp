// Test kit additions for the fan edition's code, on top of game_test_kit.hpp.
//
// - fake_cartridge_reads(): a FakeCartridge (cartridge.hpp) behind the game's
//   cartridge read (func_80000660, a0 = cartridge offset, a1 = console
//   address, a2 = length), each read recorded.
// - script_heap(): the game heap's allocation answers the given addresses in
//   order (0 once they run out) and records the sizes asked; frees are
//   recorded calls of 0x80000A00.
// - probe_depth(): a fake that records the host stack address at which it
//   runs. A chain of jumps that reaches the probe at the same depth as a
//   direct call of the probe (probe_entry) grew no host stack on the way.
// - only_changed(): the register differences other than the named ones.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "cartridge.hpp"
#include "game_code/fan_edition.hpp"
#include "game_test_kit.hpp"

namespace game_test {

// Register numbers by their console names in capitals (the fixture's v0()
// and v1() read the result registers).
namespace regs {
constexpr int AT = 1, V0 = 2, V1 = 3, A0 = 4, A1 = 5, A2 = 6, A3 = 7;
constexpr int T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12, T5 = 13, T6 = 14, T7 = 15;
constexpr int S0 = 16, S1 = 17, S2 = 18, S3 = 19, S4 = 20, S5 = 21, S6 = 22, S7 = 23;
constexpr int T8 = 24, T9 = 25, SP = 29, RA = 31;
} // namespace regs

class FanEditionTest : public GameCodeTest {
protected:
    FakeCartridge cartridge;
    std::vector<CartridgeRead> cartridge_reads;
    std::vector<uint32_t> heap_sizes;
    std::vector<uintptr_t> depths;

    void fake_cartridge_reads() {
        fake(0x80000660, [this](uint8_t* r, zarnet_context* c) {
            const CartridgeRead read{U32(c->r4), U32(c->r5), U32(c->r6)};
            cartridge_reads.push_back(read);
            for (uint32_t i = 0; i < read.size; ++i) {
                zarnet_mem::write_u8(r, guest(read.vram + i), cartridge.byte(read.rom + i));
            }
        });
    }

    void script_heap(std::vector<uint32_t> results) {
        heap_results_ = std::move(results);
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) {
            heap_sizes.push_back(U32(c->r4));
            const size_t n = heap_sizes.size() - 1;
            c->r2 = guest(n < heap_results_.size() ? heap_results_[n] : 0);
        });
        fake(0x80000A00);
    }

    // Installs the probe at `vram` (running `then` after recording) and
    // returns the fake's entry, for a direct call as the baseline.
    TranslatedFunc* probe_depth(uint32_t vram, FakeBody then = nullptr) {
        fake(vram, [this, then](uint8_t* r, zarnet_context* c) {
            depths.push_back(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
            if (then) then(r, c);
        });
        return g_thunks[fakes_used - 1];
    }

    // before.diff(after) without the registers in `allowed`.
    static std::string only_changed(const Registers& before, const Registers& after,
                                    std::initializer_list<int> allowed) {
        Registers expected = before;
        for (int r : allowed) expected.r[r] = after.r[r];
        return expected.diff(after);
    }

    // Every integer register but r0 set to a distinct sign-extended value.
    void distinct_registers() {
        for (int i = 1; i < 32; ++i) reg(i, 0x80100000u + 0x1111u * uint32_t(i));
        ctx.r29 = guest(kStackTop);
    }

private:
    std::vector<uint32_t> heap_results_;
};

} // namespace game_test
