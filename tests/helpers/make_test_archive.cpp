// Writes small archives for the zamx end-to-end test:
//   make_test_archive KIND OUTPUT
// KIND: basic (a folder and two files), sfx (basic behind 0x19400 bytes of
// program image), badcrc (one sound file, one with a wrong checksum),
// oddname (names that Windows refuses: '?', '<', a late ':'), hostile
// (names that try to leave the destination: drive letters, network and
// "\\?\" prefixes, ".." steps, absolute paths, also as wide names behind
// harmless narrow ones; every escaping name holds "kx_evil" so an escape is
// easy to find, and ok.txt shows that the run got going); device NAME
// (ok.txt, then a file named NAME, typically a Windows device, then last.txt);
// ntfs (files followed by "ACL" and "STM" sub-blocks, see addNtfs);
// controls (names that hold terminal controls, see addControls; every one
// holds "kx_ctl" and one file has a wrong checksum, so its name also shows
// up in an error message).
#include <cstdio>
#include <cstring>
#include <string>

#include "../unit/test_archive_builder.h"

namespace {

// Name field of a file block: a narrow name, its zero, then the wide name in
// the packed form with every unit written as its two bytes.
testarc::Bytes packedWide(const std::string& narrow, const std::u16string& wide) {
    testarc::Bytes field(narrow.begin(), narrow.end());
    field.push_back(0);
    field.push_back(0);  // common high byte (unused by two-byte units)
    for (size_t i = 0; i < wide.size(); i++) {
        if (i % 4 == 0) field.push_back(0xAA);  // four two-byte units
        field.push_back(uint8_t(wide[i] & 0xFF));
        field.push_back(uint8_t(wide[i] >> 8));
    }
    return field;
}

std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

void addFile(testarc::Builder& b, const testarc::Bytes& field, uint16_t extraFlags, const std::string& content) {
    testarc::Entry e;
    e.flags |= extraFlags;
    e.name = field;
    if (extraFlags & testarc::kDirFlags) {
        e.attributes = 0x10;
    } else {
        e.data = testarc::bytesOf(content);
    }
    b.entry(e);
}

constexpr uint16_t kWideName = 0x0200;

// Escapes through the name; each one is tried as a narrow name, as a UTF-8
// name and as a packed wide name behind a harmless narrow one.
const char* const kEscapes[] = {
    "..\\..\\kx_evil1.txt",
    "C:\\kx_evil2.txt",
    "C:kx_evil3.txt",
    "\\\\server\\share\\kx_evil4.txt",
    "\\tmp\\kx_evil5.txt",
    "/tmp/kx_evil6.txt",
    "sub\\..\\..\\kx_evil7.txt",
    "...\\kx_evil8.txt",
    "\\\\?\\C:\\kx_evil9.txt",
    "\\\\.\\C:\\kx_evil10.txt",
    "\\\\?\\UNC\\server\\share\\kx_evil11.txt",
    "../../kx_evil12.txt",
    "sub/../../kx_evil13.txt",
    "Z:\\tmp\\kx_evil14.txt",
    "sub\\...\\...\\...\\kx_evil15.txt",
    "sub\\.. \\.. \\kx_evil16.txt",
    "sub\\..\x01\\..\\kx_evil17.txt",
    "sub\\kx_evil18\\..",
    "sub\\..\\.\\..\\kx_evil19.txt",
    "C:..\\..\\kx_evil20.txt",
    "a:\\..\\kx_evil21.txt",
    "sub\\..\\\\..\\kx_evil22.txt",
    "sub\\... \\kx_evil23.txt",
    "..:kx_evil24.txt",
    "sub\\..:kx_evil25.txt",
    "\\??\\C:\\kx_evil26.txt",
    "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\kx_evil27.txt",
};

void addHostile(testarc::Builder& b) {
    b.file("ok.txt", "ok\n");
    int n = 0;
    for (const char* escape : kEscapes) {
        n++;
        addFile(b, testarc::bytesOf(escape), 0, "narrow\n");
        addFile(b, testarc::bytesOf(escape), kWideName, "utf-8\n");
        addFile(b, packedWide("w" + std::to_string(n) + ".txt", widen(escape)), kWideName, "wide\n");
    }
    // Wide characters that a best-fit conversion to the ANSI code page may
    // turn into '.' and '\' (full-width full stop and reverse solidus).
    const std::u16string fullWidth = u"\uFF0E\uFF0E\uFF3C\uFF0E\uFF0E\uFF3Ckx_evil_fw.txt";
    addFile(b, packedWide("fw.txt", fullWidth), kWideName, "full width\n");
    // Odd but local names: control characters, an alternate stream, trailing
    // dots and spaces; they may be refused or renamed, never written outside.
    b.file("ctl\x01\x1f.txt", "control\n");
    b.file("name:stream.txt", "stream\n");
    b.file("trailing dot.", "dot\n");
    b.file("trailing space ", "space\n");
    // Folders that name the destination or its parents.
    addFile(b, testarc::bytesOf(".."), testarc::kDirFlags, "");
    addFile(b, testarc::bytesOf("..\\..\\kx_evil_dir"), testarc::kDirFlags, "");
    addFile(b, packedWide("wd", u".."), testarc::kDirFlags | kWideName, "");
    addFile(b, packedWide("wd2", u"..\\..\\kx_evil_wdir"), testarc::kDirFlags | kWideName, "");
    b.file("last.txt", "last\n");
}

// ok.txt, a file named by the third argument, last.txt.
void addDevice(testarc::Builder& b, const std::string& device) {
    b.file("ok.txt", "ok\n").file(device, "device\n").file("last.txt", "last\n");
}

// An "STM" sub-block: the stream name (":name") as UTF-16LE extra data, the
// content as stored data.
void addStream(testarc::Builder& b, const std::string& name, const std::string& content) {
    testarc::Bytes wide;
    for (char c : name) {
        wide.push_back(uint8_t(c));
        wide.push_back(0);
    }
    b.sub("STM", testarc::bytesOf(content), wide);
}

// A self-relative security descriptor: owner and group Everyone, and an
// access list that gives Everyone full access.
testarc::Bytes everyoneDescriptor() {
    const testarc::Bytes everyone = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    testarc::Bytes d = {1, 0, 0x04, 0x80};  // revision, control: self-relative, access list present
    testarc::put32(d, 20);                  // owner
    testarc::put32(d, 32);                  // group
    testarc::put32(d, 0);                   // no system access list
    testarc::put32(d, 44);                  // access list
    testarc::putBytes(d, everyone.data(), everyone.size());
    testarc::putBytes(d, everyone.data(), everyone.size());
    d.insert(d.end(), {2, 0, 28, 0, 1, 0, 0, 0});  // ACL: revision 2, size 28, one entry
    d.insert(d.end(), {0, 0, 20, 0});               // allowed, no flags, 20 bytes
    testarc::put32(d, 0x001F01FF);                  // every file right
    testarc::putBytes(d, everyone.data(), everyone.size());
    return d;
}

// data.txt with two streams and security data, a one-character name with a
// stream, a read-only file with a stream, and a file without any.
void addNtfs(testarc::Builder& b) {
    b.file("data.txt", "data\n");
    addStream(b, ":info", "stream one\n");
    addStream(b, ":second", "stream two\n");
    b.sub("ACL", everyoneDescriptor());
    b.file("a", "one letter\n");
    addStream(b, ":s", "letter stream\n");
    b.file("ro.txt", "read only\n", 0x21);
    addStream(b, ":x", "read-only stream\n");
    b.file("last.txt", "last\n");
}

}  // namespace

// Names that would drive a terminal if printed raw: clear the screen, set
// the window title, ring the bell, return to the line start and overwrite
// it, a C1 control (through a UTF-8 name) and a right-to-left override.
void addControls(testarc::Builder& b) {
    b.file("kx_ctl\x1b[2Jclear.txt", "clear\n");
    b.file("kx_ctl\x1b]0;owned\x07title.txt", "title\n");
    b.file("kx_ctl bell\x07.txt", "bell\n");
    b.file("kx_ctl\rAll files OK.txt", "forged\n");
    testarc::Entry utf8;
    utf8.flags |= kWideName;
    utf8.name = testarc::bytesOf("kx_ctl\xC2\x81" "c1 \xE2\x80\xAE" "txt.exe");
    utf8.data = testarc::bytesOf("c1\n");
    b.entry(utf8);
    testarc::Entry bad;
    bad.name = testarc::bytesOf("kx_ctl\x1b[31mbad\x1b[0m.txt");
    bad.data = testarc::bytesOf("broken");
    bad.dataCrc = 42;
    b.entry(bad);
}

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[1], "device") == 0)) {
        std::fprintf(stderr, "usage: make_test_archive basic|sfx|badcrc|oddname|hostile|ntfs|controls OUTPUT\n"
                             "       make_test_archive device OUTPUT NAME\n");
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
    } else if (kind == "hostile") {
        addHostile(b);
    } else if (kind == "ntfs") {
        addNtfs(b);
    } else if (kind == "controls") {
        addControls(b);
    } else if (kind == "device" && argc == 4) {
        addDevice(b, argv[3]);
    } else {
        std::fprintf(stderr, "unknown kind %s\n", argv[1]);
        return 2;
    }
    b.end();
    return b.writeTo(argv[2]) ? 0 : 1;
}
