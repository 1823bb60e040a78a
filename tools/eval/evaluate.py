#!/usr/bin/python3
"""Scores the chord analysis on a folder of generated songs, next to essentia.js.

    /usr/bin/python3 -m tools.eval.evaluate --data data/valid

Runs the analysis tool on every <id>.wav once per vocabulary, with the chords decoded on the beat
tracker's beats (the tool's default) and again without (--no-beats), and essentia.js's chord detection
(an outside reference, run as a black box through its public API) on the same audio; scores both
against <id>.lab with mir_eval (duration-weighted recall pooled over all songs) and the tuning
estimates against reference_a4_hz of <id>.json; prints the table.
"""

import argparse
import json
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from .scoring import Recall, cents, confusion_shares, format_confusion, load_lab, \
    quality_confusion, read_bass, segment_scores

DEFAULT_TOOL = "build/release/tools/tervan-analyze"
HERE = os.path.dirname(os.path.abspath(__file__))
ESSENTIA_PACKAGE = "essentia.js@0.1.3"
# Songs per node process: essentia.js's WebAssembly heap grows with every song it analyses.
ESSENTIA_SONGS_PER_PROCESS = 6
# Vocabulary for the root and major/minor columns: major and minor chords only.
MAJMIN_VOCABULARY = 0
# Marks a held-out family's name in the rows.
HELD_OUT = " (held out)"
# Vocabularies whose results are scored under the sevenths rule.
SEVENTHS_VOCABULARIES = (1, 2)


def song_ids(data_dir):
    return sorted(name[:-4] for name in os.listdir(data_dir) if name.endswith(".wav"))


def run_command(command, stdout=subprocess.DEVNULL):
    """Runs a command; its output when stdout is subprocess.PIPE. A failure raises with the end
    of what it wrote to stderr."""
    result = subprocess.run(command, stdout=stdout, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed: {result.stderr.strip()[-2000:]}")
    return result.stdout


def run_ours(tool, data_dir, out_dir, songs, vocabularies, jobs, extra_args=()):
    """<out>/v<N>/<id>.lab per vocabulary and <out>/<id>.tuning, from the analysis tool."""
    for v in vocabularies:
        os.makedirs(os.path.join(out_dir, f"v{v}"), exist_ok=True)

    def one(job):
        song, v = job
        command = [tool, *extra_args, "--vocabulary", str(v), "--lab",
                   os.path.join(out_dir, f"v{v}", song + ".lab")]
        if v == vocabularies[0]:
            command += ["--tuning", os.path.join(out_dir, song + ".tuning")]
        run_command(command + [os.path.join(data_dir, song + ".wav")])

    with ThreadPoolExecutor(jobs) as pool:
        list(pool.map(one, [(s, v) for s in songs for v in vocabularies]))


def install_essentia():
    """essentia.js in tools/eval/node_modules (git-ignored), installed on first use."""
    if not os.path.isdir(os.path.join(HERE, "node_modules", "essentia.js")):
        print(f"installing {ESSENTIA_PACKAGE} into {HERE}/node_modules", flush=True)
        subprocess.run(["npm", "install", "--prefix", HERE, "--no-save", "--no-audit", "--no-fund",
                        "--loglevel", "error", ESSENTIA_PACKAGE], check=True)


def run_essentia_script(script, data_dir, out_dir, songs, jobs):
    """One of the essentia.js runners (`node SCRIPT OUT_DIR FILE.wav...`) over the songs, a few
    songs per node process."""
    install_essentia()
    script = os.path.join(HERE, script)
    groups = [songs[i:i + ESSENTIA_SONGS_PER_PROCESS]
              for i in range(0, len(songs), ESSENTIA_SONGS_PER_PROCESS)]
    env = dict(os.environ, NODE_PATH=os.path.join(HERE, "node_modules"))

    def one(group):
        result = subprocess.run(["node", script, out_dir] + [os.path.join(data_dir, s + ".wav") for s in group],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
        if result.returncode != 0:
            # The last lines name the error; the WebAssembly glue may print its whole source first.
            tail = [line[:300] for line in result.stderr.strip().splitlines()[-3:]]
            raise RuntimeError("essentia.js failed: " + " | ".join(tail))

    with ThreadPoolExecutor(jobs) as pool:
        list(pool.map(one, groups))


def run_essentia(data_dir, out_dir, songs, jobs):
    """<out>/<id>.lab and <out>/<id>.tuning from essentia.js."""
    run_essentia_script("essentia_chords.js", data_dir, out_dir, songs, jobs)


def audio_hours(data_dir, songs):
    """Length of the songs' audio in hours, from their metadata."""
    seconds = 0.0
    for song in songs:
        with open(os.path.join(data_dir, song + ".json")) as f:
            seconds += float(json.load(f)["duration_s"])
    return seconds / 3600.0


def read_tuning(path):
    with open(path) as f:
        return float(f.read().split()[0])


def score(data_dir, songs, lab_dirs, tuning_dir):
    """{column: value} for one system: lab_dirs maps each column to (folder, mir_eval rule)."""
    recalls = {column: Recall() for column in lab_dirs}
    errors = []
    for song in songs:
        ref = load_lab(os.path.join(data_dir, song + ".lab"))
        for column, (folder, rule) in lab_dirs.items():
            est = load_lab(os.path.join(folder, song + ".lab"))
            recalls[column].add(segment_scores(*ref, *est, rule))
        with open(os.path.join(data_dir, song + ".json")) as f:
            reference_hz = json.load(f)["reference_a4_hz"]
        errors.append(cents(read_tuning(os.path.join(tuning_dir, song + ".tuning")), reference_hz))
    result = {column: r.value() for column, r in recalls.items()}
    errors = np.abs(errors)
    result["tuning mean |c|"] = float(np.mean(errors))
    result["tuning max |c|"] = float(np.max(errors))
    return result


def song_families(data_dir, songs):
    """{family: [songs]} for songs whose metadata names a family ("<name> (held out)" for a
    held-out one), in order of first appearance; empty when none does."""
    groups = {}
    for song in songs:
        with open(os.path.join(data_dir, song + ".json")) as f:
            meta = json.load(f)
        if "family" in meta:
            name = meta["family"] + (HELD_OUT if meta.get("held_out") else "")
            groups.setdefault(name, []).append(song)
    return dict(sorted(groups.items()))


def confusion(data_dir, songs, lab_dir):
    """Pooled seconds per (reference quality, estimate column) over the songs."""
    seconds = {}
    for song in songs:
        stem = os.path.join(data_dir, song)
        bass = read_bass(stem + ".bass") if os.path.exists(stem + ".bass") else None
        one = quality_confusion(*load_lab(stem + ".lab"),
                                *load_lab(os.path.join(lab_dir, song + ".lab")), bass)
        for key, value in one.items():
            seconds[key] = seconds.get(key, 0.0) + value
    return seconds


def parse_tools(values):
    """[(name, path)] from --tool values PATH or NAME=PATH; an unnamed first tool is "ours"."""
    tools = []
    for k, value in enumerate(values or [DEFAULT_TOOL]):
        name, _, path = value.rpartition("=")
        if not name:
            name = "ours" if k == 0 else os.path.basename(os.path.dirname(os.path.dirname(path)))
        tools.append((name, path))
    return tools


def format_table(rows):
    """rows: [(name, {column: value})] -> aligned text, recalls to 3 decimals, cents to 1."""
    columns = list(rows[0][1])
    width = max(len(name) for name, _ in rows)
    lines = [" " * width + "".join(f"  {c:>15}" for c in columns)]
    for name, values in rows:
        cells = "".join(f"  {values[c]:>15.1f}" if c.startswith("tuning") else f"  {values[c]:>15.3f}"
                        for c in columns)
        lines.append(f"{name:<{width}}{cells}")
    return "\n".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--data", default="data/valid", help="folder of generated songs")
    parser.add_argument("--tool", action="append",
                        help="the analysis tool, PATH or NAME=PATH; repeat it to put builds with "
                             "different models side by side (default: ours=" + DEFAULT_TOOL + ")")
    parser.add_argument("--out", help="folder for the estimates (default data/eval/<data name>)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--no-essentia", action="store_true", help="skip the outside reference")
    parser.add_argument("--no-beatless", action="store_true",
                        help="skip the row of the chords decoded without the tracker's beats")
    parser.add_argument("--by-family", action="store_true",
                        help="also print the quality confusion of every style family")
    args = parser.parse_args(argv)
    tools = parse_tools(args.tool)
    for _, tool in tools:
        if not os.access(tool, os.X_OK):
            sys.exit(f"{tool} not found: build the project first (scripts/build.sh build/release)")
    out = args.out or os.path.join("data", "eval", os.path.basename(os.path.normpath(args.data)))
    songs = song_ids(args.data)
    if not songs:
        sys.exit(f"no songs in {args.data}")
    started = time.time()

    vocabularies = (MAJMIN_VOCABULARY,) + SEVENTHS_VOCABULARIES
    columns = {"root": (f"v{MAJMIN_VOCABULARY}", "root"), "majmin": (f"v{MAJMIN_VOCABULARY}", "majmin")}
    for v in SEVENTHS_VOCABULARIES:
        columns[f"sevenths v{v}"] = (f"v{v}", "sevenths")
    families = song_families(args.data, songs)
    rows = []
    confusions = []  # (title, lab folder, songs)
    for name, tool in tools:
        ours_dir = os.path.join(out, name)
        run_ours(tool, args.data, ours_dir, songs, vocabularies, args.jobs)
        labs = {c: (os.path.join(ours_dir, d), r) for c, (d, r) in columns.items()}
        rows.append((name, score(args.data, songs, labs, ours_dir)))
        for family, members in families.items():
            rows.append((f"{name}: {family}", score(args.data, members, labs, ours_dir)))
        held_out = [s for family, members in families.items() if family.endswith(HELD_OUT)
                    for s in members]
        if held_out and len(held_out) < len(songs):
            rows.append((f"{name}: all held-out families", score(args.data, held_out, labs, ours_dir)))
            rows.append((f"{name}: all training families", score(
                args.data, [s for s in songs if s not in set(held_out)], labs, ours_dir)))
        last = os.path.join(ours_dir, f"v{SEVENTHS_VOCABULARIES[-1]}")
        confusions.append((name, last, songs))
        if args.by_family:
            confusions += [(f"{name}: {family}", last, members) for family, members in families.items()]
        if not args.no_beatless:
            beatless_dir = os.path.join(out, name + "-no-beats")
            run_ours(tool, args.data, beatless_dir, songs, vocabularies, args.jobs, ["--no-beats"])
            rows.append((f"{name}, no beats", score(args.data, songs, {
                c: (os.path.join(beatless_dir, d), r) for c, (d, r) in columns.items()}, beatless_dir)))
    ours_took = time.time() - started
    if not args.no_essentia:
        ess_dir = os.path.join(out, "essentia")
        run_essentia(args.data, ess_dir, songs, args.jobs)
        rows.append(("essentia.js", score(args.data, songs,
                                          {c: (ess_dir, r) for c, (_, r) in columns.items()}, ess_dir)))
    hours = audio_hours(args.data, songs)
    print(f"{len(songs)} songs, {hours:.2f} h of audio in {args.data}; analysis {ours_took:.0f} s, "
          f"total {time.time() - started:.0f} s")
    print("weighted chord symbol recall (mir_eval; root and majmin with vocabulary "
          f"{MAJMIN_VOCABULARY}, sevenths with vocabularies {', '.join(map(str, SEVENTHS_VOCABULARIES))}); "
          "tuning error in cents")
    print(format_table(rows))
    print(f"\nshare of each reference quality's time by the estimate with vocabulary "
          f"{SEVENTHS_VOCABULARIES[-1]} (quality on the right root; a wrong root that is the lowest "
          "sounding note, or another one; N); * not scored by the sevenths rule")
    for title, folder, members in confusions:
        print()
        print(format_confusion(*confusion_shares(confusion(args.data, members, folder)), title))


if __name__ == "__main__":
    main()
