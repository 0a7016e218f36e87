// A bounded queue between exactly one producer thread and one consumer thread that
// neither locks nor allocates after construction: the hand-over between the user
// interface and the audio thread. Elements are copied in and out whole.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace kavu {

template <typename T, size_t Capacity>
class SpscQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "the capacity is a power of two");
    static_assert(std::is_trivially_copyable_v<T>, "elements are plain values");

public:
    // Producer side; false when the queue is full (the element is not taken).
    bool push(const T& value) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == Capacity) return false;
        slots_[tail & (Capacity - 1)] = value;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    // Consumer side; false when the queue is empty.
    bool pop(T* value) {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        *value = slots_[head & (Capacity - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<T, Capacity> slots_{};
    // Apart, so that the two threads do not share a cache line.
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};

}  // namespace kavu
