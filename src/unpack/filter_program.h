// Prepared filter programs and the filter entries that carry them: a
// definition (kept across invocations and solid files) or a pending
// invocation waiting for its block in the window.
#pragma once
#include <cstdint>

#include "common/grow_array.h"

enum FilterOperandKind : uint8_t { OperandRegister = 0, OperandImmediate = 1, OperandMemory = 2, OperandNone = 3 };

struct FilterOperand {
    uint8_t kind;
    uint32_t value;  // register number, immediate, or 0 for memory without register
    uint32_t base;   // memory displacement
    bool memoryRegister;  // memory kind: the address adds register `value`
};

enum FilterOpcode : uint32_t {
    OpMov, OpCmp, OpAdd, OpSub, OpJz, OpJnz, OpInc, OpDec, OpJmp, OpXor,
    OpAnd, OpOr, OpTest, OpJs, OpJns, OpJb, OpJbe, OpJa, OpJae, OpPush,
    OpPop, OpCall, OpRet, OpNot, OpShl, OpShr, OpSar, OpNeg, OpPusha, OpPopa,
    OpPushf, OpPopf, OpMovzx, OpMovsx, OpXchg, OpMul, OpDiv, OpAdc, OpSbb, OpNop,
    OpStandard,
};

struct FilterCommand {
    uint32_t opcode;
    bool byteMode;
    FilterOperand op1;
    FilterOperand op2;
};

struct FilterProgram {
    GrowArray<FilterCommand> commands;  // own commands (definitions)
    GrowArray<FilterCommand>* sharedCommands = nullptr;  // the definition's (invocations)
    GrowArray<uint8_t> globalData;
    GrowArray<uint8_t> staticData;
    uint32_t initRegisters[7] = {};
    uint8_t* filteredData = nullptr;
    uint32_t filteredSize = 0;

    GrowArray<FilterCommand>& code() { return sharedCommands != nullptr ? *sharedCommands : commands; }
};

struct FilterEntry {
    uint32_t blockStart = 0;
    uint32_t blockLength = 0;
    uint32_t execCount = 0;
    bool nextWindow = false;
    uint32_t parentIndex = 0;
    FilterProgram program;
};
