// The filter machine's instructions, flags, memory and stack, run directly on
// assembled programs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "test_unpack_support.h"
#include "unpack/filter_vm.h"

namespace {

using namespace unpacktest;

// Keeps the machine and the prepared program together so a test can inspect registers, output and
// global data after the run.
struct VmRun {
    FilterMachine machine;
    FilterProgram program;

    // Prepares the code and runs it over `block` at offset 0, as a filter
    // invocation would (global data: registers, block length).
    void run(const std::vector<uint8_t>& code, std::vector<uint8_t> block = std::vector<uint8_t>(16, 0)) {
        // The ASSERT returns from run early if init fails, so nothing below runs on an
        // uninitialised machine.
        ASSERT_TRUE(machine.init());
        machine.prepareProgram(code.data(), uint32_t(code.size()), program);
        // R3 starts at the global area's address and R4 at the block length;
        // InitialStateAndOutputArea checks both.
        program.initRegisters[3] = kFilterGlobalAddr;
        program.initRegisters[4] = uint32_t(block.size());
        program.globalData.setSize(kFilterFixedGlobalSize);
        std::memset(program.globalData.data(), 0, kFilterFixedGlobalSize);
        // Offset 0x1C of the global data is the output length field, which programs write at
        // address 0x3C01C; offset 0x40 maps to 0x3C040 in KeptGlobalDataIsReturned, so the area
        // starts at 0x3C000.
        storeLe32(program.globalData.data() + 0x1C, uint32_t(block.size()));
        machine.setMemory(0, block.data(), uint32_t(block.size()));
        machine.runProgram(program);
    }
    // Copies the filteredSize bytes the run selected, so the vector is empty when the output area
    // was rejected.
    std::vector<uint8_t> output() const {
        return std::vector<uint8_t>(program.filteredData, program.filteredData + program.filteredSize);
    }
};

// The name also becomes the gtest parameter name, so it must be a valid test identifier.
struct VmCase {
    const char* name;
    std::function<void(ProgramWriter&)> program;
    std::vector<uint32_t> wantRegisters;  // R0, R1, ... as far as given
};

// Conditional jump over "INC R2": R2 ends 0 when the jump is taken.
void jumpOverInc(ProgramWriter& p, uint32_t opcode, int index) {
    // Targets are instruction indices: the jump sits at index, INC at index + 1, so index + 2
    // skips the INC, and each caller passes the index its jump will have.
    p.op(opcode, {imm(uint32_t(index + 2))});
    p.op(OpInc, {reg(2)});
}

const VmCase kVmCases[] = {
    {"MovsxSignExtends", [](ProgramWriter& p) {
         p.op(OpMov, {reg(1), imm(0x80)});
         p.op(OpMovsx, {reg(0), reg(1)});
         p.op(OpMovzx, {reg(1), reg(1)});
     }, {0xFFFFFF80u, 0x80}},
    {"ByteModeStoresTheLowByteOnly", [](ProgramWriter& p) {
         p.op(OpMov, {reg(0), imm(0x12345678)});
         p.op(OpMov, {reg(0), imm(0xAB)}, true);
         p.op(OpMov, {reg(1), imm(0x1FF)});
         // 0x1FF + 1 in byte mode leaves 0x100: the low byte wraps to 0 and sets carry, the upper
         // bytes stay, so JB is taken and R2 stays 0.
         p.op(OpAdd, {reg(1), imm(1)}, true);  // 0xFF + 1: low byte 0, carry and zero
         jumpOverInc(p, OpJb, 4);
     }, {0x123456AB, 0x100, 0}},
    {"ByteAddWithoutCarry", [](ProgramWriter& p) {
         p.op(OpMov, {reg(1), imm(0x7F)});
         // 0x7F + 1 = 0x80 sets bit 7, so JS is taken; the next add gives 0x81 without carry, JB
         // falls through and INC makes R2 1.
         p.op(OpAdd, {reg(1), imm(1)}, true);
         jumpOverInc(p, OpJs, 2);  // S from bit 7 in byte mode
         p.op(OpAdd, {reg(1), imm(1)}, true);
         jumpOverInc(p, OpJb, 5);
     }, {0, 0x81, 1}},
    {"CmpSetsCarryAndZero", [](ProgramWriter& p) {
         p.op(OpCmp, {imm(3), imm(5)});  // 3 - 5: borrow
         jumpOverInc(p, OpJb, 1);
         p.op(OpCmp, {imm(5), imm(5)});
         jumpOverInc(p, OpJa, 4);  // not above: INC runs
         p.op(OpCmp, {imm(6), imm(5)});
         jumpOverInc(p, OpJbe, 7);  // not below-or-equal: INC runs
     }, {0, 0, 2}},
    {"SubAndNeg", [](ProgramWriter& p) {
         p.op(OpMov, {reg(0), imm(5)});
         // NEG 5 gives the two's complement 0xFFFFFFFB.
         p.op(OpNeg, {reg(0)});
         p.op(OpMov, {reg(1), imm(10)});
         p.op(OpSub, {reg(1), imm(3)});
     }, {0xFFFFFFFBu, 7}},
    {"ShiftsAndTheirCarry", [](ProgramWriter& p) {
         p.op(OpMov, {reg(0), imm(0x80000001u)});
         // 0x80000001 << 1 is 2 with bit 31 moved into carry, so JB skips the INC; SAR by 4 copies
         // the sign bit into 0xF8000000, SHR by 31 shifts in zeros and leaves 1.
         p.op(OpShl, {reg(0), imm(1)});  // carry from bit 31
         jumpOverInc(p, OpJb, 2);
         p.op(OpMov, {reg(1), imm(0x80000000u)});
         p.op(OpSar, {reg(1), imm(4)});
         p.op(OpMov, {reg(3), imm(0x80000000u)});
         p.op(OpShr, {reg(3), imm(31)});
     }, {2, 0xF8000000u, 0, 1}},
    {"AdcAndSbbUseTheCarry", [](ProgramWriter& p) {
         p.op(OpMov, {reg(0), imm(0xFFFFFFFFu)});
         // 0xFFFFFFFF + 1 wraps to 0 with carry, so ADC gives 10 + 5 + 1 = 16; CMP 1, 2 borrows,
         // so SBB gives 10 - 5 - 1 = 4.
         p.op(OpAdd, {reg(0), imm(1)});  // carry set
         p.op(OpMov, {reg(1), imm(10)});
         p.op(OpAdc, {reg(1), imm(5)});  // 16
         p.op(OpCmp, {imm(1), imm(2)});  // carry set
         p.op(OpMov, {reg(2), imm(10)});
         p.op(OpSbb, {reg(2), imm(5)});  // 4
     }, {0, 16, 4}},
    {"MulDivXchgNot", [](ProgramWriter& p) {
         p.op(OpMov, {reg(0), imm(0x10000)});
         // 0x10000 * 0x10001 = 0x100010000, of which 32 bits keep 0x10000; the later DIV by 7
         // gives the quotient 14.
         p.op(OpMul, {reg(0), imm(0x10001)});
         p.op(OpMov, {reg(1), imm(100)});
         p.op(OpDiv, {reg(1), imm(0)});  // division by zero: unchanged
         p.op(OpMov, {reg(2), imm(100)});
         p.op(OpDiv, {reg(2), imm(7)});
         p.op(OpMov, {reg(3), imm(1)});
         p.op(OpMov, {reg(4), imm(2)});
         p.op(OpXchg, {reg(3), reg(4)});
         p.op(OpMov, {reg(5), imm(0xF0F0F0F0u)});
         p.op(OpNot, {reg(5)});
     }, {0x10000, 100, 14, 2, 1, 0x0F0F0F0Fu}},
    {"PushaPopaRestoreRegisters", [](ProgramWriter& p) {
         for (int i = 0; i < 7; i++) p.op(OpMov, {reg(i), imm(uint32_t(i + 1))});
         p.op(OpPusha);
         for (int i = 0; i < 7; i++) p.op(OpMov, {reg(i), imm(99)});
         p.op(OpMov, {reg(7), imm(0x1234)});
         // POPA reads its eight 4-byte words from where R7 points, so R7 is first set back 32
         // bytes below the starting 0x40000; the 0x1234 before it shows R7's earlier value does
         // not matter.
         p.op(OpMov, {reg(7), imm(0x40000 - 32)});  // where PUSHA left it
         p.op(OpPopa);
     }, {1, 2, 3, 4, 5, 6, 7, 0x40000}},
    {"PushPopAndFlags", [](ProgramWriter& p) {
         p.op(OpPush, {imm(77)});
         p.op(OpCmp, {imm(1), imm(2)});
         p.op(OpPushf);
         p.op(OpCmp, {imm(2), imm(2)});
         // PUSHF saved the flags of CMP 1, 2 (carry, no zero), so after POPF JZ falls through and
         // R2 becomes 1, while POP still finds the 77 pushed first.
         p.op(OpPopf);  // carry back, zero gone
         jumpOverInc(p, OpJz, 5);
         p.op(OpPop, {reg(0)});
     }, {77, 0, 1}},
    {"CallAndRet", [](ProgramWriter& p) {
         // CALL jumps to index 3, which sets R0 to 42; its RET returns to index 1, which copies R0
         // into R1, and the RET at index 2 ends the program.
         p.op(OpCall, {imm(3)});
         p.op(OpMov, {reg(1), reg(0)});
         p.op(OpRet);
         p.op(OpMov, {reg(0), imm(42)});  // 3
         p.op(OpRet);
     }, {42, 42}},
    {"JumpPastTheEndEndsTheProgram", [](ProgramWriter& p) {
         // A target past the last instruction ends the run, so the MOV never runs and R0 stays 0.
         p.op(OpJmp, {imm(1000)});
         p.op(OpMov, {reg(0), imm(1)});
     }, {0}},
    {"MemoryOperandsAndWrap", [](ProgramWriter& p) {
         p.op(OpMov, {mem(0x100), imm(0x12345678)});
         // The stored word is little-endian, 78 56 34 12 from 0x100 on, so the byte at 0x101 is
         // 0x56.
         p.op(OpMov, {reg(0), mem(0x101)}, true);  // byte 0x56
         p.op(OpMov, {reg(5), imm(0xFFFFFFF8u)});
         // 0xFFFFFFF8 + 0x108 = 0x100000100, which wraps to 0x100 and overwrites the first word,
         // so R1 reads 0xAABBCCDD.
         p.op(OpMov, {memReg(5, 0x108), imm(0xAABBCCDD)});  // address wraps to 0x100
         p.op(OpMov, {reg(1), mem(0x100)});
         p.op(OpMov, {mem(0x3FFFF), imm(0x11223344)});  // the last address keeps 32 bits
         // MOVZX from 0x3FFFF reads the first, lowest byte of the stored word, 0x44.
         p.op(OpMovzx, {reg(2), mem(0x3FFFF)});
         p.op(OpMov, {reg(4), imm(0x200)});
         // With no offset the address is R4 itself, 0x200.
         p.op(OpMov, {memReg(4), imm(9)});
         p.op(OpMov, {reg(3), mem(0x200)});
     }, {0x56, 0xAABBCCDD, 0x44, 9}},
};

class VmInstruction : public ::testing::TestWithParam<VmCase> {};

// A RET is appended to every case's program, and only the registers the case lists are compared.
TEST_P(VmInstruction, LeavesTheExpectedRegisters) {
    ProgramWriter p;
    GetParam().program(p);
    p.op(OpRet);
    VmRun vm;
    vm.run(p.finish());
    const std::vector<uint32_t>& want = GetParam().wantRegisters;
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(vm.machine.reg(int(i)), want[i]) << "R" << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, VmInstruction, ::testing::ValuesIn(kVmCases),
                         [](const ::testing::TestParamInfo<VmCase>& i) { return std::string(i.param.name); });

// Start 4 and length 3 select bytes 4 to 6 of the eight-byte block, {5, 6, 7}; R0 copies R7's
// starting value, the memory size.
TEST(VmProgram, InitialStateAndOutputArea) {
    ProgramWriter p;
    p.op(OpMov, {reg(0), reg(7)});
    p.op(OpMov, {mem(0x3C020), imm(4)});  // output start
    p.op(OpMov, {mem(0x3C01C), imm(3)});  // output length
    p.op(OpRet);
    VmRun vm;
    vm.run(p.finish(), {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(vm.machine.reg(0), kFilterMemorySize);
    EXPECT_EQ(vm.machine.reg(3), kFilterGlobalAddr);
    EXPECT_EQ(vm.machine.reg(4), 8u);
    EXPECT_EQ(vm.output(), (std::vector<uint8_t>{5, 6, 7}));
}

// Start 0x3FFF0 plus length 0x10 ends at 0x40000, and the test expects the whole area dropped
// rather than cut short.
TEST(VmProgram, OutputAreaBeyondMemoryIsEmpty) {
    ProgramWriter p;
    p.op(OpMov, {mem(0x3C020), imm(0x3FFF0)});
    p.op(OpMov, {mem(0x3C01C), imm(0x10)});
    p.op(OpRet);
    VmRun vm;
    vm.run(p.finish());
    EXPECT_EQ(vm.program.filteredSize, 0u);
}

TEST(VmProgram, StaticDataFollowsTheGlobalData) {
    // The static data bytes given to the writer are expected right after the fixed global area;
    // the top byte is masked because the test does not set it.
    ProgramWriter p({0xDE, 0xAD, 0xBE});
    p.op(OpMov, {reg(0), mem(kFilterGlobalAddr + kFilterFixedGlobalSize)});
    p.op(OpRet);
    VmRun vm;
    vm.run(p.finish());
    EXPECT_EQ(vm.machine.reg(0) & 0xFFFFFF, 0xBEADDEu);
}

TEST(VmProgram, CheckByteMismatchLeavesTheBlock) {
    ProgramWriter p;
    p.op(OpMov, {mem(0), imm(0xFFFFFFFF)});
    p.op(OpRet);
    VmRun vm;
    // With finish(true) the test expects the code not to act: the block comes back as given
    // although the code would overwrite its first four bytes.
    vm.run(p.finish(true), {1, 2, 3, 4});
    EXPECT_EQ(vm.output(), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(VmProgram, StepBudgetEndsAnEndlessLoopAndDisablesTheProgram) {
    ProgramWriter p;
    p.op(OpMov, {mem(0), imm(0x55)}, true);
    // Jumping back to index 0 loops forever, so only the step budget can end this run.
    p.op(OpJmp, {imm(0)});
    VmRun vm;
    vm.run(p.finish(), {1, 2, 3, 4});
    // The output is what the global area says at the moment of the stop.
    EXPECT_EQ(vm.output(), (std::vector<uint8_t>{0x55, 2, 3, 4}));
    // From now on the program is a bare RET.
    vm.machine.setMemory(0, std::vector<uint8_t>{9, 9, 9, 9}.data(), 4);
    // The global data is reset with length 4 so the second run has a block to output, and the
    // unchanged 9s show the code no longer writes byte 0.
    vm.program.globalData.setSize(kFilterFixedGlobalSize);
    storeLe32(vm.program.globalData.data() + 0x1C, 4);
    vm.machine.runProgram(vm.program);
    EXPECT_EQ(vm.output(), (std::vector<uint8_t>{9, 9, 9, 9}));
}

TEST(VmProgram, KeptGlobalDataIsReturned) {
    ProgramWriter p;
    // The word at 0x3C030 is the count of global bytes kept beyond the fixed area, here 8, and
    // 0xCAFE at 0x3C040 is read back from offset 0x40.
    p.op(OpMov, {mem(0x3C030), imm(8)});
    p.op(OpMov, {mem(0x3C040), imm(0xCAFE)});
    p.op(OpRet);
    VmRun vm;
    vm.run(p.finish());
    ASSERT_EQ(vm.program.globalData.size(), kFilterFixedGlobalSize + 8);
    EXPECT_EQ(loadLe32(vm.program.globalData.data() + 0x40), 0xCAFEu);
}

TEST(VmNumbers, EveryEncodingReadsBack) {
    for (uint32_t v : {0u, 15u, 16u, 255u, 256u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu}) {
        BitWriter w;
        w.putNumber(v);
        // The 32 zero bits pad the buffer for a reader that may fetch ahead; the position check
        // then compares only against the bits putNumber wrote.
        w.put(0, 32);
        BitReader in{0, 0, w.bytes().data()};
        EXPECT_EQ(FilterMachine::readNumber(in), v);
        EXPECT_EQ(size_t(in.bytePos * 8 + in.bitPos), w.bitCount() - 32);
    }
    // The short negative form: 01 0000 then eight bits.
    BitWriter w;
    w.put(0x10, 6);
    w.put(0x80, 8);
    w.put(0, 32);
    BitReader in{0, 0, w.bytes().data()};
    // The eight bits 0x80 are sign-extended to 0xFFFFFF80, and 6 + 8 = 14 bits are consumed.
    EXPECT_EQ(FilterMachine::readNumber(in), 0xFFFFFF80u);
    EXPECT_EQ(in.bytePos * 8 + in.bitPos, 14);
}

}  // namespace
