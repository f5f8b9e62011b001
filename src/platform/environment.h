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
// The system's expansion of %NAME% references: a reference to a variable
// that is set becomes its value, any other text (an unset name, a lone '%')
// stays as written. The result is cut to size - 1 bytes (size > 0).
void platformExpandEnvironment(const char* text, char* out, size_t size);
