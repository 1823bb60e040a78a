"""The embedded chroma network on the committed example recording: the analysis tool, with
major and minor chords, finds the known progression (C, Am, F, G7, C with N around it)."""

import os
import subprocess
import tempfile
import unittest

from tools.eval.scoring import load_lab, segment_scores

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLE = os.path.join(ROOT, "resources", "examples", "example")
TOOL = os.environ.get("TERVAN_ANALYZE_TOOL", os.path.join(ROOT, "build", "release", "tools", "tervan-analyze"))
# Weighted major/minor recall the trained model must reach on the example.
MIN_MAJMIN_RECALL = 0.9


class ExampleProgressionTest(unittest.TestCase):
    def test_majmin_recall_of_the_example(self):
        with tempfile.TemporaryDirectory() as tmp:
            lab = os.path.join(tmp, "example.lab")
            subprocess.run([TOOL, "--vocabulary", "0", "--lab", lab, EXAMPLE + ".wav"], check=True)
            estimate = load_lab(lab)
        correct, scored = segment_scores(*load_lab(EXAMPLE + ".lab"), *estimate, "majmin")
        self.assertGreaterEqual(correct / scored, MIN_MAJMIN_RECALL)


if __name__ == "__main__":
    unittest.main()
