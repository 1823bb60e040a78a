"""Statistics of a generated folder: audio hours, disk use, speed, chord-type and root shares."""
import collections
import json
import os

from .theory import parse_label

BYTES_PER_GB = 1e9


def read_lab(path):
    with open(path) as f:
        return [(float(s), float(e), label) for s, e, label in (line.split() for line in f)]


def summarise(folder, ids, elapsed_seconds=None, jobs=None, cpu_seconds=None):
    """Totals over the songs `ids` of `folder` (times in seconds, shares in [0, 1])."""
    kinds = collections.Counter()
    roots = collections.Counter()
    pairs = set()
    total = no_chord = wav_bytes = 0.0
    soundfonts = collections.Counter()
    for sid in ids:
        base = os.path.join(folder, sid)
        for start, end, label in read_lab(base + ".lab"):
            length = end - start
            total += length
            chord = parse_label(label)
            if chord is None:
                no_chord += length
            else:
                kinds[chord.kind] += length
                roots[chord.root] += length
                pairs.add((chord.root, chord.kind))
        if os.path.exists(base + ".wav"):
            wav_bytes += os.path.getsize(base + ".wav")
        with open(base + ".json") as f:
            soundfonts[json.load(f)["soundfont"]] += 1
    hours = total / 3600
    chord_time = total - no_chord
    report = {
        "songs": len(ids),
        "audio_hours": hours,
        "no_chord_share": no_chord / total if total else 0.0,
        "chord_type_share": {k: v / chord_time for k, v in kinds.most_common()},
        "root_share": {str(k): v / chord_time for k, v in sorted(roots.items())},
        "root_type_pairs": len(pairs),
        "soundfonts": dict(soundfonts),
    }
    if wav_bytes:
        report["wav_gb"] = wav_bytes / BYTES_PER_GB
        report["wav_gb_per_hour"] = wav_bytes / BYTES_PER_GB / hours if hours else 0.0
    if elapsed_seconds is not None:
        report["wall_seconds"] = elapsed_seconds
        report["jobs"] = jobs
        report["wall_seconds_per_audio_hour"] = elapsed_seconds / hours if hours else 0.0
    if cpu_seconds is not None:
        # Wall time depends on what else runs; CPU time per hour / cores is the floor.
        report["cpu_seconds_per_audio_hour"] = cpu_seconds / hours if hours else 0.0
    return report
