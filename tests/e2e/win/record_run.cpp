// Records how it was started, for the setup script tests: appends to the file
// named by the environment variable KX_RECORD one line each for its program
// file, its current folder and its parameters, and for every parameter of
// the form "?NAME" whether NAME exists ("?NAME=yes" / "?NAME=no"). Ends
// with 0; 250 when KX_RECORD is not set or cannot be written.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    char record[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("KX_RECORD", record, sizeof record);
    if (length == 0 || length >= sizeof record) return 250;
    FILE* out = fopen(record, "ab");
    if (!out) return 250;
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    fprintf(out, "exe=%s\r\n", path);
    GetCurrentDirectoryA(sizeof path, path);
    fprintf(out, "cwd=%s\r\n", path);
    fprintf(out, "args=");
    for (int i = 1; i < argc; i++) fprintf(out, "%s%s", i > 1 ? " " : "", argv[i]);
    fprintf(out, "\r\n");
    for (int i = 1; i < argc; i++)
        if (argv[i][0] == '?')
            fprintf(out, "%s=%s\r\n", argv[i], GetFileAttributesA(argv[i] + 1) != INVALID_FILE_ATTRIBUTES ? "yes" : "no");
    fclose(out);
    return 0;
}
