"""Packs PNG images into one Windows .ico file: make_ico.py OUT.ico IMAGE.png...

Each image is stored as PNG inside the icon, which Windows reads since Vista.
"""
import struct
import sys


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise SystemExit("not a PNG image")
    return struct.unpack(">II", data[16:24])


def main(out, images):
    blobs = [open(path, "rb").read() for path in images]
    directory = b""
    offset = 6 + 16 * len(blobs)
    for blob in blobs:
        width, height = png_size(blob)
        if width > 256 or height > 256:
            raise SystemExit("an icon image is at most 256 pixels wide and high")
        # 256 is written as 0 in the one-byte size fields.
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32,
                                 len(blob), offset)
        offset += len(blob)
    with open(out, "wb") as ico:
        ico.write(struct.pack("<HHH", 0, 1, len(blobs)) + directory + b"".join(blobs))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
