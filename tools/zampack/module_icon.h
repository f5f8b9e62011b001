// The author's own icon in the module of an installer: the images of an
// icon file replace every image of the module's icon group (resource 100),
// and the PE image stays sound: the resource section is rebuilt where it
// is, the base relocations that follow it move up when it grows, and the
// section table, image size, data directories and checksum are fixed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zampack {

// The module's icon group.
constexpr uint16_t kModuleIconGroup = 100;

struct IconImage;

// Checks that `module` (read from modulePath) is a PE image and, when
// iconPath is not empty, puts that icon file into it. False, with the
// reason ("module PATH: ...", "icon PATH: ...") and `module` unchanged,
// when either is refused.
bool prepareModule(std::vector<uint8_t>& module, const std::string& modulePath, const std::string& iconPath,
                   std::string& error);

// Puts the images of an icon file into `module` as icon group 100. False,
// with the reason and `module` unchanged, when the module is refused.
bool replaceModuleIcon(std::vector<uint8_t>& module, const std::vector<IconImage>& images, std::string& error);

// Reads an icon file (at most kMaxIconFileSize bytes). False with the reason.
bool readIconFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace zampack
