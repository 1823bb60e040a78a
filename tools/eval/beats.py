#!/usr/bin/python3
"""Scores the beat tracker on a folder of generated beat songs, next to aubio and essentia.js.

    /usr/bin/python3 -m tools.eval.beats --data data/beats/valid

Runs the analysis tool on every <id>.wav (its beats: one per line, time in seconds and number
in bar, 0 where unknown), aubio's `aubio beat` and essentia.js's BeatTrackerMultiFeature (outside
references, run as black boxes on the same audio); scores all against <id>.beats with mir_eval:
beat F-measure and downbeat F-measure (70 ms), tempo (median beat interval) within 4 %; prints
the table over all songs and broken down by tempo range, meter, drums, whether the beats
within the bar are sounded (a note starts on at least half of them, by the song's MIDI file)
and style family (from the song's .json); then the metrical level each system chose per
family (right tempo, double, half, 3:2, 2:3, other) with its downbeat F, and with
--activations the network's mean beat activation on the off-beat eighths against the beats.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from .beat_scoring import breakdown, level_names, level_shares, offbeat_activation, \
    read_beat_file, score_song, song_sounded_share, summarise, tempo_of, tempo_range_labels, \
    tempo_range_of
from .evaluate import audio_hours, run_command, run_essentia_script, song_ids

DEFAULT_TOOL = "build/release/tools/tervan-analyze"
# The analysis tool's arguments that write its beats to {out}; the WAV file comes last.
TOOL_ARGS = "--no-chords --beats {out}"
# Which systems report bar positions (a downbeat score).
DOWNBEATS = {"ours": True, "aubio": False, "essentia.js": False}
SOUNDED, SILENT = "beats sounded", "beats silent"
SOUNDED_SHARE = 0.5  # of the beats within the bar on which a note starts


def run_ours(tool, args, data_dir, out_dir, songs, jobs, chunks=False):
    """<out>/<id>.beats from the analysis tool, and with `chunks` its network output as
    <out>/<id>.chunk (the tracker's data chunk)."""
    os.makedirs(out_dir, exist_ok=True)

    def one(song):
        out = os.path.join(out_dir, song + ".beats")
        extra = ["--tracker-chunk", os.path.join(out_dir, song + ".chunk")] if chunks else []
        run_command([tool] + [a.replace("{out}", out) for a in args.split()] + extra
                    + [os.path.join(data_dir, song + ".wav")])

    with ThreadPoolExecutor(jobs) as pool:
        list(pool.map(one, songs))


def aubio_beats(text):
    """Beat file lines ("time 0") from `aubio beat`'s output (a time in seconds per line)."""
    return "".join(f"{float(line.split()[0]):.6f} 0\n" for line in text.splitlines()
                   if line.strip())


def run_aubio(data_dir, out_dir, songs, jobs):
    """<out>/<id>.beats from `aubio beat` with its default settings."""
    os.makedirs(out_dir, exist_ok=True)

    def one(song):
        text = run_command(["aubio", "beat", "-i", os.path.join(data_dir, song + ".wav")],
                           stdout=subprocess.PIPE)
        with open(os.path.join(out_dir, song + ".beats"), "w") as f:
            f.write(aubio_beats(text))

    with ThreadPoolExecutor(jobs) as pool:
        list(pool.map(one, songs))


def run_essentia(data_dir, out_dir, songs, jobs):
    """<out>/<id>.beats from essentia.js."""
    run_essentia_script("essentia_beats.js", data_dir, out_dir, songs, jobs)


def beats_sounded(data_dir, song):
    """SOUNDED where a note starts on at least half the beats within the bar, else SILENT;
    None without the song's MIDI file."""
    share = song_sounded_share(data_dir, song)
    return None if share is None else SILENT if share < SOUNDED_SHARE else SOUNDED


def song_groups(data_dir, song):
    """(tempo range, meter, drums, beats sounded, family) labels of a song from its labels,
    metadata and MIDI file; the meter as written (6/8 counts 2 beats), the family None for songs
    without one."""
    with open(os.path.join(data_dir, song + ".json")) as f:
        meta = json.load(f)
    times, _ = read_beat_file(os.path.join(data_dir, song + ".beats"))
    drums = meta.get("drums", any(i["role"] == "drums" for i in meta.get("instruments", [])))
    family = meta.get("family")
    if family is not None and meta.get("held_out"):
        family += " (held out)"
    return (tempo_range_of(tempo_of(times)), meta.get("meter") or f"{meta['beats_per_bar']}/4",
            "drums" if drums else "no drums", beats_sounded(data_dir, song), family)


def score_system(data_dir, songs, estimate_dir, has_downbeats):
    """Per-song scores of one system's <id>.beats files."""
    return [score_song(read_beat_file(os.path.join(data_dir, s + ".beats")),
                       read_beat_file(os.path.join(estimate_dir, s + ".beats")), has_downbeats)
            for s in songs]


def _cell(value, digits=3):
    return "-" if value is None else f"{value:.{digits}f}"


def format_tables(results, groups):
    """results: {system: per-song scores}; groups: per-song (tempo range, meter, drums, beats
    sounded, family); a column of None labels is left out."""
    systems = list(results)
    lines = [f"{'':26}" + "".join(f"  {s:>11} beat F  down F  tempo" for s in systems)]

    def row(label, summaries):
        cells = "".join(f"  {'':>11} {_cell(m['beat_f']):>6}  {_cell(m['downbeat_f']):>6}  "
                        f"{_cell(m['tempo_ok'], 2):>5}" for m in summaries)
        return f"{label:26}{cells}"

    lines.append(row(f"all ({len(groups)})", [summarise(results[s]) for s in systems]))
    orders = (tempo_range_labels(), None, None, [SOUNDED, SILENT], None)
    for column, order in enumerate(orders):
        labels = [g[column] for g in groups]
        if None in labels:
            continue
        parts = {s: breakdown(results[s], labels, order) for s in systems}
        for label in parts[systems[0]]:
            name = f"{label} BPM" if column == 0 else label
            count = parts[systems[0]][label]["songs"]
            lines.append(row(f"{name} ({count})", [parts[s][label] for s in systems]))
    return "\n".join(lines)


def _by_family(groups):
    """Per-song family labels, or None when no song has one."""
    families = [g[4] for g in groups]
    return None if None in families else families


def format_levels(results, groups):
    """Per system: the share of songs whose tempo is right, double, half, 3:2, 2:3 or other,
    and the mean downbeat F, over all songs and per family."""
    families = _by_family(groups)
    names = level_names()
    lines = []
    for system, scores in results.items():
        lines.append(f"{system:26}" + "".join(f"{n:>7}" for n in names) + "  down F")
        rows = [(f"all ({len(scores)})", scores)]
        if families:
            for family in sorted(set(families)):
                picked = [s for s, f in zip(scores, families) if f == family]
                rows.append((f"{family} ({len(picked)})", picked))
        for label, picked in rows:
            shares = level_shares(picked)
            lines.append(f"{label:26}" + "".join(f"{shares[n]:7.2f}" for n in names)
                         + f"  {_cell(shares['downbeat_f']):>6}")
    return "\n".join(lines)


def activation_table(data_dir, chunk_dir, songs, groups):
    """Mean beat activation of the network (beat + downbeat outputs) on the labelled beats and
    on the off-beat eighths between them, and their ratio, over all songs and per family, from
    <chunk_dir>/<id>.chunk; None when a chunk is missing."""
    from tools.train.beat_decode import read_chunk
    pairs = []
    for song in songs:
        path = os.path.join(chunk_dir, song + ".chunk")
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            probabilities = read_chunk(f.read())
        times, _ = read_beat_file(os.path.join(data_dir, song + ".beats"))
        pairs.append(offbeat_activation(probabilities, times))
    families = _by_family(groups) or ["all"] * len(songs)
    lines = [f"{'':26}  on beats  off-beats  off / on"]
    rows = [(f"all ({len(songs)})", pairs)]
    if families[0] != "all":
        for family in sorted(set(families)):
            rows.append((family, [p for p, f in zip(pairs, families) if f == family]))
    for label, picked in rows:
        on = np.nanmean([p[0] for p in picked])
        off = np.nanmean([p[1] for p in picked])
        lines.append(f"{label:26}  {on:8.3f}  {off:9.3f}  {off / on if on else math.nan:8.2f}")
    return "\n".join(lines)


def _complete(folder, songs):
    """Whether folder holds a beat file of every song."""
    return all(os.path.isfile(os.path.join(folder, s + ".beats")) for s in songs)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--data", default="data/beats/valid", help="folder of generated songs")
    parser.add_argument("--tool", default=DEFAULT_TOOL, help="the analysis tool")
    parser.add_argument("--tool-args", default=TOOL_ARGS,
                        help="the tool's arguments that write its beats to {out}")
    parser.add_argument("--out", help="folder for the estimates (default data/eval/<data name>)")
    parser.add_argument("--ours", help="score the beat files in this folder instead of running "
                                       "the tool")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--no-ours", action="store_true", help="score the references only")
    parser.add_argument("--no-aubio", action="store_true", help="skip aubio")
    parser.add_argument("--no-essentia", action="store_true", help="skip essentia.js")
    parser.add_argument("--activations", action="store_true",
                        help="also keep the tool's network output (<id>.chunk beside its beats) "
                             "and print the mean beat activation on off-beats against beats")
    parser.add_argument("--reuse-references", action="store_true",
                        help="score the references' beat files of an earlier run in the output "
                             "folder where every song has one, instead of running them again")
    args = parser.parse_args(argv)
    songs = song_ids(args.data)
    if not songs:
        sys.exit(f"no songs in {args.data}")
    out = args.out or os.path.join("data", "eval", "beats-" + os.path.basename(
        os.path.normpath(args.data)))
    started = time.time()
    estimates = {}
    if args.ours:
        estimates["ours"] = args.ours
    elif not args.no_ours:
        if not os.access(args.tool, os.X_OK):
            sys.exit(f"{args.tool} not found: build the project first")
        estimates["ours"] = os.path.join(out, "ours")
        run_ours(args.tool, args.tool_args, args.data, estimates["ours"], songs, args.jobs,
                 args.activations)
    if not args.no_aubio:
        estimates["aubio"] = os.path.join(out, "aubio")
        if not (args.reuse_references and _complete(estimates["aubio"], songs)):
            run_aubio(args.data, estimates["aubio"], songs, args.jobs)
    if not args.no_essentia:
        estimates["essentia.js"] = os.path.join(out, "essentia")
        if not (args.reuse_references and _complete(estimates["essentia.js"], songs)):
            run_essentia(args.data, estimates["essentia.js"], songs, args.jobs)
    if not estimates:
        sys.exit("nothing to score")
    results = {name: score_system(args.data, songs, folder, DOWNBEATS[name])
               for name, folder in estimates.items()}
    groups = [song_groups(args.data, s) for s in songs]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "scores.json"), "w") as f:
        json.dump({name: dict(zip(songs, scores)) for name, scores in results.items()}, f,
                  indent=1)
    hours = audio_hours(args.data, songs)
    print(f"{len(songs)} songs, {hours:.2f} h of audio in {args.data}; "
          f"{time.time() - started:.0f} s")
    print("mean F-measure per song (mir_eval, 70 ms) of beats and downbeats; share of songs whose "
          "tempo (median beat interval) is within 4 %")
    print(format_tables(results, groups))
    print("\nmetrical level: share of songs whose tempo is the reference's, its double, half, 3:2 "
          "or 2:3 (each within 4 %), or other; mean downbeat F")
    print(format_levels(results, groups))
    if args.activations and "ours" in estimates:
        table = activation_table(args.data, estimates["ours"], songs, groups)
        if table:
            print("\nbeat network: mean beat activation (beat + downbeat outputs, the largest of "
                  "a frame and its neighbours) on the labelled beats and on the off-beat eighths")
            print(table)


if __name__ == "__main__":
    main()
