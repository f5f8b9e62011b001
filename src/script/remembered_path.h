// SavePath: the destination chosen for a Path value, remembered per user in
// the registry key "Software\Kestrix SFX" under a value named after the
// Path value with every ':', '\' and '/' replaced by '%'
// ("C:\Program Files\Tools" -> "C%%Program Files%Tools").
#pragma once

extern const char kRememberedPathsKey[];  // "Software\Kestrix SFX"

// out: 1024 bytes.
void pathValueName(const char* scriptPath, char* out);
// When SavePath is on: replaces folder (1024 bytes) by the destination
// remembered for gScript.scriptPath, when there is one.
void recallPath(char* folder);
// When SavePath is on and the script gave a Path: remembers destination.
void rememberPath(const char* destination);
