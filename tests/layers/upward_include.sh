#!/bin/sh
# The layer check must fail on a file that includes a header from above its
# layer, and pass on one that includes from below.
set -u
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/common" "$tree/src/extract" "$tree/src/platform"
printf '#include "platform/x.h"\n' > "$tree/src/common/down.h"
if ! python3 "$check" "$tree" >/dev/null; then
    echo "FAIL: a downward include was refused"
    exit 1
fi
printf '#include "extract/y.h"\n' > "$tree/src/common/up.h"
if python3 "$check" "$tree" >/dev/null; then
    echo "FAIL: common/ including extract/ went unnoticed"
    exit 1
fi
printf '#include "common/down.h"\n' > "$tree/src/common/up.h"
mkdir -p "$tree/src/unknown"
printf '\n' > "$tree/src/unknown/z.h"
if python3 "$check" "$tree" >/dev/null; then
    echo "FAIL: a folder without a layer went unnoticed"
    exit 1
fi
echo "passed"
