// The module's allocation operators: straight to the process heap. Keeps the
// C++ runtime's exception machinery (which its operator new drags in) out of
// a module built without exceptions; a failed plain new is the out-of-memory
// stop, the nothrow forms return nullptr as usual.
#include <windows.h>

#include <cstddef>
#include <new>

#include "common/exit_code.h"

namespace {
void* heapAllocate(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size ? size : 1); }
void* heapAllocateOrStop(size_t size) {
    void* p = heapAllocate(size);
    if (p == nullptr) outOfMemory();
    return p;
}
void heapFree(void* p) {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}
}  // namespace

void* operator new(size_t size) { return heapAllocateOrStop(size); }
void* operator new[](size_t size) { return heapAllocateOrStop(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return heapAllocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return heapAllocate(size); }
void operator delete(void* p) noexcept { heapFree(p); }
void operator delete[](void* p) noexcept { heapFree(p); }
void operator delete(void* p, size_t) noexcept { heapFree(p); }
void operator delete[](void* p, size_t) noexcept { heapFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heapFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heapFree(p); }

// A pure virtual call is a programming error; end without the runtime's
// terminate machinery.
extern "C" void __cxa_pure_virtual() { ExitProcess(ExitFatal); }
