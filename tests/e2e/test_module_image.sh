# The module's image as it ships: at most 131,072 bytes with every feature
# built in, address-space randomisation (dynamic-base flag, a real .reloc
# section) and the no-execute flag kept, no printf family of the C runtime,
# no global constructor and no DLL import that the linker first met after
# link-time optimisation (tests/e2e/module_check.py, with the link map of the
# module build), sound PE headers (pe_check.py), and its icon group 100
# and side picture 101 decode through the system's resource loader. The
# checker is also shown each fault in a damaged copy, so that it cannot pass
# by seeing nothing.
. "$(dirname "$0")/lib.sh"
kx_setup
check=$KX_SOURCE_DIR/tests/e2e/module_check.py
map=$KX_WIN_BUILD_DIR/kestrix.map

result=$(python3 "$KX_SOURCE_DIR/tests/e2e/pe_check.py" "$KX_MODULE")
[ "$result" = ok ] && kx_log "ok: PE headers sound" || kx_fail "PE headers: $result"
if [ -f "$map" ] && [ ! "$map" -ot "$KX_MODULE" ]; then
    result=$(python3 "$check" "$KX_MODULE" "$map")
else
    kx_log "no link map of this module at $map: image checks only"
    result=$(python3 "$check" "$KX_MODULE")
fi
[ "$result" = ok ] && kx_log "ok: $(stat -c %s "$KX_MODULE") bytes, randomisation and no-execute kept, no runtime printf" ||
    kx_fail "module image: $result"

probe=$KX_WIN_BUILD_DIR/helpers/icon_probe.exe
[ -f "$probe" ] || kx_die "no $probe (run make win)"
timeout 60 wine "$probe" "$(kx_winpath "$KX_MODULE")" >"$KX_WORK/probe.txt" 2>/dev/null ||
    kx_fail "the resource loader cannot read the module's pictures: $(cat "$KX_WORK/probe.txt")"
for want in "icon 48x48 " "icon 32x32 " "icon 16x16 " "bitmap 125x300"; do
    grep -q "^$want" "$KX_WORK/probe.txt" && kx_log "ok: ${want% } decodes" || kx_fail "no \"$want\" from the loader"
done

# The checker on damaged copies: each must be reported with its fault.
python3 - "$KX_MODULE" "$KX_WORK" <<'PY'
import struct, sys
module, work = sys.argv[1], sys.argv[2]
image = bytearray(open(module, "rb").read())
pe = struct.unpack_from("<I", image, 0x3C)[0]
opt = pe + 24

def patched(name, change):
    copy = bytearray(image)
    change(copy)
    open("%s/%s.exe" % (work, name), "wb").write(copy)

def clear_dll_flag(bit):
    return lambda b: struct.pack_into("<H", b, opt + 70, struct.unpack_from("<H", b, opt + 70)[0] & ~bit)

patched("no-dynamic-base", clear_dll_flag(0x40))
patched("no-nx", clear_dll_flag(0x100))
patched("stripped", lambda b: struct.pack_into("<H", b, pe + 22, struct.unpack_from("<H", b, pe + 22)[0] | 1))
patched("no-relocations", lambda b: struct.pack_into("<II", b, opt + 96 + 8 * 5, 0, 0))
patched("too-large", lambda b: b.extend(b"\0" * (131072 + 1 - len(b))))
# A map as a build with printf, a global constructor and an import that
# the linker first met after link-time optimisation leaves it.
with open(work + "/faults.map", "w") as f:
    f.write("Archive member included to satisfy reference by file (symbol)\n\n"
            "/usr/lib/libmsvcrt.a(libmsvcrt_defs00993.o)\n"
            "                              /tmp/cc1.ltrans0.ltrans.o (malloc)\n"
            "/usr/lib/libgcc.a(_moddi3.o)\n"
            "                              /tmp/cc1.ltrans1.ltrans.o (__moddi3)\n\n"
            "Linker script and memory map\n\n"
            " .text          0x00401000      0x2000 /lib/libmingwex.a(lib32_libmingwex_a-mingw_pformat.o)\n"
            " .ctors         0x00418710        0x4 objects.a(command_line.cpp.obj)\n")
PY
while read -r name map_file want; do
    if [ "$map_file" = - ]; then
        result=$(python3 "$check" "$KX_WORK/$name.exe")
    else
        result=$(python3 "$check" "$KX_MODULE" "$KX_WORK/$map_file")
    fi
    case "$result" in
    *"$want"*) kx_log "ok: $name reported" ;;
    *) kx_fail "$name: the checker says \"$result\", expected \"$want\"" ;;
    esac
done <<'CASES'
no-dynamic-base - no dynamic-base flag
no-nx - no no-execute
stripped - relocations stripped
no-relocations - no base relocation table
too-large - above the limit of 131072
printf faults.map runtime formatting linked in: libmingwex.a(lib32_libmingwex_a-mingw_pformat.o)
constructor faults.map global constructor in objects.a(command_line.cpp.obj)
late-import faults.map malloc (libmsvcrt_defs00993.o of libmsvcrt.a) was loaded after link-time optimisation
CASES
# A helper of libgcc loaded after optimisation is plain code, no fault.
python3 "$check" "$KX_MODULE" "$KX_WORK/faults.map" | grep -q "__moddi3" && kx_fail "libgcc's __moddi3 taken for a late import"

kx_finish
