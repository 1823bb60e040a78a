"""What the chord decoder's templates allow on an exactly right chroma.

Every labelled frame gets the chroma the network is trained to give: treble 1 on the label's
pitch classes, bass 1 on the sounding bass note. The decoder's emission score (binary treble
templates, bass templates 1 on the root and 0.5 on the other chord tones, both scaled by the
treble template's norm, treble weight 0.42) picks the best state of a vocabulary frame by frame,
the first one on ties. Its recall is the most any chroma network can reach with these templates;
the chords over a bass other than their root are where it falls short.

    /usr/bin/python3 -m tools.eval.template_ceiling --data data/valid
"""

import argparse
import os

import mir_eval
import numpy as np

from tools.train.targets import _lookup, chord_pitch_classes, read_segments

TREBLE_WEIGHT = 0.42
ROOTS = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
TRIADS = [("maj", (0, 4, 7)), ("min", (0, 3, 7)), ("dim", (0, 3, 6)), ("aug", (0, 4, 8)),
          ("sus2", (0, 2, 7)), ("sus4", (0, 5, 7))]
SEVENTHS = [("maj7", (0, 4, 7, 11)), ("min7", (0, 3, 7, 10)), ("7", (0, 4, 7, 10)),
            ("dim7", (0, 3, 6, 9)), ("hdim7", (0, 3, 6, 10))]
SIXTHS = [("maj6", (0, 4, 7, 9)), ("min6", (0, 3, 7, 9))]
VOCABULARIES = {0: TRIADS[:2], 1: TRIADS, 2: TRIADS + SEVENTHS, 3: TRIADS + SEVENTHS + SIXTHS}
# The rule each vocabulary is scored with (as tools.eval.evaluate does).
RULES = {0: "majmin", 1: "sevenths", 2: "sevenths", 3: "sevenths"}


def templates(vocabulary):
    """Labels and the treble and bass templates (rows) of a vocabulary's chord states."""
    labels, treble, bass = [], [], []
    for quality, intervals in VOCABULARIES[vocabulary]:
        for root in range(12):
            t, b = np.zeros(12), np.zeros(12)
            for k, interval in enumerate(intervals):
                t[(root + interval) % 12] = 1.0
                b[(root + interval) % 12] = 1.0 if k == 0 else 0.5
            norm = np.sqrt((t ** 2).sum())
            labels.append(f"{ROOTS[root]}:{quality}")
            treble.append(t / norm)
            bass.append(b / norm)
    return labels, np.array(treble), np.array(bass)


def best_state(vocabulary_templates, treble, bass):
    """The label whose emission score is highest for one frame's treble and bass chroma."""
    labels, treble_templates, bass_templates = vocabulary_templates
    scores = (bass_templates @ bass * (1 - TREBLE_WEIGHT) + treble_templates @ treble * TREBLE_WEIGHT)
    return labels[int(np.argmax(scores / np.sqrt((treble ** 2).sum())))]


def song_frames(stem, hop=0.05):
    """(label, bass pitch class) of every frame under a chord with a sounding bass note."""
    chords = read_segments(stem + ".lab")
    notes = read_segments(stem + ".bass")
    times = np.arange(0.0, chords[-1][1], hop)
    chord_index, note_index = _lookup(chords, times), _lookup(notes, times)
    for c, n in zip(chord_index, note_index):
        if c < 0 or n < 0 or int(notes[n][2]) < 0 or ":" not in chords[c][2]:
            continue
        yield chords[c][2], int(notes[n][2]) % 12


def ceiling(data, vocabulary):
    """Recall over all frames, over root-position frames and over inverted ones, and the inverted share."""
    vocabulary_templates = templates(vocabulary)
    rule = getattr(mir_eval.chord, RULES[vocabulary])
    counts = np.zeros((2, 2))  # [inverted][scored, right]
    for name in sorted(os.listdir(data)):
        if not name.endswith(".lab") or not os.path.exists(os.path.join(data, name[:-4] + ".bass")):
            continue
        for label, bass_note in song_frames(os.path.join(data, name[:-4])):
            bass = np.zeros(12)
            bass[bass_note] = 1.0
            estimate = best_state(vocabulary_templates, chord_pitch_classes(label).astype(float), bass)
            score = rule([label], [estimate])[0]
            if score < 0:
                continue
            inverted = bass_note != mir_eval.chord.encode(label, reduce_extended_chords=True)[0]
            counts[int(inverted)] += (1, score >= 1)
    scored = counts[:, 0].sum()
    return (counts[:, 1].sum() / scored, counts[0, 1] / max(counts[0, 0], 1),
            counts[1, 1] / max(counts[1, 0], 1), counts[1, 0] / scored)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default="data/valid")
    parser.add_argument("--vocabulary", type=int, nargs="+", default=[0, 2], choices=sorted(VOCABULARIES))
    args = parser.parse_args()
    for vocabulary in args.vocabulary:
        recall, root_position, inverted, share = ceiling(args.data, vocabulary)
        print(f"vocabulary {vocabulary} ({RULES[vocabulary]}): {recall:.3f}; root position {root_position:.3f}, "
              f"over another bass note {inverted:.3f} ({share:.0%} of the time)")


if __name__ == "__main__":
    main()
