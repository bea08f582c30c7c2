// Guest memory as the renderer sees it (32-bit words in host byte order: a
// console byte at A lies at A ^ 3, a halfword at A ^ 2) and an assembler for
// display lists and console matrices written into it.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace lumir_test {

class GuestImage {
public:
    explicit GuestImage(size_t size) : bytes(size, 0) {}
    uint8_t *data() { return bytes.data(); }
    size_t size() const { return bytes.size(); }

    void write8(uint32_t address, uint8_t value) { bytes.at(address ^ 3) = value; }
    void write16(uint32_t address, uint16_t value) { std::memcpy(&bytes.at(address ^ 2), &value, 2); }
    void write32(uint32_t address, uint32_t value) { std::memcpy(&bytes.at(address), &value, 4); }
    uint32_t read32(uint32_t address) const {
        uint32_t v;
        std::memcpy(&v, &bytes.at(address), 4);
        return v;
    }
    // Bytes in console order starting at `address`.
    void writeConsoleBytes(uint32_t address, const std::vector<uint8_t> &values) {
        for (size_t i = 0; i < values.size(); i++) write8(uint32_t(address + i), values[i]);
    }
    // A console 15.16 matrix: 16 integer halves, then 16 fraction halves,
    // row by row.
    void writeMatrix(uint32_t address, const double (&values)[4][4]) {
        for (int i = 0; i < 16; i++) {
            const uint32_t fixed = uint32_t(int32_t(values[i / 4][i % 4] * 65536.0));
            write16(address + 2 * i, uint16_t(fixed >> 16));
            write16(address + 32 + 2 * i, uint16_t(fixed));
        }
    }

    // Sixteen host floats, row by row (the extended commands' matrices).
    void writeFloatMatrix(uint32_t address, const float (&values)[4][4]) {
        (void)bytes.at(address + sizeof(values) - 1);
        std::memcpy(&bytes.at(address), values, sizeof(values));
    }
    // A 16-byte vertex: position, flag 0, texture coordinates (10.5) and
    // colour (or normal and alpha).
    void writeVertex(uint32_t address, int16_t x, int16_t y, int16_t z, int16_t s, int16_t t,
                     const std::vector<uint8_t> &rgba) {
        write16(address, uint16_t(x));
        write16(address + 2, uint16_t(y));
        write16(address + 4, uint16_t(z));
        write16(address + 6, 0);
        write16(address + 8, uint16_t(s));
        write16(address + 10, uint16_t(t));
        writeConsoleBytes(address + 12, rgba);
    }
    // A console viewport: scale and translation in the console's units
    // (x, y quarter pixels; z 1/1024 of the depth range per unit).
    void writeViewport(uint32_t address, int16_t sx, int16_t sy, int16_t sz, int16_t tx, int16_t ty, int16_t tz) {
        const int16_t values[8] = {sx, sy, sz, 0, tx, ty, tz, 0};
        for (uint32_t i = 0; i < 8; i++) write16(address + 2 * i, uint16_t(values[i]));
    }
    // A directional light record: colour, its copy, the direction.
    void writeLight(uint32_t address, const std::vector<uint8_t> &rgb, const std::vector<int8_t> &direction) {
        writeConsoleBytes(address, {rgb[0], rgb[1], rgb[2], 0, rgb[0], rgb[1], rgb[2], 0});
        writeConsoleBytes(address + 8,
                          {uint8_t(direction[0]), uint8_t(direction[1]), uint8_t(direction[2]), 0, 0, 0, 0, 0});
    }

private:
    std::vector<uint8_t> bytes;
};

// Writes commands one after another from a start address.
class DisplayListAssembler {
public:
    DisplayListAssembler(GuestImage &image, uint32_t start) : image(image), cursor(start) {}
    uint32_t address() const { return cursor; }
    DisplayListAssembler &operator()(uint32_t w0, uint32_t w1 = 0) {
        image.write32(cursor, w0);
        image.write32(cursor + 4, w1);
        cursor += 8;
        return *this;
    }

private:
    GuestImage &image;
    uint32_t cursor;
};

} // namespace lumir_test
