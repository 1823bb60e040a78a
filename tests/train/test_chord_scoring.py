"""Chord evaluation's confusion by reference quality on hand-made label pairs: the estimate's
quality on the right root, a wrong root that is the bass note, another root, N; pooled shares
and the order of rows; the tool list and the family groups of a song folder."""
import json
import os
import tempfile
import unittest

import numpy as np

from tools.eval.evaluate import parse_tools, song_families
from tools.eval.scoring import BASS_ROOT, NO_CHORD, OTHER_QUALITY, OTHER_ROOT, \
    confusion_shares, format_confusion, quality_confusion


def labelled(*rows):
    """(intervals, labels) from (start, end, label) rows."""
    return np.array([[s, e] for s, e, _ in rows], float), [label for _, _, label in rows]


def bass(*rows):
    return (np.array([s for s, _, _ in rows], float), np.array([e for _, e, _ in rows], float),
            np.array([n for _, _, n in rows]))


class ConfusionTest(unittest.TestCase):
    def test_table_of_cases(self):
        cases = [  # reference, estimate, lowest notes -> {(quality, column): seconds}
            ("seventh heard as its triad, then right, then the bass note's triad",
             [(0, 4, "C:maj7")], [(0, 2, "C:maj"), (2, 3, "C:maj7"), (3, 4, "E:min")],
             [(0, 4, 52)], {("maj7", "maj"): 2, ("maj7", "maj7"): 1, ("maj7", BASS_ROOT): 1}),
            ("min7 over its third read as the bass's major triad",
             [(0, 2, "A:min7")], [(0, 2, "C:maj")], [(0, 2, 48)], {("min7", BASS_ROOT): 2}),
            ("dominant missed: N, then a root that is not the bass",
             [(0, 2, "G:7")], [(0, 1, "N"), (1, 2, "D:min")], [(0, 2, 43)],
             {("7", NO_CHORD): 1, ("7", OTHER_ROOT): 1}),
            ("a sixth chord gets its own row; outside the sevenths level is other",
             [(0, 1, "C:maj6"), (1, 2, "N")], [(0, 2, "C:maj6")], [(0, 2, -1)],
             {("maj6", OTHER_QUALITY): 1}),
            ("no bass file: a wrong root is just another root",
             [(0, 1, "F:maj")], [(0, 1, "A:min")], None, {("maj", OTHER_ROOT): 1}),
            ("estimate shorter than the reference: the rest is N",
             [(0, 2, "D:hdim7")], [(0, 1, "D:hdim7")], None,
             {("hdim7", "hdim7"): 1, ("hdim7", NO_CHORD): 1}),
        ]
        for name, ref, est, low, expected in cases:
            with self.subTest(name):
                got = quality_confusion(*labelled(*ref), *labelled(*est),
                                        bass(*low) if low else None)
                self.assertEqual(set(got), set(expected))
                for key, seconds in expected.items():
                    self.assertAlmostEqual(got[key], seconds)

    def test_shares_pool_seconds_and_order_rows(self):
        seconds = {("min", "min"): 3.0, ("min", NO_CHORD): 1.0, ("maj7", "maj"): 1.0,
                   ("maj7", "maj7"): 1.0, ("dim7", OTHER_QUALITY): 2.0}
        shares, totals = confusion_shares(seconds)
        self.assertEqual(list(shares), ["min", "maj7", "dim7"])
        self.assertAlmostEqual(shares["min"]["min"], 0.75)
        self.assertAlmostEqual(shares["maj7"]["maj"], 0.5)
        self.assertAlmostEqual(sum(shares["maj7"].values()), 1.0)
        self.assertEqual(totals["dim7"], 2.0)
        text = format_confusion(shares, totals, "ours").splitlines()
        self.assertTrue(text[0].startswith("ours"))
        self.assertTrue(text[3].startswith("dim7*"))  # not scored by the sevenths rule
        self.assertIn("75.0%", text[1])


class FolderTest(unittest.TestCase):
    def test_tools_and_families(self):
        self.assertEqual(parse_tools(None), [("ours", "build/release/tools/tervan-analyze")])
        self.assertEqual(parse_tools(["new=b/x", "old=/a/tool"]), [("new", "b/x"), ("old", "/a/tool")])
        with tempfile.TemporaryDirectory() as tmp:
            metas = {"a": {"family": "swing", "held_out": False}, "b": {"family": "gospel", "held_out": True},
                     "c": {}, "d": {"family": "swing", "held_out": False}}
            for song, meta in metas.items():
                with open(os.path.join(tmp, song + ".json"), "w") as f:
                    json.dump(meta, f)
            self.assertEqual(song_families(tmp, sorted(metas)),
                             {"gospel (held out)": ["b"], "swing": ["a", "d"]})


if __name__ == "__main__":
    unittest.main()
