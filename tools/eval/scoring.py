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
