#!/bin/sh
# Assembles the compression benchmark corpus from installed Debian files and
# a fixed-seed generator, so every machine gets the same bytes.
# Usage: bench/make-corpus.sh [output folder]   (default: build/bench/corpus)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/build/bench/corpus"}
mkdir -p "$out"

# Plain text: the license texts, in name order.
find /usr/share/common-licenses -maxdepth 1 -type f | LC_ALL=C sort | xargs cat > "$out/licenses.txt"

# C headers: source-like text with long-range repeats.
find /usr/include -maxdepth 1 -type f -name '*.h' | LC_ALL=C sort | head -n 80 | xargs cat > "$out/headers.h"

# x86 code: a 32-bit Windows DLL of the cross compiler, and 4 MiB of an x86-64 program.
dll=$(find /usr/lib/gcc/i686-w64-mingw32 -name 'libgomp-1.dll' | LC_ALL=C sort | head -n 1)
if [ -n "$dll" ]; then cp "$dll" "$out/x86-pe.dll"; fi
if [ -f /usr/bin/cmake ]; then head -c 4194304 /usr/bin/cmake > "$out/x86-64.elf"; fi

# Generated media: a 16-bit stereo WAV, a 24-bit BMP and the same at 32 bits.
python3 - "$out" <<'PY'
import math, struct, sys
out = sys.argv[1]
state = 12345
def rnd():
    global state
    state = (state * 1103515245 + 12345) & 0x7FFFFFFF
    return state >> 16

samples = 400000
data = bytearray()
for i in range(samples):
    for c in range(2):
        v = 0.5 * math.sin(i * 0.0123 * (c + 1)) + 0.25 * math.sin(i * 0.00191 + c) + 0.1 * math.sin(i * 0.173)
        s = int(v * 30000) + (rnd() % 65) - 32
        data += struct.pack('<h', max(-32768, min(32767, s)))
fmt = struct.pack('<HHIIHH', 1, 2, 44100, 44100 * 4, 4, 16)
wav = b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE' + b'fmt ' + struct.pack('<I', 16) + fmt \
    + b'data' + struct.pack('<I', len(data)) + bytes(data)
open(out + '/tone.wav', 'wb').write(wav)

w, h = 640, 480
stride = (w * 3 + 3) & ~3
pix = bytearray()
for y in range(h):
    row = bytearray()
    for x in range(w):
        cx, cy = x - 320, y - 240
        ring = int(math.sqrt(cx * cx + cy * cy)) // 12
        row += bytes(((x // 3 + ring * 9) & 255, (y // 2 + ring * 5) & 255, ((x + y) // 4 + (rnd() % 5)) & 255))
    row += bytes(stride - w * 3)
    pix += row
head = b'BM' + struct.pack('<IHHI', 54 + len(pix), 0, 0, 54) \
    + struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pix), 2835, 2835, 0, 0)
open(out + '/picture.bmp', 'wb').write(head + bytes(pix))

# The same picture at 32 bits, alpha rising down the rows: the delta filter's case.
pix32 = bytearray()
for y in range(h):
    row = pix[y * stride:y * stride + w * 3]
    for x in range(w):
        pix32 += row[x * 3:x * 3 + 3] + bytes((y * 255 // (h - 1),))
head = b'BM' + struct.pack('<IHHI', 54 + len(pix32), 0, 0, 54) \
    + struct.pack('<IiiHHIIiiII', 40, w, h, 1, 32, 0, len(pix32), 2835, 2835, 0, 0)
open(out + '/picture32.bmp', 'wb').write(head + bytes(pix32))
PY
ls -l "$out"
