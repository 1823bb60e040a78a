import base64
import os
import tempfile
import unittest

import numpy as np
import torch

from tools.train.dataset import Song, batches, collate, transpose
from tools.train.network import ChromaNet, FastChroma, export_chroma
from tools.train.targets import ADDED_TONE, TRIAD_SEVENTH, chord_tones
from tools.train.train import frame_scores, masked_bce
from tools.train.tuning import FILL


def decode(pieces):
    return np.frombuffer(base64.b64decode("".join(pieces)), dtype="<f4")


class ModelTest(unittest.TestCase):
    def test_fast_path_computes_the_network(self):
        net = ChromaNet(seed=3).eval()
        x = torch.rand(2, 7, 180) * -7
        with torch.no_grad():
            np.testing.assert_allclose(FastChroma(net)(x), net(x.unsqueeze(-1)), atol=1e-6)

    def test_fast_path_trains_the_network_parameters(self):
        net = ChromaNet(seed=3).train()
        FastChroma(net)(torch.rand(1, 5, 180) * -7).sum().backward()
        self.assertTrue(all(p.grad is not None for p in net.parameters()))

    def test_export_round_trip(self):
        import json
        net = ChromaNet(seed=4)
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "chroma.json")
            export_chroma(net, path, seed=2)
            with open(path) as f:
                model = json.load(f)
        self.assertEqual(model["input_shapes"], [[None, 180, 1]])
        self.assertEqual(model["output_shapes"], [[None, 24]])
        test = model["tests"][0]
        x = decode(test["inputs"][0]["values"]).reshape(test["inputs"][0]["shape"])
        y = decode(test["outputs"][0]["values"]).reshape(test["outputs"][0]["shape"])
        self.assertEqual(y.shape, (32, 24))
        with torch.no_grad():
            np.testing.assert_allclose(net.eval()(torch.from_numpy(x)[None])[0], y, atol=1e-6)
        dense = model["trainable_params"]["dense"]
        np.testing.assert_array_equal(decode(dense["bias"]), net.layers[-1].linear.bias.detach())


class BatchTest(unittest.TestCase):
    def songs(self, lengths):
        return [Song(str(i), np.zeros((n, 180), np.float32), np.zeros((n, 24), np.float32))
                for i, n in enumerate(lengths)]

    def test_batches_cover_every_song_once_within_the_budget(self):
        songs = self.songs([400, 800, 410, 790, 600, 1500, 420])
        groups = batches(songs, 1600, np.random.default_rng(0))
        self.assertEqual(sorted(i for g in groups for i in g), list(range(len(songs))))
        for g in groups:
            self.assertTrue(len(g) == 1 or max(len(songs[i]) for i in g) * len(g) <= 1600)

    def test_collate_pads_with_silence_and_masks(self):
        songs = self.songs([3, 5])
        x, y, mask = collate(songs)
        self.assertEqual(tuple(x.shape), (2, 5, 180))
        self.assertTrue(bool((x[0, 3:] == FILL).all()) and bool((x[0, :3] == 0).all()))
        np.testing.assert_array_equal(mask, [[1, 1, 1, 0, 0], [1, 1, 1, 1, 1]])

    def test_collate_moves_the_tone_marks_with_the_targets(self):
        songs = self.songs([2, 3])
        for song, label in zip(songs, ("C:7", "A:min")):
            song.tones = np.tile(chord_tones(label), (len(song), 1))
        _, y, mask, tones = collate(songs, np.array([2, -1]), tones=True)
        self.assertEqual(tuple(tones.shape), (2, 3, 12))
        self.assertEqual(list(np.nonzero(tones[0, 0].numpy() == ADDED_TONE)[0]), [0])  # Bb up to C
        self.assertEqual(list(np.nonzero(tones[1, 2].numpy() == TRIAD_SEVENTH)[0]), [6, 7])  # G, G# down
        self.assertTrue(bool((tones[0, 2] == 0).all()))

    def test_transpose_moves_inputs_three_bins_per_semitone(self):
        inputs = np.full((1, 180), FILL, np.float32)
        inputs[0, 30] = 0.0
        targets = np.zeros((1, 24), np.float32)
        targets[0, [0, 12]] = 1
        for semitones, peak in [(2, 36), (-1, 27)]:
            with self.subTest(semitones=semitones):
                x, y = transpose(inputs, targets, semitones)
                self.assertEqual(int(np.argmax(x[0])), peak)
                self.assertEqual(list(np.nonzero(y[0])[0]), [semitones % 12, 12 + semitones % 12])

    def test_loss_ignores_padding_and_scores_count_frames(self):
        out = torch.full((1, 2, 24), 0.5)
        target = torch.zeros(1, 2, 24)
        full = masked_bce(out, target, torch.tensor([[1.0, 1.0]]))
        out[0, 1] = 0.999
        self.assertAlmostEqual(float(masked_bce(out, target, torch.tensor([[1.0, 0.0]]))), float(full), 6)
        output = np.zeros((2, 24))
        output[:, [4, 12, 16, 19]] = 0.9
        target = np.zeros((2, 24))
        target[0, [4, 12, 16, 19]] = 1
        self.assertEqual(frame_scores(output, target), (1, 1, 1, 1))

    def test_treble_positive_weight_moves_the_optimum(self):
        # Half the frames on: the weighted loss is least at w / (w + 1) on the treble outputs
        # and still at one half on the bass outputs.
        target = torch.zeros(1, 2, 24)
        target[0, 0] = 1.0
        mask = torch.ones(1, 2)
        self.assertAlmostEqual(float(masked_bce(torch.full((1, 2, 24), 0.3), target, mask, 1.0)),
                               float(masked_bce(torch.full((1, 2, 24), 0.3), target, mask)), 6)
        logits = torch.zeros(24, requires_grad=True)
        optimiser = torch.optim.Adam([logits], lr=0.05)
        for _ in range(2000):
            optimiser.zero_grad()
            masked_bce(torch.sigmoid(logits).expand(1, 2, 24), target, mask, 3.0).backward()
            optimiser.step()
        p = torch.sigmoid(logits).detach().numpy()
        np.testing.assert_allclose(p[:12], 0.5, atol=1e-3)
        np.testing.assert_allclose(p[12:], 0.75, atol=1e-3)


    def test_four_note_positive_weight_applies_to_four_note_chords_only(self):
        # Frames C:maj7, C:maj and C:maj6, each over a bass note, their marks from the labels:
        # each "on" treble target weighs its frame's weight, the major seventh (B) of C:maj7 the
        # seventh tone's weight and the sixth (A) of C:maj6 the sixth's when given (else the
        # seventh tone's), the "off" targets Bb and B of C:maj the triad sevenths' weight when
        # given, everything else 1.
        target = torch.zeros(1, 3, 24)
        target[0, 0, [0, 12, 16, 19, 23]] = 1.0
        target[0, 1, [0, 12, 16, 19]] = 1.0
        target[0, 2, [0, 12, 16, 19, 21]] = 1.0
        labels = ("C:maj7", "C:maj", "C:maj6")
        tones = torch.from_numpy(np.stack([chord_tones(c) for c in labels])[None].astype(np.float32))
        output = torch.full((1, 3, 24), 0.3)
        mask = torch.ones(1, 3)
        on, off = -np.log(0.3), -np.log(0.7)
        # Weights given (treble, four-note, seventh tone, triad sevenths, sixth), then those
        # expected: (triad tones, seventh) of C:maj7, (triad tones, Bb and B "off") of C:maj,
        # (triad tones, sixth) of C:maj6.
        for given, seventh_frame, triad_frame, sixth_frame in [
                ((1.0, None, None, None, None), (1.0, 1.0), (1.0, 1.0), (1.0, 1.0)),
                ((1.6, None, None, None, None), (1.6, 1.6), (1.6, 1.0), (1.6, 1.6)),
                ((1.6, 3.0, None, None, None), (3.0, 3.0), (1.6, 1.0), (3.0, 3.0)),
                ((1.0, 2.0, None, None, None), (2.0, 2.0), (1.0, 1.0), (2.0, 2.0)),
                ((1.6, None, 3.0, None, None), (1.6, 3.0), (1.6, 1.0), (1.6, 3.0)),
                ((1.6, 2.2, 3.0, 2.0, None), (2.2, 3.0), (1.6, 2.0), (2.2, 3.0)),
                ((1.0, None, None, 1.5, None), (1.0, 1.0), (1.0, 1.5), (1.0, 1.0)),
                ((1.6, 2.2, 3.0, 2.0, 1.2), (2.2, 3.0), (1.6, 2.0), (2.2, 1.2)),
                ((1.6, None, None, None, 2.5), (1.6, 1.6), (1.6, 1.0), (1.6, 2.5))]:
            treble_weight, four_note_weight, seventh_tone, triad_seventh, sixth_tone = given
            with self.subTest(given=given):
                expected = ((on + 3 * seventh_frame[0] * on + seventh_frame[1] * on + 19 * off) / 24
                            + (on + 3 * triad_frame[0] * on + 2 * triad_frame[1] * off + 18 * off) / 24
                            + (on + 3 * sixth_frame[0] * on + sixth_frame[1] * on + 19 * off) / 24) / 3
                marked = any(w is not None for w in (seventh_tone, triad_seventh, sixth_tone))
                got = float(masked_bce(output, target, mask, treble_weight, four_note_weight,
                                       tones if marked else None, seventh_tone, triad_seventh, sixth_tone))
                self.assertAlmostEqual(got, expected, 5)

if __name__ == "__main__":
    unittest.main()
