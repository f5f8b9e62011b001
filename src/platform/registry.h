// String values of the system registry. Failures (missing key or value, no
// access, a value that is not a string or does not fit) return false and
// leave the output unspecified. The POSIX build has no registry: every call
// fails there.
#pragma once
#include <cstddef>

enum RegistryRoot : int { kRegistryLocalMachine = 0, kRegistryCurrentUser = 1 };

// Reads the string value `name` of `key` into out (size bytes, terminated).
bool platformReadRegistryString(RegistryRoot root, const char* key, const char* name, char* out, size_t size);
// Creates `key` when missing and sets the string value `name` to `data`,
// terminating zero included.
bool platformWriteRegistryString(RegistryRoot root, const char* key, const char* name, const char* data);
