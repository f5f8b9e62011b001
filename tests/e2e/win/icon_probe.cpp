// Reads an installer's icon back through the Windows resource loader, for
// the end-to-end tests:
//   icon_probe PROGRAM
// loads PROGRAM as a data file, finds icon group 100 and prints one line per
// image of the group: "icon WIDTHxHEIGHT BITS BYTES", each image made into
// an icon by the system (CreateIconFromResourceEx) to show that it decodes;
// then the size the system picks for a 32-pixel icon ("best 32 ID"), and,
// when the program has bitmap 101, that bitmap as the system loads it
// ("bitmap WIDTHxHEIGHT"). Ends with 1 when the group or an image cannot be
// read, or bitmap 101 is there but does not load.
#include <windows.h>

#include <cstdio>

namespace {

#pragma pack(push, 2)
struct GroupEntry {
    BYTE width, height, colorCount, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

const BYTE* loadResource(HMODULE module, LPCWSTR type, LPCWSTR name, DWORD& size) {
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) return nullptr;
    size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    return loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: icon_probe PROGRAM\n");
        return 2;
    }
    HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        printf("cannot load %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    DWORD size = 0;
    const BYTE* group = loadResource(module, MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(100), size);
    if (group == nullptr || size < 6) {
        printf("no icon group 100\n");
        return 1;
    }
    const WORD count = *reinterpret_cast<const WORD*>(group + 4);
    if (size < 6u + count * sizeof(GroupEntry)) {
        printf("icon group 100 is cut short\n");
        return 1;
    }
    const GroupEntry* entries = reinterpret_cast<const GroupEntry*>(group + 6);
    for (WORD i = 0; i < count; i++) {
        DWORD imageSize = 0;
        const BYTE* image = loadResource(module, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(entries[i].id), imageSize);
        if (image == nullptr || imageSize != entries[i].bytes) {
            printf("image %u (id %u) missing or of the wrong size\n", i + 1, entries[i].id);
            return 1;
        }
        const int width = entries[i].width ? entries[i].width : 256;
        const int height = entries[i].height ? entries[i].height : 256;
        HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(image), imageSize, TRUE, 0x00030000, width, height,
                                              LR_DEFAULTCOLOR);
        if (icon == nullptr) {
            printf("image %u (id %u) does not decode\n", i + 1, entries[i].id);
            return 1;
        }
        DestroyIcon(icon);
        printf("icon %dx%d %u %lu\n", width, height, entries[i].bitCount, imageSize);
    }
    const int best = LookupIconIdFromDirectoryEx(const_cast<BYTE*>(group), TRUE, 32, 32, LR_DEFAULTCOLOR);
    printf("best 32 %d\n", best);
    if (FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(2)) != nullptr) {
        HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_BITMAP, 0, 0, 0));
        BITMAP info;
        if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) != sizeof info) {
            printf("bitmap 101 does not load\n");
            return 1;
        }
        printf("bitmap %ldx%ld\n", info.bmWidth, info.bmHeight);
        DeleteObject(bitmap);
    }
    FreeLibrary(module);
    return 0;
}
