"""Beat, downbeat and tempo scores of one song with mir_eval, and their means over groups of
songs (tempo range, meter, drums, beats sounded, style family); the metrical level a tracker
chose, and how strongly the network marks off-beats against beats."""

import json
import math
import os
import warnings

import mir_eval
import numpy as np

from tools.data.midi import note_onset_seconds

TOLERANCE_S = 0.07
TEMPO_TOLERANCE = 0.04
# Tempo ranges (BPM) of the breakdown: four steps of a factor of about 1.4 over 60-240.
TEMPO_RANGES = ((60, 85), (85, 120), (120, 170), (170, 240))
# A beat is sounded when a note starts within this of it (humanised notes move a few ms).
SOUNDED_TOLERANCE_S = 0.05
# Metrical levels: the estimated tempo over the reference's, each within TEMPO_TOLERANCE.
LEVELS = (("right", 1.0), ("double", 2.0), ("half", 0.5), ("3:2", 1.5), ("2:3", 2 / 3))
OTHER_LEVEL = "other"
FRAMES_PER_SECOND = 100


def read_beat_file(path):
    """(times, numbers in bar) of a beat file: a time in seconds per line, optionally followed
    by the number in the bar (0 or absent: unknown). Other columns are ignored."""
    times, numbers = [], []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            times.append(float(fields[0]))
            numbers.append(int(float(fields[1])) if len(fields) > 1 else 0)
    return np.array(times, dtype=float), np.array(numbers, dtype=int)


def tempo_of(times):
    """Tempo in BPM from the median interval between beats; NaN with fewer than two."""
    if len(times) < 2:
        return math.nan
    interval = float(np.median(np.diff(np.sort(times))))
    return 60.0 / interval if interval > 0 else math.nan


def tempo_range_of(bpm):
    """Label of the breakdown's tempo range holding `bpm` ("60-85", ...); the outer ranges
    take what lies beyond them."""
    for low, high in TEMPO_RANGES:
        if bpm < high:
            return f"{low}-{high}"
    low, high = TEMPO_RANGES[-1]
    return f"{low}-{high}"


def sounded_share(reference, onsets):
    """Share of the reference's beats other than downbeats on which a note starts (onset times
    in seconds); NaN without such beats. Where most of them are silent, only the bars are in
    the audio and the beat rate is a guess: 3 beats in a bar and 4 sound alike."""
    times, numbers = reference
    inner = np.sort(times[numbers != 1])
    if len(inner) == 0:
        return math.nan
    onsets = np.sort(np.asarray(onsets, dtype=float))
    if len(onsets) == 0:
        return 0.0
    right = np.clip(np.searchsorted(onsets, inner), 0, len(onsets) - 1)
    left = np.clip(right - 1, 0, len(onsets) - 1)
    nearest = np.minimum(np.abs(onsets[right] - inner), np.abs(onsets[left] - inner))
    return float(np.mean(nearest <= SOUNDED_TOLERANCE_S))


def song_sounded_share(data_dir, song):
    """sounded_share of a generated song from its <song>.beats, .json and .mid, the MIDI notes
    moved as the labels are (render delay, then stretch); None without the MIDI file."""
    path = os.path.join(data_dir, song + ".mid")
    if not os.path.isfile(path):
        return None
    with open(os.path.join(data_dir, song + ".json")) as f:
        meta = json.load(f)
    with open(path, "rb") as f:
        written = note_onset_seconds(f.read())
    stretch = meta.get("stretch") or 1.0
    onsets = [(t + meta.get("render_latency_s", 0.0)) * stretch for t in written]
    return sounded_share(read_beat_file(os.path.join(data_dir, song + ".beats")), onsets)


def score_song(reference, estimate, has_downbeats):
    """Scores of one song. reference and estimate: (times, numbers); downbeats are the beats
    numbered 1. has_downbeats: whether the system reports bar positions at all (otherwise the
    downbeat score is None)."""
    ref_times, ref_numbers = reference
    est_times, est_numbers = estimate
    ref_tempo, est_tempo = tempo_of(ref_times), tempo_of(est_times)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # mir_eval warns about empty beat lists
        beat_f = mir_eval.beat.f_measure(ref_times, est_times, TOLERANCE_S)
        downbeat_f = None
        if has_downbeats:
            downbeat_f = mir_eval.beat.f_measure(ref_times[ref_numbers == 1],
                                                 est_times[est_numbers == 1], TOLERANCE_S)
    tempo_ok = False
    if math.isfinite(est_tempo) and math.isfinite(ref_tempo):
        tempo_ok = mir_eval.tempo.detection(np.array([ref_tempo, ref_tempo]), 1.0,
                                            np.array([est_tempo, est_tempo]),
                                            TEMPO_TOLERANCE)[0] == 1.0
    return {"beat_f": float(beat_f), "downbeat_f": None if downbeat_f is None else float(downbeat_f),
            "tempo_ok": bool(tempo_ok), "reference_bpm": ref_tempo, "estimated_bpm": est_tempo,
            "tempo_error": abs(est_tempo - ref_tempo) / ref_tempo if math.isfinite(est_tempo)
            else math.inf}


def metrical_level(reference_bpm, estimated_bpm):
    """Which level the estimate took: "right", "double", "half", "3:2", "2:3" or "other"."""
    if not (math.isfinite(reference_bpm) and math.isfinite(estimated_bpm)) or reference_bpm <= 0:
        return OTHER_LEVEL
    ratio = estimated_bpm / reference_bpm
    for name, level in LEVELS:
        if abs(ratio / level - 1) <= TEMPO_TOLERANCE:
            return name
    return OTHER_LEVEL


def level_names():
    return [name for name, _ in LEVELS] + [OTHER_LEVEL]


def level_shares(scores):
    """{level: share of songs} over per-song scores, plus the mean downbeat F."""
    levels = [metrical_level(s["reference_bpm"], s["estimated_bpm"]) for s in scores]
    shares = {name: (levels.count(name) / len(levels) if levels else math.nan)
              for name in level_names()}
    downbeats = [s["downbeat_f"] for s in scores if s["downbeat_f"] is not None]
    shares["downbeat_f"] = float(np.mean(downbeats)) if downbeats else None
    return shares


def offbeat_activation(probabilities, beat_times):
    """(mean beat activation on the labelled beats, mean on the off-beat eighths halfway between
    them) of per-frame network outputs (frames, 3; activation = beat + downbeat columns), each
    the maximum over the frame and its neighbours; NaN without two beats inside the frames."""
    p = np.asarray(probabilities, dtype=float)
    active = p[:, 0] + p[:, 1]
    padded = np.concatenate([[0.0], active, [0.0]])
    local = np.maximum(np.maximum(padded[:-2], padded[1:-1]), padded[2:])
    times = np.sort(np.asarray(beat_times, dtype=float))
    if len(times) < 2:
        return math.nan, math.nan
    on = np.rint(times * FRAMES_PER_SECOND).astype(int)
    off = np.rint((times[:-1] + times[1:]) / 2 * FRAMES_PER_SECOND).astype(int)
    on, off = on[(on >= 0) & (on < len(p))], off[(off >= 0) & (off < len(p))]
    if len(on) == 0 or len(off) == 0:
        return math.nan, math.nan
    return float(local[on].mean()), float(local[off].mean())


def summarise(scores):
    """Means over songs: beat F, downbeat F (None if no song has one), share of songs with the
    tempo within 4 %, median relative tempo error."""
    if not scores:
        return {"songs": 0, "beat_f": math.nan, "downbeat_f": None, "tempo_ok": math.nan,
                "tempo_error": math.nan}
    downbeats = [s["downbeat_f"] for s in scores if s["downbeat_f"] is not None]
    return {"songs": len(scores),
            "beat_f": float(np.mean([s["beat_f"] for s in scores])),
            "downbeat_f": float(np.mean(downbeats)) if downbeats else None,
            "tempo_ok": float(np.mean([s["tempo_ok"] for s in scores])),
            "tempo_error": float(np.median([s["tempo_error"] for s in scores]))}


def tempo_range_labels():
    return [f"{low}-{high}" for low, high in TEMPO_RANGES]


def breakdown(scores, groups, order=None):
    """{group label: summary} for songs labelled by groups (same order as scores); labels in
    the given order, else sorted."""
    by_label = {}
    for score, label in zip(scores, groups):
        by_label.setdefault(label, []).append(score)
    labels = [g for g in order if g in by_label] if order else sorted(by_label)
    return {label: summarise(by_label[label]) for label in labels}
