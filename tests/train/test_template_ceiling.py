"""The decoder's emission on an exactly right chroma: the templates' own numbers, the chords
over another bass note they lose, and the recall over a small labelled folder."""

import os
import tempfile
import unittest

import numpy as np

from tools.eval import template_ceiling as tc
from tools.train.targets import chord_pitch_classes


def one_hot(pitch_class):
    v = np.zeros(12)
    v[pitch_class] = 1.0
    return v


class TemplateCeilingTest(unittest.TestCase):
    def test_c_major_templates(self):
        labels, treble, bass = tc.templates(0)
        self.assertEqual(len(labels), 24)
        c = labels.index("C:maj")
        np.testing.assert_allclose(treble[c][[0, 4, 7]], 0.57735, atol=1e-5)
        np.testing.assert_allclose(bass[c][[0, 4, 7]], [0.57735, 0.288675, 0.288675], atol=1e-5)
        self.assertEqual(treble[c].sum(), treble[c][[0, 4, 7]].sum())

    def test_best_state_on_exact_chroma(self):
        # label, bass pitch class, vocabulary, the state the templates choose
        cases = [("C:maj", 0, 0, "C:maj"),
                 ("C:maj", 4, 0, "C:maj"),     # a triad over its third stays itself
                 ("C:maj", 7, 0, "C:maj"),
                 ("A:min7", 0, 0, "C:maj"),    # a seventh over its third: the bass note's triad
                 ("C:maj7", 4, 2, "E:min"),
                 ("C:maj7", 0, 2, "C:maj7"),
                 ("G:7", 7, 2, "G:7")]
        for label, bass_note, vocabulary, expected in cases:
            with self.subTest(label=label, bass=bass_note, vocabulary=vocabulary):
                got = tc.best_state(tc.templates(vocabulary), chord_pitch_classes(label).astype(float),
                                    one_hot(bass_note))
                self.assertEqual(got, expected)

    def test_ceiling_of_a_labelled_folder(self):
        with tempfile.TemporaryDirectory() as data:
            with open(os.path.join(data, "s.lab"), "w") as f:
                f.write("0.0 1.0 C:maj\n1.0 2.0 C:maj7\n2.0 3.0 N\n")
            with open(os.path.join(data, "s.bass"), "w") as f:
                f.write("0.0 1.0 48\n1.0 2.0 52\n2.0 3.0 -1\n")
            recall, root_position, inverted, share = tc.ceiling(data, 2)
        self.assertAlmostEqual(recall, 0.5)
        self.assertAlmostEqual(root_position, 1.0)
        self.assertAlmostEqual(inverted, 0.0)
        self.assertAlmostEqual(share, 0.5)


if __name__ == "__main__":
    unittest.main()
