#include "zarnet/saves.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "saves_state.hpp"

namespace zarnet::saves {

namespace {

std::size_t copy_in(std::span<std::uint8_t> image, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    if (offset >= image.size()) {
        return 0;
    }
    std::size_t n = std::min(bytes.size(), image.size() - offset);
    std::memcpy(image.data() + offset, bytes.data(), n);
    return n;
}

std::size_t copy_out(std::span<const std::uint8_t> image, std::uint32_t offset, std::span<std::uint8_t> out) {
    std::size_t n = offset >= image.size() ? 0 : std::min(out.size(), image.size() - offset);
    if (n != 0) {
        std::memcpy(out.data(), image.data() + offset, n);
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::uint8_t{0});
    return n;
}

std::size_t write_image(SaveImage& image, std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    SaveState& s = state();
    std::size_t n;
    {
        std::lock_guard lock(s.mutex);
        n = copy_in(image.bytes, offset, bytes);
        if (n != 0) {
            ++image.changes;
        }
    }
    if (n != 0) {
        s.wake.notify_all();
    }
    return n;
}

std::size_t read_image(const SaveImage& image, std::uint32_t offset, std::span<std::uint8_t> out) {
    SaveState& s = state();
    std::lock_guard lock(s.mutex);
    return copy_out(image.bytes, offset, out);
}

} // namespace

SaveState& state() {
    static SaveState s;
    return s;
}

std::size_t sram_written(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    return write_image(state().sram, offset, bytes);
}

std::size_t read_sram(std::uint32_t offset, std::span<std::uint8_t> out) {
    return read_image(state().sram, offset, out);
}

std::size_t pak_written(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    return write_image(state().pak, offset, bytes);
}

std::size_t read_pak(std::uint32_t offset, std::span<std::uint8_t> out) {
    return read_image(state().pak, offset, out);
}

} // namespace zarnet::saves
