"""Beat evaluation scoring on synthetic reference/estimate pairs: tolerance edges, tempo
octave errors and the 4 % rule, missing bar positions, file reading, the breakdown and which
songs sound their beats."""
import json
import math
import os
import tempfile
import unittest

import numpy as np

from tools.data.midi import MidiFile, Note
from tools.eval.beat_scoring import breakdown, level_shares, metrical_level, \
    offbeat_activation, read_beat_file, score_song, sounded_share, summarise, tempo_range_of
from tools.eval.beats import SILENT, SOUNDED, activation_table, aubio_beats, format_levels, \
    song_groups
from tools.train.beat_decode import chunk_bytes, read_chunk


def grid(bpm, seconds=30.0, first=0.25, meter=4):
    times = np.arange(first, seconds, 60.0 / bpm)
    return times, np.arange(len(times)) % meter + 1


class ScoreTest(unittest.TestCase):
    def test_table_of_estimates(self):
        ref = grid(120)
        times, numbers = ref
        double = np.sort(np.concatenate([times, times + 0.25]))
        cases = [  # name, estimate, has downbeats, beat F, downbeat F, tempo within 4 %
            ("exact", ref, True, 1.0, 1.0, True),
            ("60 ms late", (times + 0.06, numbers), True, 1.0, 1.0, True),
            ("80 ms late", (times + 0.08, numbers), True, 0.0, 0.0, True),
            ("twice the tempo", (double, np.zeros(len(double), int)), False, 2 / 3, None, False),
            ("half the tempo", (times[::2], numbers[::2]), True, 2 / 3, 1.0, False),
            ("downbeat on beat 2", (times, numbers % 4 + 1), True, 1.0, 0.0, True),
            ("bar unknown", (times, np.zeros(len(times), int)), True, 1.0, 0.0, True),
            ("3.9 % fast", grid(120 * 1.039), True, None, None, True),
            ("4.1 % slow", grid(120 * 0.959), True, None, None, False),
            ("nothing", (np.zeros(0), np.zeros(0, int)), True, 0.0, 0.0, False),
        ]
        for name, estimate, has_downbeats, beat_f, downbeat_f, tempo_ok in cases:
            with self.subTest(name):
                s = score_song(ref, estimate, has_downbeats)
                if beat_f is not None:
                    self.assertAlmostEqual(s["beat_f"], beat_f, places=3)
                if downbeat_f is not None or not has_downbeats:
                    self.assertEqual(s["downbeat_f"] is None, downbeat_f is None)
                    if downbeat_f is not None:
                        self.assertAlmostEqual(s["downbeat_f"], downbeat_f, places=3)
                self.assertEqual(s["tempo_ok"], tempo_ok)
        self.assertTrue(math.isinf(score_song(ref, (np.zeros(0), np.zeros(0, int)),
                                              True)["tempo_error"]))

    def test_means_and_breakdown_by_group(self):
        ref = grid(100)
        scores = [score_song(ref, ref, True), score_song(ref, grid(200), True),
                  score_song(ref, ref, False)]
        total = summarise(scores)
        self.assertAlmostEqual(total["beat_f"], (1 + 2 / 3 + 1) / 3)
        # Only the songs with bar positions count.
        self.assertAlmostEqual(total["downbeat_f"], (1 + scores[1]["downbeat_f"]) / 2)
        self.assertAlmostEqual(total["tempo_ok"], 2 / 3)
        parts = breakdown(scores, ["b", "a", "b"], order=["b", "a"])
        self.assertEqual(list(parts), ["b", "a"])
        self.assertEqual((parts["b"]["songs"], parts["a"]["tempo_ok"]), (2, 0.0))
        for bpm, label in ((50, "60-85"), (84.9, "60-85"), (85, "85-120"), (169.9, "120-170"),
                           (240, "170-240"), (260, "170-240")):
            self.assertEqual(tempo_range_of(bpm), label)


class SoundedTest(unittest.TestCase):
    def test_share_of_inner_beats_with_a_note(self):
        ref = grid(120)
        times, numbers = ref
        cases = [  # name, onsets, share
            ("every beat", times, 1.0),
            ("downbeats only", times[numbers == 1], 0.0),
            ("40 ms late", times + 0.04, 1.0),
            ("60 ms late", times + 0.06, 0.0),
            ("beats 1 and 3", times[numbers % 2 == 1], 1 / 3),
            ("nothing", [], 0.0),
        ]
        for name, onsets, share in cases:
            with self.subTest(name):
                self.assertAlmostEqual(sounded_share(ref, onsets), share, delta=0.02)
        self.assertTrue(math.isnan(sounded_share(grid(120, meter=1), times)))

    def test_song_groups_move_the_notes_as_the_labels(self):
        # A 4/4 song at 120 BPM as written, stretched by 1.1 after rendering: its labels and
        # the notes of its MIDI file meet only after the render delay and the stretch.
        latency, stretch = 0.0023, 1.1
        beat_ticks = [240 + 480 * k for k in range(40)]
        with tempfile.TemporaryDirectory() as tmp:
            for song, inner_notes in (("all", True), ("bars", False)):
                m = MidiFile(480, 500000, 4)
                for k, tick in enumerate(beat_ticks):
                    if inner_notes or k % 4 == 0:
                        m.note(Note(tick, tick + 100, 60, 90, 0))
                with open(os.path.join(tmp, song + ".mid"), "wb") as f:
                    f.write(m.to_bytes(beat_ticks[-1] + 480))
                with open(os.path.join(tmp, song + ".beats"), "w") as f:
                    f.writelines(f"{(tick / 960 + latency) * stretch:.6f} {k % 4 + 1}\n"
                                 for k, tick in enumerate(beat_ticks))
                with open(os.path.join(tmp, song + ".json"), "w") as f:
                    json.dump({"beats_per_bar": 4, "drums": False, "stretch": stretch,
                               "render_latency_s": latency}, f)
            self.assertEqual(song_groups(tmp, "all"),
                             ("85-120", "4/4", "no drums", SOUNDED, None))
            self.assertEqual(song_groups(tmp, "bars")[3], SILENT)
            os.remove(os.path.join(tmp, "all.mid"))
            self.assertIsNone(song_groups(tmp, "all")[3])
            # A family song: its meter as written and its family, marked when held out.
            with open(os.path.join(tmp, "bars.json"), "w") as f:
                json.dump({"beats_per_bar": 2, "meter": "6/8", "family": "compound",
                           "held_out": True, "drums": True}, f)
            self.assertEqual(song_groups(tmp, "bars")[1:3] + song_groups(tmp, "bars")[4:],
                             ("6/8", "drums", "compound (held out)"))


class LevelTest(unittest.TestCase):
    def test_metrical_levels(self):
        for estimate, level in ((120, "right"), (124.5, "right"), (240, "double"), (60, "half"),
                                (180, "3:2"), (80, "2:3"), (130, "other"), (math.nan, "other")):
            with self.subTest(estimate):
                self.assertEqual(metrical_level(120.0, estimate), level)
        ref = grid(100)
        scores = [score_song(ref, ref, True), score_song(ref, grid(200), True),
                  score_song(ref, grid(50), True), score_song(ref, grid(150), False)]
        shares = level_shares(scores)
        self.assertEqual([shares[k] for k in ("right", "double", "half", "3:2", "other")],
                         [0.25, 0.25, 0.25, 0.25, 0.0])
        self.assertAlmostEqual(shares["downbeat_f"], np.mean([s["downbeat_f"] for s in scores[:3]]))
        groups = [("85-120", "4/4", "drums", None, f) for f in ("rock", "rock", "waltz", "waltz")]
        text = format_levels({"ours": scores}, groups)
        self.assertIn("rock (2)", text)
        self.assertIn("waltz (2)", text)

    def test_activation_on_offbeats_against_beats(self):
        times, numbers = grid(120, seconds=10.0, first=0.5)
        probabilities = np.zeros((1000, 3), dtype=np.float32)
        probabilities[:, 2] = 1.0
        on = np.rint(times * 100).astype(int)
        probabilities[on + 1, :] = (0.8, 0.0, 0.2)  # a frame late: the neighbours count
        off = np.rint((times[:-1] + times[1:]) / 2 * 100).astype(int)
        probabilities[off, :] = (0.2, 0.0, 0.8)
        np.testing.assert_allclose(offbeat_activation(probabilities, times), (0.8, 0.2), rtol=1e-6)
        np.testing.assert_array_equal(read_chunk(chunk_bytes(probabilities)), probabilities)
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "a.chunk"), "wb") as f:
                f.write(chunk_bytes(probabilities))
            with open(os.path.join(tmp, "a.beats"), "w") as f:
                f.writelines(f"{t:.6f} {n}\n" for t, n in zip(times, numbers))
            text = activation_table(tmp, tmp, ["a"], [("", "", "", None, "funk")])
            self.assertIn("funk", text)
            self.assertIn("0.25", text)
            self.assertIsNone(activation_table(tmp, tmp, ["b"], [("", "", "", None, None)]))


class FileTest(unittest.TestCase):
    def test_beat_files_of_the_tool_and_of_aubio(self):
        with tempfile.TemporaryDirectory() as tmp:
            ours, theirs = os.path.join(tmp, "ours"), os.path.join(tmp, "aubio")
            with open(ours, "w") as f:
                f.write("0.500000 1\n1.000 2\n\n1.5 0\n")
            with open(theirs, "w") as f:
                f.write(aubio_beats("0.51\t\n1.02\t\n"))
            times, numbers = read_beat_file(ours)
            np.testing.assert_allclose(times, [0.5, 1.0, 1.5])
            np.testing.assert_array_equal(numbers, [1, 2, 0])
            times, numbers = read_beat_file(theirs)
            np.testing.assert_allclose(times, [0.51, 1.02])
            np.testing.assert_array_equal(numbers, [0, 0])


if __name__ == "__main__":
    unittest.main()
