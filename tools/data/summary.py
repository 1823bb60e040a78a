"""Statistics of a generated folder: audio hours, disk use, speed, chord-type and root shares."""
import collections
import json
import os

from .theory import parse_label

BYTES_PER_GB = 1e9


def read_lab(path):
    with open(path) as f:
        return [(float(s), float(e), label) for s, e, label in (line.split() for line in f)]


# Lowest note against the chord: the chord tone it is, "other" (a walking or approach note),
# "none" (no pitched note sounds under the chord).
POSITIONS = ("root", "third", "fifth", "seventh")


def read_bass(path):
    with open(path) as f:
        return [(float(s), float(e), int(n)) for s, e, n in (line.split() for line in f)]


def lowest_note_positions(lab, bass):
    """Seconds of chord time per position of the lowest sounding note in the chord."""
    out = collections.Counter()
    i = 0
    for start, end, label in lab:
        chord = parse_label(label)
        if chord is None:
            continue
        while i > 0 and bass[i][0] > start:
            i -= 1
        while i < len(bass) and bass[i][1] <= start:
            i += 1
        j = i
        while j < len(bass) and bass[j][0] < end:
            overlap = min(end, bass[j][1]) - max(start, bass[j][0])
            note = bass[j][2]
            if note < 0:
                where = "none"
            elif note % 12 in chord.tones:
                where = POSITIONS[chord.tones.index(note % 12)]
            else:
                where = "other"
            out[where] += max(0.0, overlap)
            j += 1
    return out


def summarise(folder, ids, elapsed_seconds=None, jobs=None, cpu_seconds=None):
    """Totals over the songs `ids` of `folder` (times in seconds, shares in [0, 1])."""
    kinds = collections.Counter()
    roots = collections.Counter()
    pairs = set()
    total = no_chord = wav_bytes = 0.0
    soundfonts = collections.Counter()
    positions = collections.Counter()
    families = collections.Counter()
    voicings = collections.Counter()
    for sid in ids:
        base = os.path.join(folder, sid)
        lab = read_lab(base + ".lab")
        if os.path.exists(base + ".bass"):
            positions.update(lowest_note_positions(lab, read_bass(base + ".bass")))
        for start, end, label in lab:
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
            meta = json.load(f)
        soundfonts[meta["soundfont"]] += 1
        if "family" in meta:
            families[meta["family"] + (" (held out)" if meta.get("held_out") else "")] += 1
        voicings.update(meta.get("voicing_seconds", {}))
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
        "lowest_note_share": {k: v / chord_time for k, v in positions.most_common()}
        if chord_time else {},
    }
    if families:
        report["families"] = dict(families.most_common())
    if voicings:
        voiced = sum(voicings.values())
        report["voicing_share"] = {k: v / voiced for k, v in voicings.most_common()}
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
