"""Composed songs: the harmony plays exactly the labelled chord, the bass starts on the
chord's bass tone, beats follow the meter, splits stay apart, and seeds reproduce."""
import collections
import json
import os
import struct
import tempfile
import unittest
import wave

import numpy as np

from tools.data import comping, generate, labels, progressions, render
from tools.data.soundfonts import presets
from tools.data.song import BASS_CHANNEL, COMP_CHANNELS, compose, midi_bytes, song_seed
from tools.data.theory import CHORD_TYPES

SECONDS = 30.0


def songs(split, count, base_seed=7):
    return [compose(song_seed(split, base_seed, i), split, SECONDS) for i in range(count)]


TRAIN = songs("train", 80)
VALID = songs("valid", 12)


class HarmonyTest(unittest.TestCase):
    def test_comping_plays_every_chord_tone_and_nothing_else(self):
        for s in TRAIN + VALID:
            comp = [n for n in s.notes if n.channel in COMP_CHANNELS]
            for span in s.spans:
                inside = [n for n in comp if span.start <= n.start < span.end]
                self.assertEqual({n.pitch % 12 for n in inside}, set(span.chord.pitch_classes),
                                 (s.seed, span))
                self.assertTrue(all(n.end <= span.end for n in inside))
            starts = [n.start for n in comp]
            self.assertTrue(all(any(sp.start <= t < sp.end for sp in s.spans) for t in starts))

    def test_bass_starts_each_chord_on_its_bass_tone(self):
        inversions = 0
        for s in TRAIN:
            first = {n.start: n.pitch % 12 for n in s.notes if n.channel == BASS_CHANNEL}
            for span in s.spans:
                if span.start in first:
                    self.assertEqual(first[span.start], span.bass_pc)
                inversions += span.bass_pc != span.chord.root
        self.assertGreater(inversions, 0)

    def test_rhythm_patterns_start_on_the_downbeat(self):
        for table in (comping.BLOCK_RHYTHMS, comping.STRUM_RHYTHMS):
            for patterns in table.values():
                self.assertTrue(all(p[0][0] == 0 for p in patterns))


class FormTest(unittest.TestCase):
    def test_beats_follow_the_meter_and_chords_enter_on_downbeats(self):
        for s in TRAIN[:20]:
            ticks = [t for t, _ in s.beats]
            self.assertEqual(set(np.diff(ticks)) - {s.ppq}, set(), "gap-free beat grid")
            positions = [p for _, p in s.beats]
            self.assertEqual(positions[0], 1)
            self.assertTrue(all(b == a % s.beats_per_bar + 1
                                for a, b in zip(positions, positions[1:])))
            downbeats = {t for t, p in s.beats if p == 1}
            after_gap = [sp for prev, sp in zip([None] + s.spans, s.spans)
                         if prev is None or prev.end != sp.start]
            self.assertTrue(all(sp.start in downbeats for sp in after_gap))

    def test_labels_cover_the_song_with_some_no_chord(self):
        no_chord = total = 0.0
        for s in TRAIN:
            segments = labels.chord_segments(s, render.RENDER_LATENCY_SECONDS)
            self.assertEqual(segments[0][0], 0.0)
            self.assertAlmostEqual(segments[-1][1], s.duration)
            self.assertTrue(all(a[1] == b[0] for a, b in zip(segments, segments[1:])))
            no_chord += sum(e - b for b, e, label in segments if label == "N")
            total += s.duration
        self.assertTrue(0.04 < no_chord / total < 0.14, no_chord / total)

    def test_chord_types_and_roots_all_heard_common_ones_most(self):
        share = collections.Counter()
        roots = set()
        for s in TRAIN:
            for span in s.spans:
                share[span.chord.kind] += span.end - span.start
                roots.add(span.chord.root)
        self.assertEqual(set(share), set(CHORD_TYPES))
        self.assertEqual(len(roots), 12)
        sevenths = [share[k] for k in ("7", "min7", "maj7")]
        others = [share[k] for k in CHORD_TYPES if k not in ("maj", "min", "7", "min7", "maj7")]
        self.assertGreater(min(share["maj"], share["min"]), max(sevenths))
        self.assertGreater(np.mean(sevenths), np.mean(others))


class SplitTest(unittest.TestCase):
    def test_templates_of_the_splits_differ_beyond_transposition_and_rotation(self):
        def shapes(text):
            chords = progressions.parse_template(text)
            rotations = [chords[r:] + chords[:r] for r in range(len(chords))]
            return {tuple(c.transposed(-rot[0].root) for c in rot) for rot in rotations}
        train = set().union(*map(shapes, progressions.TRAIN_TEMPLATES))
        for text in progressions.VALID_TEMPLATES:
            self.assertFalse(shapes(text) & train, text)

    def test_seed_spaces_are_disjoint(self):
        train = {song_seed("train", b, i) for b in range(3) for i in range(50)}
        valid = {song_seed("valid", b, i) for b in range(3) for i in range(50)}
        self.assertEqual(len(train), 150)
        self.assertFalse(train & valid)

    def test_songs_use_their_splits_soundfonts_and_progressions(self):
        for split, group, fonts in (("train", TRAIN, {"FluidR3_GM", "FluidR3Mono_GM", "TimGM6mb"}),
                                    ("valid", VALID, {"MuseScore_General"})):
            self.assertTrue({s.soundfont for s in group} <= fonts)
            ids = {pid for s in group for pid in s.progression_ids}
            self.assertTrue(all(p.startswith((f"{split}-template-", "random-")) for p in ids))

    def test_same_seed_same_midi(self):
        seed = song_seed("train", 3, 5)
        self.assertEqual(midi_bytes(compose(seed, "train", SECONDS)),
                         midi_bytes(compose(seed, "train", SECONDS)))
        self.assertNotEqual(midi_bytes(compose(seed, "train", SECONDS)),
                            midi_bytes(compose(seed + 2, "train", SECONDS)))

    def test_tuning_within_range_and_whole_cents(self):
        cents = [s.tuning_cents for s in TRAIN]
        self.assertTrue(all(isinstance(c, int) and -45 <= c <= 45 for c in cents))
        self.assertTrue(all(s.bend_value == 8192 + round(s.tuning_cents * 81.92) for s in TRAIN))


class FilesTest(unittest.TestCase):
    def test_preset_reader_handles_an_unpadded_odd_chunk(self):
        def chunk(kind, body):
            return kind + struct.pack("<I", len(body)) + body
        phdr = b"".join(struct.pack("<20sHHHIII", b"p", prog, bank, 0, 0, 0, 0)
                        for bank, prog in ((0, 0), (0, 33), (128, 25), (0, 0)))
        sdta = chunk(b"LIST", b"sdta" + chunk(b"smpl", b"\x01\x02\x03"))  # odd, no pad byte
        pdta = chunk(b"LIST", b"pdta" + chunk(b"phdr", phdr))
        body = b"sfbk" + chunk(b"LIST", b"INFO") + sdta + pdta
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "tiny.sf3")
            with open(path, "wb") as f:
                f.write(chunk(b"RIFF", body))
            self.assertEqual(presets(path), {(0, 0), (0, 33), (128, 25)})

    def test_song_files_without_rendering(self):
        with tempfile.TemporaryDirectory() as tmp:
            meta = generate.make_song(tmp, "valid", 4, 9, 20.0, 25.0, render=False)
            base = os.path.join(tmp, "valid_00009")
            with open(base + ".json") as f:
                self.assertEqual(json.load(f), meta)
            lab = np.loadtxt(base + ".lab", dtype=str)
            bass = np.loadtxt(base + ".bass")
            beats = np.loadtxt(base + ".beats")
            with open(base + ".mid", "rb") as f:
                midi = f.read()
        self.assertEqual(meta["soundfont"], "MuseScore_General")
        self.assertEqual(meta["seed"], song_seed("valid", 4, 9))
        self.assertEqual(midi, midi_bytes(compose(meta["seed"], "valid", meta["target_s"])))
        for table in (lab, bass):
            self.assertEqual(float(table[0][0]), 0.0)
            self.assertAlmostEqual(float(table[-1][1]), meta["duration_s"], places=5)
        self.assertTrue(set(bass[:, 2]) <= set(range(-1, 128)))
        self.assertEqual(set(beats[:, 1]), set(range(1, meta["beats_per_bar"] + 1)))

    def test_tilt_and_noise_levels(self):
        t = np.arange(render.SAMPLE_RATE) / render.SAMPLE_RATE
        for hz, expected_db in ((62.5, -5.0), (1000.0, 0.0), (4000.0, 2.5), (16000.0, 5.0)):
            tone = np.sin(2 * np.pi * hz * t)
            middle = slice(4410, -4410)
            out = render.tilt(tone, 5.0)
            self.assertAlmostEqual(20 * np.log10(np.std(out[middle]) / np.std(tone[middle])),
                                   expected_db, delta=0.05)
        noisy = render.add_pink_noise(np.zeros(1000) + 0.5, 40.0, seed=3)
        self.assertAlmostEqual(20 * np.log10(np.std(noisy - 0.5) / 0.5), -40.0, delta=0.1)
        self.assertTrue(np.array_equal(noisy, render.add_pink_noise(np.zeros(1000) + 0.5, 40.0, 3)))

    def test_peak_level_length_and_wav(self):
        x = np.sin(np.linspace(0, 20, 1000)) * 0.3
        y = render.set_peak(render.fit_length(x, 1500), -6.0)
        self.assertEqual(len(y), 1500)
        self.assertAlmostEqual(20 * np.log10(np.max(np.abs(y))), -6.0)
        self.assertTrue(np.all(y[1000:] == 0))
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "x.wav")
            render.write_wav(path, y)
            with wave.open(path) as w:
                self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate(),
                                  w.getnframes()), (1, 2, 44100, 1500))
                data = np.frombuffer(w.readframes(1500), "<i2")
        self.assertEqual(np.max(np.abs(data)), round(32767 * 10 ** (-6 / 20)))


if __name__ == "__main__":
    unittest.main()
