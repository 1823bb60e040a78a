#!/usr/bin/python3
"""The beat network's inputs of every song in a data folder, from the tracker's own feature
stage: the analysis tool dumps each song's features to a file, which is checked and cached as
<id>.npy (float32, frames x 320; float16 with --half, which halves a large training set's
cache). Songs whose cache is newer than the audio and the tool and of the asked precision are
skipped.

    /usr/bin/python3 -m tools.train.beat_features --data data/beats/train \
        --out data/beats/features/train

A feature file is either a NumPy .npy file of float32 with shape (frames, 320), or the raw
form: a 16-byte little-endian header (the 4 bytes "TVBF", unsigned 32-bit version 1, frames,
columns) followed by frames x columns float32 values, little-endian, frame after frame.
"""

import io
import os
import shlex
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np

from .beat_targets import FRAMES_PER_SECOND
from .features import _fresh, parse_arguments, run_songs, song_ids

FEATURES = 320
# The analysis tool's arguments that dump the tracker's features of the WAV file given last to
# {out}; chords are not needed for them.
TOOL_ARGS = "--no-chords --beat-features {out}"
RAW_TAG = b"TVBF"
RAW_VERSION = 1
RAW_HEADER = struct.Struct("<4sIII")
NPY_MAGIC = b"\x93NUMPY"
# The dump covers the audio plus the flush: a few frames more than its length x 100.
FRAME_SLACK = 30


class FeatureError(ValueError):
    """A feature file that is malformed, of the wrong width, or holds non-finite values."""


def parse_features(raw):
    """(frames, 320) float32 array from the bytes of a feature file in either form."""
    if raw[:len(NPY_MAGIC)] == NPY_MAGIC:
        try:
            values = np.load(io.BytesIO(raw), allow_pickle=False)
        except ValueError as e:
            raise FeatureError(f"bad .npy file: {e}") from e
        if values.dtype.kind != "f" or values.dtype.itemsize != 4:
            raise FeatureError(f"dtype {values.dtype}, expected float32")
    else:
        if len(raw) < RAW_HEADER.size:
            raise FeatureError(f"{len(raw)} bytes is shorter than the header")
        tag, version, frames, columns = RAW_HEADER.unpack_from(raw)
        if tag != RAW_TAG or version != RAW_VERSION:
            raise FeatureError(f"bad tag {tag!r} or version {version}")
        if len(raw) != RAW_HEADER.size + 4 * frames * columns:
            raise FeatureError(f"size {len(raw)} does not match {frames} x {columns} values")
        values = np.frombuffer(raw, dtype="<f4", offset=RAW_HEADER.size).reshape(frames, columns)
    if values.ndim != 2 or values.shape[1] != FEATURES:
        raise FeatureError(f"shape {values.shape}, expected (frames, {FEATURES})")
    if not np.all(np.isfinite(values)):
        raise FeatureError("non-finite feature values")
    return np.ascontiguousarray(values, dtype=np.float32)


def read_features(path):
    with open(path, "rb") as f:
        return parse_features(f.read())


def format_raw(values):
    """The raw form of a (frames, columns) array."""
    values = np.asarray(values, dtype="<f4")
    return RAW_HEADER.pack(RAW_TAG, RAW_VERSION, *values.shape) + values.tobytes()


def wav_seconds(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def dump_command(tool, args, out, wav):
    """The tool's command line: `args` with {out} replaced by the feature file, then the WAV."""
    return [tool] + [a.replace("{out}", out) for a in shlex.split(args)] + [wav]


def extract_song(tool, args, data_dir, out_dir, song, half=False):
    """Caches one song's features; False when the cache was fresh."""
    wav = os.path.join(data_dir, song + ".wav")
    npy = os.path.join(out_dir, song + ".npy")
    dtype = np.float16 if half else np.float32
    if _fresh(npy, [wav, tool]) and np.load(npy, mmap_mode="r").dtype == dtype:
        return False
    with tempfile.TemporaryDirectory() as tmp:
        dump = os.path.join(tmp, song + ".features")
        result = subprocess.run(dump_command(tool, args, dump, wav), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            raise RuntimeError(f"{tool} failed on {wav}: {result.stderr.strip()}")
        values = read_features(dump)
    expected = wav_seconds(wav) * FRAMES_PER_SECOND
    if abs(len(values) - expected) > FRAME_SLACK:
        raise FeatureError(f"{song}: {len(values)} frames for {expected:.0f} frames of audio")
    if half:
        with np.errstate(over="ignore"):
            values = values.astype(np.float16)
        if not np.all(np.isfinite(values)):
            raise FeatureError(f"{song}: features beyond half precision")
    np.save(npy + ".part.npy", values)
    os.replace(npy + ".part.npy", npy)
    return True


def extract_folder(tool, args, data_dir, out_dir, jobs, half=False):
    os.makedirs(out_dir, exist_ok=True)
    songs = song_ids(data_dir)
    run_songs(lambda s: extract_song(tool, args, data_dir, out_dir, s, half), songs, jobs,
              out_dir)
    return songs


def _add_arguments(parser):
    parser.add_argument("--args", default=TOOL_ARGS,
                        help="the tool's arguments that dump the features to {out}")
    parser.add_argument("--half", action="store_true", help="cache in half precision")


def main(argv=None):
    args = parse_arguments(__doc__.split("\n\n")[0], argv, _add_arguments)
    if "{out}" not in args.args:
        sys.exit("--args must name the feature file as {out}")
    extract_folder(args.tool, args.args, args.data, args.out, args.jobs, args.half)


if __name__ == "__main__":
    main()
