#!/usr/bin/python3
"""What the beat decoder's weights do: the tracker's network outputs decoded again under other
weights and scored.

    /usr/bin/python3 -m tools.eval.beats --data DIR --out OUT --activations --no-aubio --no-essentia
    /usr/bin/python3 -m tools.eval.beat_decoder --data DIR --chunks OUT/ours \\
        --transition-lambda 60 180 540 --observation-lambda 10 40 160

Every song's network output (<id>.chunk, the tracker's data chunk that `beats.py --activations`
keeps) is decoded by tervan-decode-beats once per pair of a tempo transition lambda and an
observation lambda (the tracker's: 180 and 40), with the tracker's meters (3 and 4) or
others, and scored against <id>.beats as `beats.py`
scores the tool: beat F, downbeat F, tempo within 4 %, over all songs and the held-out families,
and the share of songs at each metrical level (right, double, half, 3:2, 2:3, other), with the
family that goes to double tempo most. With --network (a training checkpoint or an exported
model file) and --features (the songs' cached features, tools.train.beat_features) the outputs
are that network's instead, written as chunks into --chunks first: a network scored under
the decoder's weights before it is embedded.
"""

import argparse
import itertools
import json
import os
import sys
from concurrent.futures import ThreadPoolExecutor

from tools.train.beat_decode import DEFAULT_DECODER, available, read_chunk, weight_options
from tools.train.beat_decode import decode as decode_chunks

from .beat_scoring import level_names, level_shares, metrical_level, read_beat_file, \
    score_song, summarise
from .evaluate import song_ids


def song_family(data_dir, song):
    """(family, held out) of a song from its .json; (None, False) without a family."""
    with open(os.path.join(data_dir, song + ".json")) as f:
        meta = json.load(f)
    return meta.get("family"), bool(meta.get("held_out"))


def write_network_chunks(network, features_dir, songs, chunk_dir):
    """<chunk_dir>/<id>.chunk: the outputs of a checkpoint or model file over cached features."""
    import numpy as np
    import torch
    from tools.train import beat_train
    from tools.train.beat_decode import chunk_bytes
    from tools.train.network import load, models
    torch.set_num_threads(1)
    if network.endswith(".json"):
        net = models.BeatNet()
        with open(network) as f:
            load.load_weights(net, json.load(f))
        net.eval()
    else:
        net = beat_train.load_checkpoint(network)
    os.makedirs(chunk_dir, exist_ok=True)
    for song in songs:
        x = np.load(os.path.join(features_dir, song + ".npy"), mmap_mode="r")
        logp = beat_train.predict(net, beat_train.Song(song, x, np.zeros((0, 2))))
        p = np.exp(logp.astype(np.float64))
        with open(os.path.join(chunk_dir, song + ".chunk"), "wb") as f:
            f.write(chunk_bytes(p / p.sum(axis=1, keepdims=True)))


def decode_songs(chunk_dir, songs, decoder, weights, jobs):
    """[(times, numbers)] per song, the songs split over `jobs` decoder runs."""
    probabilities = []
    for song in songs:
        with open(os.path.join(chunk_dir, song + ".chunk"), "rb") as f:
            probabilities.append(read_chunk(f.read()))
    parts = [list(range(k, len(songs), jobs)) for k in range(jobs)]
    decoded = [None] * len(songs)
    with ThreadPoolExecutor(jobs) as pool:
        for part, beats in zip(parts, pool.map(
                lambda part: decode_chunks([probabilities[i] for i in part], decoder, weights),
                parts)):
            for i, b in zip(part, beats):
                decoded[i] = b
    return decoded


def sweep_row(scores, families):
    """Summary of one decoding: all songs, held-out songs, metrical levels and the family with
    the largest double-tempo share."""
    held = [s for s, (_, h) in zip(scores, families) if h]
    row = {"all": summarise(scores), "held_out": summarise(held) if held else None,
           "levels": level_shares(scores)}
    by_family = {}
    for score, (family, _) in zip(scores, families):
        if family is not None:
            by_family.setdefault(family, []).append(score)
    doubles = {f: sum(metrical_level(s["reference_bpm"], s["estimated_bpm"]) == "double"
                      for s in picked) / len(picked) for f, picked in by_family.items()}
    row["worst_double"] = max(doubles.items(), key=lambda kv: kv[1]) if doubles else None
    return row


def format_row(label, row):
    def triple(m):
        if m is None:
            return f"{'-':>20}"
        down = "-" if m["downbeat_f"] is None else f"{m['downbeat_f']:.3f}"
        return f"{m['beat_f']:.3f} / {down} / {m['tempo_ok']:.2f}"
    levels = " ".join(f"{row['levels'][n]:.2f}" for n in level_names())
    worst = "-" if row["worst_double"] is None else \
        f"{row['worst_double'][0]} {row['worst_double'][1]:.2f}"
    return f"{label:>14}  {triple(row['all']):>20}  {triple(row['held_out']):>20}  {levels}  {worst}"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--data", required=True, help="folder of generated songs")
    parser.add_argument("--chunks", required=True,
                        help="folder of the network outputs, <id>.chunk (beats.py --activations)")
    parser.add_argument("--network", help="score this checkpoint or model file's outputs instead "
                                          "(written into --chunks)")
    parser.add_argument("--features", help="the songs' cached features, for --network")
    parser.add_argument("--decoder", default=DEFAULT_DECODER)
    parser.add_argument("--transition-lambda", type=float, nargs="+", default=[180.0])
    parser.add_argument("--observation-lambda", type=float, nargs="+", default=[40.0])
    parser.add_argument("--meters", default="3,4",
                        help="the meters the decoder knows, comma-separated (the tracker's: 3,4)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--json", help="write every decoding's summary here")
    args = parser.parse_args(argv)
    if not available(args.decoder):
        sys.exit(f"{args.decoder} not found: build the project first")
    songs = song_ids(args.data)
    if args.network:
        if not args.features:
            sys.exit("--network needs --features")
        write_network_chunks(args.network, args.features, songs, args.chunks)
    missing = [s for s in songs if not os.path.isfile(os.path.join(args.chunks, s + ".chunk"))]
    if not songs or missing:
        sys.exit(f"{len(missing)} of {len(songs)} songs in {args.data} have no chunk in "
                 f"{args.chunks}")
    references = [read_beat_file(os.path.join(args.data, s + ".beats")) for s in songs]
    families = [song_family(args.data, s) for s in songs]
    print(f"{len(songs)} songs ({sum(h for _, h in families)} held out) in {args.data}; "
          f"meters {args.meters}")
    print(f"{'lambda tr/obs':>14}  {'beat F / down F / tempo':>20}  {'held out':>20}  "
          + " ".join(level_names()) + "  most double")
    results = []
    for transition, observation in itertools.product(args.transition_lambda,
                                                     args.observation_lambda):
        weights = {"transition_lambda": transition, "observation_lambda": observation,
                   "meters": [int(m) for m in args.meters.split(",")]}
        weight_options(weights)
        decoded = decode_songs(args.chunks, songs, args.decoder, weights, args.jobs)
        scores = [score_song(r, e, True) for r, e in zip(references, decoded)]
        row = sweep_row(scores, families)
        print(format_row(f"{transition:g} / {observation:g}", row), flush=True)
        results.append({"weights": weights, **row})
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
