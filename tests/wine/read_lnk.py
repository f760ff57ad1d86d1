"""Prints one thing a Windows shortcut (.lnk) holds: its target ("target")
or its working folder ("folder").
Usage: read_lnk.py FILE.lnk target|folder
The layout is the Shell Link format's: a 76-byte header whose flags say which
parts follow, an item list, a location block, then counted strings."""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON, IS_UNICODE = 0x10, 0x20, 0x40, 0x80


def wide_string(data, at):
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def narrow_string(data, at):
    return data[at:data.index(b"\0", at)].decode("cp1252")


def read(path):
    data = open(path, "rb").read()
    if struct.unpack_from("<I", data, 0)[0] != 0x4C:
        sys.exit(f"{path}: not a shortcut")
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & HAS_LINK_INFO:
        size, header, info_flags, _, base, _, suffix = struct.unpack_from("<IIIIIII", data, at)
        if info_flags & 1:  # a path on a local volume: base path and suffix
            if header >= 0x24:  # Unicode offsets follow
                base, suffix = struct.unpack_from("<II", data, at + 28)
                target = wide_string(data, at + base) + wide_string(data, at + suffix)
            else:
                target = narrow_string(data, at + base) + narrow_string(data, at + suffix)
        at += size
    strings = {}
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON):
        if flags & flag:
            count = struct.unpack_from("<H", data, at)[0]
            at += 2
            if flags & IS_UNICODE:
                strings[flag] = data[at:at + 2 * count].decode("utf-16-le")
                at += 2 * count
            else:
                strings[flag] = data[at:at + count].decode("cp1252")
                at += count
    # Some writers count the closing NUL.
    folder = strings.get(HAS_WORKING_DIR)
    return {"target": target, "folder": folder.rstrip("\0") if folder is not None else None}


if __name__ == "__main__":
    value = read(sys.argv[1])[sys.argv[2]]
    if value is None:
        sys.exit(f"{sys.argv[1]}: no {sys.argv[2]}")
    print(value)
