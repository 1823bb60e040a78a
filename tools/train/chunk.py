"""Checkpoint-0 data chunks as the analysis tool writes them with --chunk.

Layout, all big-endian: five unsigned 32-bit words (tag 00 76 72 74, format version, bins per
frame B, frames F, checkpoint 0), the tuning frequency in Hz as float32, then F x B float32
network inputs (log-normalised band values in [-7, 0], before the tuning shift).
"""

import struct

import numpy as np

TAG = b"\x00vrt"
VERSION = 20105
HEADER = struct.Struct(">4sIIII")
TUNING = struct.Struct(">f")
DATA_OFFSET = HEADER.size + TUNING.size


class ChunkError(ValueError):
    """A file that is not a checkpoint-0 chunk, or whose size disagrees with its header."""


def parse_chunk(raw):
    """(tuning in Hz, inputs as a float32 array of shape (frames, bins)) from the chunk bytes."""
    if len(raw) < DATA_OFFSET:
        raise ChunkError(f"chunk of {len(raw)} bytes is shorter than its header")
    tag, _version, bins, frames, checkpoint = HEADER.unpack_from(raw, 0)
    if tag != TAG:
        raise ChunkError(f"bad tag {tag.hex()}")
    if checkpoint != 0:
        raise ChunkError(f"checkpoint {checkpoint}, expected 0")
    if len(raw) != DATA_OFFSET + 4 * bins * frames:
        raise ChunkError(f"size {len(raw)} does not match {frames} frames of {bins} bins")
    (tuning,) = TUNING.unpack_from(raw, HEADER.size)
    inputs = np.frombuffer(raw, dtype=">f4", offset=DATA_OFFSET).reshape(frames, bins)
    return float(np.float32(tuning)), inputs.astype(np.float32)


def read_chunk(path):
    with open(path, "rb") as f:
        return parse_chunk(f.read())


def format_chunk(tuning, inputs):
    """The chunk bytes for a tuning in Hz and an array of shape (frames, bins)."""
    inputs = np.asarray(inputs, dtype=np.float32)
    frames, bins = inputs.shape
    return (HEADER.pack(TAG, VERSION, bins, frames, 0) + TUNING.pack(tuning)
            + inputs.astype(">f4").tobytes())


def write_chunk(path, tuning, inputs):
    with open(path, "wb") as f:
        f.write(format_chunk(tuning, inputs))
