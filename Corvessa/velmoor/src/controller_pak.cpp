// The controller-pak image: checksums, the empty file system, and where the
// bytes are kept.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "pak_image.hpp"
#include "velmoor/controller_pak.hpp"

namespace velmoor::pak {

namespace {

// Layout of a one-bank pak, in 32-byte blocks and 256-byte pages.
constexpr uint32_t id_blocks[] = {1, 3, 4, 6};
constexpr size_t page_size = 256;
constexpr size_t inode_page = 1;
constexpr size_t inode_backup_page = 2;
constexpr size_t first_data_page = 5; // 3 + 2 x banks
constexpr size_t num_pages = 128;
constexpr uint16_t free_page_unit = 0x0003;

void put_be16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

std::array<uint8_t, image_size> g_builtin_image{};

size_t builtin_read(uint32_t offset, std::span<uint8_t> out) {
    // The offset is tested first because image_size - offset is unsigned and would wrap for an
    // offset past the end. With 16 bytes left and a 32-byte span, n is 16 and the other 16 bytes
    // are zeroed.
    size_t n = offset < image_size ? std::min(out.size(), image_size - offset) : 0;
    std::memcpy(out.data(), g_builtin_image.data() + offset, n);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), uint8_t{0});
    return n;
}

size_t builtin_write(uint32_t offset, std::span<const uint8_t> bytes) {
    size_t n = offset < image_size ? std::min(bytes.size(), image_size - offset) : 0;
    std::memcpy(g_builtin_image.data() + offset, bytes.data(), n);
    return n;
}

struct StorageState {
    std::mutex mutex;
    storage_t storage{builtin_read, builtin_write};
    bool checked = false; // the image was checked for formatting since set_storage
};

StorageState& storage_state() {
    static StorageState s;
    return s;
}

// Formats an image that was never used. Caller holds the storage mutex.
void check_formatted_locked(StorageState& s) {
    // Runs once per storage: the flag is cleared only by set_storage, so later block accesses skip
    // the whole-image read.
    if (s.checked) {
        return;
    }
    s.checked = true;
    std::array<uint8_t, image_size> image;
    s.storage.read(0, image);
    // One non-zero byte anywhere marks the image as used and leaves it untouched.
    if (std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; })) {
        format_empty(image);
        s.storage.write(0, image);
    }
}

} // namespace

// Bit-serial CRC-8 with polynomial 0x85, starting from 0 and taking each byte from its top bit
// down. A block of zeros gives 0. A block whose only set bit is the lowest of its last byte gives
// 0x85.
uint8_t data_crc(std::span<const uint8_t, block_size> block) {
    unsigned crc = 0;
    auto shift_in = [&crc](unsigned bit) {
        bool top = (crc & 0x80) != 0;
        crc = ((crc << 1) | bit) & 0xFF;
        if (top) {
            crc ^= 0x85;
        }
    };
    for (uint8_t byte : block) {
        for (int b = 7; b >= 0; --b) {
            shift_in((byte >> b) & 1u);
        }
    }
    // Eight zero bits push the last byte through the register; without them its bits would not be
    // fully divided.
    for (int i = 0; i < 8; ++i) {
        shift_in(0);
    }
    return static_cast<uint8_t>(crc);
}

void format_empty(std::span<uint8_t, image_size> image) {
    std::fill(image.begin(), image.end(), uint8_t{0});

    std::array<uint8_t, block_size> id{};
    put_be16(&id[24], 0x0001); // device word: bit 0 set
    id[26] = 1;                // banks
    id[27] = 0;                // version
    // Both sums run over the 14 halfwords before them and wrap at 16 bits. Here only 0x0001 and
    // 0x0100 are non-zero, so sum is 0x0101 and complement_sum is 0xFEF1.
    uint16_t sum = 0, complement_sum = 0;
    for (size_t i = 0; i < 28; i += 2) {
        auto half = static_cast<uint16_t>(id[i] << 8 | id[i + 1]);
        sum = static_cast<uint16_t>(sum + half);
        complement_sum = static_cast<uint16_t>(complement_sum + static_cast<uint16_t>(~half));
    }
    put_be16(&id[28], sum);
    put_be16(&id[30], complement_sum);
    for (uint32_t b : id_blocks) {
        std::copy(id.begin(), id.end(), image.begin() + static_cast<std::ptrdiff_t>(b * block_size));
    }

    uint8_t* inode = image.data() + inode_page * page_size;
    for (size_t unit = first_data_page; unit < num_pages; ++unit) {
        put_be16(&inode[unit * 2], free_page_unit);
    }
    // The checksum is the low byte of the sum over the entries of the data pages. 123 free entries
    // of 3 add up to 369, or 0x171, so 0x71 is stored.
    unsigned page_sum = 0;
    for (size_t i = first_data_page * 2; i < page_size; ++i) {
        page_sum += inode[i];
    }
    inode[1] = static_cast<uint8_t>(page_sum);
    // Copied after the checksum is in place, so that both pages are identical.
    std::memcpy(image.data() + inode_backup_page * page_size, inode, page_size);
}

void set_storage(const storage_t& storage) {
    StorageState& s = storage_state();
    std::lock_guard lock(s.mutex);
    // The callbacks are taken as a pair: if either is null, both fall back to the built-in image,
    // which keeps whatever was written to it earlier.
    if (storage.read != nullptr && storage.write != nullptr) {
        s.storage = storage;
    } else {
        s.storage = {builtin_read, builtin_write};
    }
    // The new storage may be blank, so the next block access has to check it again.
    s.checked = false;
}

void read_block(uint32_t addr, std::span<uint8_t, block_size> out) {
    StorageState& s = storage_state();
    // Held during the storage callback too, so a callback must not call back into read_block,
    // write_block or set_storage.
    std::lock_guard lock(s.mutex);
    check_formatted_locked(s);
    s.storage.read(addr, out);
}

void write_block(uint32_t addr, std::span<const uint8_t, block_size> data) {
    StorageState& s = storage_state();
    std::lock_guard lock(s.mutex);
    // The check must come before the write: one block written to a blank image would make it look
    // used, and it would never be formatted.
    check_formatted_locked(s);
    s.storage.write(addr, data);
}

} // namespace velmoor::pak
