// Filter definitions and pending invocations of one stream: parsing the
// filter records of the packed data, and running a pending invocation with
// its definition's kept global data.
#pragma once
#include <cstdint>

#include "common/grow_array.h"
#include "unpack/filter_program.h"
#include "unpack/filter_vm.h"

constexpr uint32_t kMaxFilterDefinitions = 1025;
constexpr uint32_t kFilterRecordBufferSize = 0x8000;
// Invocations waiting at once: blocks of 512 bytes over the whole window.
// Each holds copies of static and global data, and a record may name a block
// that is never reached, so a stream may not queue more.
constexpr uint32_t kMaxPendingFilters = 0x400000 / 512;

class FilterSet {
public:
    FilterSet() = default;
    ~FilterSet();
    FilterSet(const FilterSet&) = delete;
    FilterSet& operator=(const FilterSet&) = delete;

    // Parses a record (first byte + record bytes) and queues an invocation
    // whose block starts relative to writePos. False on a bad record or when
    // kMaxPendingFilters invocations are waiting; then nothing is queued.
    bool addFilter(uint8_t firstByte, const uint8_t* record, uint32_t length, uint32_t writePos,
                   uint32_t flushedPos);
    void reset();

    size_t pendingCount() const { return pending_.size(); }
    // Slot i of the pending list; nullptr for an empty slot.
    FilterEntry* pending(size_t i) { return pending_[i]; }
    // Runs a pending invocation over the block already copied to the machine
    // memory at 0 and frees its slot; the output stays valid until the next run.
    void run(size_t slot, uint64_t bytesWritten, uint8_t** data, uint32_t* size);

    FilterMachine& machine() { return machine_; }
    bool machineReady() const { return machine_.ready(); }
    size_t definitionCount() const { return filters_.size(); }

private:
    void release(FilterEntry* e);

    FilterMachine machine_;
    GrowArray<FilterEntry*> filters_;
    GrowArray<FilterEntry*> pending_;
    GrowArray<uint32_t> oldFilterLengths_;
    uint32_t lastFilter_ = 0;
    uint8_t* record_ = nullptr;  // kFilterRecordBufferSize + kBitReaderSlack
    uint32_t recordUsed_ = 0;    // bytes that may hold an older record
};
