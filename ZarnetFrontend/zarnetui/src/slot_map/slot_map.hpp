// A slot map with 32-bit keys: stable storage for UI contexts and for the
// resources of each context.
//
// Key layout: bits 0-11 slot within a page, 12-19 page, 20-29 version of the
// slot, 30-31 left to the owner (the UI sets bit 30 on element ids); a key
// with bit 31 set never resolves, so the all-ones id means "none".
//
// Pages hold 4096 slots and are never moved or freed while the map lives, so a
// value's address is stable for as long as it is stored. Erasing a slot bumps
// its version, so keys of erased values never resolve again. Versions start at
// 1 (no key of a live value is 0) and a slot whose next version would not fit
// in ten bits is retired for good instead of wrapping back to an old key.
// Freed slots are reused first in, first out, but only while more than 64 of
// them wait; otherwise a new slot is appended.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zarnetui::slot_map {

inline constexpr uint32_t kPageBits = 12;
inline constexpr uint32_t kPageSize = 1u << kPageBits;
inline constexpr uint32_t kMaxPages = 256;
inline constexpr uint32_t kIndexMask = (1u << 20) - 1;
inline constexpr uint32_t kVersionShift = 20;
inline constexpr uint32_t kVersionMask = (1u << 10) - 1;
inline constexpr uint32_t kMinFreeIndices = 64;
inline constexpr uint32_t kFirstVersion = 1;

constexpr uint32_t key_index(uint32_t key) { return key & kIndexMask; }
constexpr uint32_t key_version(uint32_t key) { return (key >> kVersionShift) & kVersionMask; }
constexpr uint32_t make_key(uint32_t index, uint32_t version) { return (version << kVersionShift) | index; }

template <typename T>
class SlotMap {
public:
    SlotMap() = default;
    SlotMap(const SlotMap&) = delete;
    SlotMap& operator=(const SlotMap&) = delete;

    // Stores a new value and returns its key. Throws std::length_error when
    // every one of the 2^20 slots is taken or retired.
    template <typename... Args>
    uint32_t emplace(Args&&... args) {
        const uint32_t index = take_index();
        Slot& slot = slot_at(index);
        slot.value.emplace(std::forward<Args>(args)...);
        ++size_;
        return make_key(index, slot.version);
    }

    // The value of a key, or null when the key does not resolve.
    T* get(uint32_t key) {
        Slot* slot = resolve(key);
        return slot ? &*slot->value : nullptr;
    }
    const T* get(uint32_t key) const { return const_cast<SlotMap*>(this)->get(key); }
    bool contains(uint32_t key) const { return get(key) != nullptr; }

    // Moves the value out and frees its slot (new version); empty when the key
    // does not resolve. The caller destroys the value after the map is
    // consistent again, so its destructor may use the map.
    std::optional<T> take(uint32_t key) {
        Slot* slot = resolve(key);
        if (!slot) return std::nullopt;
        std::optional<T> out(std::move(*slot->value));
        slot->value.reset();
        release(key_index(key), *slot);
        return out;
    }
    bool erase(uint32_t key) { return take(key).has_value(); }

    // Calls f(key, value) for every stored value in slot order. `f` must not
    // add or remove values.
    template <typename F>
    void for_each(F&& f) {
        for (uint32_t index = 0; index < next_index_; ++index) {
            Slot& slot = slot_at(index);
            if (slot.value) f(make_key(index, slot.version), *slot.value);
        }
    }

    // Destroys every value and releases the pages.
    void clear() {
        std::vector<std::unique_ptr<Slot[]>> pages = std::move(pages_);
        pages_.clear();
        free_.clear();
        next_index_ = 0;
        size_ = 0;
        pages.clear();
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    struct Slot {
        std::optional<T> value;
        uint32_t version = kFirstVersion;
    };

    Slot& slot_at(uint32_t index) { return pages_[index >> kPageBits][index & (kPageSize - 1)]; }

    Slot* resolve(uint32_t key) {
        if (key >> 31) return nullptr;
        const uint32_t index = key_index(key);
        if (index >= next_index_) return nullptr;
        Slot& slot = slot_at(index);
        if (!slot.value || slot.version != key_version(key)) return nullptr;
        return &slot;
    }

    uint32_t take_index() {
        const bool can_append = next_index_ < kPageSize * kMaxPages;
        if (!free_.empty() && (free_.size() > kMinFreeIndices || !can_append)) {
            const uint32_t index = free_.front();
            free_.pop_front();
            return index;
        }
        if (!can_append) throw std::length_error("slot map is full");
        if ((next_index_ >> kPageBits) == pages_.size()) pages_.push_back(std::make_unique<Slot[]>(kPageSize));
        return next_index_++;
    }

    void release(uint32_t index, Slot& slot) {
        --size_;
        if (slot.version == kVersionMask) return;  // retired: its next version would wrap to a used key
        ++slot.version;
        free_.push_back(index);
    }

    std::vector<std::unique_ptr<Slot[]>> pages_;
    std::deque<uint32_t> free_;
    uint32_t next_index_ = 0;
    std::size_t size_ = 0;
};

}  // namespace zarnetui::slot_map
