#!/bin/sh
# Extracts every sample archive of the independent writer with zamx and
# compares the outcome with its case.json.
set -e
samples="$KX_SOURCE_DIR/../shared/samples"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TZ=UTC python3 "$KX_SOURCE_DIR/tests/e2e/check_samples.py" "$KX_BIN_DIR/zamx" "$samples" "$work"
