// Environment variables, the command line and the module's own file name.
#pragma once
#include <cstddef>

// Value into out; false when the variable is not set or out is too small.
bool platformGetEnv(const char* name, char* out, size_t size);
// value nullptr removes the variable.
bool platformSetEnv(const char* name, const char* value);
// The process command line as the system reports it, nullptr when none.
const char* platformCommandLine();
// Full name of the running program; false on failure.
bool platformModuleFileName(char* out, size_t size);
