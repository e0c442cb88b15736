"""Store files built byte by byte, for the tests written in Python and shell.

The layout the application reads: strings as the marker FF FE FF, a one-byte length and
UTF-16LE text; numbers as 32-bit little-endian integers; a group or an item between its
start and end tags. Nothing is enciphered here: a protected value is given enciphered.
"""
import struct


def s(text):
    """A string of fewer than 255 characters."""
    return b"\xff\xfe\xff" + bytes([len(text)]) + text.encode("utf-16-le")


def i32(value):
    return struct.pack("<i", value)


def field(label="", protected=0, value="", typ="()"):
    """A data field: its label, whether it is protected, its value and its type."""
    return s(label) + i32(protected) + s(value) + s(typ)


def item(name, address="", fields=()):
    """An item with an empty description, the given fields first and empty ones after."""
    fields = list(fields) + [field()] * (5 - len(fields))
    return i32(5) + s(name) + s("") + i32(0) + s(address) + b"".join(fields) + i32(6)


def group(name, body):
    """A group with an empty description, holding body (its items and groups)."""
    return i32(3) + s(name) + s("") + i32(4) + i32(1) + body + i32(2)


def store(top):
    """A whole store file whose top level holds top, created at a fixed time."""
    return i32(100) + i32(-1) + struct.pack("<q", 1700000000) + i32(1) + top + i32(2)
