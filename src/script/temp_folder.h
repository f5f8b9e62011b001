// The temporary folder of TempMode: "ZamSFX" and a number under the system's
// temporary folder, chosen when the start dialog opens, made and filled by
// the run, and removed with everything in it at shutdown or after a fatal
// stop. Only the folder this run chose is ever removed.
#pragma once
#include <cstddef>

extern const char kTempFolderPrefix[];  // "ZamSFX"

// The first of base + "ZamSFX0", "ZamSFX1", ... that names nothing (out:
// 1024 bytes). base ends with a separator.
void tempFolderName(const char* base, char* out);
// Chooses the folder under the system's temporary folder and keeps it as
// this run's (gScript.tempFolder); false when there is no temporary folder.
bool chooseTempFolder(char* out);
// Removes this run's folder unless the TempMode question was declined; when
// it is the current folder, the parent becomes current first.
void removeTempFolder();
