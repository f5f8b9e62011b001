/*
 * Implements the filter machine: prepareProgram turns checked filter code into a command list, or
 * into a single OpStandard command when the code's length and CRC-32 match a known standard
 * program, and always ends the list with RET. runProgram loads registers and the global and static
 * data into the top of memory, interprets the commands over the block at offset 0, then reads the
 * output window and the global data to keep back out of the global area. All of this works on the
 * shared memory_, r_ and flags_, so init() must succeed before setMemory, prepareProgram or
 * runProgram touch memory_ or code_.
 */
#include "unpack/filter_vm.h"

#include <cstdlib>
#include <cstring>

#include "crypt/crc32.h"
#include "unpack/standard_filters.h"

namespace {

// Per opcode: operand count, byte-mode bit follows, one-operand jump target.
struct OpInfo {
    uint8_t operands;
    bool byteMode;
    bool jump;
};
// Indexed by opcode, 0 through 39: the 4-bit opcode form yields 0..15 and the 6-bit form yields
// 8..39, so every decoded opcode has an entry.
constexpr OpInfo kOpInfo[40] = {
    {2, true, false}, {2, true, false}, {2, true, false}, {2, true, false},   // MOV CMP ADD SUB
    {1, false, true}, {1, false, true}, {1, true, false}, {1, true, false},   // JZ JNZ INC DEC
    {1, false, true}, {2, true, false}, {2, true, false}, {2, true, false},   // JMP XOR AND OR
    {2, true, false}, {1, false, true}, {1, false, true}, {1, false, true},   // TEST JS JNS JB
    {1, false, true}, {1, false, true}, {1, false, true}, {1, false, false},  // JBE JA JAE PUSH
    {1, false, false}, {1, false, true}, {0, false, false}, {1, true, false}, // POP CALL RET NOT
    {2, true, false}, {2, true, false}, {2, true, false}, {1, true, false},   // SHL SHR SAR NEG
    {0, false, false}, {0, false, false}, {0, false, false}, {0, false, false},  // PUSHA POPA PUSHF POPF
    {2, false, false}, {2, false, false}, {2, true, false}, {2, true, false},    // MOVZX MOVSX XCHG MUL
    {2, true, false}, {2, true, false}, {2, true, false}, {0, false, false},     // DIV ADC SBB NOP
};

struct StandardProgram {
    uint32_t number;
    uint32_t length;
    uint32_t crc;
};
// A program counts as standard only when both its byte length and its CRC match one row.
constexpr StandardProgram kStandardPrograms[] = {
    {StdE8, 53, 0xAD576887}, {StdE8E9, 57, 0x3CD7E57E}, {StdItanium, 120, 0x3769893F},
    {StdDelta, 29, 0x0E06077D}, {StdRgb, 149, 0x1C2C5DC8}, {StdAudio, 216, 0xBC85E701},
    {StdCaseRestore, 40, 0x46B9C560},
};

// Where an operand's value lives: a 32-bit cell (register or the command's
// own value field) or a byte address inside the machine memory.
struct Loc {
    // locate() sets exactly one of the two: cell for registers and immediates, mem for memory
    // operands.
    uint32_t* cell;
    uint8_t* mem;
};

// A word read from memory takes four bytes, so an address at the mask's end (0x3FFFF) reads into
// the 4 bytes of slack init() allocates past the memory.
inline uint32_t get(const Loc& l, bool byteMode) {
    if (l.cell != nullptr) return byteMode ? (*l.cell & 0xFF) : *l.cell;
    return byteMode ? l.mem[0] : loadLe32(l.mem);
}
// A byte write to a cell keeps its upper 24 bits: cell 0x12345678 set to 0x1FF becomes 0x123456FF.
inline void set(const Loc& l, bool byteMode, uint32_t v) {
    if (l.cell != nullptr) {
        *l.cell = byteMode ? ((*l.cell & ~0xFFu) | (v & 0xFF)) : v;
    } else if (byteMode) {
        l.mem[0] = uint8_t(v);
    } else {
        storeLe32(l.mem, v);
    }
}
// Zero gets FlagZero alone; otherwise bit 31 of the result is FlagSign itself.
inline uint32_t zeroOrSign(uint32_t r) { return r == 0 ? FlagZero : (r & FlagSign); }

}  // namespace

FilterMachine::~FilterMachine() {
    std::free(memory_);
    std::free(code_);
}

// A second call does nothing. If either allocation fails, both buffers are freed and nulled, so
// ready() stays false.
bool FilterMachine::init() {
    if (memory_ != nullptr) return true;
    memory_ = static_cast<uint8_t*>(std::calloc(kFilterMemorySize + 4, 1));
    code_ = static_cast<uint8_t*>(std::calloc(kFilterCodeBufferSize + kBitReaderSlack, 1));
    if (memory_ == nullptr || code_ == nullptr) {
        std::free(memory_);
        std::free(code_);
        memory_ = code_ = nullptr;
        return false;
    }
    return true;
}

void FilterMachine::setMemory(uint32_t offset, const uint8_t* data, uint32_t n) {
    // A source already at the destination needs no copy. Writes past the memory are clipped:
    // offset 0x3FFF0 with n 0x100 copies 0x10 bytes.
    if (offset >= kFilterMemorySize || data == memory_ + offset) return;
    if (n > kFilterMemorySize - offset) n = kFilterMemorySize - offset;
    std::memmove(memory_ + offset, data, n);
}

uint32_t FilterMachine::readNumber(BitReader& in) {
    uint32_t p = in.peekBits();
    // The top two bits of the 16-bit peek pick the form: 00 gives a 4-bit value in 6 bits; 01
    // gives an 8-bit value in 10 bits, or, when its top four bits are zero, a negative value
    // 0xFFFFFFxx in 14 bits; 10 gives 16 bits; 11 gives 32 bits as two 16-bit halves. Example: p =
    // 0x5400 takes the 01 form with nonzero nibble and returns (0x5400 >> 6) & 0xFF = 0x50.
    switch (p & 0xC000) {
        case 0:
            in.skipBits(6);
            return (p >> 10) & 0xF;
        case 0x4000:
            if ((p & 0x3C00) == 0) {
                in.skipBits(14);
                return 0xFFFFFF00u | ((p >> 2) & 0xFF);
            }
            in.skipBits(10);
            return (p >> 6) & 0xFF;
        case 0x8000: {
            in.skipBits(2);
            uint32_t v = in.peekBits();
            in.skipBits(16);
            return v;
        }
        default: {
            in.skipBits(2);
            uint32_t high = in.peekBits();
            in.skipBits(16);
            uint32_t low = in.peekBits();
            in.skipBits(16);
            return high << 16 | low;
        }
    }
}

uint32_t FilterMachine::findStandardFilter(const uint8_t* code, uint32_t n) {
    // Standard CRC-32: start from all ones and invert the result.
    uint32_t crc = ~crc32Update(0xFFFFFFFFu, code, n);
    for (const StandardProgram& s : kStandardPrograms)
        if (s.length == n && s.crc == crc) return s.number;
    return StdNone;
}

void FilterMachine::readOperand(BitReader& in, FilterOperand& op, bool byteMode) {
    uint32_t p = in.peekBits();
    op.base = 0;
    op.memoryRegister = false;
    // A top bit of 1 is a register in 4 bits; 00 is an immediate (8 bits in byte mode, else a
    // readNumber value); 01 is memory at [reg] in 6 bits, [reg + base] in 7 bits plus a number, or
    // [base] in 4 bits plus a number.
    if (p & 0x8000) {
        op.kind = OperandRegister;
        op.value = (p >> 12) & 7;
        in.skipBits(4);
    } else if ((p & 0xC000) == 0) {
        op.kind = OperandImmediate;
        if (byteMode) {
            op.value = (p >> 6) & 0xFF;
            in.skipBits(10);
        } else {
            in.skipBits(2);
            op.value = readNumber(in);
        }
    } else {
        op.kind = OperandMemory;
        if ((p & 0x2000) == 0) {
            op.memoryRegister = true;
            op.value = (p >> 10) & 7;
            in.skipBits(6);
        } else if ((p & 0x1000) == 0) {
            op.memoryRegister = true;
            op.value = (p >> 9) & 7;
            in.skipBits(7);
            op.base = readNumber(in);
        } else {
            op.value = 0;
            in.skipBits(4);
            op.base = readNumber(in);
        }
    }
}

void FilterMachine::prepareProgram(const uint8_t* code, uint32_t n, FilterProgram& program) {
    // Only the code reader's buffer holds the code; longer code cannot come
    // from a record anyway.
    if (n > kFilterCodeBufferSize) n = kFilterCodeBufferSize;
    // The copy in code_ is followed by kBitReaderSlack zero bytes, so reads past the code's end
    // stay inside the buffer and see zeros.
    std::memcpy(code_, code, n);
    std::memset(code_ + n, 0, kBitReaderSlack);
    BitReader in{0, 0, code_};
    uint8_t check = 0;
    // Byte 0 must equal the XOR of all later bytes; on a mismatch, or empty code, the program is
    // RET alone.
    for (uint32_t i = 1; i < n; i++) check ^= code[i];
    // Skips the checksum byte.
    in.skipBits(8);
    program.commands.setSize(0);
    program.staticData.setSize(0);

    const FilterCommand none = {OpNop, false, {OperandNone, 0, 0, false}, {OperandNone, 0, 0, false}};
    if (n > 0 && check == code[0]) {
        uint32_t standard = findStandardFilter(code, n);
        if (standard != StdNone) {
            FilterCommand c = none;
            c.opcode = OpStandard;
            c.op1.value = standard;
            program.commands.append(&c, 1);
            // Zero length stops static data and command decoding, so the standard command stands
            // alone before the final RET.
            n = 0;
        }
        if (in.getBits(1) != 0) {
            // Widened so a count of 0xFFFFFFFF plus one cannot wrap to zero; the loop still stops
            // at the code's end.
            uint64_t count = uint64_t(readNumber(in)) + 1;
            for (uint64_t i = 0; i < count && uint32_t(in.bytePos) < n; i++) {
                uint8_t b = uint8_t(in.getBits(8));
                program.staticData.append(&b, 1);
            }
        }
        // Every command takes at least four bits, so this ends within 2n rounds.
        while (uint32_t(in.bytePos) < n) {
            FilterCommand c = none;
            uint32_t p = in.peekBits();
            if ((p & 0x8000) == 0) {
                c.opcode = p >> 12;
                in.skipBits(4);
            } else {
                // The 6-bit form has its top bit set, so p >> 10 is 32..63 and the opcode 8..39; p
                // = 0xFC00 gives 63 - 24 = 39, NOP.
                c.opcode = (p >> 10) - 24;
                in.skipBits(6);
            }
            const OpInfo& info = kOpInfo[c.opcode];
            // Opcodes without a byte-mode bit keep byteMode false and read no bit.
            if (info.byteMode) c.byteMode = in.getBits(1) != 0;
            if (info.operands >= 1) readOperand(in, c.op1, c.byteMode);
            if (info.operands == 2) readOperand(in, c.op2, c.byteMode);
            // Immediate jump targets are stored relative to the command's index i and become
            // absolute: 0..7 jump forward 0..7, 8..15 back 8..1, 16..135 forward 8..127, 136..255
            // back 128..9, 256 and up name index v - 256. Example: i = 5, v = 20 gives 20 - 8 + 5
            // = 17; a target before index 0 wraps to a huge value, which ends the run when taken.
            if (info.operands == 1 && info.jump && c.op1.kind == OperandImmediate) {
                uint32_t v = c.op1.value;
                uint32_t i = uint32_t(program.commands.size());
                if (v >= 256)
                    v -= 256;
                else if (v >= 136)
                    v = v - 264 + i;
                else if (v >= 16)
                    v = v - 8 + i;
                else if (v >= 8)
                    v = v - 16 + i;
                else
                    v += i;
                c.op1.value = v;
            }
            program.commands.append(&c, 1);
        }
    }
    // The closing RET lets every program end even when decoding consumed nothing.
    FilterCommand ret = none;
    ret.opcode = OpRet;
    program.commands.append(&ret, 1);
}

bool FilterMachine::interpret(FilterCommand* commands, uint32_t count) {
    int32_t budget = stepBudget_;
    uint32_t i = 0;
    uint8_t* mem = memory_;
    // Immediates point at the command's own value field, so writing one changes the stored command
    // in place. Register numbers are masked to 0..7 and memory addresses wrap inside the memory.
    auto locate = [&](FilterOperand& op) -> Loc {
        if (op.kind == OperandRegister) return {&r_[op.value & 7], nullptr};
        if (op.kind == OperandMemory) {
            uint32_t at = (op.memoryRegister ? r_[op.value & 7] : 0) + op.base;
            return {nullptr, mem + (at & kFilterMemoryMask)};
        }
        return {&op.value, nullptr};
    };
    // r_[7] is the stack pointer; stack words wrap inside the memory like any other address.
    auto stackWord = [&](uint32_t at) -> uint8_t* { return mem + (at & kFilterMemoryMask); };

    for (;;) {
        // Every list ends with RET, which always jumps or ends the run.
        if (i >= count) return true;
        FilterCommand& c = commands[i];
        // Both operands are located for every opcode; an unused OperandNone just points at its own
        // value field.
        Loc a = locate(c.op1);
        Loc b = locate(c.op2);
        bool bm = c.byteMode;
        bool jump = false;
        uint32_t target = 0;
        switch (c.opcode) {
            case OpMov:
                set(a, bm, get(b, bm));
                break;
            case OpCmp: {
                uint32_t v1 = get(a, bm), r = v1 - get(b, bm);
                // Carry marks a borrow: 3 - 5 gives 0xFFFFFFFE, which is above 3, so carry and
                // sign are set.
                flags_ = r == 0 ? FlagZero : ((r > v1 ? FlagCarry : 0) | (r & FlagSign));
                break;
            }
            case OpAdd: {
                uint32_t v1 = get(a, bm), r = v1 + get(b, bm);
                // In byte mode v1 is already one byte; 0xF0 + 0x20 gives 0x110, masked to 0x10,
                // which is below 0xF0, so carry is set and the sign comes from bit 7.
                if (bm) {
                    r &= 0xFF;
                    flags_ = (r < v1 ? FlagCarry : 0) | (r == 0 ? FlagZero : ((r & 0x80) ? FlagSign : 0));
                } else {
                    flags_ = (r < v1 ? FlagCarry : 0) | zeroOrSign(r);
                }
                set(a, bm, r);
                break;
            }
            case OpSub: {
                uint32_t v1 = get(a, bm), r = v1 - get(b, bm);
                flags_ = r == 0 ? FlagZero : ((r > v1 ? FlagCarry : 0) | (r & FlagSign));
                set(a, bm, r);
                break;
            }
            case OpJz: jump = (flags_ & FlagZero) != 0; break;
            case OpJnz: jump = (flags_ & FlagZero) == 0; break;
            case OpInc: {
                // In byte mode 0xFF + 1 masks to 0, which sets the zero flag.
                uint32_t r = get(a, bm) + 1;
                if (bm) r &= 0xFF;
                set(a, bm, r);
                flags_ = zeroOrSign(r);
                break;
            }
            case OpDec: {
                uint32_t r = get(a, bm) - 1;
                set(a, bm, r);
                flags_ = zeroOrSign(r);
                break;
            }
            case OpJmp: jump = true; break;
            case OpXor: {
                uint32_t r = get(a, bm) ^ get(b, bm);
                set(a, bm, r);
                flags_ = zeroOrSign(r);
                break;
            }
            case OpAnd: {
                uint32_t r = get(a, bm) & get(b, bm);
                set(a, bm, r);
                flags_ = zeroOrSign(r);
                break;
            }
            case OpOr: {
                uint32_t r = get(a, bm) | get(b, bm);
                set(a, bm, r);
                flags_ = zeroOrSign(r);
                break;
            }
            case OpTest: flags_ = zeroOrSign(get(a, bm) & get(b, bm)); break;
            case OpJs: jump = (flags_ & FlagSign) != 0; break;
            case OpJns: jump = (flags_ & FlagSign) == 0; break;
            case OpJb: jump = (flags_ & FlagCarry) != 0; break;
            case OpJbe: jump = (flags_ & (FlagCarry | FlagZero)) != 0; break;
            case OpJa: jump = (flags_ & (FlagCarry | FlagZero)) == 0; break;
            case OpJae: jump = (flags_ & FlagCarry) == 0; break;
            // The stack grows down: the pointer drops before the 32-bit store.
            case OpPush:
                r_[7] -= 4;
                storeLe32(stackWord(r_[7]), get(a, false));
                break;
            case OpPop:
                set(a, false, loadLe32(stackWord(r_[7])));
                r_[7] += 4;
                break;
            case OpCall:
                r_[7] -= 4;
                // The return address is the index of the next command.
                storeLe32(stackWord(r_[7]), i + 1);
                jump = true;
                break;
            case OpRet:
                // The stack pointer starts at the memory size, so RET on an empty stack ends the
                // run.
                if (r_[7] >= kFilterMemorySize) return true;
                target = loadLe32(stackWord(r_[7]));
                r_[7] += 4;
                jump = true;
                break;
            case OpNot: set(a, bm, ~get(a, bm)); break;
            case OpShl: {
                uint32_t v1 = get(a, bm), v2 = get(b, bm);
                uint32_t r = v1 << (v2 & 31);
                // Carry is the last bit shifted out, bit 31 of v1 shifted by one less: v1 =
                // 0x80000001 shifted by 1 gives 2 with carry set. Shift counts use only their low
                // five bits.
                flags_ = zeroOrSign(r) | (((v1 << ((v2 - 1) & 31)) & 0x80000000u) ? FlagCarry : 0);
                set(a, bm, r);
                break;
            }
            case OpShr: {
                uint32_t v1 = get(a, bm), v2 = get(b, bm);
                uint32_t r = v1 >> (v2 & 31);
                // Carry is bit 0 of v1 shifted by one less than the count.
                flags_ = zeroOrSign(r) | ((v1 >> ((v2 - 1) & 31)) & FlagCarry);
                set(a, bm, r);
                break;
            }
            case OpSar: {
                uint32_t v1 = get(a, bm), v2 = get(b, bm);
                uint32_t r = uint32_t(int32_t(v1) >> (v2 & 31));
                flags_ = zeroOrSign(r) | ((v1 >> ((v2 - 1) & 31)) & FlagCarry);
                set(a, bm, r);
                break;
            }
            case OpNeg: {
                uint32_t r = 0u - get(a, bm);
                // Carry is set for every nonzero result.
                flags_ = r == 0 ? FlagZero : (FlagCarry | (r & FlagSign));
                set(a, bm, r);
                break;
            }
            case OpPusha:
                // r_[0] lands highest at sp - 4 and r_[7], the old stack pointer, lowest at sp -
                // 32.
                for (uint32_t k = 0, at = r_[7] - 4; k < 8; k++, at -= 4) storeLe32(stackWord(at), r_[k]);
                r_[7] -= 32;
                break;
            case OpPopa: {
                uint32_t s = r_[7];
                // Reads upward from sp into r_[7] first; no add of 32 is needed, since r_[7] comes
                // back as the pointer PUSHA stored.
                for (int k = 7; k >= 0; k--, s += 4) r_[k] = loadLe32(stackWord(s));
                break;
            }
            case OpPushf:
                r_[7] -= 4;
                storeLe32(stackWord(r_[7]), flags_);
                break;
            case OpPopf:
                flags_ = loadLe32(stackWord(r_[7]));
                r_[7] += 4;
                break;
            case OpMovzx: set(a, false, get(b, true)); break;
            case OpMovsx: set(a, false, uint32_t(int32_t(int8_t(get(b, true))))); break;
            case OpXchg: {
                uint32_t t = get(a, bm);
                set(a, bm, get(b, bm));
                set(b, bm, t);
                break;
            }
            // The product wraps modulo 2^32 and leaves the flags alone.
            case OpMul: set(a, bm, get(a, bm) * get(b, bm)); break;
            case OpDiv: {
                uint32_t d = get(b, bm);
                // Division by zero leaves the destination unchanged.
                if (d != 0) set(a, bm, get(a, bm) / d);
                break;
            }
            case OpAdc: {
                uint32_t carry = flags_ & FlagCarry;
                uint32_t v1 = get(a, bm), r = v1 + get(b, bm) + carry;
                if (bm) r &= 0xFF;
                // With a carry in, r equal to v1 means the sum wrapped fully: 5 + 0xFFFFFFFF + 1
                // gives 5 with carry set.
                flags_ = ((r < v1 || (r == v1 && carry)) ? FlagCarry : 0) | zeroOrSign(r);
                set(a, bm, r);
                break;
            }
            case OpSbb: {
                uint32_t carry = flags_ & FlagCarry;
                uint32_t v1 = get(a, bm), r = v1 - get(b, bm) - carry;
                if (bm) r &= 0xFF;
                flags_ = ((r > v1 || (r == v1 && carry)) ? FlagCarry : 0) | zeroOrSign(r);
                set(a, bm, r);
                break;
            }
            // The native filter works on the same memory and registers the commands would.
            case OpStandard: runStandardFilter(c.op1.value, mem, r_); break;
            default: break;  // NOP
        }
        // Straight-line steps spend budget but never check it; with no jump the run simply reaches
        // the final RET.
        if (!jump) {
            i++;
            budget--;
            continue;
        }
        // Jump targets are the 32-bit value of the first operand; RET has already popped its
        // target.
        if (c.opcode != OpRet) target = get(a, false);
        // A target past the list ends the run as a success.
        if (target >= count) return true;
        // Only jumps can loop, so checking the budget there bounds every run; exhausting it
        // returns false.
        if (--budget <= 0) return false;
        i = target;
    }
}

void FilterMachine::runProgram(FilterProgram& program) {
    // r_[7] is not taken from the program; it becomes the empty stack pointer below.
    for (int i = 0; i < 7; i++) r_[i] = program.initRegisters[i];
    uint8_t* global = memory_ + kFilterGlobalAddr;
    size_t globalSize = program.globalData.size();
    if (globalSize > kFilterGlobalSize) globalSize = kFilterGlobalSize;
    if (globalSize > 0) std::memcpy(global, program.globalData.data(), globalSize);
    size_t staticSize = program.staticData.size();
    // Static data follows the global data, and together they never exceed the global area.
    if (staticSize > kFilterGlobalSize - globalSize) staticSize = kFilterGlobalSize - globalSize;
    if (staticSize > 0) std::memcpy(global + globalSize, program.staticData.data(), staticSize);
    r_[7] = kFilterMemorySize;
    flags_ = 0;

    GrowArray<FilterCommand>& commands = program.code();
    if (commands.size() > 0 && !interpret(commands.data(), uint32_t(commands.size()))) {
        // A program that failed once leaves every later block unchanged.
        FilterCommand& first = commands[0];
        // With the stack empty at the start of a run, this RET ends every later run at once.
        first.opcode = OpRet;
        first.op1.kind = first.op2.kind = OperandNone;
    }

    // The output window comes from the words at 0x20 (start) and 0x1C (size). A window reaching
    // the memory's end becomes empty: start 0x3F000 with size 0x2000 ends at 0x41000.
    uint32_t start = loadLe32(global + 0x20) & kFilterMemoryMask;
    uint32_t size = loadLe32(global + 0x1C) & kFilterMemoryMask;
    if (start + size >= kFilterMemorySize) start = size = 0;
    // filteredData points into memory_, so it stays valid only until the next run overwrites it.
    program.filteredData = memory_ + start;
    program.filteredSize = size;

    program.globalData.setSize(0);
    uint32_t keep = loadLe32(global + 0x30);
    // The cap keeps the copy inside the global area: 0x40 fixed bytes plus at most 0x1FC0 kept
    // bytes make 0x2000.
    if (keep > kFilterMaxKeptGlobal) keep = kFilterMaxKeptGlobal;
    if (keep > 0) {
        program.globalData.setSize(kFilterFixedGlobalSize + keep);
        std::memcpy(program.globalData.data(), global, kFilterFixedGlobalSize + keep);
    }
}
