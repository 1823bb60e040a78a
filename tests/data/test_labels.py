"""Label logic: chord pitch classes, chord segments with the render latency, the lowest
sounding note, and file formats that mir_eval reads."""
import os
import tempfile
import unittest

import mir_eval

from tools.data import labels
from tools.data.midi import DRUM_CHANNEL, Note
from tools.data.render import RENDER_LATENCY_SECONDS, SAMPLE_RATE
from tools.data.song import Song, Span
from tools.data.theory import CHORD_TYPES, PITCH_CLASS_NAMES, Chord, parse_label

MS = 0.001


def song_of(notes=(), spans=(), end_tick=2000):
    """A song with 1 ms ticks (ppq 1000 at 60 BPM)."""
    return Song(1, "train", "FluidR3_GM", 1000, 1000000, 4, [], list(notes), list(spans),
                [], end_tick)


class ChordTest(unittest.TestCase):
    def test_pitch_classes(self):
        for label, pcs in (("C:min6", {0, 3, 7, 9}), ("B:dim7", {11, 2, 5, 8}),
                           ("F#:hdim7", {6, 9, 0, 4}), ("G:7", {7, 11, 2, 5}),
                           ("D:sus2", {2, 4, 9}), ("G#:aug", {8, 0, 4})):
            self.assertEqual(parse_label(label).pitch_classes, pcs)

    def test_every_label_means_the_same_to_mir_eval(self):
        for root in range(12):
            for kind in CHORD_TYPES:
                chord = Chord(root, kind)
                self.assertEqual(parse_label(chord.label), chord)
                mroot, bitmap, bass = mir_eval.chord.encode(chord.label)
                self.assertEqual((mroot, bass), (root, 0))
                self.assertEqual({(root + i) % 12 for i in range(12) if bitmap[i]},
                                 set(chord.pitch_classes), chord.label)
        self.assertEqual(PITCH_CLASS_NAMES[10], "A#")


class ChordSegmentTest(unittest.TestCase):
    def test_segments_cover_the_file_and_shift_by_the_latency(self):
        c, am = Chord(0, "maj"), Chord(9, "min7")
        spans = [Span(500, 1500, 1, c, 0), Span(1500, 2500, 1, c, 4), Span(3000, 4000, 1, am, 9)]
        L = RENDER_LATENCY_SECONDS
        got = labels.chord_segments(song_of(spans=spans, end_tick=5000), L)
        expected = [(0, 0.5 + L, "N"), (0.5 + L, 2.5 + L, "C:maj"), (2.5 + L, 3 + L, "N"),
                    (3 + L, 4 + L, "A:min7"), (4 + L, 5.0, "N")]
        self.assertEqual([g[2] for g in got], [e[2] for e in expected])
        for g, e in zip(got, expected):
            self.assertAlmostEqual(g[0], e[0], places=9)
            self.assertAlmostEqual(g[1], e[1], places=9)

    def test_latency_is_one_render_block_and_a_bit(self):
        # fluidsynth renders in 64-sample blocks; its measured delay lies within two.
        self.assertTrue(64 <= RENDER_LATENCY_SECONDS * SAMPLE_RATE <= 128)

    def test_lab_file_reads_in_mir_eval(self):
        segments = [(0.0, 0.25, "N"), (0.25, 1.5, "F#:hdim7"), (1.5, 2.0, "D:maj6")]
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "x.lab")
            with open(path, "w") as f:
                f.write(labels.format_lab(segments))
            intervals, names = mir_eval.io.load_labeled_intervals(path)
        self.assertEqual(names, ["N", "F#:hdim7", "D:maj6"])
        self.assertEqual(intervals.tolist(), [[0.0, 0.25], [0.25, 1.5], [1.5, 2.0]])


class LowestNoteTest(unittest.TestCase):
    # (notes, expected (start ms, end ms, pitch)); 150 ms release tail; file ends at 2000 ms.
    CASES = (
        ("one note and its tail", [Note(100, 500, 50, 90, 0)],
         [(0, 100, -1), (100, 650, 50), (650, 2000, -1)]),
        ("the next note on the channel cuts the tail",
         [Note(0, 400, 40, 90, 2), Note(450, 900, 43, 90, 2)],
         [(0, 450, 40), (450, 1050, 43), (1050, 2000, -1)]),
        ("a lower tail sounds under a held note of another channel",
         [Note(0, 400, 40, 90, 2), Note(0, 1000, 60, 90, 0)],
         [(0, 550, 40), (550, 1150, 60), (1150, 2000, -1)]),
        ("an inversion: the lowest note, not the root",
         [Note(0, 1000, 64, 90, 0), Note(0, 1000, 67, 90, 0), Note(0, 1000, 72, 90, 0)],
         [(0, 1150, 64), (1150, 2000, -1)]),
        ("drums never count", [Note(0, 1000, 35, 90, DRUM_CHANNEL), Note(200, 300, 70, 90, 0)],
         [(0, 200, -1), (200, 450, 70), (450, 2000, -1)]),
    )

    def test_cases(self):
        for name, notes, expected in self.CASES:
            with self.subTest(name):
                got = labels.lowest_note_segments(song_of(notes), 0.0)
                self.assertEqual([(round(s / MS), round(e / MS), p) for s, e, p in got],
                                 expected)


if __name__ == "__main__":
    unittest.main()
