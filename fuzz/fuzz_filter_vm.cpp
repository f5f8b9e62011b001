// Random filter programs and standard filters on random blocks.
// Input: byte 0 mode (bit 0: run a standard filter, bits 1-3 its number),
// bytes 1-4 block length, bytes 5-32 R0-R6, byte 33 where the block data
// ends; the rest is program code followed by block data. The code's check
// byte is fixed up so that the commands are parsed and run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 35) return 0;
    static FilterMachine machine;
    if (!machine.init()) return 0;
    machine.setStepBudget(200000);
    uint8_t mode = data[0];
    uint32_t blockLength = loadLe32(data + 1);
    uint32_t regs[8] = {};
    for (int i = 0; i < 7; i++) regs[i] = loadLe32(data + 5 + 4 * i);
    const uint8_t* rest = data + 34;
    size_t restSize = size - 34;
    size_t codeSize = restSize * data[33] / 256;
    if (codeSize == 0) codeSize = 1;
    std::vector<uint8_t> code(rest, rest + codeSize);
    const uint8_t* block = rest + codeSize;
    uint32_t blockBytes = uint32_t(restSize - codeSize);

    // Leftovers of earlier inputs must not matter: clear the work area's start.
    std::vector<uint8_t> zeros(0x1000, 0);
    machine.setMemory(0, zeros.data(), uint32_t(zeros.size()));
    machine.setMemory(0, block, blockBytes);

    if (mode & 1) {
        regs[4] = blockLength;
        runStandardFilter((mode >> 1) & 7, machine.memory(), regs);
        return 0;
    }
    uint8_t check = 0;
    for (size_t i = 1; i < code.size(); i++) check ^= code[i];
    code[0] = check;
    FilterProgram program;
    machine.prepareProgram(code.data(), uint32_t(code.size()), program);
    for (int i = 0; i < 7; i++) program.initRegisters[i] = regs[i];
    program.initRegisters[4] = blockLength;
    program.globalData.setSize(kFilterFixedGlobalSize);
    std::memset(program.globalData.data(), 0, kFilterFixedGlobalSize);
    storeLe32(program.globalData.data() + 0x1C, blockLength);
    machine.runProgram(program);
    // Touch the output so that a bad pointer shows up under the sanitizers.
    volatile uint32_t sum = 0;
    for (uint32_t i = 0; i < program.filteredSize; i++) sum = sum + program.filteredData[i];
    machine.runProgram(program);  // a second run of the same (maybe disabled) program
    return 0;
}
