import os
import tempfile
import unittest

import numpy as np

from tools.train.targets import (ADDED_TONE, SIXTH_TONE, TRIAD_SEVENTH, build_targets, build_tones, chord_frames,
                                 chord_pitch_classes, chord_tones, frame_times, rotate, song_targets)

C, E, G, A, B_FLAT = 0, 4, 7, 9, 10


def hot(*classes):
    row = np.zeros(12)
    row[list(classes)] = 1
    return row


class TargetsTest(unittest.TestCase):
    def test_frame_times_are_hop_centres(self):
        np.testing.assert_allclose(frame_times(3), [0.0, 551 / 5512, 1102 / 5512])

    def test_chord_pitch_classes(self):
        cases = {"C:maj": hot(C, E, G), "A:min": hot(A, C, E), "C:7": hot(C, E, G, B_FLAT),
                 "F#:hdim7": hot(6, 9, 0, 4), "D:maj6": hot(2, 6, 9, 11), "N": hot()}
        for label, expected in cases.items():
            with self.subTest(label):
                np.testing.assert_array_equal(chord_pitch_classes(label), expected)

    def test_chord_tones_mark_the_added_tones_and_the_triads_sevenths(self):
        # (pitch classes marked ADDED_TONE, SIXTH_TONE, TRIAD_SEVENTH) of each label.
        cases = {"C:maj7": ([11], [], []), "C:7": ([B_FLAT], [], []), "D:min7": ([C], [], []),
                 "A:min6": ([], [6], []), "D:maj6": ([], [11], []), "F#:hdim7": ([E], [], []),
                 "B:dim7": ([8], [], []), "C:maj": ([], [], [B_FLAT, 11]), "A:min": ([], [], [G, 8]),
                 "G:maj/3": ([], [], [5, 6]), "C:dim": ([], [], []), "C:sus4": ([], [], []),
                 "C:aug": ([], [], []), "N": ([], [], []), "X": ([], [], [])}
        for label, (added, sixths, sevenths) in cases.items():
            with self.subTest(label):
                tones = chord_tones(label)
                self.assertEqual(list(np.nonzero(tones == ADDED_TONE)[0]), added)
                self.assertEqual(list(np.nonzero(tones == SIXTH_TONE)[0]), sixths)
                self.assertEqual(sorted(np.nonzero(tones == TRIAD_SEVENTH)[0]), sorted(sevenths))
                self.assertEqual(int((tones != 0).sum()), len(added) + len(sixths) + len(sevenths))
        lab = [(0.0, 0.25, "N"), (0.25, 1.0, "C:7")]
        np.testing.assert_array_equal(build_tones(5, lab), [chord_tones("N")] * 3 + [chord_tones("C:7")] * 2)

    def test_targets_of_a_tiny_song(self):
        # Frame t sits at t x 0.09996 s: frames 0-5 N, 6-10 C:maj over E (inversion), 11-15
        # A:min with no bass, 16-20 C:7 over C, 21 after the end; the bass under N is ignored.
        lab = [(0.0, 0.5, "N"), (0.5, 1.0, "C:maj"), (1.0, 1.5, "A:min"), (1.5, 2.0, "C:7")]
        bass = [(0.0, 0.5, "40"), (0.5, 1.0, "52"), (1.0, 1.5, "-1"), (1.5, 2.0, "36")]
        with tempfile.TemporaryDirectory() as tmp:
            stem = os.path.join(tmp, "song")
            for ext, rows in ((".lab", lab), (".bass", bass)):
                with open(stem + ext, "w") as f:
                    f.writelines(f"{s:.6f} {e:.6f} {v}\n" for s, e, v in rows)
            targets = song_targets(22, stem)
        expected = {0: (hot(), hot()), 5: (hot(), hot()), 6: (hot(E), hot(C, E, G)),
                    10: (hot(E), hot(C, E, G)), 11: (hot(), hot(A, C, E)),
                    16: (hot(C), hot(C, E, G, B_FLAT)), 20: (hot(C), hot(C, E, G, B_FLAT)),
                    21: (hot(), hot())}
        self.assertEqual(targets.shape, (22, 24))
        for frame, (bass_row, treble_row) in expected.items():
            with self.subTest(frame=frame):
                np.testing.assert_array_equal(targets[frame, :12], bass_row)
                np.testing.assert_array_equal(targets[frame, 12:], treble_row)

    def test_no_chord_target_fills_every_output(self):
        lab = [(0.0, 0.25, "N"), (0.25, 1.0, "C:maj")]
        bass = [(0.0, 1.0, "36")]
        for no_chord in (0.0, 1.0):
            with self.subTest(no_chord=no_chord):
                targets = build_targets(5, lab, bass, no_chord)
                np.testing.assert_array_equal(targets[:3], np.full((3, 24), no_chord))
                np.testing.assert_array_equal(targets[3, 12:], hot(C, E, G))
                np.testing.assert_array_equal(chord_frames(targets), [0, 0, 0, 1, 1])

    def test_segment_edges(self):
        # A frame exactly on a boundary belongs to the segment that starts there.
        edge = 551 / 5512
        targets = build_targets(2, [(0.0, edge, "C:maj"), (edge, 1.0, "G:maj")],
                                [(0.0, 1.0, "43")])
        np.testing.assert_array_equal(targets[0, 12:], hot(C, E, G))
        np.testing.assert_array_equal(targets[1, 12:], hot(G, 11, 2))

    def test_lead_reads_the_labels_later(self):
        edge = 551 / 5512
        lab, bass = [(0.0, 1.5 * edge, "C:maj"), (1.5 * edge, 1.0, "G:maj")], [(0.0, 1.0, "43")]
        np.testing.assert_array_equal(build_targets(2, lab, bass)[1, 12:], hot(C, E, G))
        np.testing.assert_array_equal(build_targets(2, lab, bass, lead=0.75 * edge)[1, 12:], hot(G, 11, 2))

    def test_rotate_moves_both_halves(self):
        targets = np.concatenate([hot(C), hot(C, E, G)])[None]
        up = rotate(targets, 2)[0]
        np.testing.assert_array_equal(up[:12], hot(2))
        np.testing.assert_array_equal(up[12:], hot(2, 6, 9))
        np.testing.assert_array_equal(rotate(up[None], -2)[0], targets[0])


if __name__ == "__main__":
    unittest.main()
