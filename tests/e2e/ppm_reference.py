"""Codes a file with the published PPMd variant H encoder of python3-ppmd.

ppm_reference.py ORDER MEMORY_BYTES INPUT OUTPUT
"""
import io
import sys

import ppmd


def main():
    order, memory, source, target = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    with open(source, 'rb') as f:
        data = f.read()
    out = io.BytesIO()
    with ppmd.Ppmd7Encoder(out, order, memory) as encoder:
        encoder.encode(data)
    with open(target, 'wb') as f:
        f.write(out.getvalue())


if __name__ == '__main__':
    main()
