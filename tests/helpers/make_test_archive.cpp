// Writes small archives for the zamx end-to-end test:
//   make_test_archive KIND OUTPUT
// KIND: basic (a folder and two files), sfx (basic behind 0x19400 bytes of
// program image), badcrc (one sound file, one with a wrong checksum),
// oddname (names that Windows refuses: '?', '<', a late ':').
#include <cstdio>
#include <cstring>
#include <string>

#include "../unit/test_archive_builder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_test_archive basic|sfx|badcrc|oddname OUTPUT\n");
        return 2;
    }
    const std::string kind = argv[1];
    testarc::Builder b;
    if (kind == "sfx") b.bytes.assign(0x19400, 0x90);
    b.signature().main();
    if (kind == "basic" || kind == "sfx") {
        b.dir("sub").file("sub\\inner.txt", "inner\n").file("top.txt", "top\n");
    } else if (kind == "badcrc") {
        testarc::Entry bad;
        bad.name = testarc::bytesOf("bad.txt");
        bad.data = testarc::bytesOf("broken");
        bad.dataCrc = 42;
        b.file("good.txt", "good\n").entry(bad);
    } else if (kind == "oddname") {
        b.file("what?.txt", "q").file("a<b>.txt", "lt").file("dir\\x:y.txt", "colon");
    } else {
        std::fprintf(stderr, "unknown kind %s\n", argv[1]);
        return 2;
    }
    b.end();
    return b.writeTo(argv[2]) ? 0 : 1;
}
