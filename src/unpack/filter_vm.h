// The filter machine: a 32-bit register machine with a 256 KiB memory that
// runs filter programs over a block of output. Every address wraps inside the
// memory, and every run is bounded by the step budget.
#pragma once
#include <cstdint>

#include "platform/byte_order.h"

#include "unpack/bit_reader.h"
#include "unpack/filter_program.h"

constexpr uint32_t kFilterMemorySize = 0x40000;
constexpr uint32_t kFilterMemoryMask = 0x3FFFF;
constexpr uint32_t kFilterWorkSize = 0x3C000;
constexpr uint32_t kFilterGlobalAddr = 0x3C000;
constexpr uint32_t kFilterGlobalSize = 0x2000;
constexpr uint32_t kFilterFixedGlobalSize = 0x40;
constexpr uint32_t kFilterMaxKeptGlobal = 0x1FC0;
constexpr uint32_t kFilterCodeBufferSize = 0x8000;
constexpr int32_t kFilterStepBudget = 25000000;

constexpr uint32_t FlagCarry = 1;
constexpr uint32_t FlagZero = 2;
constexpr uint32_t FlagSign = 0x80000000u;


class FilterMachine {
public:
    FilterMachine() = default;
    ~FilterMachine();
    FilterMachine(const FilterMachine&) = delete;
    FilterMachine& operator=(const FilterMachine&) = delete;

    // Allocates the memory and the code reader buffer once; false: no memory.
    bool init();
    bool ready() const { return memory_ != nullptr; }
    uint8_t* memory() { return memory_; }

    // Copies min(n, memory size - offset) bytes to the memory at offset.
    void setMemory(uint32_t offset, const uint8_t* data, uint32_t n);

    // Decodes filter code into commands, or recognises a standard filter.
    void prepareProgram(const uint8_t* code, uint32_t n, FilterProgram& program);
    // Runs a program over the block at offset 0; sets filteredData/Size and
    // the global data to keep.
    void runProgram(FilterProgram& program);

    // Numbers read from filter code and records (variable-length encoding).
    static uint32_t readNumber(BitReader& in);
    // 0 when the code is no standard filter, else its number (1-7).
    static uint32_t findStandardFilter(const uint8_t* code, uint32_t n);

    uint32_t reg(int i) const { return r_[i]; }
    // The fuzzer lowers the step budget to keep endless loops cheap.
    void setStepBudget(int32_t steps) { stepBudget_ = steps; }

private:
    bool interpret(FilterCommand* commands, uint32_t count);
    void readOperand(BitReader& in, FilterOperand& op, bool byteMode);

    uint8_t* memory_ = nullptr;  // kFilterMemorySize + 4 bytes of slack
    uint8_t* code_ = nullptr;    // kFilterCodeBufferSize + kBitReaderSlack bytes
    uint32_t r_[8] = {};
    uint32_t flags_ = 0;
    int32_t stepBudget_ = kFilterStepBudget;
};
