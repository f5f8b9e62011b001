// String values of the registry through the ANSI registry calls.
#include <windows.h>

#include "platform/registry.h"

namespace {
// Every root other than kRegistryLocalMachine maps to the current user.
HKEY rootKey(RegistryRoot root) { return root == kRegistryLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
}  // namespace

bool platformReadRegistryString(RegistryRoot root, const char* key, const char* name, char* out, size_t size) {
    HKEY opened;
    if (RegOpenKeyExA(rootKey(root), key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    // bytes goes in as the buffer size and comes back as the stored byte count, which includes the
    // zero when the value was stored with one.
    DWORD bytes = static_cast<DWORD>(size);
    LONG result = RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes);
    RegCloseKey(opened);
    // Values of any other type, such as REG_DWORD, are refused even when their bytes were copied
    // into out.
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) return false;
    // A stored value need not end with its zero.
    if (bytes >= size) bytes = static_cast<DWORD>(size - 1);
    out[bytes] = 0;
    return true;
}

bool platformWriteRegistryString(RegistryRoot root, const char* key, const char* name, const char* data) {
    HKEY opened;
    DWORD disposition;
    // The key is created when it is missing. The data is then stored with its zero, lstrlenA plus
    // one bytes.
    if (RegCreateKeyExA(rootKey(root), key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, &disposition) !=
        ERROR_SUCCESS)
        return false;
    LONG result = RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                                 static_cast<DWORD>(lstrlenA(data) + 1));
    RegCloseKey(opened);
    return result == ERROR_SUCCESS;
}
