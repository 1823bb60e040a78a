"""Duration-weighted chord symbol recall and tuning error, pooled over songs, with mir_eval."""

import math

import mir_eval
import numpy as np

# mir_eval comparison per column: root, major/minor (vocabulary 0), sevenths.
RULES = {"root": mir_eval.chord.root, "majmin": mir_eval.chord.majmin,
         "sevenths": mir_eval.chord.sevenths}


def load_lab(path):
    intervals, labels = mir_eval.io.load_labeled_intervals(path)
    return intervals, labels


def segment_scores(ref_intervals, ref_labels, est_intervals, est_labels, rule):
    """(correct seconds, scored seconds) of one song under one mir_eval rule. The estimate is
    cut or padded with N to the reference's span, as mir_eval's own evaluation does."""
    est_intervals, est_labels = mir_eval.util.adjust_intervals(
        est_intervals, est_labels, ref_intervals.min(), ref_intervals.max(),
        mir_eval.chord.NO_CHORD, mir_eval.chord.NO_CHORD)
    intervals, ref, est = mir_eval.util.merge_labeled_intervals(ref_intervals, ref_labels,
                                                                 est_intervals, est_labels)
    durations = mir_eval.util.intervals_to_durations(intervals)
    comparison = np.asarray(RULES[rule](ref, est))
    scored = comparison >= 0
    return float(np.sum(durations[scored] * comparison[scored])), float(np.sum(durations[scored]))


class Recall:
    """Accumulates correct and scored seconds over songs; value() is the weighted recall."""

    def __init__(self):
        self.correct, self.total = 0.0, 0.0

    def add(self, correct_and_total):
        self.correct += correct_and_total[0]
        self.total += correct_and_total[1]

    def value(self):
        return self.correct / self.total if self.total else float("nan")


def cents(estimate_hz, reference_hz):
    """Signed distance of an estimated tuning from the reference, in cents."""
    return 1200.0 * math.log2(estimate_hz / reference_hz)


# Reference qualities the sevenths rule scores, in table order; other reference qualities get
# rows of their own after them (not scored by the recall, but where the analysis goes wrong
# on them shows what it confuses).
SEVENTHS_QUALITIES = ("maj", "min", "7", "maj7", "min7")
# Estimate columns: the quality on the right root (those of the sevenths level, the two
# diminished sevenths vocabulary 2 also holds, any other), then a wrong root that is the lowest
# sounding note (the chord named after its bass: A:min7 over C read as C:maj), any other wrong
# root, and N.
BASS_ROOT, OTHER_ROOT, NO_CHORD = "bass root", "other root", "N"
OTHER_QUALITY = "other"
QUALITY_COLUMNS = SEVENTHS_QUALITIES + ("hdim7", "dim7")
CONFUSION_COLUMNS = QUALITY_COLUMNS + (OTHER_QUALITY, BASS_ROOT, OTHER_ROOT, NO_CHORD)


def _root_and_quality(label):
    if label in ("N", "X"):
        return -1, NO_CHORD
    root, quality, _, _ = mir_eval.chord.split(label)
    return mir_eval.chord.pitch_class_to_semitone(root), quality or "maj"


def read_bass(path):
    """(starts, ends, MIDI notes) of a `.bass` file (-1 where no note sounds)."""
    rows = np.loadtxt(path, ndmin=2)
    return rows[:, 0], rows[:, 1], rows[:, 2].astype(int)


def quality_confusion(ref_intervals, ref_labels, est_intervals, est_labels, bass=None):
    """{(reference quality, estimate column): seconds} of one song. Columns as in
    CONFUSION_COLUMNS: the estimate's quality when its root is right (sixths, triads other than
    maj and min and suspended chords count as "other"), else whether its root is the lowest sounding note (from
    `bass`, read_bass's arrays) or another root, or N. Reference N is left out."""
    est_intervals, est_labels = mir_eval.util.adjust_intervals(
        est_intervals, est_labels, ref_intervals.min(), ref_intervals.max(), NO_CHORD, NO_CHORD)
    intervals, ref, est = mir_eval.util.merge_labeled_intervals(ref_intervals, ref_labels,
                                                                 est_intervals, est_labels)
    durations = mir_eval.util.intervals_to_durations(intervals)
    out = {}
    for (start, end), r, e, seconds in zip(intervals, ref, est, durations):
        ref_root, ref_quality = _root_and_quality(r)
        if ref_root < 0 or seconds <= 0:
            continue
        est_root, est_quality = _root_and_quality(e)
        if est_root < 0:
            column = NO_CHORD
        elif est_root == ref_root:
            column = est_quality if est_quality in QUALITY_COLUMNS else OTHER_QUALITY
        else:
            column = OTHER_ROOT
            if bass is not None:
                starts, ends, notes = bass
                i = np.searchsorted(starts, (start + end) / 2, side="right") - 1
                if i >= 0 and notes[i] >= 0 and notes[i] % 12 == est_root:
                    column = BASS_ROOT
        key = (ref_quality, column)
        out[key] = out.get(key, 0.0) + float(seconds)
    return out


def confusion_shares(seconds):
    """{reference quality: {column: share of that quality's time}} from pooled seconds; rows
    in the order of SEVENTHS_QUALITIES, then the other qualities by name."""
    totals = {}
    for (quality, _), value in seconds.items():
        totals[quality] = totals.get(quality, 0.0) + value
    order = [q for q in SEVENTHS_QUALITIES if q in totals] + \
        sorted(q for q in totals if q not in SEVENTHS_QUALITIES)
    return {q: {c: seconds.get((q, c), 0.0) / totals[q] for c in CONFUSION_COLUMNS}
            for q in order}, totals


def format_confusion(shares, totals, title=""):
    """Shares as percentages, one row per reference quality with its seconds."""
    width = max([len(title), 9] + [len(q) for q in shares]) + 2
    lines = [f"{title:<{width}}{'seconds':>9}" + "".join(f"{c:>11}" for c in CONFUSION_COLUMNS)]
    for quality, row in shares.items():
        name = quality if quality in SEVENTHS_QUALITIES else quality + "*"
        lines.append(f"{name:<{width}}{totals[quality]:>9.0f}"
                     + "".join(f"{100 * row[c]:>10.1f}%" for c in CONFUSION_COLUMNS))
    return "\n".join(lines)
