"""Beat songs: tempi, meters and feels spread as intended, beat labels that agree with the
tempo map the MIDI file carries, swing and timing jitter around written beats, augmentation
stages that do what they say, and chord songs that stay exactly as they were."""
import collections
import dataclasses
import hashlib
import json
import math
import os
import tempfile
import unittest

import numpy as np

from tools.data import augment, drums, generate, labels
from tools.data.render import RENDER_LATENCY_SECONDS, SAMPLE_RATE
from tools.data.song import BEAT_STYLE, compose, midi_bytes, song_seed

SECONDS = 40.0
SONGS = [compose(song_seed("train", 2, i), "train", SECONDS, style=BEAT_STYLE) for i in range(150)]


def midi_tempo_map(data):
    """(tick, microseconds per quarter) of every tempo event of a format-0 file."""
    assert data[:4] == b"MThd"
    pos = 14 + 8
    tick, events, status = 0, [], 0
    while pos < len(data):
        delta = 0
        while True:
            byte = data[pos]
            pos += 1
            delta = delta << 7 | byte & 0x7F
            if byte < 0x80:
                break
        tick += delta
        if data[pos] == 0xFF:
            kind, length = data[pos + 1], data[pos + 2]
            if kind == 0x51:
                events.append((tick, int.from_bytes(data[pos + 3:pos + 6], "big")))
            pos += 3 + length
            continue
        if data[pos] & 0x80:
            status = data[pos]
            pos += 1
        pos += 1 if status >> 4 in (0xC, 0xD) else 2
    return events


def seconds_from_file(events, ppq, tick):
    """Time of `tick` in seconds by the file's own tempo events."""
    total, last_tick, us = 0.0, 0, events[0][1]
    for t, changed in events:
        if t >= tick:
            break
        total += (t - last_tick) * us / (ppq * 1e6)
        last_tick, us = t, changed
    return total + (tick - last_tick) * us / (ppq * 1e6)


class SpreadTest(unittest.TestCase):
    def test_tempi_meters_drums_and_feels_spread(self):
        bpm = np.array([s.bpm for s in SONGS])
        self.assertTrue(np.all((bpm > 59.9) & (bpm < 240.1)))
        # Evenly on a log scale: each of four 1-octave/2 bands holds about a quarter.
        counts = np.histogram(np.log2(bpm / 60), bins=4, range=(0, 2))[0]
        self.assertGreater(counts.min(), 0.15 * len(SONGS), counts)
        meters = collections.Counter(s.beats_per_bar for s in SONGS)
        self.assertTrue(0.25 < meters[3] / len(SONGS) < 0.55, meters)
        with_drums = sum(any(p.role == "drums" for p in s.parts) for s in SONGS) / len(SONGS)
        self.assertTrue(0.45 < with_drums < 0.75, with_drums)
        self.assertTrue(0.15 < sum(s.swing is not None for s in SONGS) / len(SONGS) < 0.45)
        self.assertTrue(0.6 < sum(s.humanise_ms > 0 for s in SONGS) / len(SONGS) < 0.9)
        self.assertGreater(sum(bool(s.tempo_changes) for s in SONGS), 10)
        gains = [s.gain_db for s in SONGS]
        self.assertTrue(min(gains) < -35 and max(gains) > -5 and min(gains) >= -40)

    def test_heard_tempi_stay_in_range_through_changes(self):
        for s in SONGS:
            times = np.array([t for t, _ in labels.beat_times(s, 0.0)])
            tempi = 60 / np.diff(times)
            self.assertTrue(np.all((tempi > 59.9) & (tempi < 240.1)), (s.seed, tempi.min(),
                                                                       tempi.max()))

    def test_validation_grooves_are_unheard_in_training(self):
        for meter in (3, 4):
            for bpm, swing in ((70, False), (200, True)):
                train = set(drums.beat_grooves("train", meter, bpm, swing))
                self.assertFalse(train & set(drums.SPLIT_GROOVES["valid"][meter]))
                self.assertTrue(set(drums.beat_grooves("valid", meter, bpm, swing))
                                & set(drums.SPLIT_GROOVES["valid"][meter]))


class LabelTest(unittest.TestCase):
    def test_beats_follow_the_files_tempo_map(self):
        moving = [s for s in SONGS if len(s.tempo_changes) > 2][:5]
        self.assertTrue(moving)
        for s in moving:
            events = midi_tempo_map(midi_bytes(s))
            self.assertEqual(events[1:], s.tempo_changes)
            for (tick, _), (t, position) in zip(s.beats, labels.beat_times(s, 0.5)):
                self.assertAlmostEqual(t, seconds_from_file(events, s.ppq, tick) + 0.5, places=9)
            positions = [p for _, p in s.beats]
            self.assertTrue(all(b == a % s.beats_per_bar + 1
                                for a, b in zip(positions, positions[1:])))

    def test_swing_moves_off_beats_and_jitter_spreads_notes_not_beats(self):
        swung = dataclasses.replace(BEAT_STYLE, swing_share=1.0, sixteenth_swing_share=0.0,
                                    quantised_share=1.0, tempo_change_share=0.0)
        s = compose(song_seed("train", 3, 1), "train", SECONDS, style=swung)
        ratio, unit = s.swing
        self.assertEqual(unit, 1.0)
        origin = s.beats[0][0]
        phases = {round(((n.start - origin) % s.ppq) / s.ppq, 2) for n in s.notes}
        self.assertNotIn(0.5, phases)
        self.assertIn(round(ratio, 2), phases)
        jittered = dataclasses.replace(BEAT_STYLE, swing_share=0.0, quantised_share=0.0,
                                       tempo_change_share=0.0, humanise_ms=(5.0, 5.0))
        seed = song_seed("train", 3, 2)
        plain = dataclasses.replace(jittered, quantised_share=1.0)
        a, b = (compose(seed, "train", SECONDS, style=st) for st in (plain, jittered))
        self.assertEqual(a.beats, b.beats)
        grid = {(n.channel, n.pitch, n.start) for n in a.notes}
        shifts = [min((abs(n.start - t), n.start - t) for c, p, t in grid
                      if c == n.channel and p == n.pitch)[1] for n in b.notes[:400]]
        spread_ms = np.std(shifts) * a.seconds_per_tick * 1000
        self.assertTrue(3.5 < spread_ms < 6.5, spread_ms)

    def test_beat_song_files_carry_the_stretch(self):
        index = next(i for i in range(40)
                     if augment.stretch_factor(augment.plan(song_seed("valid", 1, i))) != 1.0)
        with tempfile.TemporaryDirectory() as tmp:
            meta = generate.make_song(tmp, "valid", 1, index, 30.0, 40.0, render=False,
                                      style="beats")
            beats = np.loadtxt(os.path.join(tmp, f"valid_{index:05d}.beats"), ndmin=2)
            with open(os.path.join(tmp, f"valid_{index:05d}.json")) as f:
                self.assertEqual(json.load(f), meta)
        factor = meta["stretch"]
        song = compose(meta["seed"], "valid", meta["target_s"], style=BEAT_STYLE,
                       tempo_scale=factor)
        written = np.array([t for t, _ in labels.beat_times(song, RENDER_LATENCY_SECONDS)])
        np.testing.assert_allclose(beats[:, 0], written * factor, atol=1e-6)
        self.assertAlmostEqual(meta["duration_s"], song.duration * factor)
        self.assertAlmostEqual(60 / np.median(np.diff(beats[:4, 0])), meta["tempo_bpm"], delta=0.5)


class ChordSongsTest(unittest.TestCase):
    def test_chord_songs_are_unchanged(self):
        digest = hashlib.sha256()
        for split in ("train", "valid"):
            for i in range(6):
                s = compose(song_seed(split, 1, i), split, 50.0)
                digest.update(midi_bytes(s))
                digest.update(labels.format_lab(labels.chord_segments(s, 0.01)).encode())
                digest.update(labels.format_beats(labels.beat_times(s, 0.01)).encode())
        self.assertEqual(digest.hexdigest()[:16], CHORD_DIGEST)


class AugmentTest(unittest.TestCase):
    def test_stretch_moves_clicks_by_its_factor(self):
        x = np.zeros(SAMPLE_RATE)
        clicks = np.array([0.1, 0.37, 0.8]) * SAMPLE_RATE
        x[clicks.astype(int)] = 1.0
        for factor in (0.92, 1.05):
            y = augment.time_stretch(x, factor)
            self.assertEqual(len(y), math.ceil(SAMPLE_RATE * factor))
            found = [np.argmax(np.abs(y[int(c * factor) - 50:int(c * factor) + 50]))
                     + int(c * factor) - 50 for c in clicks.astype(int)]
            np.testing.assert_allclose(found, clicks.astype(int) * factor, atol=1.0)

    def test_filters_room_compressor_and_noise(self):
        t = np.arange(2 * SAMPLE_RATE) / SAMPLE_RATE
        middle = slice(SAMPLE_RATE // 2, -SAMPLE_RATE // 2)

        def gain_db(y, x):
            return 20 * np.log10(np.std(y[middle]) / np.std(x[middle]))
        low, high = np.sin(2 * np.pi * 200 * t), np.sin(2 * np.pi * 8000 * t)
        self.assertGreater(gain_db(augment.band_limit(low, 4000.0, None), low), -0.1)
        self.assertLess(gain_db(augment.band_limit(high, 4000.0, None), high), -20)
        self.assertLess(gain_db(augment.band_limit(low, None, 1000.0), low), -40)
        response = augment.room_response(0.5, 6.0, 10.0, 4000.0, seed=1)
        self.assertEqual(response[0], 1.0)
        self.assertAlmostEqual(10 * np.log10(1 / np.sum(response[1:] ** 2)), 6.0, places=6)
        burst = np.where(t < 1.0, 1.0, 0.1) * np.sin(2 * np.pi * 440 * t)
        squeezed = augment.compress(burst, -30.0, 4.0, 1.0, 50.0)
        steady = [np.max(np.abs(squeezed[int(a * SAMPLE_RATE):int(b * SAMPLE_RATE)]))
                  for a, b in ((0.5, 0.9), (1.5, 1.9))]
        # 20 dB apart before; above the threshold a ratio of 4 leaves a quarter of it.
        self.assertAlmostEqual(20 * np.log10(steady[0] / steady[1]), 5.0, delta=0.5)
        for colour in augment.NOISE_COLOURS:
            noisy = augment.add_noise(low, colour, 20.0, seed=4)
            self.assertAlmostEqual(gain_db(noisy - low, low), -20.0, delta=0.3)

    def test_plans_are_reproducible_and_varied(self):
        plans = [augment.plan(song_seed("train", 1, i)) for i in range(200)]
        self.assertEqual(plans[:5], [augment.plan(song_seed("train", 1, i)) for i in range(5)])
        shares = collections.Counter(k for p in plans for k in p)
        self.assertEqual(set(shares), {"stretch", "lowpass_hz", "highpass_hz", "room",
                                       "compressor", "noise"})
        factors = [augment.stretch_factor(p) for p in plans]
        self.assertTrue(min(factors) >= 0.92 and max(factors) <= 1.08)


# Of the chord songs as they were before the beat style existed.
CHORD_DIGEST = "2dec5819b46dbe78"

if __name__ == "__main__":
    unittest.main()
