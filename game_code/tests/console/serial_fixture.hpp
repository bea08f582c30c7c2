// Fixture of the controller, pak and rumble tests: the runtime's scheduler
// and its serial interface over the test's memory, with pads, rumble and the
// pak image of port 1 supplied by the test, or the fake device in front of
// the interface.
#pragma once

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "game_code/serial_layout.hpp"
#include "game_test_kit.hpp"
#include "serial_devices.hpp"
#include "velmoor/controller_pak.hpp"
#include "velmoor/input.hpp"
#include "velmoor/os_entry_points.hpp"

namespace serial_test {

using namespace game_test;
using namespace game_code::serial;

// What the runtime's interface asks of the port.
struct RuntimePorts {
    std::array<bool, 4> connected{true, false, false, false};
    std::array<uint16_t, 4> buttons{};
    std::array<float, 4> x{}, y{};
    int polls = 0;
    std::vector<bool> rumble; // player 1's motor switches
    PakImage::Bank pak{};     // the pak image of port 1
};
inline RuntimePorts g_ports;

inline void install_runtime_ports() {
    g_ports = RuntimePorts{};
    velmoor::input::set_callbacks({
        .poll_inputs = [] { ++g_ports.polls; },
        .get_n64_input =
            [](int p, uint16_t* b, float* x, float* y) {
                *b = g_ports.buttons[size_t(p)];
                *x = g_ports.x[size_t(p)];
                *y = g_ports.y[size_t(p)];
                return true;
            },
        .set_rumble = [](int p, bool on) { if (p == 0) g_ports.rumble.push_back(on); },
        .is_player_connected = [](int p) { return g_ports.connected[size_t(p)]; },
    });
    velmoor::pak::set_storage({
        .read =
            [](uint32_t off, std::span<uint8_t> out) {
                std::memcpy(out.data(), g_ports.pak.data() + off, out.size());
                return out.size();
            },
        .write =
            [](uint32_t off, std::span<const uint8_t> bytes) {
                std::memcpy(g_ports.pak.data() + off, bytes.data(), bytes.size());
                return bytes.size();
            },
    });
}

class SerialTest : public GameCodeTest {
protected:
    static constexpr uint32_t kQueue = 0x80300000;  // the serial-interface event queue
    static constexpr uint32_t kRecord = 0x80301000; // a pak record
    static constexpr uint32_t kData = 0x80302000;   // buffers of the test
    static constexpr uint32_t kOut = 0x80303000;    // out-words of the calls

    FakeSerialDevice device;

    void SetUp() override {
        GameCodeTest::SetUp();
        install_runtime_ports();
        start_console_os();
        os(osCreateMesgQueue_zarnet, {kQueue, kQueue + 0x40, 8});
        os(osSetEventMesg_zarnet, {5, kQueue, 0x5151});
    }
    void TearDown() override {
        velmoor::input::set_callbacks({});
        velmoor::pak::set_storage({});
        GameCodeTest::TearDown();
    }

    // The fake device takes the place of the runtime's interface.
    void use_fake_device() {
        fake_entry(&__osSiRawStartDma_zarnet, [this](uint8_t* r, zarnet_context* c) { device.transfer(r, c); });
    }
    // Directions of the transfers that reach the runtime's interface.
    void watch_runtime_transfers() {
        forget_transfers();
        fake_entry(&__osSiRawStartDma_zarnet, [this](uint8_t* r, zarnet_context* c) {
            transfers_.push_back(int(int32_t(c->r4)));
            sent_.emplace_back();
            for (uint32_t i = 0; i < 64; ++i) sent_.back()[i] = zarnet_mem::read_u8(r, zarnet_sext32(U32(c->r5) + i));
            __osSiRawStartDma_zarnet(r, c);
        });
    }
    const std::vector<int>& transfers() const { return transfers_; }
    const std::vector<std::array<uint8_t, 64>>& sent() const { return sent_; }
    void forget_transfers() {
        transfers_.clear();
        sent_.clear();
    }

    // Calls a runtime entry point from the test.
    int32_t os(TranslatedFunc* f, std::initializer_list<uint32_t> args) {
        zarnet_context c;
        zarnet_init_context(&c);
        c.r29 = zarnet_sext32(0x807FE000);
        gpr* a = &c.r4;
        for (uint32_t v : args) *a++ = zarnet_sext32(v);
        f(rdram, &c);
        return int32_t(c.r2);
    }
    // Messages waiting in the serial-interface queue.
    int32_t queued() const { return int32_t(w32(kQueue + 8)); }

    void put_bytes(uint32_t at, const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) w8(at + uint32_t(i), uint8_t(bytes[i]));
    }
    std::array<uint8_t, 32> block_at(uint32_t at) const {
        std::array<uint8_t, 32> b;
        for (uint32_t i = 0; i < 32; ++i) b[i] = w8(at + i);
        return b;
    }
    void set_block_at(uint32_t at, const std::array<uint8_t, 32>& b) {
        for (uint32_t i = 0; i < 32; ++i) w8(at + i, b[i]);
    }

    // Pak record fields.
    uint32_t pak_status() const { return w32(kRecord + kPakStatus); }
    uint32_t pak_field(uint32_t offset) const { return w32(kRecord + offset); }
    uint8_t pak_byte(uint32_t offset) const { return w8(kRecord + offset); }

    // A pak on the fake device's channel, with the image's banks.
    FakeSerialDevice::Pak& plug_pak(int channel, PakImage image) {
        FakeSerialDevice::Pak pak;
        pak.banks = std::move(image.all());
        device.channels[size_t(channel)].pak = std::move(pak);
        return *device.channels[size_t(channel)].pak;
    }
    PakImage::Bank& fake_bank(int channel, int bank) { return device.channels[size_t(channel)].pak->banks[size_t(bank)]; }

private:
    std::vector<int> transfers_;
    std::vector<std::array<uint8_t, 64>> sent_;
};

} // namespace serial_test
