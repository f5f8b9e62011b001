// zampack's messages for failed system calls: "WHAT PATH: reason", the
// reason taken from errno.
#pragma once
#include <cerrno>
#include <cstring>
#include <string>

namespace zampack {

inline std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace zampack
