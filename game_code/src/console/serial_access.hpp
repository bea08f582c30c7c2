// Helpers shared by the controller, controller-pak and rumble routines:
// guest accessors, guest stack frames, and calls of the routines they share
// with their arguments set as the console code passes them.
#pragma once

#include "game_code/game_functions.h"
#include "game_code/serial_layout.hpp"
#include "velmoor/input.hpp"
#include "velmoor/os_entry_points.hpp"

GAME_DECL(80032220); // memory copy
GAME_DECL(80032E44); // take the serial-interface access lock
GAME_DECL(80032EB0); // release it
GAME_DECL(80032EE0); // pak address checksum
GAME_DECL(80032F4C); // pak data checksum
GAME_DECL(80036030); // channel status
GAME_DECL(80036240); // bank select
GAME_DECL(80036D40); // pak block read
GAME_DECL(80036F30); // pak block write
GAME_DECL(800369FC); // inode page read or write
GAME_DECL(80036944); // same-pak test
GAME_DECL(80038350); // byte comparison

namespace game_code::serial {

inline gpr at(uint32_t a) { return zarnet_sext32(a); }
inline uint8_t r8(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_u8(rdram, at(a)); }
inline uint16_t r16(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_u16(rdram, at(a)); }
inline uint32_t r32(const uint8_t* rdram, uint32_t a) { return zarnet_mem::read_u32(rdram, at(a)); }
inline void w8(uint8_t* rdram, uint32_t a, uint8_t v) { zarnet_mem::write_u8(rdram, at(a), v); }
inline void w16(uint8_t* rdram, uint32_t a, uint16_t v) { zarnet_mem::write_u16(rdram, at(a), v); }
inline void w32(uint8_t* rdram, uint32_t a, uint32_t v) { zarnet_mem::write_u32(rdram, at(a), v); }
inline int32_t v0(const zarnet_context* ctx) { return static_cast<int32_t>(ctx->r2); }

// The routine's guest stack frame: sp moves down by `size` (a multiple of 8)
// for the routine's lifetime. Words sp+0..15 are the callee's argument area,
// sp+16 on the outgoing stack arguments; locals start at kLocals.
class Frame {
public:
    static constexpr uint32_t kLocals = 32;
    Frame(zarnet_context* ctx, uint32_t size) : ctx_(ctx), size_(size) { ctx_->r29 = at(U32(ctx_->r29) - size_); }
    ~Frame() { ctx_->r29 = at(U32(ctx_->r29) + size_); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    uint32_t sp() const { return U32(ctx_->r29); }
    // Address of local byte `offset` (from kLocals on).
    uint32_t local(uint32_t offset) const { return sp() + kLocals + offset; }
    // Outgoing stack argument n (0 = sp+16).
    void stack_arg(uint8_t* rdram, int n, uint32_t v) const { w32(rdram, sp() + 16 + 4 * uint32_t(n), v); }

private:
    zarnet_context* ctx_;
    uint32_t size_;
};

// Stack argument n (0 = sp+16) of the routine being entered.
inline uint32_t stack_arg_in(const uint8_t* rdram, const zarnet_context* ctx, int n) {
    return r32(rdram, U32(ctx->r29) + 16 + 4 * uint32_t(n));
}

inline void set_args(zarnet_context* ctx, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    ctx->r4 = S32(a0);
    ctx->r5 = S32(a1);
    ctx->r6 = S32(a2);
    ctx->r7 = S32(a3);
}

inline void take_lock(uint8_t* rdram, zarnet_context* ctx) { GAME_CALL(80032E44); }
inline void release_lock(uint8_t* rdram, zarnet_context* ctx) { GAME_CALL(80032EB0); }

// One half of an exchange: hand the buffer to the interface, then wait on
// `queue` for the message the transfer produces.
inline void dma_and_wait(uint8_t* rdram, zarnet_context* ctx, uint32_t direction, uint32_t buffer, uint32_t queue) {
    set_args(ctx, direction, buffer);
    GAME_OS_CALL(__osSiRawStartDma_zarnet);
    set_args(ctx, queue, 0, 1);
    GAME_OS_CALL(osRecvMesg_zarnet);
}

// Write the request and wait, then read the answers back and wait.
inline void exchange(uint8_t* rdram, zarnet_context* ctx, uint32_t buffer, uint32_t queue) {
    dma_and_wait(rdram, ctx, 1, buffer, queue);
    dma_and_wait(rdram, ctx, 0, buffer, queue);
}

inline void copy(uint8_t* rdram, zarnet_context* ctx, uint32_t src, uint32_t dst, uint32_t len) {
    set_args(ctx, src, dst, len);
    GAME_CALL(80032220);
}

inline uint32_t address_checksum(uint8_t* rdram, zarnet_context* ctx, uint32_t block) {
    set_args(ctx, block);
    GAME_CALL(80032EE0);
    return U32(ctx->r2);
}

inline uint32_t data_checksum(uint8_t* rdram, zarnet_context* ctx, uint32_t data) {
    set_args(ctx, data);
    GAME_CALL(80032F4C);
    return U32(ctx->r2);
}

inline int32_t bytes_differ(uint8_t* rdram, zarnet_context* ctx, uint32_t a, uint32_t b, uint32_t len) {
    set_args(ctx, a, b, len);
    GAME_CALL(80038350);
    return v0(ctx);
}

inline int32_t channel_status(uint8_t* rdram, zarnet_context* ctx, uint32_t queue, uint32_t channel) {
    set_args(ctx, queue, channel);
    GAME_CALL(80036030);
    return v0(ctx);
}

inline int32_t block_read(uint8_t* rdram, zarnet_context* ctx, uint32_t queue, uint32_t channel, uint32_t block,
                          uint32_t dst) {
    set_args(ctx, queue, channel, block, dst);
    GAME_CALL(80036D40);
    return v0(ctx);
}

// Needs the caller's Frame for the stack argument.
inline int32_t block_write(uint8_t* rdram, zarnet_context* ctx, const Frame& frame, uint32_t queue, uint32_t channel,
                           uint32_t block, uint32_t src, bool force) {
    frame.stack_arg(rdram, 0, force ? 1 : 0);
    set_args(ctx, queue, channel, block, src);
    GAME_CALL(80036F30);
    return v0(ctx);
}

// ---- through a pak record ----------------------------------------------------

struct PakRecord {
    uint8_t* rdram;
    uint32_t addr;

    uint32_t status() const { return r32(rdram, addr + kPakStatus); }
    void set_status(uint32_t v) const { w32(rdram, addr + kPakStatus, v); }
    uint32_t queue() const { return r32(rdram, addr + kPakQueue); }
    uint32_t channel() const { return r32(rdram, addr + kPakChannelWord); }
    uint32_t dir_size() const { return r32(rdram, addr + kPakDirSize); }
    uint32_t inode_start() const { return r32(rdram, addr + kPakInodeStart); }
    uint32_t backup_start() const { return r32(rdram, addr + kPakBackupStart); }
    uint32_t dir_start() const { return r32(rdram, addr + kPakDirStart); }
    uint32_t first_data_page() const { return r32(rdram, addr + kPakFirstDataPage); }
    uint32_t banks() const { return r8(rdram, addr + kPakBanks); }
    uint32_t active_bank() const { return r8(rdram, addr + kPakActiveBank); }
    bool initialised() const { return (status() & kFlagInitialised) != 0; }
    // First data page of bank b: the record's for bank 0, page 1 for the rest.
    uint32_t first_page_of(uint32_t bank) const { return bank > 0 ? 1 : first_data_page(); }
    // A unit that links to a page of a file.
    bool valid_link(uint32_t unit) const {
        const uint32_t page = unit & 0xFF;
        return unit >= first_data_page() && (unit >> 8) < banks() && page >= 1 && page < kPagesPerBank;
    }
};

inline int32_t read_block(uint8_t* rdram, zarnet_context* ctx, PakRecord rec, uint32_t block, uint32_t dst) {
    return block_read(rdram, ctx, rec.queue(), rec.channel(), block, dst);
}

inline int32_t write_block(uint8_t* rdram, zarnet_context* ctx, const Frame& frame, PakRecord rec, uint32_t block,
                           uint32_t src, bool force = false) {
    return block_write(rdram, ctx, frame, rec.queue(), rec.channel(), block, src, force);
}

inline int32_t select_bank(uint8_t* rdram, zarnet_context* ctx, PakRecord rec, uint32_t bank) {
    set_args(ctx, rec.addr, bank);
    GAME_CALL(80036240);
    return v0(ctx);
}

// Selects bank 0 unless the record's active bank already is 0.
inline int32_t select_bank0_if_needed(uint8_t* rdram, zarnet_context* ctx, PakRecord rec) {
    return rec.active_bank() != 0 ? select_bank(rdram, ctx, rec, 0) : 0;
}

inline int32_t same_pak(uint8_t* rdram, zarnet_context* ctx, PakRecord rec) {
    set_args(ctx, rec.addr);
    GAME_CALL(80036944);
    return v0(ctx);
}

// mode 0 reads bank `bank`'s inode page into `page`, 1 writes it.
inline int32_t inode_page(uint8_t* rdram, zarnet_context* ctx, PakRecord rec, uint32_t page, uint32_t mode,
                          uint32_t bank) {
    set_args(ctx, rec.addr, page, mode, bank);
    GAME_CALL(800369FC);
    return v0(ctx);
}

inline uint16_t unit_at(const uint8_t* rdram, uint32_t page, uint32_t index) { return r16(rdram, page + 2 * index); }
inline void set_unit(uint8_t* rdram, uint32_t page, uint32_t index, uint16_t v) { w16(rdram, page + 2 * index, v); }

inline void fill(uint8_t* rdram, uint32_t a, uint32_t len, uint8_t v) {
    for (uint32_t i = 0; i < len; ++i) w8(rdram, a + i, v);
}

} // namespace game_code::serial
