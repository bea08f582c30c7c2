// Test devices behind the serial interface.
//
// - PakImage: a controller pak's medium built in the test, bank by bank: an
//   empty file system of any number of banks, files with given page chains,
//   and the damage the file-system tests need (bad id copies, bad inode
//   sums, raw units).
// - FakeSerialDevice: a serial interface with four channels whose paks may
//   have many banks, act as rumble paks, report any status byte, and answer
//   with bad data checksums or not at all on request. Installed in front of
//   __osSiRawStartDma_zarnet with GameCodeTest::fake_entry; like the runtime
//   it posts the serial-interface event after each transfer.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "velmoor/controller_pak.hpp"
#include "velmoor/message_queues.hpp"
#include "zarnet.h"

namespace game_test {

// ---- checksums as the pak computes them ---------------------------------------

// 5-bit CRC of the 11-bit block number (generator x^5 + x^4 + x^2 + 1).
inline uint8_t pak_address_crc(uint32_t block) {
    unsigned crc = 0;
    for (int i = 15; i >= 0; --i) {
        const unsigned bit = i >= 5 ? (block >> (i - 5)) & 1u : 0u;
        const bool top = (crc & 0x10) != 0;
        crc = ((crc << 1) | bit) & 0x1F;
        if (top) crc ^= 0x15;
    }
    return uint8_t(crc);
}

inline uint8_t pak_data_crc(const uint8_t* data) {
    return velmoor::pak::data_crc(std::span<const uint8_t, 32>(data, 32));
}

// ---- a pak medium ------------------------------------------------------------------

class PakImage {
public:
    static constexpr size_t kBankSize = 32768;
    using Bank = std::array<uint8_t, kBankSize>;

    // An empty file system over `banks` banks, version 0, the given serial
    // byte repeated in the id's serial.
    explicit PakImage(int banks = 1, uint8_t serial = 0x5A) : banks_(size_t(banks)) {
        for (auto& b : banks_) b.fill(0);
        std::array<uint8_t, 32> id{};
        for (int i = 8; i < 24; ++i) id[size_t(i)] = serial;
        put16(&id[24], 0x0001);
        id[26] = uint8_t(banks);
        set_id_sums(id);
        for (uint32_t blk : {1u, 3u, 4u, 6u}) set_block(0, blk, id);
        for (int b = 0; b < banks; ++b) {
            for (uint32_t p = first_page(b); p < 128; ++p) set_unit(b, p, 0x0003);
            seal_inode(b);
        }
    }

    int banks() const { return int(banks_.size()); }
    uint32_t first_data_page() const { return 3 + 2 * uint32_t(banks()); }
    uint32_t first_page(int bank) const { return bank > 0 ? 1 : first_data_page(); }
    uint32_t inode_page_of(int bank) const { return 1 + uint32_t(bank); }
    uint32_t backup_page_of(int bank) const { return 1 + uint32_t(banks()) + uint32_t(bank); }
    uint32_t directory_block() const { return 8 + 16 * uint32_t(banks()); }

    Bank& bank(int b) { return banks_[size_t(b)]; }
    const Bank& bank(int b) const { return banks_[size_t(b)]; }
    std::vector<Bank>& all() { return banks_; }

    std::array<uint8_t, 32> block(int bank_index, uint32_t blk) const {
        std::array<uint8_t, 32> out;
        std::memcpy(out.data(), bank(bank_index).data() + 32 * blk, 32);
        return out;
    }
    void set_block(int bank_index, uint32_t blk, const std::array<uint8_t, 32>& data) {
        std::memcpy(bank(bank_index).data() + 32 * blk, data.data(), 32);
    }

    // Unit `page` of bank b's inode page (and its backup when `both`).
    uint16_t unit(int b, uint32_t page) const { return get16(&bank(0)[256 * inode_page_of(b) + 2 * page]); }
    uint16_t backup_unit(int b, uint32_t page) const { return get16(&bank(0)[256 * backup_page_of(b) + 2 * page]); }
    void set_unit(int b, uint32_t page, uint16_t v) { put16(&bank(0)[256 * inode_page_of(b) + 2 * page], v); }

    // Stores bank b's inode sum and copies the page to its backup.
    void seal_inode(int b) {
        uint8_t* page = &bank(0)[256 * inode_page_of(b)];
        page[1] = page_sum(page, first_page(b));
        std::memcpy(&bank(0)[256 * backup_page_of(b)], page, 256);
    }
    uint8_t page_sum(const uint8_t* page, uint32_t first) const {
        unsigned sum = 0;
        for (uint32_t i = 2 * first; i < 256; ++i) sum += page[i];
        return uint8_t(sum);
    }
    // Spoils the stored sum of bank b's inode page (or of its backup).
    void spoil_inode_sum(int b, bool backup = false) {
        bank(0)[256 * (backup ? backup_page_of(b) : inode_page_of(b)) + 1] ^= 0x5A;
    }

    // A directory entry; `chain` lists the file's pages as bank << 8 | page,
    // linked in order and ended with 0x0001 (inode pages are sealed).
    void add_file(uint32_t entry, uint16_t company, uint32_t game, const char* name,
                  const std::vector<uint16_t>& chain, uint8_t status = 2, const char* extension = "EXT") {
        std::array<uint8_t, 32> e{};
        put32(&e[0], game);
        put16(&e[4], company);
        put16(&e[6], chain.empty() ? 0x0001 : chain.front());
        e[8] = status;
        std::memcpy(&e[12], extension, std::min<size_t>(4, std::strlen(extension)));
        std::memcpy(&e[16], name, std::min<size_t>(16, std::strlen(name)));
        set_block(0, directory_block() + entry, e);
        for (size_t i = 0; i < chain.size(); ++i) {
            const uint16_t u = chain[i];
            set_unit(u >> 8, u & 0xFF, i + 1 < chain.size() ? chain[i + 1] : 0x0001);
        }
        for (int b = 0; b < banks(); ++b) seal_inode(b);
    }
    std::array<uint8_t, 32> entry(uint32_t j) const { return block(0, directory_block() + j); }
    void set_entry(uint32_t j, const std::array<uint8_t, 32>& e) { set_block(0, directory_block() + j, e); }

    // Free pages of every bank.
    uint32_t free_pages() const {
        uint32_t n = 0;
        for (int b = 0; b < banks(); ++b) {
            for (uint32_t p = first_page(b); p < 128; ++p) n += unit(b, p) == 0x0003;
        }
        return n;
    }

    static void set_id_sums(std::array<uint8_t, 32>& id) {
        uint16_t sum = 0, complement = 0;
        for (int i = 0; i < 28; i += 2) {
            const uint16_t h = get16(&id[size_t(i)]);
            sum = uint16_t(sum + h);
            complement = uint16_t(complement + uint16_t(~h));
        }
        put16(&id[28], sum);
        put16(&id[30], complement);
    }
    static bool id_sums_right(const std::array<uint8_t, 32>& id) {
        std::array<uint8_t, 32> copy = id;
        set_id_sums(copy);
        return copy == id;
    }

    static uint16_t get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
    static void put16(uint8_t* p, uint16_t v) {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    }
    static uint32_t get32(const uint8_t* p) { return uint32_t(get16(p)) << 16 | get16(p + 2); }
    static void put32(uint8_t* p, uint32_t v) {
        put16(p, uint16_t(v >> 16));
        put16(p + 2, uint16_t(v));
    }

private:
    std::vector<Bank> banks_;
};

// ---- the device --------------------------------------------------------------------

class FakeSerialDevice {
public:
    struct Pak {
        bool rumble = false;    // answers as a rumble pak
        uint8_t status = 0x01;  // status byte: bit 0 inserted, 1 pulled out, 2 address error
        std::vector<PakImage::Bank> banks{PakImage::Bank{}};
        bool block0_read_only = false; // writes to block 0 of every bank are lost
        uint8_t select = 0;     // last byte written to the bank-select area
        std::vector<bool> motor; // motor switches in order
    };
    struct Channel {
        bool connected = true;
        uint16_t buttons = 0;
        int8_t x = 0, y = 0;
        std::optional<Pak> pak;
    };

    std::array<Channel, 4> channels{};
    // The next so many pak reads (writes) answer a wrong data checksum.
    int bad_read_checksums = 0;
    int bad_write_checksums = 0;

    // What the game sent.
    int exchanges = 0;                 // executed requests (write halves)
    int reads_back = 0;                // read halves
    int address_checksum_errors = 0;   // pak addresses whose checksum was wrong
    std::vector<std::array<uint8_t, 64>> sent; // every executed request
    struct PakAccess {
        int channel;
        bool write;
        uint32_t address; // pak address, low 5 bits cleared
        int bank;         // the bank selected at the time
    };
    std::vector<PakAccess> pak_accesses;

    // The device's transfer: a0 direction (1 execute, 0 read back), a1 buffer.
    void transfer(uint8_t* rdram, zarnet_context* ctx) {
        const uint32_t buffer = uint32_t(ctx->r5);
        if (int32_t(ctx->r4) == 1) {
            for (uint32_t i = 0; i < 64; ++i) ram_[i] = zarnet_mem::read_u8(rdram, zarnet_sext32(buffer + i));
            sent.push_back(ram_);
            ++exchanges;
            execute();
        } else {
            for (uint32_t i = 0; i < 64; ++i) zarnet_mem::write_u8(rdram, zarnet_sext32(buffer + i), ram_[i]);
            ++reads_back;
        }
        ctx->r2 = 0;
        velmoor::events::post_event(velmoor::events::EVENT_SI);
    }

    // Pak accesses of one kind to one pak address, in bank 0..n.
    int count_accesses(bool write, uint32_t address) const {
        int n = 0;
        for (const auto& a : pak_accesses) n += a.write == write && a.address == address;
        return n;
    }

private:
    std::array<uint8_t, 64> ram_{};

    void execute() {
        size_t i = 0;
        int channel = 0;
        while (i < 64 && channel < 4) {
            const uint8_t b = ram_[i];
            if (b == 0x00) {
                ++channel;
                ++i;
                continue;
            }
            if (b == 0xFE) break;
            if (b > 0x3F) {
                ++i;
                continue;
            }
            const size_t tx_len = b;
            if (i + 2 > 64) break;
            const size_t rx_len = ram_[i + 1] & 0x3F;
            const size_t tx_at = i + 2;
            if (tx_at + tx_len + rx_len > 64) break;
            const bool answered = answer(channel, &ram_[tx_at], tx_len, &ram_[tx_at + tx_len], rx_len);
            ram_[i + 1] = uint8_t(rx_len | (answered ? 0 : 0x80));
            i = tx_at + tx_len + rx_len;
            ++channel;
        }
    }

    bool answer(int channel, const uint8_t* tx, size_t tx_len, uint8_t* rx, size_t rx_len) {
        Channel& ch = channels[size_t(channel)];
        if (!ch.connected) return false;
        switch (tx[0]) {
        case 0x00:
        case 0xFF:
            if (rx_len < 3) return false;
            rx[0] = 0x05;
            rx[1] = 0x00;
            rx[2] = ch.pak ? ch.pak->status : 0x00;
            return true;
        case 0x01:
            if (rx_len < 4) return false;
            rx[0] = uint8_t(ch.buttons >> 8);
            rx[1] = uint8_t(ch.buttons);
            rx[2] = uint8_t(ch.x);
            rx[3] = uint8_t(ch.y);
            return true;
        case 0x02:
            if (!ch.pak || tx_len < 3 || rx_len < 33) return false;
            pak_read(channel, *ch.pak, tx, rx);
            return true;
        case 0x03:
            if (!ch.pak || tx_len < 35 || rx_len < 1) return false;
            pak_write(channel, *ch.pak, tx, rx);
            return true;
        default:
            return false;
        }
    }

    uint32_t checked_address(const uint8_t* tx) {
        const uint32_t raw = uint32_t(tx[1]) << 8 | tx[2];
        if (pak_address_crc(raw >> 5) != (raw & 0x1F)) ++address_checksum_errors;
        return raw & 0xFFE0;
    }

    // A bank the pak does not have mirrors onto the ones it has.
    PakImage::Bank& selected_bank(Pak& pak) { return pak.banks[pak.select % pak.banks.size()]; }

    void pak_read(int channel, Pak& pak, const uint8_t* tx, uint8_t* rx) {
        const uint32_t addr = checked_address(tx);
        pak_accesses.push_back({channel, false, addr, pak.select});
        if (addr < 0x8000) {
            std::memcpy(rx, selected_bank(pak).data() + addr, 32);
        } else if (pak.rumble) {
            std::memset(rx, addr < 0xC000 && pak.select == 0x80 ? 0x80 : 0x00, 32);
        } else {
            std::memset(rx, addr < 0xC000 ? pak.select : 0x00, 32);
        }
        rx[32] = pak_data_crc(rx);
        if (bad_read_checksums > 0) {
            --bad_read_checksums;
            rx[32] ^= 0xFF;
        }
    }

    void pak_write(int channel, Pak& pak, const uint8_t* tx, uint8_t* rx) {
        const uint32_t addr = checked_address(tx);
        const uint8_t* data = tx + 3;
        pak_accesses.push_back({channel, true, addr, pak.select});
        if (addr < 0x8000) {
            if (!(pak.block0_read_only && addr < 32)) std::memcpy(selected_bank(pak).data() + addr, data, 32);
        } else if (addr < 0xC000) {
            pak.select = data[0];
        } else if (pak.rumble) {
            pak.motor.push_back((data[0] & 1) != 0);
        }
        rx[0] = pak_data_crc(data);
        if (bad_write_checksums > 0) {
            --bad_write_checksums;
            rx[0] ^= 0xFF;
        }
    }
};

} // namespace game_test
