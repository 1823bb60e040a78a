"""The embedded beat network on the committed example recordings: the analysis tool's beats
follow the written tempo (0.6 s apart at 100 BPM, 0.5 s at 120 BPM) within 20 ms, every fourth
beat is a downbeat, and the downbeats fall on the written bar starts."""

import os
import subprocess
import tempfile
import unittest

import numpy as np

from tools.eval.beat_scoring import read_beat_file

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(ROOT, "resources", "examples")
TOOL = os.environ.get("TERVAN_ANALYZE_TOOL", os.path.join(ROOT, "build", "release", "tools", "tervan-analyze"))
INTERVAL_TOLERANCE_S = 0.02
# A reported downbeat counts as on a written one within this distance (the evaluation's window).
DOWNBEAT_TOLERANCE_S = 0.07


def tracked_beats(wav):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "beats")
        subprocess.run([TOOL, "--no-chords", "--beats", out, wav], check=True, stdout=subprocess.DEVNULL)
        return read_beat_file(out)


class ExampleBeatsTest(unittest.TestCase):
    def test_beats_and_downbeats_of_the_examples(self):
        for name, bpm in (("example_120", 120.0), ("example", 100.0)):
            with self.subTest(name):
                times, numbers = tracked_beats(os.path.join(EXAMPLES, name + ".wav"))
                written, written_numbers = read_beat_file(os.path.join(EXAMPLES, name + ".beats"))
                # The written beats only; the tracker may go on into the lead-in and the tail.
                inside = (times > written[0] - DOWNBEAT_TOLERANCE_S) & (times < written[-1] + DOWNBEAT_TOLERANCE_S)
                times, numbers = times[inside], numbers[inside]
                self.assertGreaterEqual(len(times), len(written), times)
                np.testing.assert_allclose(np.diff(times), 60.0 / bpm, atol=INTERVAL_TOLERANCE_S)
                self.assertTrue(np.all(numbers > 0), numbers)
                downbeats = np.nonzero(numbers == 1)[0]
                self.assertTrue(np.all(np.diff(downbeats) == 4), numbers)
                np.testing.assert_array_equal(numbers, (np.arange(len(numbers)) - downbeats[0]) % 4 + 1)
                written_downbeats = written[written_numbers == 1]
                distance = np.abs(times[downbeats][:, None] - written_downbeats[None, :]).min(axis=1)
                self.assertTrue(np.all(distance < DOWNBEAT_TOLERANCE_S), (times[downbeats], written_downbeats))
                self.assertEqual(len(downbeats), len(written_downbeats))


if __name__ == "__main__":
    unittest.main()
