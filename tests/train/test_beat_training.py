"""Beat network training: targets from beat labels, the feature file forms, excerpts and
batches, the calibration and its folding, and one run of the whole training command on small
random features whose beats are marked, through to an exported model."""
import base64
import io
import json
import os
import tempfile
import unittest
import wave
from unittest import mock
from contextlib import redirect_stdout

import numpy as np
import torch

from tools.data.midi import MidiFile, Note
from tools.train import beat_decode, beat_train
from tools.train.beat_features import FeatureError, extract_song, format_raw, parse_features
from tools.train.beat_targets import BEAT, DOWNBEAT, NO_BEAT, beat_classes, read_beats, \
    widened_targets

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def decode(pieces):
    return np.frombuffer(base64.b64decode("".join(pieces)), dtype="<f4")


def write_song_set(root, songs, frames, seed):
    """Random features with the beat frames marked in some bands and the downbeats in others,
    and their .beats files: <root>/<split>/ and <root>/features/<split>/. The training songs'
    cache is in half precision, as the retraining command keeps it."""
    rng = np.random.default_rng(seed)
    for split, count in (("train", songs), ("valid", 2)):
        os.makedirs(os.path.join(root, split))
        os.makedirs(os.path.join(root, "features", split))
        for i in range(count):
            period, meter = int(rng.integers(30, 70)), int(rng.integers(3, 5))
            x = rng.random((frames, 320), dtype=np.float32) * 0.2
            lines = []
            for k, f in enumerate(range(int(rng.integers(0, period)), frames, period)):
                x[f, :40] += 3.0
                if k % meter == 0:
                    x[f, 40:80] += 3.0
                lines.append(f"{f / 100:.6f} {k % meter + 1}\n")
            name = f"{split}_{i:05d}"
            np.save(os.path.join(root, "features", split, name + ".npy"),
                    x.astype(np.float16) if split == "train" else x)
            with open(os.path.join(root, split, name + ".beats"), "w") as f:
                f.writelines(lines)


class TargetTest(unittest.TestCase):
    def test_beats_land_on_their_nearest_frame_in_their_column(self):
        beats = np.array([[0.004, 1], [0.506, 2], [1.004, 3], [1.496, 1], [9.0, 2]])
        classes = beat_classes(160, beats)
        self.assertEqual(list(np.nonzero(classes != NO_BEAT)[0]), [0, 51, 100, 150])
        self.assertEqual(list(classes[[0, 51, 100, 150]]), [DOWNBEAT, BEAT, BEAT, DOWNBEAT])

    def test_widening_gives_neighbours_a_share_and_keeps_beats(self):
        classes = np.full(12, NO_BEAT, dtype=np.int8)
        classes[[0, 3, 5]] = [DOWNBEAT, BEAT, BEAT]
        t = widened_targets(classes, widen=1, neighbour=0.5)
        np.testing.assert_allclose(t.sum(axis=1), 1.0)
        np.testing.assert_array_equal(t[[0, 3, 5]].argmax(axis=1), [DOWNBEAT, BEAT, BEAT])
        np.testing.assert_allclose(t[1], [0, 0.5, 0.5])  # next to the downbeat
        np.testing.assert_allclose(t[4], [0.5, 0, 0.5])  # between two beats
        np.testing.assert_allclose(t[6], [0.5, 0, 0.5])
        np.testing.assert_allclose(t[8], [0, 0, 1])
        np.testing.assert_array_equal(widened_targets(classes, widen=0), np.eye(3)[classes])
        # Wider, with a share that halves per frame: the nearer beat's claim wins.
        t = widened_targets(classes, widen=3, neighbour=0.8, decay=0.5)
        np.testing.assert_allclose(t[[1, 2, 4, 6, 7, 8, 9]],
                                   [[0, 0.8, 0.2], [0.8, 0, 0.2], [0.8, 0, 0.2], [0.8, 0, 0.2],
                                    [0.4, 0, 0.6], [0.2, 0, 0.8], [0, 0, 1]], atol=1e-7)


class FeatureFileTest(unittest.TestCase):
    def test_both_forms_read_back_and_bad_files_are_refused(self):
        values = np.random.default_rng(1).random((7, 320), dtype=np.float32)
        npy = io.BytesIO()
        np.save(npy, values)
        for raw in (format_raw(values), npy.getvalue()):
            np.testing.assert_array_equal(parse_features(raw), values)
        nan = values.copy()
        nan[3, 5] = np.nan
        bad = {"truncated": format_raw(values)[:-4], "short header": b"TVBF\x01\x00",
               "tag": b"XXXX" + format_raw(values)[4:], "width": format_raw(values[:, :300]),
               "nan": format_raw(nan)}
        for name, raw in bad.items():
            with self.subTest(name), self.assertRaises(FeatureError):
                parse_features(raw)

    def test_the_cache_keeps_the_asked_precision(self):
        with tempfile.TemporaryDirectory() as tmp:
            data, out = os.path.join(tmp, "songs"), os.path.join(tmp, "cache")
            os.makedirs(data)
            os.makedirs(out)
            with wave.open(os.path.join(data, "s.wav"), "wb") as w:
                w.setnchannels(1)
                w.setsampwidth(2)
                w.setframerate(44100)
                w.writeframes(bytes(2 * 44100))
            # A stand-in for the analysis tool: writes 100 frames of the value it is given.
            tool = os.path.join(tmp, "tool")
            with open(tool, "w") as f:
                f.write("#!/usr/bin/python3\nimport sys\nimport numpy as np\n"
                        "sys.path.insert(0, %r)\n"
                        "from tools.train.beat_features import format_raw\n"
                        "open(sys.argv[2], 'wb').write(format_raw(np.full((100, 320), "
                        "float(sys.argv[1]), np.float32)))\n" % ROOT)
            os.chmod(tool, 0o755)
            npy = os.path.join(out, "s.npy")
            # Only a missing cache or one of the other precision is extracted again.
            for value, half, extracted in (("0.3", False, True), ("0.3", True, True),
                                           ("0.3", True, False), ("0.7", False, True)):
                self.assertEqual(extract_song(tool, value + " {out}", data, out, "s", half),
                                 extracted)
                cached = np.load(npy)
                self.assertEqual(cached.dtype, np.float16 if half else np.float32)
                self.assertAlmostEqual(float(cached[0, 0]), float(value), places=3)
            with self.assertRaises(FeatureError):
                extract_song(tool, "70000 {out}", data, out, "s", half=True)


class SongChoiceTest(unittest.TestCase):
    def test_songs_whose_beats_are_silent_are_left_out(self):
        with tempfile.TemporaryDirectory() as tmp:
            write_song_set(tmp, songs=3, frames=600, seed=3)
            data, features = os.path.join(tmp, "train"), os.path.join(tmp, "features", "train")
            # A note on every beat, on the downbeats alone, on every other beat within the bar.
            for i, every in enumerate((1, 0, 2)):
                name = os.path.join(data, f"train_{i:05d}")
                m = MidiFile(100, 1000000, 4)  # 100 ticks a second
                inner = 0
                for t, n in read_beats(name + ".beats"):
                    if n != 1:
                        inner += 1
                    if n == 1 or (every and inner % every == 0):
                        m.note(Note(int(round(t * 100)), int(round(t * 100)) + 5, 60, 90, 0))
                with open(name + ".mid", "wb") as f:
                    f.write(m.to_bytes(700))
                with open(name + ".json", "w") as f:
                    json.dump({"render_latency_s": 0.0}, f)
            self.assertEqual(beat_train.sounded_songs(features, data, 0.4),
                             {"train_00000", "train_00002"})
            self.assertEqual(beat_train.sounded_songs(features, data, 0.6), {"train_00000"})
            kept = beat_train.load_songs(features, data, keep={"train_00002"})
            self.assertEqual([song.id for song in kept], ["train_00002"])
            os.remove(os.path.join(data, "train_00001.mid"))
            with self.assertRaises(SystemExit):
                beat_train.sounded_songs(features, data, 0.4)


class BatchTest(unittest.TestCase):
    def test_excerpts_cover_every_frame_once_and_batches_pad_with_silence(self):
        songs = [beat_train.Song(str(n), np.ones((n, 320), np.float32), np.zeros((0, 2)))
                 for n in (250, 90, 1000)]
        cuts = beat_train.excerpts(songs, 100, np.random.default_rng(3))
        for i, song in enumerate(songs):
            covered = sorted((s, e) for j, s, e in cuts if j == i)
            self.assertEqual(covered[0][0], 0)
            self.assertEqual(covered[-1][1], len(song))
            self.assertTrue(all(a[1] == b[0] and b[1] - b[0] <= 100
                                for a, b in zip(covered, covered[1:])))
        x, y, mask = beat_train.collate(songs, [(1, 0, 90), (0, 0, 100)])
        self.assertEqual(tuple(x.shape), (2, 100, 320))
        self.assertEqual(float(x[0, 90:].abs().sum()), 0.0)
        np.testing.assert_array_equal(mask.sum(axis=1), [90, 100])


class CalibrationTest(unittest.TestCase):
    def test_fit_undoes_a_known_distortion_and_folds_into_the_output_layer(self):
        rng = np.random.default_rng(5)
        z = rng.normal(size=(20000, 3)) * 2 + [-1.0, -2.0, 1.5]
        p = np.exp(z) / np.exp(z).sum(axis=1, keepdims=True)
        classes = (rng.random(len(p))[:, None] > np.cumsum(p, axis=1)).sum(axis=1)
        distorted = 0.5 * z + [1.0, -0.5, 0.0]
        logp = distorted - np.log(np.exp(distorted).sum(axis=1, keepdims=True))
        temperature, offsets = beat_train.fit_calibration(logp, classes)
        self.assertAlmostEqual(temperature, 0.5, delta=0.03)
        np.testing.assert_allclose(offsets, [-2.0, 1.0, 0.0], atol=0.1)

        net = beat_train.models.BeatNet(seed=2).eval()
        x = torch.rand(1, 20, 320)
        with torch.no_grad():
            before = torch.log_softmax(beat_train.logits(net, x), dim=-1)
            beat_train.fold_calibration(net, 0.7, np.array([0.3, -0.2, 0.0]))
            expected = torch.softmax(before / 0.7 + torch.tensor([0.3, -0.2, 0.0]), dim=-1)
            np.testing.assert_allclose(net(x), expected, atol=1e-6)


class FastPathTest(unittest.TestCase):
    def test_fast_recurrence_gives_the_layers_values_and_gradients(self):
        net = beat_train.keras_initialise(beat_train.models.BeatNet(seed=4)).double()
        x = torch.randn(3, 23, 320, dtype=torch.float64)
        weights = torch.randn(3, 23, 3, dtype=torch.float64)
        params = list(net.parameters())
        outputs, grads = [], []
        for fast in (False, True):
            z = beat_train.logits(net, x, fast)
            outputs.append(z)
            grads.append(torch.autograd.grad((z * weights).sum(), params))
        torch.testing.assert_close(outputs[1], outputs[0], rtol=0, atol=1e-12)
        for reference, fast in zip(*grads):
            torch.testing.assert_close(fast, reference, rtol=0, atol=1e-11)

    def test_standardisation_folds_into_the_first_layer(self):
        songs = [beat_train.Song(str(n), np.random.default_rng(n).random((n, 320), np.float32) * n,
                                 np.zeros((0, 2))) for n in (40, 70)]
        standardisation = beat_train.Standardisation.of(songs, stride=1)
        frames = np.concatenate([s.inputs for s in songs])
        np.testing.assert_allclose(standardisation.mean, frames.mean(axis=0), rtol=1e-5)
        np.testing.assert_allclose(standardisation.scale, np.maximum(frames.std(axis=0), 0.02), rtol=1e-4)
        net = beat_train.models.BeatNet(seed=6).eval()
        x = songs[1].inputs[None]
        with torch.no_grad():
            expected = net(torch.from_numpy(standardisation(x)))
            beat_train.fold_standardisation(net, standardisation)
            np.testing.assert_allclose(net(torch.from_numpy(x)), expected, atol=2e-5)

    def test_an_exported_model_reads_back_to_train_on(self):
        rng = np.random.default_rng(3)
        standardisation = beat_train.Standardisation(rng.random(320) * 0.3,
                                                     0.02 + rng.random(320) * 0.2)
        net = beat_train.keras_initialise(beat_train.models.BeatNet(seed=8)).eval()
        beat_train.fold_standardisation(net, standardisation)
        x = rng.random((1, 50, 320)).astype(np.float32) * 0.5
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "beat.json")
            beat_train.export_beats(net, path)
            with open(path) as f:
                model = json.load(f)
            read = beat_train.load.load_weights(beat_train.models.BeatNet(seed=9).eval(), model)
            self.assertEqual(beat_train.export.export_model(read)["hash"], model["hash"])
            trainable = beat_train.models.BeatNet(seed=9).eval()
            beat_train.initial_weights(trainable, path, standardisation)
        with torch.no_grad():
            expected = net(torch.from_numpy(x))
            np.testing.assert_allclose(read(torch.from_numpy(x)), expected, atol=1e-6)
            np.testing.assert_allclose(trainable(torch.from_numpy(standardisation(x))), expected,
                                       atol=2e-5)
        narrow = beat_train.models.Chain((None, 320), [
            beat_train.models.BidirectionalLSTM(320, 20, return_sequences=True)])
        with self.assertRaisesRegex(ValueError, "expected"):
            beat_train.load.load_weights(narrow, model)


DECODER = os.environ.get("TERVAN_DECODE_BEATS", beat_decode.DEFAULT_DECODER)


class DecoderTest(unittest.TestCase):
    def test_chunk_layout(self):
        p = np.array([[0.25, 0.25, 0.5], [0.0, 1.0, 0.0]], dtype=np.float32)
        raw = beat_decode.chunk_bytes(p)
        self.assertEqual(raw[:12], b"\x00vrt\x00\x00\x9c\xa4\x00\x00\x00\x02")
        np.testing.assert_array_equal(np.frombuffer(raw[12:], dtype=">f4").reshape(2, 3), p)
        with self.assertRaises(ValueError):
            beat_decode.chunk_bytes(np.zeros((0, 3)))

    @unittest.skipUnless(beat_decode.available(DECODER), "tervan-decode-beats not built")
    def test_the_trackers_decoder_reads_marked_beats_and_the_offsets_are_tuned_on_it(self):
        # 115 BPM (52 frames a beat, a tempo of the decoder's grid) in 3/4 for 20 s.
        frames, period = 2000, 52
        p = np.tile([0.001, 0.001, 0.998], (frames, 1))
        for k, f in enumerate(range(20, frames, period)):
            p[f] = [0.05, 0.85, 0.1] if k % 3 == 0 else [0.85, 0.05, 0.1]
        ((times, numbers),) = beat_decode.decode([p], DECODER)
        np.testing.assert_allclose(np.diff(times), period / 100, atol=1e-4)
        self.assertTrue(np.all(numbers[np.abs((times - 0.2) / (3 * period / 100) % 1) < 0.01] == 1), numbers)
        self.assertEqual(set(numbers), {1, 2, 3})

        # Weaker peaks halfway between the beats: the decoder takes the double tempo as the
        # network gives it, the tuned offsets bring it back to the labelled one.
        beats = np.array([[f / 100, k % 4 + 1] for k, f in enumerate(range(20, frames, period))])
        song = beat_train.Song("s", np.zeros((frames, 320), np.float32), beats)
        logp = np.log(np.tile([0.004, 0.001, 0.995], (frames, 1)))
        # Peaks strong enough for the tracker to hear beats under every offset tried.
        logp[20::period] = np.log([0.75, 0.2, 0.05])
        logp[20::4 * period] = np.log([0.2, 0.75, 0.05])
        logp[20 + period // 2::period] = np.log([0.08, 0.001, 0.919])
        net = beat_train.models.BeatNet(seed=1)
        with mock.patch.object(beat_train, "predict", return_value=logp):
            temperature, shift, best, unshifted = beat_train.tune_offsets(
                net, [song], DECODER, jobs=1, grid=(-1.5, 0.0), temperatures=(1.0,))
        self.assertLess(unshifted[0], 0.8)
        self.assertGreater(best[0], 0.95)
        self.assertEqual((temperature, shift[beat_train.BEAT]), (1.0, -1.5))


    @unittest.skipUnless(beat_decode.available(DECODER), "tervan-decode-beats not built")
    def test_the_decoder_weights_reach_the_decoder(self):
        # Beats at 115 BPM with weak peaks halfway between them: the observation lambda divides
        # the no-beat column, so a small one keeps the labelled tempo and a large one takes the
        # off-beats as beats too; the defaults lie between, where the off-beat's strength
        # decides.
        frames, period = 2000, 52

        def outputs(offbeat):
            p = np.tile([0.004, 0.001, 0.995], (frames, 1))
            p[20::period] = [0.75, 0.2, 0.05]
            p[20::4 * period] = [0.2, 0.75, 0.05]
            p[20 + period // 2::period] = [offbeat, 0.001, 0.999 - offbeat]
            return p

        cases = [(0.02, None, 1), (0.02, {"observation_lambda": 160}, 2),
                 (0.04, None, 2), (0.04, {"observation_lambda": 5}, 1),
                 (0.04, {"observation_lambda": 5, "transition_lambda": 180, "same_meter": 0.95}, 1)]
        for offbeat, weights, level in cases:
            with self.subTest(offbeat=offbeat, weights=weights):
                ((times, _),) = beat_decode.decode([outputs(offbeat)], DECODER, weights)
                np.testing.assert_allclose(np.median(np.diff(times)), period / 100 / level,
                                           atol=0.011)
        # A downbeat every other beat: the tracker's meters count it in 4, a decoder that knows
        # bars of 2 counts it in 2.
        twos = outputs(0.001)
        twos[20::2 * period] = [0.2, 0.75, 0.05]
        for meters, bar in [(None, 4), ((2, 3, 4), 2)]:
            with self.subTest(meters=meters):
                ((times, found),) = beat_decode.decode(
                    [twos], DECODER, meters and {"meters": meters})
                self.assertEqual(set(found), set(range(1, bar + 1)))
                on_downbeat = np.abs((times - 0.2) / (2 * period / 100) % 1) < 0.01
                self.assertEqual(set(found[on_downbeat]), {1} if bar == 2 else {1, 3})
        with self.assertRaises(ValueError):
            beat_decode.weight_options({"lambda": 3})
        # An observation lambda of 1 would divide by zero: the tool refuses it.
        with self.assertRaisesRegex(RuntimeError, "refused"):
            beat_decode.decode([outputs(0.04)], DECODER, {"observation_lambda": 1})


class AnchorTest(unittest.TestCase):
    def test_anchor_term_against_a_frame_by_frame_sum(self):
        rng = np.random.default_rng(3)
        z = torch.from_numpy(rng.normal(size=(3, 4, 3)).astype(np.float32))
        targets = torch.softmax(torch.from_numpy(rng.normal(size=(3, 4, 3)).astype(np.float32)), -1)
        mask = torch.ones(3, 4)
        mask[1, 3] = mask[2, 2:] = 0.0
        anchored = torch.tensor([False, True, True])
        reference_z = torch.from_numpy(rng.normal(size=(2, 4, 3)).astype(np.float32))
        beat_weight, weight = 2.0, 0.7
        zn, tn, mn, rn = (a.numpy().astype(np.float64) for a in (z, targets, mask, reference_z))

        def log_softmax(v):
            return v - np.log(np.exp(v).sum())

        main = frames = 0.0
        for b in range(3):
            for t in range(4):
                w = mn[b, t] * (1 + (beat_weight - 1) * (1 - tn[b, t, NO_BEAT]))
                main -= w * (tn[b, t] * log_softmax(zn[b, t])).sum()
                frames += w
        held = count = 0.0
        for k, b in enumerate((1, 2)):
            for t in range(4):
                if mn[b, t]:
                    q = np.exp(log_softmax(rn[k, t]))
                    held -= (q * log_softmax(zn[b, t])).sum()
                    count += 1
        expected = main / frames + weight * held / count
        z.requires_grad_(True)
        loss = beat_train.anchored_loss(z, targets, mask, anchored, reference_z, weight, beat_weight)
        self.assertAlmostEqual(float(loss), expected, places=5)
        # Without a weight or an anchored excerpt it is the plain loss; the term's gradient
        # reaches only the anchored excerpts' real frames.
        plain = beat_train.soft_cross_entropy(z, targets, mask, beat_weight)
        for args in ((anchored, reference_z, 0.0), (torch.tensor([False] * 3), None, weight)):
            self.assertEqual(float(beat_train.anchored_loss(z, targets, mask, *args, beat_weight)),
                             float(plain))
        (grad,) = torch.autograd.grad(loss - plain, z)
        self.assertEqual(float(grad[0].abs().sum()) + float(grad[2, 2:].abs().sum()), 0.0)
        self.assertGreater(float(grad[1, :3].abs().min()), 0.0)

    def test_anchored_songs_stay_near_the_starting_network(self):
        # The same short run from the same start, with and without the term on two of the four
        # training songs: with it their outputs stay near the start's, nearer than the others'.
        with tempfile.TemporaryDirectory() as tmp:
            write_song_set(tmp, songs=4, frames=600, seed=7)
            start = beat_train.keras_initialise(beat_train.models.BeatNet(seed=5))
            init = os.path.join(tmp, "start.pt")
            torch.save({"net": start.state_dict()}, init)
            anchor = os.path.join(tmp, "anchor")
            os.makedirs(anchor)
            for name in ("train_00000.beats", "train_00001.beats"):
                with open(os.path.join(tmp, "train", name)) as f, \
                        open(os.path.join(anchor, name), "w") as g:
                    g.write(f.read())
            features = os.path.join(tmp, "features", "train")
            songs = beat_train.load_songs(features, os.path.join(tmp, "train"))
            beat_train.fold_standardisation(start, beat_train.Standardisation.of(songs))
            moved = {}
            for weight in ("0", "2"):
                log = io.StringIO()
                with redirect_stdout(log):
                    net = beat_train.main([
                        "--train", os.path.join(tmp, "train"), "--valid", os.path.join(tmp, "valid"),
                        "--features", os.path.join(tmp, "features"), "--out",
                        os.path.join(tmp, "m.json"), "--epochs", "4", "--excerpt-frames", "100",
                        "--batch", "4", "--validate-every", "4", "--decoder", "", "--learning-rate",
                        "0.01", "--workers", "1", "--no-calibration", "--seed", "2", "--init", init,
                        "--anchor-songs", anchor, "--anchor-weight", weight])
                if weight != "0":
                    self.assertIn("(2 held near the start, weight 2)", log.getvalue())

                def divergence(song):
                    p = np.exp(beat_train.predict(start, song))
                    return float(np.mean((p * (np.log(p) - beat_train.predict(net, song))).sum(-1)))
                moved[weight] = [divergence(s) for s in songs]
        free, held = moved["0"], moved["2"]
        self.assertLess(max(held[:2]), 0.1 * min(free[:2]), moved)
        self.assertLess(max(held[:2]), 0.5 * min(held[2:]), moved)


class TrainingRunTest(unittest.TestCase):
    def test_training_command_learns_marked_beats_and_exports_the_network(self):
        with tempfile.TemporaryDirectory() as tmp:
            write_song_set(tmp, songs=4, frames=600, seed=7)
            out = os.path.join(tmp, "beat_model.json")
            log = io.StringIO()
            with redirect_stdout(log):
                net = beat_train.main(["--train", os.path.join(tmp, "train"), "--valid",
                                       os.path.join(tmp, "valid"), "--features",
                                       os.path.join(tmp, "features"), "--out", out, "--epochs", "6",
                                       "--excerpt-frames", "100", "--batch", "2", "--validate-every",
                                       "1", "--decoder", "", "--learning-rate", "0.01",
                                       "--workers", "1"])
            with open(out) as f:
                model = json.load(f)
            valid = beat_train.load_songs(os.path.join(tmp, "features", "valid"),
                                          os.path.join(tmp, "valid"))
        last = log.getvalue().splitlines()
        losses = [float(line.split("train loss ")[1].split(";")[0]) for line in last
                  if line.startswith("epoch")]
        self.assertLess(losses[-1], 0.5 * losses[0], log.getvalue())
        self.assertIn("exported model", log.getvalue())
        layers = [layer["name"] for layer in model["architecture"]["config"]["layers"]]
        self.assertEqual(layers, ["input_1", "bidirectional", "bidirectional_1",
                                  "bidirectional_2", "time_distributed"])
        self.assertEqual((model["input_shapes"], model["output_shapes"]),
                         ([[None, 320]], [[None, 3]]))
        weights = sum(len(decode(v)) for layer in model["trainable_params"].values()
                      for k, v in layer.items() if not k.startswith("td_"))
        self.assertEqual(weights, 99753)
        test = model["tests"][0]
        x = decode(test["inputs"][0]["values"]).reshape(test["inputs"][0]["shape"])
        y = decode(test["outputs"][0]["values"]).reshape(test["outputs"][0]["shape"])
        self.assertEqual(y.shape, (32, 3))
        with torch.no_grad():
            np.testing.assert_allclose(net(torch.from_numpy(x.copy())[None])[0], y, atol=1e-6)
        np.testing.assert_array_equal(decode(model["trainable_params"]["time_distributed"]["bias"]),
                                      net.layers[-1].layer.linear.bias.detach())
        beat_f = beat_train.validate(net, valid).peak_beat_f
        self.assertGreater(beat_f, 0.9)


if __name__ == "__main__":
    unittest.main()
