"""Training input from several song folders, and training on from an exported model."""

import base64
import contextlib
import io
import json
import os
import tempfile
import unittest

import numpy as np
import torch

from tools.train import train
from tools.train.network import ChromaNet, export_chroma, initial_weights
from tools.train.targets import chord_tones

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COMMITTED = os.path.join(ROOT, "resources", "models", "chroma_model.json")


def decode(pieces, shape):
    return np.frombuffer(base64.b64decode("".join(pieces)), dtype="<f4").reshape(shape)


def write_song(data_dir, features_dir, song_id, frames, label, bass_note, value):
    """A song of one chord over its whole length, with constant features `value`."""
    os.makedirs(data_dir, exist_ok=True)
    os.makedirs(features_dir, exist_ok=True)
    end = frames * 0.1
    with open(os.path.join(data_dir, song_id + ".lab"), "w") as f:
        f.write(f"0.000000 {end:.6f} {label}\n")
    with open(os.path.join(data_dir, song_id + ".bass"), "w") as f:
        f.write(f"0.000000 {end:.6f} {bass_note}\n")
    np.save(os.path.join(features_dir, song_id + ".npy"),
            np.full((frames, 180), value, dtype=np.float32))


def folded_biases(state):
    """The state with each LSTM's two biases summed, as the model file holds them."""
    state = dict(state)
    for name in [n for n in state if "bias_hh" in n]:
        state[name.replace("bias_hh", "bias_ih")] = state[name.replace("bias_hh", "bias_ih")] \
            + state.pop(name)
    return state


class InitialWeightsTest(unittest.TestCase):
    def test_committed_model_reads_back_into_the_network(self):
        # The model file's own stored test case is the oracle: every layer, the convolutions'
        # kernel layout and the normalisation's moving statistics included, must come back.
        with open(COMMITTED) as f:
            model = json.load(f)
        net = initial_weights(ChromaNet(seed=5), COMMITTED).eval()
        case = model["tests"][0]
        x = decode(case["inputs"][0]["values"], case["inputs"][0]["shape"]).copy()
        y = decode(case["outputs"][0]["values"], case["outputs"][0]["shape"])
        with torch.no_grad():
            np.testing.assert_allclose(net(torch.from_numpy(x)[None])[0], y, atol=1e-5)

    def test_export_and_checkpoint_give_the_same_weights(self):
        net = ChromaNet(seed=6)
        with torch.no_grad():  # moving statistics away from their defaults
            bn = next(m for m in net.modules() if hasattr(m, "moving_mean"))
            bn.moving_mean.uniform_(-1, 1)
            bn.moving_variance.uniform_(0.5, 2)
        with tempfile.TemporaryDirectory() as tmp:
            exported, checkpoint = os.path.join(tmp, "m.json"), os.path.join(tmp, "m.pt")
            export_chroma(net, exported)
            torch.save(net.state_dict(), checkpoint)
            for path in (exported, checkpoint):
                read = folded_biases(initial_weights(ChromaNet(seed=7), path).state_dict())
                for name, value in folded_biases(net.state_dict()).items():
                    with self.subTest(path=os.path.basename(path), parameter=name):
                        np.testing.assert_allclose(read[name], value, atol=1e-7)


class FoldersTest(unittest.TestCase):
    def test_songs_of_every_folder_with_their_own_labels(self):
        with tempfile.TemporaryDirectory() as tmp:
            features = os.path.join(tmp, "features")
            chords, jazz = os.path.join(tmp, "train"), os.path.join(tmp, "jazz", "jazz_train")
            write_song(chords, os.path.join(features, "train"), "train_00000", 30, "C:maj", 48, -1)
            write_song(chords, os.path.join(features, "train"), "train_00001", 20, "A:min", 45, -2)
            write_song(jazz, os.path.join(features, "jazz_train"), "jazz_train_00000", 25,
                       "D:min7/b7", 48, -3)
            songs = train.load_folders(features, [chords, jazz], no_chord=1.0, lead=0.0)
        self.assertEqual([s.id for s in songs], ["train_00000", "train_00001", "jazz_train_00000"])
        self.assertEqual([len(s) for s in songs], [30, 20, 25])
        for song, value, bass, treble in ((songs[0], -1, 0, (0, 4, 7)),
                                          (songs[1], -2, 9, (9, 0, 4)),
                                          (songs[2], -3, 0, (2, 5, 9, 0))):
            with self.subTest(song.id):
                self.assertTrue((song.inputs == value).all())
                expected = np.zeros(24, np.float32)
                expected[bass] = 1
                expected[[12 + pc for pc in treble]] = 1
                np.testing.assert_array_equal(song.targets[5], expected)
        np.testing.assert_array_equal(songs[2].tones, np.tile(chord_tones("D:min7/b7"), (25, 1)))
        np.testing.assert_array_equal(songs[1].tones[19], chord_tones("A:min"))

    def test_folders_of_one_name_are_refused(self):
        with self.assertRaisesRegex(ValueError, "different names"):
            train.feature_folders("data/features", ["data/train", "data/jazz/train/"])
        self.assertEqual(train.feature_folders("f", ["data/train", "data/jazz_train/"]),
                         [(os.path.join("f", "train"), "data/train"),
                          (os.path.join("f", "jazz_train"), "data/jazz_train/")])

    def test_fine_tune_run_on_two_folders(self):
        # The command line end to end: two training folders, starting from an exported model,
        # one epoch, a model written whose stored test case the trained weights reproduce; plain
        # and with the loss weights that read the chords' tone marks.
        for weights in ([], ["--treble-positive-weight", "1.6", "--seventh-tone-positive-weight", "3",
                             "--sixth-tone-positive-weight", "1.2", "--triad-seventh-negative-weight", "2"]):
            with self.subTest(weights=weights), tempfile.TemporaryDirectory() as tmp:
                self.fine_tune(tmp, weights)

    def fine_tune(self, tmp, weights):
        features = os.path.join(tmp, "features")
        for folder, prefix, label, note in (("train", "train", "C:maj", 48),
                                             ("jazz_train", "jazz_train", "F:maj7", 41),
                                             ("valid", "valid", "G:7", 43)):
            for k in range(2):
                write_song(os.path.join(tmp, folder), os.path.join(features, folder),
                           f"{prefix}_{k:05d}", 16 + 4 * k, label, note, -1.5 - k)
        start = os.path.join(tmp, "start.json")
        export_chroma(ChromaNet(seed=3), start)
        out = os.path.join(tmp, "out.json")
        log = io.StringIO()
        with contextlib.redirect_stdout(log):
            train.main(["--train", os.path.join(tmp, "train"), os.path.join(tmp, "jazz_train"),
                        "--valid", os.path.join(tmp, "valid"), "--features", features,
                        "--out", out, "--epochs", "1", "--initial", start,
                        "--learning-rate", "1e-3", "--threads", "1"] + weights)
        with open(out) as f:
            model = json.load(f)
        trained = initial_weights(ChromaNet(seed=4), out).eval()
        self.assertIn("4 training songs", log.getvalue())
        self.assertIn("2 validation songs", log.getvalue())
        case = model["tests"][0]
        x = decode(case["inputs"][0]["values"], case["inputs"][0]["shape"]).copy()
        y = decode(case["outputs"][0]["values"], case["outputs"][0]["shape"])
        with torch.no_grad():
            np.testing.assert_allclose(trained(torch.from_numpy(x)[None])[0], y, atol=1e-5)

if __name__ == "__main__":
    unittest.main()
