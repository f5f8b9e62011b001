/*
 * Allocator for the PPM model's heap. startBytes sizes the heap and keeps it when the size is
 * unchanged. initMemory puts a text area of about one eighth at the bottom and a unit area above
 * it. The header's inline allocators take units from the gap between lowUnit and highUnit, or from
 * the class free lists. When both fail, allocUnitsSlow merges free blocks, splits a bigger one, or
 * takes units from the top of the text area. A free block keeps its list link in its first four
 * bytes.
 */
#include "unpack/ppm_memory.h"

#include <cstdlib>

namespace ppm {

namespace {

// Work-list node of the merge, inside a free block: mark, unit count, links.
constexpr uint16_t kFreeMark = 0xFFFF;

}  // namespace

bool PpmMemory::startBytes(uint32_t bytes) {
    if (heap_ != nullptr && bytes == size_) return true;
    freeMemory();
    // Outside 2 KiB to 256 MiB the call fails and leaves no heap, because freeMemory already ran.
    if (bytes < 2048 || bytes > (256u << 20)) return false;
    heap_ = static_cast<uint8_t*>(std::malloc(size_t(bytes) + kSlack));
    if (heap_ == nullptr) return false;
    size_ = bytes;
    heapEnd = bytes / kUnitSize * kUnitSize;
    std::memset(heap_ + bytes, 0, kSlack);
    return true;
}

void PpmMemory::freeMemory() {
    std::free(heap_);
    heap_ = nullptr;
    size_ = 0;
    heapEnd = textPos = unitsStart = lowUnit = highUnit = 0;
}

void PpmMemory::initMemory() {
    std::memset(freeList_, 0, sizeof(freeList_));
    textPos = 0;
    // With 1 MiB, u = 1048576 / 96 = 10922, so the unit area takes 7 * 12 * 10922 = 917448 bytes
    // and unitsStart = 131128. Contexts grow down from highUnit and other units grow up from
    // lowUnit.
    const uint32_t u = size_ / 8 / kUnitSize;
    unitsStart = lowUnit = size_ - 7 * kUnitSize * u;
    highUnit = size_;
    mergeCountdown_ = 0;
}

uint32_t PpmMemory::allocUnitsSlow(int c) {
    // The merge runs on the first slow call after initMemory. It runs again once the countdown is
    // back at zero, and only calls that reach the text-area fallback lower it.
    if (mergeCountdown_ == 0) {
        mergeCountdown_ = 255;
        mergeFreeBlocks();
        if (freeList_[c] != 0) return pop(c);
    }
    // Otherwise the smallest bigger class that has a free block is split: the front serves the
    // request and the tail goes back to the free lists.
    for (int i = c + 1; i < kSizeClasses; i++) {
        if (freeList_[i] != 0) {
            uint32_t block = pop(i);
            splitBlock(block, i, c);
            return block;
        }
    }
    mergeCountdown_--;
    const uint32_t need = kUnitSize * kClasses.units[c];
    // Units come off the top of the text area only while more than need bytes stay above textPos;
    // 0 means the model is out of memory.
    if (unitsStart - textPos > need) return unitsStart -= need;
    return 0;
}

void PpmMemory::splitBlock(uint32_t block, int from, int to) {
    uint32_t d = uint32_t(kClasses.units[from] - kClasses.units[to]);
    uint32_t rest = block + kUnitSize * kClasses.units[to];
    // Classes are at most 4 units apart, so the tail is one class below d plus a rest of 1 to 3
    // units, and classes 0 to 2 hold such rests exactly. For example, d = 127 gives a 124-unit
    // piece and a 3-unit piece.
    int c = kClasses.toClass[d - 1];
    if (kClasses.units[c] != d) {
        c--;
        push(rest, c);
        rest += kUnitSize * kClasses.units[c];
        d -= kClasses.units[c];
    }
    push(rest, kClasses.toClass[d - 1]);
}

uint32_t PpmMemory::expandUnits(uint32_t block, uint32_t n) {
    const int c0 = kClasses.toClass[n - 1];
    // If n and n + 1 fall in one class the block already has room, e.g. n = 5 in the 6-unit class.
    if (c0 == kClasses.toClass[n]) return block;
    uint32_t bigger = allocUnits(n + 1);
    if (bigger != 0) {
        std::memcpy(heap_ + bigger, heap_ + block, kUnitSize * n);
        push(block, c0);
    }
    return bigger;
}

uint32_t PpmMemory::shrinkUnits(uint32_t block, uint32_t n, uint32_t m) {
    const int c0 = kClasses.toClass[n - 1];
    const int c1 = kClasses.toClass[m - 1];
    if (c0 == c1) return block;
    // A free block of the smaller class is used first; without one, the block stays where it is
    // and splitBlock frees its tail.
    if (freeList_[c1] != 0) {
        uint32_t smaller = pop(c1);
        std::memcpy(heap_ + smaller, heap_ + block, kUnitSize * m);
        push(block, c0);
        return smaller;
    }
    splitBlock(block, c0, c1);
    return block;
}

void PpmMemory::mergeFreeBlocks() {
    // The work list's head lives in the zeroed bytes past the heap; its mark
    // is 0, so no block ever merges with it.
    const uint32_t head = size_;
    uint8_t* const h = heap_;
    auto next = [h](uint32_t b) { return load32(h + b + 4); };
    auto prev = [h](uint32_t b) { return load32(h + b + 8); };
    auto setNext = [h](uint32_t b, uint32_t v) { store32(h + b + 4, v); };
    auto setPrev = [h](uint32_t b, uint32_t v) { store32(h + b + 8, v); };
    auto unlink = [&](uint32_t b) {
        setNext(prev(b), next(b));
        setPrev(next(b), prev(b));
    };

    // Zeroes the first byte of the gap so its start never reads as a free mark when the block
    // below it tries to merge.
    if (lowUnit != highUnit) h[lowUnit] = 0;
    store16(h + head, 0);
    setNext(head, head);
    setPrev(head, head);
    for (int c = 0; c < kSizeClasses; c++) {
        while (freeList_[c] != 0) {
            uint32_t b = pop(c);
            uint32_t first = next(head);
            setNext(b, first);
            setPrev(b, head);
            setPrev(first, b);
            setNext(head, b);
            store16(h + b, kFreeMark);
            store16(h + b + 2, kClasses.units[c]);
        }
    }
    // Absorbs each following block that carries the mark, while the total still fits the 16-bit
    // count; absorbed blocks are unlinked so they are not visited again.
    for (uint32_t b = next(head); b != head; b = next(b)) {
        uint32_t n = load16(h + b + 2);
        for (;;) {
            uint32_t after = b + kUnitSize * n;
            if (load16(h + after) != kFreeMark) break;
            uint32_t more = load16(h + after + 2);
            if (n + more >= 0x10000) break;
            unlink(after);
            n += more;
            store16(h + b + 2, uint16_t(n));
        }
    }
    while (next(head) != head) {
        uint32_t b = next(head);
        unlink(b);
        uint32_t n = load16(h + b + 2);
        // Large blocks go out in 128-unit pieces. A rest with no exact class is split as in
        // splitBlock, e.g. 5 units become 4 at b and 1 at b + 48.
        for (; n > 128; n -= 128, b += 128 * kUnitSize) push(b, kSizeClasses - 1);
        int c = kClasses.toClass[n - 1];
        if (kClasses.units[c] != n) {
            c--;
            uint32_t k = n - kClasses.units[c];
            push(b + kUnitSize * (n - k), int(k - 1));
        }
        push(b, c);
    }
    // Puts the slack back to zero, which the next merge and contexts at heapEnd depend on.
    std::memset(h + head, 0, kSlack);
}

bool PpmMemory::copyUsedFrom(const PpmMemory& other) {
    if (other.heap_ == nullptr) {
        freeMemory();
        return true;
    }
    if (!startBytes(other.size_)) return false;
    heapEnd = other.heapEnd;
    textPos = other.textPos;
    unitsStart = other.unitsStart;
    lowUnit = other.lowUnit;
    highUnit = other.highUnit;
    std::memcpy(freeList_, other.freeList_, sizeof(freeList_));
    mergeCountdown_ = other.mergeCountdown_;
    // The text area is copied up to and including the byte at textPos.
    std::memcpy(heap_, other.heap_, size_t(textPos) + 1);
    std::memcpy(heap_ + unitsStart, other.heap_ + unitsStart, lowUnit - unitsStart);
    std::memcpy(heap_ + highUnit, other.heap_ + highUnit, size_ - highUnit);
    return true;
}

}  // namespace ppm
