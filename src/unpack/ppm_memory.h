// Memory of the PPM model: one heap whose size the stream chooses, split into
// a text area that grows upward and records coded bytes, and an area of
// 12-byte units for contexts and symbol arrays. Positions are 32-bit offsets
// from the heap start; 0 means none. The allocator's size classes, free
// lists, merging and its fallback into the text area decide where the model
// runs out of memory and restarts, and so are part of the stream format.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ppm {

// Fields inside the heap, read and written bytewise (they are not aligned).
inline uint32_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store16(uint8_t* p, uint32_t v) {
    uint16_t x = uint16_t(v);
    std::memcpy(p, &x, 2);
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

constexpr uint32_t kUnitSize = 12;
constexpr int kSizeClasses = 38;

// Units per size class: 1-4, 6-12 by 2, 15-24 by 3, 28-128 by 4.
struct SizeClassTables {
    uint8_t units[kSizeClasses];
    uint8_t toClass[128];  // entry n - 1: smallest class with at least n units
    constexpr SizeClassTables() : units(), toClass() {
        int c = 0;
        for (int u = 1; u <= 4; u++) units[c++] = uint8_t(u);
        for (int u = 6; u <= 12; u += 2) units[c++] = uint8_t(u);
        for (int u = 15; u <= 24; u += 3) units[c++] = uint8_t(u);
        for (int u = 28; u <= 128; u += 4) units[c++] = uint8_t(u);
        for (int n = 1, k = 0; n <= 128; n++) {
            if (units[k] < n) k++;
            toClass[n - 1] = uint8_t(k);
        }
    }
};
constexpr SizeClassTables kClasses{};

class PpmMemory {
public:
    PpmMemory() = default;
    ~PpmMemory() { freeMemory(); }
    PpmMemory(const PpmMemory&) = delete;
    PpmMemory& operator=(const PpmMemory&) = delete;

    // Heap of `bytes` (the stream gives whole MiB; tests may use any size
    // from 2 KiB on). The same size keeps the heap. False: no memory.
    bool startBytes(uint32_t bytes);
    bool startMemory(uint32_t mib) { return mib >= 1 && mib <= 256 && startBytes(mib << 20); }
    void freeMemory();
    bool hasHeap() const { return heap_ != nullptr; }
    uint32_t size() const { return size_; }
    // Bytes allocated for the heap (0 without one).
    size_t allocated() const { return heap_ ? size_t(size_) + kSlack : 0; }

    // Lays the heap out afresh; every model restart.
    void initMemory();

    uint32_t allocContext() {
        if (highUnit != lowUnit) return highUnit -= kUnitSize;
        if (freeList_[0] != 0) return pop(0);
        return allocUnitsSlow(0);
    }
    // n = 1..128 units.
    uint32_t allocUnits(uint32_t n) {
        const int c = kClasses.toClass[n - 1];
        if (freeList_[c] != 0) return pop(c);
        const uint32_t bytes = kUnitSize * kClasses.units[c];
        if (highUnit - lowUnit >= bytes) {
            uint32_t r = lowUnit;
            lowUnit += bytes;
            return r;
        }
        return allocUnitsSlow(c);
    }
    // Grows a block of n units to n + 1; 0 when there is no room (the old
    // block stays in use).
    uint32_t expandUnits(uint32_t block, uint32_t n);
    // Shrinks a block of n units to m < n.
    uint32_t shrinkUnits(uint32_t block, uint32_t n, uint32_t m);
    void freeUnits(uint32_t block, uint32_t n) { push(block, kClasses.toClass[n - 1]); }

    uint8_t* base() const { return heap_; }
    uint8_t* at(uint32_t pos) const { return heap_ + pos; }

    // Layout, as positions.
    uint32_t heapEnd = 0;     // highest position a context may start at
    uint32_t textPos = 0;     // next free byte of the text area
    uint32_t unitsStart = 0;  // lower end of the unit area
    uint32_t lowUnit = 0;
    uint32_t highUnit = 0;

    // Copies another heap's layout and used parts (the text area up to
    // textPos and the unit area without the gap between lowUnit and
    // highUnit). False: no memory for the copy.
    bool copyUsedFrom(const PpmMemory& other);

private:
    // Bytes past the heap, zero: the merge reads the mark of the unit that
    // follows the topmost one, and a context at heapEnd ends inside them.
    static constexpr uint32_t kSlack = 16;

    uint32_t pop(int c) {
        uint32_t node = freeList_[c];
        std::memcpy(&freeList_[c], heap_ + node, 4);
        return node;
    }
    void push(uint32_t node, int c) {
        std::memcpy(heap_ + node, &freeList_[c], 4);
        freeList_[c] = node;
    }
    uint32_t allocUnitsSlow(int c);
    void splitBlock(uint32_t block, int from, int to);
    void mergeFreeBlocks();

    uint8_t* heap_ = nullptr;
    uint32_t size_ = 0;
    uint32_t freeList_[kSizeClasses] = {};
    uint8_t mergeCountdown_ = 0;
};

}  // namespace ppm
