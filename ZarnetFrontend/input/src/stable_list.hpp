// A list whose elements never move: readers index it without a lock while one
// writer at a time appends.
//
// Storage is a fixed directory of segments of doubling size (32, 64, 128, ...);
// a segment, once allocated, lives until clear(). An append constructs the
// element in place and then publishes the new size with release order, so a
// reader that checks `index < size()` (acquire) sees a fully built element.
// Elements are never removed during a run.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <new>
#include <utility>

namespace zarnetinput::detail {

template <typename T>
class StableList {
public:
    StableList() = default;
    StableList(const StableList&) = delete;
    StableList& operator=(const StableList&) = delete;
    ~StableList() { clear(); }

    size_t size() const { return size_.load(std::memory_order_acquire); }

    // `index` must be below size().
    T& operator[](size_t index) const {
        auto [segment, offset] = locate(index);
        return segments_[segment].load(std::memory_order_acquire)[offset];
    }

    // Callers serialise appends. Returns the new element's index.
    template <typename... Args>
    size_t emplace_back(Args&&... args) {
        size_t index = size_.load(std::memory_order_relaxed);
        auto [segment, offset] = locate(index);
        T* storage = segments_[segment].load(std::memory_order_relaxed);
        if (storage == nullptr) {
            storage = static_cast<T*>(::operator new(sizeof(T) * segment_capacity(segment),
                                                     std::align_val_t{alignof(T)}));
            segments_[segment].store(storage, std::memory_order_release);
        }
        new (storage + offset) T(std::forward<Args>(args)...);
        size_.store(index + 1, std::memory_order_release);
        return index;
    }

    // Destroys every element; no other thread may use the list meanwhile.
    void clear() {
        size_t count = size_.load(std::memory_order_relaxed);
        for (size_t i = 0; i < count; ++i) {
            (*this)[i].~T();
        }
        for (auto& segment : segments_) {
            if (T* storage = segment.load(std::memory_order_relaxed)) {
                ::operator delete(storage, std::align_val_t{alignof(T)});
                segment.store(nullptr, std::memory_order_relaxed);
            }
        }
        size_.store(0, std::memory_order_release);
    }

private:
    static constexpr size_t first_segment_bits = 5;
    static constexpr size_t segment_count = 40;

    static size_t segment_capacity(size_t segment) { return size_t{1} << (first_segment_bits + segment); }

    static std::pair<size_t, size_t> locate(size_t index) {
        size_t biased = (index >> first_segment_bits) + 1;
        size_t segment = static_cast<size_t>(std::bit_width(biased)) - 1;
        size_t start = ((size_t{1} << segment) - 1) << first_segment_bits;
        return {segment, index - start};
    }

    mutable std::array<std::atomic<T*>, segment_count> segments_{};
    std::atomic<size_t> size_{0};
};

} // namespace zarnetinput::detail
