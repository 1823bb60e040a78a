#!/usr/bin/python3
"""Network inputs of every song in a data folder, from the library's own front-end.

Runs `tervan-analyze --no-chords --no-beats --chunk` on each <id>.wav in parallel, reads the
checkpoint-0 chunk, applies the tuning shift exactly as the library does before its network runs, and
caches the result as <id>.npy (float32, frames x 180) in the output folder, with the tunings
in tuning.json. Songs whose cache is newer than both the audio and the tool are skipped.

    /usr/bin/python3 -m tools.train.features --data data/train --out data/features/train
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from .chunk import read_chunk
from .tuning import apply_tuning, tuning_shift

DEFAULT_TOOL = "build/release/tools/tervan-analyze"
TUNING_INDEX = "tuning.json"


def song_ids(data_dir):
    """Ids of the songs in a generated folder, in name order."""
    return sorted(name[:-4] for name in os.listdir(data_dir) if name.endswith(".wav"))


def chunk_to_inputs(chunk_path):
    """(network input, tuning in Hz) of one recording's chunk."""
    tuning, inputs = read_chunk(chunk_path)
    return apply_tuning(inputs, tuning), tuning


def run_tool(tool, wav_path, chunk_path):
    result = subprocess.run([tool, "--no-chords", "--no-beats", "--chunk", chunk_path, wav_path],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{tool} failed on {wav_path}: {result.stderr.strip()}")


def _fresh(target, sources):
    return os.path.exists(target) and all(os.path.getmtime(target) >= os.path.getmtime(s)
                                          for s in sources)


def extract_song(tool, data_dir, out_dir, song):
    """Caches one song's input; returns its tuning in Hz (None when the cache was fresh)."""
    wav = os.path.join(data_dir, song + ".wav")
    npy = os.path.join(out_dir, song + ".npy")
    if _fresh(npy, [wav, tool]):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        chunk = os.path.join(tmp, song + ".chunk")
        run_tool(tool, wav, chunk)
        inputs, tuning = chunk_to_inputs(chunk)
    np.save(npy + ".part.npy", inputs)
    os.replace(npy + ".part.npy", npy)
    return tuning


def run_songs(function, songs, jobs, label):
    """[function(song) for every song], `jobs` songs at a time, with a progress line every 100
    songs."""
    results = []
    with ThreadPoolExecutor(jobs) as pool:
        for result in pool.map(function, songs):
            results.append(result)
            if len(results) % 100 == 0 or len(results) == len(songs):
                print(f"{label}: {len(results)}/{len(songs)} songs", flush=True)
    return results


def extract_folder(tool, data_dir, out_dir, jobs):
    """Caches every song of data_dir; tuning.json maps each id to its tuning and shift."""
    os.makedirs(out_dir, exist_ok=True)
    index_path = os.path.join(out_dir, TUNING_INDEX)
    index = {}
    if os.path.exists(index_path):
        with open(index_path) as f:
            index = json.load(f)
    songs = song_ids(data_dir)
    tunings = run_songs(lambda s: extract_song(tool, data_dir, out_dir, s), songs, jobs, out_dir)
    for song, tuning in zip(songs, tunings):
        if tuning is not None:
            index[song] = {"tuning_hz": tuning, "shift_bins": tuning_shift(tuning)}
    with open(index_path, "w") as f:
        json.dump(index, f, indent=1, sort_keys=True)
    return songs


def parse_arguments(description, argv, add_arguments=None):
    """The command line of a feature extractor: --data, --out, --tool, --jobs and what
    add_arguments(parser) adds. Exits when the tool is not built."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--data", required=True, help="folder of generated songs")
    parser.add_argument("--out", required=True, help="feature cache folder")
    parser.add_argument("--tool", default=DEFAULT_TOOL, help="the analysis tool")
    parser.add_argument("--jobs", type=int, default=os.cpu_count(), help="songs in parallel")
    if add_arguments:
        add_arguments(parser)
    args = parser.parse_args(argv)
    if not os.access(args.tool, os.X_OK):
        sys.exit(f"{args.tool} not found: build the project first (scripts/build.sh build/release)")
    return args


def main(argv=None):
    args = parse_arguments(__doc__.split("\n\n")[0], argv)
    extract_folder(args.tool, args.data, args.out, args.jobs)


if __name__ == "__main__":
    main()
