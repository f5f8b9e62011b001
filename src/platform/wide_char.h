// The unit of the wide (UTF-16) names that the system calls take.
#pragma once

using WideChar = char16_t;
