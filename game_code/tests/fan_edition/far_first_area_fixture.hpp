// Fixture for the far image's first code area and the second-area routines
// that load files and continue it: the far image's functions in the lookup
// with W in place, ROM files on the fake cartridge behind a description
// look-up, runs on a thread with a small stack, and the host rounding mode
// put back after each test.
#pragma once

#include <pthread.h>

#include <cfenv>
#include <functional>
#include <map>
#include <vector>

#include "fan_edition_kit.hpp"
#include "rom_files.hpp"

namespace game_test {

using namespace game_code::fan;

class FarFirstAreaTest : public FanEditionTest {
protected:
    static constexpr uint32_t kNodeTable = 0x80055A00;
    static constexpr uint32_t kNodeCount = 0x80056362;
    static constexpr uint32_t kSceneIndex = 0x800869D2;
    static constexpr uint32_t kFrontEndMode = 0x80118AA0;
    static constexpr uint32_t kFarNodeA = kFarBase + 0x6100;
    static constexpr uint32_t kFarNodeB = kFarBase + 0x5040;
    static constexpr uint32_t kFarDrawFlag = kFarBase + 0x5800;

    RomFiles files;

    void SetUp() override {
        FanEditionTest::SetUp();
        load_section(game_code::Section::hack_far);
        w32(kWorkAreaPointer, kFarWorkArea);
    }
    void TearDown() override {
        std::fesetround(FE_TONEAREST);
        FanEditionTest::TearDown();
    }

    static uint32_t W(int32_t offset) { return kFarWorkArea + uint32_t(offset); }

    // Places `files` on the cartridge and answers func_80003DC4 from them:
    // {ROM start, ROM end, unpacked size, packed size or 0}. Numbers without
    // a file, 0 and numbers above 13,090 fail the test.
    void serve_files() {
        files.place(cartridge);
        fake_cartridge_reads();
        fake(0x80003DC4, [this](uint8_t*, zarnet_context* c) {
            const uint32_t d = U32(c->r4), n = U32(c->r5) & 0xFFFF;
            const auto it = sizes_.find(n);
            ASSERT_TRUE(it != sizes_.end()) << "no ROM file " << n;
            const uint32_t start = files.start(n), end = files.end(n);
            w32(d, start), w32(d + 4, end), w32(d + 8, it->second.unpacked);
            w32(d + 12, it->second.packed ? end - start : 0);
        });
    }
    void stored(uint32_t n, std::vector<uint8_t> contents) {
        sizes_[n] = {uint32_t(contents.size()), false};
        files.stored(n, std::move(contents));
    }
    void packed(uint32_t n, const std::vector<uint8_t>& contents) {
        sizes_[n] = {uint32_t(contents.size()), true};
        files.packed(n, contents);
    }
    void packed_raw(uint32_t n, std::vector<uint8_t> packed_file, uint32_t unpacked) {
        sizes_[n] = {unpacked, true};
        files.packed_raw(n, std::move(packed_file));
    }

    // Bytes that repeat in places, so that packing uses references.
    static std::vector<uint8_t> sample_bytes(uint32_t n, uint32_t seed) {
        std::vector<uint8_t> out(n);
        uint32_t x = seed * 2654435761u + 1;
        for (uint32_t i = 0; i < n; ++i) {
            x = x * 1103515245u + 12345u;
            out[i] = (x >> 16) % 7 == 0 && i >= 40 ? out[i - 37] : uint8_t(x >> 20);
        }
        return out;
    }
    // Bytes no reference can shorten: the packed form holds only literals.
    static std::vector<uint8_t> literal_bytes(uint32_t n) {
        std::vector<uint8_t> out(n);
        for (uint32_t i = 0; i < n; ++i) out[i] = uint8_t(i * 7 + (i >> 8) * 131 + 3);
        return out;
    }

    std::vector<uint8_t> bytes(uint32_t at, uint32_t n) const {
        std::vector<uint8_t> out(n);
        for (uint32_t i = 0; i < n; ++i) out[i] = w8(at + i);
        return out;
    }
    void put_bytes(uint32_t at, const std::vector<uint8_t>& b) {
        for (size_t i = 0; i < b.size(); ++i) w8(at + uint32_t(i), b[i]);
    }

    // `body` on a thread whose stack holds 256 KiB, so a chain that grows
    // the host stack per step (per node, per vertex, per byte) overflows it.
    void on_small_stack(const std::function<void()>& body) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 256 * 1024);
        pthread_t thread;
        const int made = pthread_create(
            &thread, &attr,
            [](void* p) -> void* {
                (*static_cast<const std::function<void()>*>(p))();
                return nullptr;
            },
            const_cast<std::function<void()>*>(&body));
        pthread_attr_destroy(&attr);
        ASSERT_EQ(made, 0) << "no thread";
        pthread_join(thread, nullptr);
    }

    // The even float registers f0-f18 set to distinct values, and a check
    // that they hold them still.
    void distinct_floats() {
        for (int i = 0; i < 10; ++i) (&ctx.f0)[2 * i].fl = 1000.0f + float(i);
    }
    std::string floats_changed() const {
        std::string out;
        for (int i = 0; i < 10; ++i) {
            if ((&ctx.f0)[2 * i].fl != 1000.0f + float(i)) out += "f" + std::to_string(2 * i) + " ";
        }
        return out;
    }

private:
    struct Sizes {
        uint32_t unpacked;
        bool packed;
    };
    std::map<uint32_t, Sizes> sizes_;
};

} // namespace game_test
