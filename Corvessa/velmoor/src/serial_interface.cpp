// The serial interface: the 64-byte command RAM through which the game talks
// to controllers, the controller pak of port 1 and its rumble mode.
//
// A write exchange (direction 1) copies the game's command buffer into the
// interface RAM, polls the input devices and executes every command block in
// place, writing each answer after the block's transmitted bytes. A read
// exchange copies the RAM back. On the console the controllers answer again
// on every read; the game relies on that, sending only the read half while
// its buffer already holds the button request. So a read exchange first runs
// the status and button blocks again with fresh input (pak blocks are not
// repeated: a pak write must happen once).
//
// Command block: transmit length (1-63), receive-length byte (low 6 bits;
// bit 7 set in the answer = no response), then the transmitted bytes starting
// with the command, then the received bytes. 0x00 moves to the next channel,
// 0xFE ends the walk, other bytes are skipped.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <span>

#include "pak_image.hpp"
#include "velmoor/controller_pak.hpp"
#include "velmoor/guest_memory.hpp"
#include "velmoor/input.hpp"
#include "velmoor/message_queues.hpp"

namespace velmoor::input {

namespace {

constexpr size_t si_ram_size = 64;
constexpr int num_channels = 4;

// Controller commands.
constexpr uint8_t CONT_CMD_STATUS = 0x00;
constexpr uint8_t CONT_CMD_READ_BUTTONS = 0x01;
constexpr uint8_t CONT_CMD_PAK_READ = 0x02;
constexpr uint8_t CONT_CMD_PAK_WRITE = 0x03;
constexpr uint8_t CONT_CMD_RESET = 0xFF;

constexpr uint8_t CHANNEL_SKIP = 0x00;
constexpr uint8_t WALK_END = 0xFE;
constexpr uint8_t RX_NO_RESPONSE = 0x80;
constexpr uint8_t RX_LENGTH_MASK = 0x3F;

// Pak address ranges: the image, the bank/rumble-mode register, the motor.
constexpr uint32_t PAK_MODE_ADDR = 0x8000;
constexpr uint32_t PAK_RUMBLE_ID_END = 0x9000;
constexpr uint32_t PAK_MOTOR_ADDR = 0xC000;
constexpr uint8_t RUMBLE_ID_BYTE = 0x80;

struct Pad {
    bool connected = false;
    uint16_t buttons = 0;
    int8_t x = 0;
    int8_t y = 0;
};

struct SiState {
    std::array<uint8_t, si_ram_size> ram{};
    std::array<Pad, num_channels> pads{};
    bool rumble_mode = false; // the pak answers as a rumble pak
};

struct Shared {
    std::mutex mutex;
    callbacks_t callbacks;
    SiState si;
};

Shared& shared() {
    static Shared s;
    return s;
}

bool port_connected(const callbacks_t& cb, int port) {
    return port == 0 || (cb.is_player_connected != nullptr && cb.is_player_connected(port));
}

void poll_pads(const callbacks_t& cb, SiState& si) {
    if (cb.poll_inputs != nullptr) {
        cb.poll_inputs();
    }
    for (int p = 0; p < num_channels; ++p) {
        Pad pad;
        pad.connected = port_connected(cb, p);
        if (pad.connected && cb.get_n64_input != nullptr) {
            float x = 0.0f, y = 0.0f;
            cb.get_n64_input(p, &pad.buttons, &x, &y);
            pad.x = stick_to_s8(x);
            pad.y = stick_to_s8(y);
        }
        si.pads[p] = pad;
    }
}

void set_motor(const callbacks_t& cb, bool on) {
    if (cb.set_rumble != nullptr) {
        cb.set_rumble(0, on);
    }
}

// One command block. `tx` holds the command and its arguments, `rx` the room
// for the answer; returns false when the channel gives no response.
using Block = std::span<uint8_t>;

bool answer_status(const Pad& pad, int channel, Block rx) {
    if (!pad.connected || rx.size() < 3) {
        return false;
    }
    rx[0] = 0x05; // standard controller
    rx[1] = 0x00;
    rx[2] = channel == 0 ? 0x01 : 0x00; // a pak is always inserted in port 1
    return true;
}

bool answer_buttons(const Pad& pad, Block rx) {
    if (!pad.connected || rx.size() < 4) {
        return false;
    }
    rx[0] = static_cast<uint8_t>(pad.buttons >> 8);
    rx[1] = static_cast<uint8_t>(pad.buttons);
    rx[2] = static_cast<uint8_t>(pad.x);
    rx[3] = static_cast<uint8_t>(pad.y);
    return true;
}

uint32_t pak_address(Block tx) { return (uint32_t{tx[1]} << 8 | tx[2]) & 0xFFE0u; }

bool answer_pak_read(SiState& si, Block tx, Block rx) {
    if (tx.size() < 3 || rx.size() <= pak::block_size) {
        return false;
    }
    uint32_t addr = pak_address(tx);
    std::span<uint8_t, pak::block_size> data = rx.first<pak::block_size>();
    if (addr < PAK_MODE_ADDR) {
        pak::read_block(addr & 0x7FE0u, data);
    } else {
        uint8_t fill = si.rumble_mode && addr < PAK_RUMBLE_ID_END ? RUMBLE_ID_BYTE : 0x00;
        std::fill(data.begin(), data.end(), fill);
    }
    rx[pak::block_size] = pak::data_crc(data);
    return true;
}

bool answer_pak_write(const callbacks_t& cb, SiState& si, Block tx, Block rx) {
    if (tx.size() < 3 + pak::block_size) {
        return false;
    }
    uint32_t addr = pak_address(tx);
    std::span<const uint8_t, pak::block_size> data = tx.subspan<3, pak::block_size>();
    if (addr < PAK_MODE_ADDR) {
        pak::write_block(addr, data);
    } else if (addr < PAK_MOTOR_ADDR) {
        bool rumble = std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == RUMBLE_ID_BYTE; });
        if (si.rumble_mode && !rumble) {
            set_motor(cb, false);
        }
        si.rumble_mode = rumble;
    } else {
        set_motor(cb, (data[0] & 1) != 0);
    }
    if (!rx.empty()) {
        rx[0] = pak::data_crc(data);
    }
    return true;
}

bool execute_block(const callbacks_t& cb, SiState& si, int channel, Block tx, Block rx) {
    const Pad& pad = si.pads[channel];
    switch (tx[0]) {
    case CONT_CMD_STATUS:
    case CONT_CMD_RESET:
        return answer_status(pad, channel, rx);
    case CONT_CMD_READ_BUTTONS:
        return answer_buttons(pad, rx);
    case CONT_CMD_PAK_READ:
        return channel == 0 && answer_pak_read(si, tx, rx);
    case CONT_CMD_PAK_WRITE:
        return channel == 0 && answer_pak_write(cb, si, tx, rx);
    default:
        return false;
    }
}

// Full: every block runs (a write exchange). RefreshOnly: only status and
// button blocks run again; the others keep the answers they have.
enum class Pass { Full, RefreshOnly };

bool refreshed_on_read(uint8_t command) {
    return command == CONT_CMD_STATUS || command == CONT_CMD_RESET || command == CONT_CMD_READ_BUTTONS;
}

void walk_blocks(const callbacks_t& cb, SiState& si, Pass pass) {
    std::array<uint8_t, si_ram_size>& ram = si.ram;
    size_t i = 0;
    int channel = 0;
    while (i < si_ram_size && channel < num_channels) {
        uint8_t b = ram[i];
        if (b == CHANNEL_SKIP) {
            ++channel;
            ++i;
            continue;
        }
        if (b == WALK_END) {
            break;
        }
        if (b > RX_LENGTH_MASK) {
            ++i; // filler and unused bytes
            continue;
        }
        size_t tx_len = b; // 1-63
        if (i + 2 > si_ram_size) {
            break;
        }
        uint8_t& rx_byte = ram[i + 1];
        size_t rx_len = rx_byte & RX_LENGTH_MASK;
        size_t tx_at = i + 2;
        if (tx_at + tx_len + rx_len > si_ram_size) {
            break;
        }
        Block tx(ram.data() + tx_at, tx_len);
        Block rx(ram.data() + tx_at + tx_len, rx_len);
        if (pass == Pass::Full || refreshed_on_read(tx[0])) {
            bool answered = execute_block(cb, si, channel, tx, rx);
            rx_byte = static_cast<uint8_t>(rx_len | (answered ? 0 : RX_NO_RESPONSE));
        }
        i = tx_at + tx_len + rx_len;
        ++channel;
    }
}

} // namespace

void set_callbacks(const callbacks_t& callbacks) {
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    s.callbacks = callbacks;
}

int8_t stick_to_s8(float axis) {
    if (!(axis == axis)) {
        return 0; // NaN
    }
    float v = std::round(axis * 85.0f);
    return static_cast<int8_t>(std::clamp(v, -128.0f, 127.0f));
}

} // namespace velmoor::input

using namespace velmoor::input;

extern "C" void osContInit_zarnet(uint8_t* rdram, zarnet_context* ctx) {
    auto pattern_addr = static_cast<uint32_t>(ctx->r5);
    auto status_addr = static_cast<uint32_t>(ctx->r6);
    ctx->r2 = 0;
    if (!velmoor::guest_range_valid(pattern_addr, 1) || !velmoor::guest_range_valid(status_addr, 16)) {
        std::fprintf(stderr, "[velmoor] osContInit: records at 0x%08X/0x%08X lie outside guest memory\n",
                     pattern_addr, status_addr);
        return;
    }
    callbacks_t cb;
    {
        Shared& s = shared();
        std::lock_guard lock(s.mutex);
        cb = s.callbacks;
    }
    uint8_t pattern = 0;
    for (int p = 0; p < 4; ++p) {
        gpr rec = zarnet_sext32(status_addr + 4u * static_cast<uint32_t>(p));
        bool connected = port_connected(cb, p);
        zarnet_mem::write_u16(rdram, rec, connected ? 0x0005 : 0x0000);
        zarnet_mem::write_u8(rdram, rec + 2, connected && p == 0 ? 0x01 : 0x00);
        zarnet_mem::write_u8(rdram, rec + 3, connected ? 0x00 : 0x08);
        if (connected) {
            pattern |= static_cast<uint8_t>(1u << p);
        }
    }
    zarnet_mem::write_u8(rdram, zarnet_sext32(pattern_addr), pattern);
}

extern "C" void __osSiDeviceBusy_zarnet(uint8_t*, zarnet_context* ctx) { ctx->r2 = 0; }

extern "C" void __osSiRawStartDma_zarnet(uint8_t* rdram, zarnet_context* ctx) {
    bool write = static_cast<int32_t>(ctx->r4) == 1;
    auto buf = static_cast<uint32_t>(ctx->r5);
    if (!velmoor::guest_range_valid(buf, si_ram_size)) {
        std::fprintf(stderr, "[velmoor] serial-interface buffer 0x%08X lies outside guest memory\n", buf);
        ctx->r2 = static_cast<gpr>(-1);
        velmoor::events::post_event(velmoor::events::EVENT_SI);
        return;
    }
    Shared& s = shared();
    {
        std::lock_guard lock(s.mutex);
        SiState& si = s.si;
        if (write) {
            for (size_t i = 0; i < si_ram_size; ++i) {
                si.ram[i] = zarnet_mem::read_u8(rdram, zarnet_sext32(buf + static_cast<uint32_t>(i)));
            }
            poll_pads(s.callbacks, si);
            walk_blocks(s.callbacks, si, Pass::Full);
        } else {
            poll_pads(s.callbacks, si);
            walk_blocks(s.callbacks, si, Pass::RefreshOnly);
            for (size_t i = 0; i < si_ram_size; ++i) {
                zarnet_mem::write_u8(rdram, zarnet_sext32(buf + static_cast<uint32_t>(i)), si.ram[i]);
            }
        }
    }
    ctx->r2 = 0;
    velmoor::events::post_event(velmoor::events::EVENT_SI);
}
