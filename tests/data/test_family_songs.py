"""Beat songs in style families: every family composes with its meter as counted, compound
meters are labelled on the dotted quarter, held-out families stay out of training and tuning,
tempi spread as in real music, rhythms thin out at fast tempi, and the bar cues (chord changes,
fills, crashes, pickups) sit where music puts them. MIDI and labels only, no rendering."""
import collections
import hashlib
import json
import os
import random
import tempfile
import unittest

import numpy as np

from tools.data import families, family_song, generate, labels
from tools.data.midi import DRUM_CHANNEL
from tools.data.song import midi_bytes, song_seed

SECONDS = 30.0
TRAIN = [family_song.compose(song_seed("train", 5, i), "train", SECONDS, quantise=True)
         for i in range(200)]


def quantised(family, variant, bpm, seed):
    return family_song.compose(seed, "train", SECONDS, family=family, variant=variant, bpm=bpm,
                               quantise=True)


def onset_rate(songs, channel):
    """Note onsets per labelled beat on `channel`, chords counted once."""
    rates = []
    for s in songs:
        starts = {n.start for n in s.notes if n.channel == channel}
        if starts:
            rates.append(len(starts) / len(s.beats))
    return np.mean(rates)


class FamilyTest(unittest.TestCase):
    def test_every_family_and_variant_composes_as_counted(self):
        for family in families.FAMILIES + families.TAIL_FAMILIES + families.MID_FAMILIES:
            for variant in family.variants:
                for k in range(3):
                    with self.subTest(family=family.name, variant=variant.name, song=k):
                        s = family_song.compose(song_seed("valid", 9, k), "valid", SECONDS,
                                                family=family.name, variant=variant.name)
                        self.assertEqual(s.info["family"], family.name)
                        self.assertEqual(s.info["meter"], variant.meter)
                        self.assertEqual(s.beats_per_bar, variant.beats)
                        low, _, high = variant.bpm
                        times = np.array([t for t, _ in labels.beat_times(s, 0.0)])
                        tempi = 60 / np.diff(times)
                        self.assertTrue(np.all((tempi > low - 0.1) & (tempi < high + 0.1)))
                        positions = [p for _, p in s.beats]
                        self.assertTrue(all(b == a % s.beats_per_bar + 1
                                            for a, b in zip(positions, positions[1:])))
                        self.assertIn(1, positions[:s.beats_per_bar])
                        self.assertTrue(s.spans and s.notes)
                        self.assertTrue(midi_bytes(s).startswith(b"MThd"))

    def test_compound_meters_are_counted_on_the_dotted_quarter(self):
        for variant, beats in (("six_eight", 2), ("twelve_eight", 4)):
            phases = collections.Counter()
            for k in range(6):
                s = family_song.compose(song_seed("valid", 4, k), "valid", SECONDS,
                                        family="compound", variant=variant, quantise=True)
                self.assertEqual(s.beats_per_bar, beats)
                # Labelled beats are evenly spaced, one dotted quarter (three eighths) each.
                ticks = [t for t, _ in s.beats]
                self.assertEqual(set(np.diff(ticks)), {s.ppq})
                for n in s.notes:
                    if n.channel != DRUM_CHANNEL:
                        phases[round((n.start - ticks[0]) % s.ppq / s.ppq, 2)] += 1
            # The beat splits in three: eighths at a third and two thirds, never at a half.
            self.assertGreater(phases[0.33] + phases[0.67], 0.1 * sum(phases.values()), phases)
            self.assertLess(phases[0.5], 0.02 * sum(phases.values()), phases)

    def test_held_out_families_never_train_or_tune(self):
        self.assertGreaterEqual(len(families.HELD_OUT), 3)
        tune = [family_song.compose(song_seed("train", 1, 100000 + i), "train", 10.0)
                for i in range(100)]
        for s in TRAIN + tune:
            self.assertNotIn(s.info["family"], families.HELD_OUT)
            self.assertFalse(s.info["held_out"])
        self.assertEqual({s.info["family"] for s in TRAIN}, set(families.TRAINING))
        valid = [family_song.compose(song_seed("valid", 1, i), "valid", 10.0) for i in range(100)]
        held = collections.Counter(s.info["family"] for s in valid if s.info["held_out"])
        self.assertEqual(set(held), set(families.HELD_OUT))
        self.assertTrue(30 <= sum(held.values()) <= 70, held)
        self.assertTrue(all(s.soundfont == "MuseScore_General" for s in valid))

    def test_tempi_mostly_80_to_160_with_tails(self):
        bpm = np.array([s.bpm for s in TRAIN])
        self.assertTrue(np.all((bpm >= 60) & (bpm <= 220)), (bpm.min(), bpm.max()))
        middle = np.mean((bpm >= 80) & (bpm <= 160))
        self.assertTrue(0.7 < middle < 0.92, middle)
        self.assertGreater(np.sum(bpm < 80), 0.03 * len(bpm))
        self.assertGreater(np.sum(bpm > 160), 0.03 * len(bpm))
        meters = collections.Counter(s.beats_per_bar for s in TRAIN)
        self.assertEqual(set(meters), {2, 3, 4})


class RhythmTest(unittest.TestCase):
    def test_rhythms_thin_out_at_fast_tempi(self):
        for family, slow, fast in (("rock", 82, 175), ("folk", 90, 195), ("waltz", 86, 195),
                                   ("shuffle", 70, 148)):
            with self.subTest(family=family):
                a = [quantised(family, None, slow, song_seed("train", 6, i)) for i in range(12)]
                b = [quantised(family, None, fast, song_seed("train", 6, i)) for i in range(12)]
                for channel in (0, 2):
                    self.assertGreater(onset_rate(a, channel), 1.15 * onset_rate(b, channel),
                                       (family, channel))

    def test_no_part_plays_faster_than_it_can(self):
        for family in families.FAMILIES + families.TAIL_FAMILIES + families.MID_FAMILIES:
            for v in family.variants:
                for bpm in (v.bpm[0], v.bpm[2]):
                    for role, table in (("drums", v.grooves), ("bass", v.bass), ("comp", v.comp)):
                        for seed in range(5):
                            name = family_song.choose_pattern(random.Random(seed), role, table,
                                                              v.beats, bpm)
                            shortest, _ = family_song.pattern_timing(role, table[name][0],
                                                                     v.beats, bpm)
                            fits = [family_song.pattern_timing(role, p, v.beats, bpm)[0]
                                    >= family_song.MIN_IOI_S[role] for p, _ in table.values()]
                            if any(fits):
                                self.assertGreaterEqual(shortest, family_song.MIN_IOI_S[role] - 1e-9,
                                                        (family.name, role, name, bpm))


class BarCueTest(unittest.TestCase):
    def test_chord_changes_mostly_on_downbeats(self):
        on_downbeat = half_bar = early = other = 0
        for s in TRAIN:
            downbeats = {t for t, p in s.beats if p == 1}
            beats = {t for t, _ in s.beats}
            for span in s.spans[1:]:
                if span.start in downbeats:
                    on_downbeat += 1
                elif span.start in beats:
                    half_bar += 1
                elif any(span.start + d in downbeats for d in (s.ppq // 2, s.ppq // 3)):
                    early += 1
                else:
                    other += 1
        total = on_downbeat + half_bar + early + other
        self.assertGreater(on_downbeat / total, 0.6)
        self.assertGreater(half_bar / total, 0.03)
        self.assertGreater(early / total, 0.03)
        self.assertEqual(other, 0)

    def test_crashes_on_downbeats_fills_before_them_and_pickups(self):
        crashes = fills = pickups = 0
        for s in TRAIN:
            downbeats = {t for t, p in s.beats if p == 1}
            origin = min(downbeats)
            bar = s.beats_per_bar * s.ppq
            for n in s.notes:
                if n.channel != DRUM_CHANNEL:
                    continue
                if n.pitch == 49:
                    self.assertIn(n.start, downbeats)
                    crashes += 1
                elif n.pitch in (45, 47, 50):
                    # In the last beat of a bar: the next downbeat is less than a beat away.
                    self.assertIn(n.start + bar - (n.start - origin) % bar, downbeats
                                  | {s.beats[-1][0] + s.ppq})
                    self.assertLess(bar - (n.start - origin) % bar, s.ppq + 1)
                    fills += 1
            if s.beats[0][1] != 1:
                pickups += 1
                self.assertTrue(any(n.start < min(downbeats) for n in s.notes))
        self.assertGreater(crashes, 20)
        self.assertGreater(fills, 20)
        self.assertGreater(pickups, 5)

    def test_drumless_sections_and_drums_only_bars(self):
        drumless = drums_only = 0
        for s in TRAIN:
            if not any(p.role == "drums" for p in s.parts):
                continue
            bar = s.beats_per_bar * s.ppq
            downbeats = [t for t, p in s.beats if p == 1]
            drum_bars = {(n.start - downbeats[0]) // bar for n in s.notes if n.channel == DRUM_CHANNEL}
            pitched_bars = {(n.start - downbeats[0]) // bar for n in s.notes
                            if n.channel != DRUM_CHANNEL}
            bars = set(range(len(downbeats)))
            drumless += len(bars - drum_bars) > 2
            drums_only += bool(drum_bars - pitched_bars)
        self.assertGreater(drumless, 10)
        self.assertGreater(drums_only, 10)


class MixTest(unittest.TestCase):
    def test_band_mixes_and_sung_leads(self):
        band = [s for s in TRAIN if s.info["band"]]
        self.assertGreater(len(band), 10)
        rock = [s for s in band if s.info["family"] == "rock"]
        self.assertTrue(rock and all(p.program in families.DISTORTED for s in rock
                                     for p in s.parts if p.role == "comp" and p.channel == 0))
        self.assertTrue(all(s.mix[DRUM_CHANNEL][7] >= 110 for s in band
                            if DRUM_CHANNEL in s.mix))
        sung = [s for s in TRAIN if s.info["vibrato"] and s.bends]
        self.assertGreater(len(sung), 10)
        for s in sung[:10]:
            depth, _ = s.info["vibrato"]
            bends = np.array([v for _, c, v in s.bends])
            cents = (bends - 8192) * 100 / 8192 - s.tuning_cents
            self.assertLessEqual(np.abs(cents).max(), depth + 0.1)
            self.assertGreater(np.abs(cents).max(), depth * 0.8)

    def test_files_carry_the_family(self):
        with tempfile.TemporaryDirectory() as tmp:
            for index in range(8):
                meta = generate.make_song(tmp, "valid", 1, index, 20.0, 30.0, render=False,
                                          style="families")
                with open(os.path.join(tmp, f"valid_{index:05d}.json")) as f:
                    self.assertEqual(json.load(f), meta)
                self.assertIn(meta["family"], [f.name for f in families.FAMILIES])
                self.assertEqual(meta["style"], "families")
                if meta["band"]:
                    self.assertIn("compressor", meta["augmentation"])
                beats = np.loadtxt(os.path.join(tmp, f"valid_{index:05d}.beats"), ndmin=2)
                self.assertEqual(int(beats[:, 1].max()), meta["beats_per_bar"])
                self.assertAlmostEqual(60 / np.median(np.diff(beats[:, 0])), meta["tempo_bpm"],
                                       delta=0.06 * meta["tempo_bpm"])


# Digest of the MIDI and label files of family and earlier beat songs (training, tuning and
# validation indices) as the sets on disk were rendered: a new style must not move them.
RENDERED_DIGESTS = {"families": "0c687d310d4ec48c", "beats": "cd713313af7b6723",
                    "tails": "7e1e6e5d9fac374d", "mids": "0a45e73a8c2f578f",
                    "pulses": "90a5b640d63cfcb6"}


def struck_share(song, role, offset):
    """Share of the labelled beats (moved by `offset` beats) on which the role starts a note
    within a 48th of a beat."""
    channels = {p.channel for p in song.parts if p.role == role}
    starts = np.array(sorted({n.start for n in song.notes if n.channel in channels}))
    if len(starts) < 2:
        return None
    at = np.array([t for t, _ in song.beats]) + int(offset * song.ppq)
    i = np.clip(np.searchsorted(starts, at), 1, len(starts) - 1)
    gap = np.minimum(np.abs(starts[i] - at), np.abs(starts[i - 1] - at))
    return float(np.mean(gap <= song.ppq // 48))


class TailTest(unittest.TestCase):
    def test_existing_sets_come_out_the_same(self):
        for style, expected in RENDERED_DIGESTS.items():
            digest = hashlib.sha256()
            with tempfile.TemporaryDirectory() as tmp:
                for split, first in (("train", 0), ("train", 100000), ("valid", 0)):
                    for i in range(first, first + 8):
                        generate.make_song(tmp, split, 1, i, 30.0, 60.0, render=False, style=style)
                        for ext in (".mid", ".beats", ".lab", ".bass"):
                            with open(os.path.join(tmp, generate.song_id(split, i, style) + ext),
                                      "rb") as f:
                                digest.update(f.read())
            self.assertEqual(digest.hexdigest()[:16], expected, style)

    def test_tail_textures_are_counted_as_the_tails_count_them(self):
        # (composer option, families drawn, felt BPM range of the family with a chord on every
        # beat, of the one with subdivided comping, least share of beats struck by the chord):
        # the tails, and their textures across the middle, where a texture must not name the
        # tempo. Drum bars and endings leave more of a short song's beats unstruck at middle tempi.
        cases = ((dict(tails=True), families.TAIL_FAMILIES, {"fast": (170, 235)},
                  {"slow": (55, 80)}, 0.9),
                 (dict(mid=True), families.MID_FAMILIES, {"steady": (90, 170)},
                  {"flowing": (80, 130)}, 0.85))
        for option, pool, every_beat, subdivided, struck in cases:
            with self.subTest(option=option):
                self._check_textures(option, pool, every_beat, subdivided, struck)

    def _check_textures(self, option, pool, every_beat, subdivided, struck):
        ranges = {**every_beat, **subdivided}
        songs = [family_song.compose(song_seed("train", 1, 200000 + i), "train", SECONDS,
                                     quantise=True, **option) for i in range(80)]
        names = {f.name for f in pool}
        self.assertEqual(names, set(ranges))
        self.assertFalse(names & {f.name for f in families.FAMILIES})
        shares = collections.defaultdict(list)
        for s in songs:
            self.assertIn(s.info["family"], names)
            self.assertFalse(s.info["held_out"])
            # One label a quarter note, at the family's tempo.
            self.assertEqual(set(np.diff([t for t, _ in s.beats])), {s.ppq})
            times = np.array([t for t, _ in labels.beat_times(s, 0.0)])
            bpm = 60 / np.median(np.diff(times))
            low, high = ranges[s.info["family"]]
            self.assertTrue(low <= bpm <= high, (s.info["family"], bpm))
            for role in ("comp", "bass"):
                for offset in (0, 0.5):
                    share = struck_share(s, role, offset)
                    if share is not None:
                        shares[s.info["family"], role, offset].append(share)
        mean = {k: np.mean(v) for k, v in shares.items()}
        self.assertEqual(collections.Counter(s.info["family"] for s in songs).keys(), names)
        (fast,), (slow,) = every_beat, subdivided
        # A chord on every beat, seldom between: the pulse played is the one counted.
        self.assertGreater(mean[fast, "comp", 0], struck, mean)
        self.assertLess(mean[fast, "comp", 0.5], 0.1, mean)
        self.assertLess(mean[fast, "bass", 0], 0.6, mean)
        # Subdivided comping, and the bass keeps to the beats.
        self.assertGreater(mean[slow, "comp", 0.5], 0.5, mean)
        self.assertLess(mean[slow, "bass", 0.5], 0.15, mean)

    def test_pulse_textures_are_counted_on_the_quarter(self):
        # Subdivided textures labelled on the quarter where other songs count the same pulse at
        # the other level. Rows: family, role, beats moved, least and most mean share struck.
        ranges = {"driving": (85, 115), "busy": (110, 140), "brisk": (165, 235)}
        bounds = (("driving", "bass", 0.5, 0.6, 1),     # a bass in eighths,
                  ("driving", "comp", 0, 0.8, 1),       # under chords on the beats only
                  ("driving", "comp", 0.5, 0, 0.1),
                  ("busy", "comp", 0.5, 0.7, 1),        # comping between the beats,
                  ("busy", "bass", 0, 0.7, 1),          # the bass on them
                  ("busy", "bass", 0.5, 0, 0.1),
                  ("busy", "drums", 0, 0, 0.5),         # drumless mostly (share of songs)
                  ("brisk", "comp", 0, 0.85, 1),        # chords on every fast beat,
                  ("brisk", "comp", 0.5, 0.3, 1),       # often between them too
                  ("brisk", "bass", 0.5, 0, 0.15))
        songs = [family_song.compose(song_seed("train", 1, 600000 + i), "train", SECONDS,
                                     quantise=True, pulse=True) for i in range(80)]
        names = {f.name for f in families.PULSE_FAMILIES}
        self.assertEqual(names, set(ranges))
        self.assertFalse(names & {f.name for f in families.FAMILIES + families.TAIL_FAMILIES
                                  + families.MID_FAMILIES})
        shares = collections.defaultdict(list)
        drummed = collections.defaultdict(list)
        for s in songs:
            family = s.info["family"]
            self.assertFalse(s.info["held_out"])
            self.assertEqual(set(np.diff([t for t, _ in s.beats])), {s.ppq})
            times = np.array([t for t, _ in labels.beat_times(s, 0.0)])
            bpm = 60 / np.median(np.diff(times))
            self.assertTrue(ranges[family][0] <= bpm <= ranges[family][1], (family, bpm))
            drummed[family].append(any(p.role == "drums" for p in s.parts))
            for role in ("comp", "bass"):
                for offset in (0, 0.5):
                    share = struck_share(s, role, offset)
                    if share is not None:
                        shares[family, role, offset].append(share)
        self.assertEqual(set(drummed), names)
        for family, role, offset, low, high in bounds:
            with self.subTest(family=family, role=role, offset=offset):
                mean = np.mean(drummed[family]) if role == "drums" else \
                    np.mean(shares[family, role, offset])
                self.assertTrue(low <= mean <= high, mean)

    def test_tail_files_carry_their_style(self):
        for style, pool in (("tails", families.TAIL_FAMILIES), ("mids", families.MID_FAMILIES),
                            ("pulses", families.PULSE_FAMILIES)):
            with self.subTest(style=style), tempfile.TemporaryDirectory() as tmp:
                meta = generate.make_song(tmp, "train", 1, 200000, 20.0, 30.0, render=False,
                                          style=style)
                self.assertEqual(meta["id"], f"{style}_train_200000")
                self.assertEqual(meta["style"], style)
                self.assertIn(meta["family"], [f.name for f in pool])
                beats = np.loadtxt(os.path.join(tmp, f"{style}_train_200000.beats"), ndmin=2)
                self.assertAlmostEqual(60 / np.median(np.diff(beats[:, 0])), meta["tempo_bpm"],
                                       delta=0.06 * meta["tempo_bpm"])


if __name__ == "__main__":
    unittest.main()
