#!/bin/sh
# Extracts every sample archive of the independent writer with zamx and
# compares the outcome with its case.json. The samples live beside the
# repository (shared/samples); KX_SAMPLES_DIR names another place.
set -e
samples=""
for d in "$KX_SAMPLES_DIR" "$KX_SOURCE_DIR/../shared/samples" /work/shared/samples; do
    if [ -n "$d" ] && [ -d "$d" ]; then samples="$d"; break; fi
done
if [ -z "$samples" ]; then
    echo "test_samples: no sample folder found (set KX_SAMPLES_DIR)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TZ=UTC python3 "$KX_SOURCE_DIR/tests/e2e/check_samples.py" "$KX_BIN_DIR/zamx" "$samples" "$work"
