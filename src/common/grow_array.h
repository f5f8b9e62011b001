// Growable array of bytes or 16-bit units that owns its storage. A failed
// allocation ends the run with the out-of-memory stop.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/exit_code.h"

template <typename T>
class GrowArray {
public:
    GrowArray() = default;
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;
    ~GrowArray() { std::free(data_); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

    // size += n; grows to max(size, capacity + capacity / 4 + 32).
    void grow(size_t n) {
        // The added elements are left uninitialised.
        size_ += n;
        if (size_ > capacity_) {
            // For example, capacity 0 grows to 32, then 72, then 122, unless the new size is
            // larger.
            size_t wanted = capacity_ + capacity_ / 4 + 32;
            if (wanted < size_) wanted = size_;
            T* p = static_cast<T*>(std::realloc(data_, wanted * sizeof(T)));
            // outOfMemory does not return, so data_ is never set to a failed result.
            if (p == nullptr) outOfMemory();
            data_ = p;
            capacity_ = wanted;
        }
    }
    // Shrinking keeps the storage. Growing past the capacity goes through grow, which sets the
    // size to n.
    void setSize(size_t n) {
        if (n > capacity_)
            grow(n - size_);
        else
            size_ = n;
    }
    void append(const T* items, size_t n) {
        // The old size is taken first because grow changes size_.
        size_t at = size_;
        grow(n);
        for (size_t i = 0; i < n; i++) data_[at + i] = items[i];
    }
    // Unlike setSize(0), this frees the storage.
    void reset() {
        std::free(data_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

private:
    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};
