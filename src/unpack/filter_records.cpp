/*
 * Parses filter records into definitions and pending invocations, and runs one invocation on
 * request. addFilter decodes a record from a zero-padded private copy, picks or creates the
 * definition it refers to, fills a fresh invocation's registers and global area, and queues it in
 * pending_. run restores the definition's kept global bytes into the invocation, executes it on
 * machine_, saves the bytes past the fixed area back into the definition, then frees the
 * invocation and leaves its slot null. filters_ and oldFilterLengths_ are indexed together by
 * definition number, and lastFilter_ carries the current number between records.
 */
#include "unpack/filter_records.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/exit_code.h"

FilterSet::~FilterSet() {
    reset();
    filters_.reset();
    pending_.reset();
    std::free(record_);
}

void FilterSet::release(FilterEntry* e) { delete e; }

// Frees every definition and invocation and forgets the last lengths. The machine and the record
// buffer are kept for later records.
void FilterSet::reset() {
    for (size_t i = 0; i < filters_.size(); i++) release(filters_[i]);
    for (size_t i = 0; i < pending_.size(); i++) release(pending_[i]);
    filters_.setSize(0);
    pending_.setSize(0);
    oldFilterLengths_.setSize(0);
    lastFilter_ = 0;
}

bool FilterSet::addFilter(uint8_t firstByte, const uint8_t* record, uint32_t length, uint32_t writePos,
                          uint32_t flushedPos) {
    // The machine and the record buffer are set up on the first record. record_ is allocated once
    // with slack after it and reused for every later record.
    if (!machine_.init()) outOfMemory();
    if (record_ == nullptr) {
        record_ = static_cast<uint8_t*>(std::calloc(kFilterRecordBufferSize + kBitReaderSlack, 1));
        if (record_ == nullptr) outOfMemory();
    }
    // Bits past the record are not defined by the format; make them zeros
    // so that a short record reads the same every time.
    if (length > kFilterRecordBufferSize) length = kFilterRecordBufferSize;
    // A record of length 0 (a 16-bit length of 0) may come without bytes.
    if (length > 0) std::memcpy(record_, record, length);
    // Only the tail the previous record dirtied needs clearing; calloc zeroed the rest. Example:
    // previous record 40 bytes, this one 10, so bytes 10..39 are zeroed.
    if (recordUsed_ > length) std::memset(record_ + length, 0, recordUsed_ - length);
    recordUsed_ = length;
    BitReader in{0, 0, record_};

    uint32_t k = lastFilter_;
    // With bit 0x80 the record names its definition: 0 discards all definitions and starts again
    // at 0, and m selects m-1. Without it the last definition is reused.
    if (firstByte & 0x80) {
        uint32_t m = FilterMachine::readNumber(in);
        if (m == 0) {
            reset();
            k = 0;
        } else {
            k = m - 1;
        }
    }
    // k equal to the count means a new definition; anything larger is rejected.
    if (k > filters_.size() || k > oldFilterLengths_.size()) return false;
    lastFilter_ = k;
    bool isNew = k == filters_.size();

    FilterEntry* invocation = new (std::nothrow) FilterEntry;
    if (invocation == nullptr) outOfMemory();
    FilterEntry* definition = nullptr;
    if (isNew) {
        if (k > kMaxFilterDefinitions - 1) {
            release(invocation);
            return false;
        }
        definition = new (std::nothrow) FilterEntry;
        if (definition == nullptr) outOfMemory();
        // Both lists grow by one here, so a definition and its last length share an index.
        filters_.append(&definition, 1);
        uint32_t zero = 0;
        oldFilterLengths_.append(&zero, 1);
    } else {
        definition = filters_[k];
        // Each reuse bumps the count, which the invocation copies and later passes in register 5.
        definition->execCount++;
    }
    invocation->parentIndex = k;
    invocation->execCount = definition->execCount;

    uint32_t s = FilterMachine::readNumber(in);
    // The offset counts from the write position, is raised by 258 under 0x40, and wraps in the 4
    // MiB window. Example: writePos 0x3FFF00 and s 0x200 give 0x100.
    if (firstByte & 0x40) s += 258;
    invocation->blockStart = (writePos + s) & 0x3FFFFF;
    invocation->blockLength = (firstByte & 0x20) ? FilterMachine::readNumber(in)
                              : (k < oldFilterLengths_.size() ? oldFilterLengths_[k] : 0);
    // Example: writePos 100, flushedPos 150, s 60: the forward distance 50 is at most 60, so
    // nextWindow is set.
    invocation->nextWindow = flushedPos != writePos && ((flushedPos - writePos) & 0x3FFFFF) <= s;
    oldFilterLengths_[k] = invocation->blockLength;

    FilterProgram& program = invocation->program;
    // Defaults are r3 = global address, r4 = block length, r5 = execution count. Bit 0x10 gives a
    // 7-bit mask whose set bits read a replacement for that register.
    std::memset(program.initRegisters, 0, sizeof(program.initRegisters));
    program.initRegisters[3] = kFilterGlobalAddr;
    program.initRegisters[4] = invocation->blockLength;
    program.initRegisters[5] = invocation->execCount;
    if (firstByte & 0x10) {
        uint32_t mask = in.getBits(7);
        for (int i = 0; i < 7; i++)
            if (mask & (1u << i)) program.initRegisters[i] = FilterMachine::readNumber(in);
    }

    bool ok = true;
    if (isNew) {
        uint32_t codeSize = FilterMachine::readNumber(in);
        // Code must be 1..0xFFFF bytes. Each byte is read only while more than 3 bytes stay before
        // the buffer end.
        if (codeSize == 0 || codeSize >= 0x10000) {
            ok = false;
        } else {
            GrowArray<uint8_t> code;
            code.setSize(codeSize);
            for (uint32_t i = 0; i < codeSize && ok; i++) {
                if (in.bytePos + 3 >= int32_t(kFilterRecordBufferSize)) ok = false;
                else code[i] = uint8_t(in.getBits(8));
            }
            if (ok) machine_.prepareProgram(code.data(), codeSize, definition->program);
        }
    }
    if (ok) {
        // The invocation runs the definition's commands. Static data is copied only when it is
        // nonempty and smaller than the global size.
        program.sharedCommands = &definition->program.commands;
        size_t staticSize = definition->program.staticData.size();
        if (staticSize > 0 && staticSize < kFilterGlobalSize)
            program.staticData.append(definition->program.staticData.data(), staticSize);

        program.globalData.setSize(kFilterFixedGlobalSize);
        uint8_t* g = program.globalData.data();
        std::memset(g, 0, kFilterFixedGlobalSize);
        // Fixed area layout: the seven registers at 0x00..0x1B, block length at 0x1C, execution
        // count at 0x2C.
        for (int i = 0; i < 7; i++) storeLe32(g + 4 * i, program.initRegisters[i]);
        storeLe32(g + 0x1C, invocation->blockLength);
        storeLe32(g + 0x2C, invocation->execCount);

        // Bit 0x08 appends up to kFilterMaxKeptGlobal bytes after the fixed area.
        if (firstByte & 0x08) {
            if (in.bytePos + 3 >= int32_t(kFilterRecordBufferSize)) {
                ok = false;
            } else {
                uint32_t extra = FilterMachine::readNumber(in);
                if (extra > kFilterMaxKeptGlobal) {
                    ok = false;
                } else {
                    program.globalData.setSize(kFilterFixedGlobalSize + extra);
                    g = program.globalData.data();
                    for (uint32_t i = 0; i < extra && ok; i++) {
                        if (in.bytePos + 3 >= int32_t(kFilterRecordBufferSize)) ok = false;
                        else g[kFilterFixedGlobalSize + i] = uint8_t(in.getBits(8));
                    }
                }
            }
        }
    }
    if (!ok) {
        // The definition (if new) stays, as the record created it; the
        // invocation is dropped so that no half-parsed filter ever runs.
        release(invocation);
        return false;
    }

    // Compact the pending list and queue the invocation after the kept ones.
    size_t kept = 0;
    // run leaves null slots; this packs the rest in their original order.
    for (size_t i = 0; i < pending_.size(); i++)
        if (pending_[i] != nullptr) pending_[kept++] = pending_[i];
    pending_.setSize(kept);
    if (kept >= kMaxPendingFilters) {
        release(invocation);
        return false;
    }
    pending_.append(&invocation, 1);
    return true;
}

void FilterSet::run(size_t slot, uint64_t bytesWritten, uint8_t** data, uint32_t* size) {
    FilterEntry* entry = pending_[slot];
    FilterEntry* definition = filters_[entry->parentIndex];
    FilterProgram& program = entry->program;
    GrowArray<uint8_t>& kept = definition->program.globalData;
    // Bytes past the fixed area that an earlier run left in the definition are restored for this
    // run.
    if (kept.size() > kFilterFixedGlobalSize) {
        program.globalData.setSize(kept.size());
        std::memcpy(program.globalData.data() + kFilterFixedGlobalSize, kept.data() + kFilterFixedGlobalSize,
                    kept.size() - kFilterFixedGlobalSize);
    }
    if (!program.globalData.empty()) {
        // The 64-bit output count goes into register 6 truncated, and at 0x24/0x28 as its low and
        // high halves.
        program.initRegisters[6] = uint32_t(bytesWritten);
        storeLe32(program.globalData.data() + 0x24, uint32_t(bytesWritten));
        storeLe32(program.globalData.data() + 0x28, uint32_t(bytesWritten >> 32));
        machine_.runProgram(program);
    } else {
        // With no global data the result is zero bytes at the machine's memory.
        program.filteredData = machine_.memory();
        program.filteredSize = 0;
    }
    // Whatever the program left past the fixed area is kept for the next invocation of this
    // definition. With nothing left, the kept bytes are cleared.
    if (program.globalData.size() > kFilterFixedGlobalSize) {
        if (kept.size() < program.globalData.size()) kept.setSize(program.globalData.size());
        std::memcpy(kept.data() + kFilterFixedGlobalSize, program.globalData.data() + kFilterFixedGlobalSize,
                    program.globalData.size() - kFilterFixedGlobalSize);
    } else {
        kept.setSize(0);
    }
    *data = program.filteredData;
    *size = program.filteredSize;
    // The slot is nulled, not removed, so the slot numbers of the other pending filters stay valid
    // until addFilter compacts the list.
    release(entry);
    pending_[slot] = nullptr;
}
