// No registry on POSIX: every value is missing and nothing can be stored.
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/registry.h"

bool platformReadRegistryString(RegistryRoot, const char*, const char*, char*, size_t) {
    platformSetLastError(kErrorNotSupported);
    return false;
}

bool platformWriteRegistryString(RegistryRoot, const char*, const char*, const char*) {
    platformSetLastError(kErrorNotSupported);
    return false;
}
