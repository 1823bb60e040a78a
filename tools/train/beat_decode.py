"""Beats decoded from beat-network outputs by the tracker's own decoder.

The outputs go into tracker data chunks (big-endian: the tag 00 76 72 74, version 40100, the
frame count, then three float32 probabilities per 10 ms frame), tervan-decode-beats restores
each into a tracker and decodes it with the file analysis's settings, and the beats come back
as (times, numbers in bar). So a network, or a calibration of its outputs, is scored exactly
as the library will use it, without embedding it first.
"""

import os
import struct
import tempfile

import numpy as np

from tools.eval.beat_scoring import read_beat_file
from tools.eval.evaluate import run_command

DEFAULT_DECODER = "build/release/tools/tervan-decode-beats"
CHUNK_TAG = b"\x00vrt"
CHUNK_VERSION = 40100


def chunk_bytes(probabilities):
    """The tracker data chunk of (frames, 3) probabilities (rows summing to 1)."""
    p = np.asarray(probabilities, dtype=np.float32)
    if p.ndim != 2 or p.shape[1] != 3 or len(p) == 0:
        raise ValueError(f"probabilities of shape {p.shape}, expected (frames > 0, 3)")
    return CHUNK_TAG + struct.pack(">II", CHUNK_VERSION, len(p)) + p.astype(">f4").tobytes()


def read_chunk(data):
    """(frames, 3) float32 probabilities of a tracker data chunk (`chunk_bytes`' inverse)."""
    if data[:4] != CHUNK_TAG or len(data) < 12:
        raise ValueError("not a tracker data chunk")
    version, frames = struct.unpack(">II", data[4:12])
    if version != CHUNK_VERSION or len(data) != 12 + 12 * frames:
        raise ValueError(f"tracker data chunk of version {version} and {len(data)} bytes for "
                         f"{frames} frames")
    return np.frombuffer(data, dtype=">f4", offset=12).astype(np.float32).reshape(frames, 3)


def weight_options(weights):
    """The decoder's command-line options for {"transition_lambda": X, "same_meter": P,
    "observation_lambda": Y, "meters": (3, 4)} (any of them; the tracker's defaults for the
    others)."""
    options = []
    for name in sorted(weights or {}):
        if name == "meters":
            options += ["--meters", ",".join(str(int(m)) for m in weights[name])]
            continue
        if name not in ("transition_lambda", "same_meter", "observation_lambda"):
            raise ValueError(f"unknown decoder weight {name}")
        options += ["--" + name.replace("_", "-"), repr(float(weights[name]))]
    return options


def decode(probability_list, decoder=DEFAULT_DECODER, weights=None):
    """[(times, numbers)] of every (frames, 3) probability array, in one decoder run, with the
    tracker's decoder weights or those given (`weight_options`)."""
    if not probability_list:
        return []
    with tempfile.TemporaryDirectory() as tmp:
        args = weight_options(weights)
        for k, p in enumerate(probability_list):
            chunk = os.path.join(tmp, f"{k}.chunk")
            with open(chunk, "wb") as f:
                f.write(chunk_bytes(p))
            args += [chunk, os.path.join(tmp, f"{k}.beats")]
        run_command([decoder] + args)
        return [read_beat_file(os.path.join(tmp, f"{k}.beats")) for k in range(len(probability_list))]


def available(decoder=DEFAULT_DECODER):
    return os.access(decoder, os.X_OK)
