import unittest

import numpy as np

from tools.train.tuning import FILL, apply_tuning, semitone_residual, shift_bins, tuning_shift


class TuningShiftTest(unittest.TestCase):
    def test_table(self):
        # tuning Hz, residual in semitones (approximate), shift in bins
        cases = [(440.0, 0.0, 0), (445.0, 0.1956, 1), (432.0, -0.3177, -1), (427.5, -0.4989, -2),
                 (27.5, 0.0, 0), (466.16376, 0.0, 0)]
        for tuning, residual, shift in cases:
            with self.subTest(tuning=tuning):
                self.assertAlmostEqual(float(semitone_residual(tuning)), residual, places=3)
                self.assertEqual(tuning_shift(tuning), shift)

    def test_boundaries_of_the_grid(self):
        # Residuals just either side of where the shift changes: the largest grid value not
        # above the residual decides, 0.16 -> 0, 0.17 -> 1, -0.17 -> -1, -0.16 -> 0.
        for cents, shift in [(16.5, 0), (17.5, 1), (-16.5, -1), (-15.5, 0),
                             (-49.95, -2)]:
            with self.subTest(cents=cents):
                self.assertEqual(tuning_shift(440.0 * 2 ** (cents / 1200)), shift)

    def test_shift_moves_bins_and_fills_the_edge(self):
        ramp = np.arange(6, dtype=np.float32)[None, :] - 6
        cases = {0: [-6, -5, -4, -3, -2, -1], 1: [-5, -4, -3, -2, -1, FILL],
                 -1: [FILL, -6, -5, -4, -3, -2], -2: [FILL, FILL, -6, -5, -4, -3]}
        for shift, expected in cases.items():
            with self.subTest(shift=shift):
                np.testing.assert_array_equal(shift_bins(ramp, shift)[0], expected)

    def test_apply_tuning_uses_the_shift(self):
        inputs = np.random.default_rng(2).uniform(-7, 0, (3, 180)).astype(np.float32)
        np.testing.assert_array_equal(apply_tuning(inputs, 445.0), shift_bins(inputs, 1))
        np.testing.assert_array_equal(apply_tuning(inputs, 440.0), inputs)


if __name__ == "__main__":
    unittest.main()
