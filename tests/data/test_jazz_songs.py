"""Chord songs in jazz, soul and bossa families: every label stays true to the notes (chord
tones and allowed tensions only, every needed tone in the first beat, rootless voicings over
the root, a seventh left to a line held long enough, sevenths over triads only passing, no
bass that names another chord), the voicings players use, the mix of types, inversions and
textures, and held-out families kept out of training. MIDI and labels only, no rendering."""
import collections
import json
import os
import tempfile
import unittest

from tools.data import generate, jazz_song
from tools.data.jazz_harmony import TENSIONS, bass_is_unambiguous, required_pcs, \
    seventh_interval, tension_pcs
from tools.data.jazz_song import LINE_CHANNEL
from tools.data.jazz_voicing import BOTTOM, KINDS, TOP, voice
from tools.data.midi import DRUM_CHANNEL
from tools.data.song import BASS_CHANNEL, COMP_CHANNELS, MELODY_CHANNEL, midi_bytes, song_seed
from tools.data.theory import CHORD_INTERVALS, Chord, parse_label

SECONDS = 30.0
TRAIN = [jazz_song.compose(song_seed("train", 3, i), "train", SECONDS) for i in range(120)]
VALID = [jazz_song.compose(song_seed("valid", 3, i), "valid", SECONDS) for i in range(60)]
JAZZ_KINDS = ("maj7", "min7", "7", "hdim7", "dim7", "maj6", "min6")


def starting(song, channels, lo, hi):
    return [n for n in song.notes if n.channel in channels and lo <= n.start < hi]


def spans_of(songs):
    for s in songs:
        for span in s.spans:
            yield s, span


class LabelTest(unittest.TestCase):
    def test_comping_plays_only_chord_tones_and_allowed_tensions(self):
        for s, span in spans_of(TRAIN + VALID):
            allowed = span.chord.pitch_classes | tension_pcs(span.chord)
            for n in starting(s, COMP_CHANNELS, span.start, span.end):
                self.assertIn(n.pitch % 12, allowed, (s.seed, span))
                self.assertLessEqual(n.end, span.end)
        for s in TRAIN[:30]:
            for n in s.notes:
                if n.channel in COMP_CHANNELS:
                    self.assertTrue(any(sp.start <= n.start < sp.end for sp in s.spans))

    def test_every_needed_tone_sounds_within_the_first_beat(self):
        for s, span in spans_of(TRAIN + VALID):
            heard = {n.pitch % 12 for n in starting(s, (*COMP_CHANNELS, BASS_CHANNEL, MELODY_CHANNEL,
                                                        LINE_CHANNEL), span.start, span.start + s.ppq)}
            self.assertLessEqual(required_pcs(span.chord), heard, (s.seed, span))

    def test_rootless_voicings_stand_on_the_root(self):
        rootless = 0
        for s, span in spans_of(TRAIN):
            comp = starting(s, COMP_CHANNELS, span.start, span.end)
            if comp and span.chord.root not in {n.pitch % 12 for n in comp}:
                bass = [n for n in s.notes if n.channel == BASS_CHANNEL and n.start == span.start]
                self.assertTrue(bass and bass[0].pitch % 12 == span.chord.root, (s.seed, span))
                rootless += 1
        self.assertGreater(rootless, 100)

    def test_a_seventh_left_to_a_line_opens_the_chord_and_holds(self):
        carried = 0
        for s, span in spans_of(TRAIN + VALID):
            interval = seventh_interval(span.chord.kind)
            if interval is None:
                continue
            seventh = (span.chord.root + interval) % 12
            if seventh in {n.pitch % 12 for n in starting(s, COMP_CHANNELS, span.start, span.end)}:
                continue
            length = span.end - span.start
            held = [n for n in s.notes if n.channel in (MELODY_CHANNEL, LINE_CHANNEL)
                    and n.start == span.start and n.pitch % 12 == seventh
                    and n.end - n.start >= min(length, max(s.ppq, length // 2))]
            self.assertTrue(held, (s.seed, span))
            carried += 1
        self.assertGreater(carried, 30)

    def test_sevenths_over_triads_are_only_passing_notes(self):
        passing = 0
        for s, span in spans_of(TRAIN + VALID):
            if span.chord.kind not in ("maj", "min"):
                continue
            origin = s.beats[0][0]
            for n in starting(s, (MELODY_CHANNEL, LINE_CHANNEL), span.start, span.end):
                if n.pitch % 12 not in span.chord.pitch_classes:
                    self.assertNotEqual((n.start - origin) % s.ppq, 0, (s.seed, span, n))
                    self.assertLessEqual(n.end - n.start, s.ppq // 2 + 1)
                    passing += 1
        self.assertGreater(passing, 20)

    def test_the_bass_never_names_another_chord(self):
        cases = (("A:min7", 0, False), ("A:min7", 4, True), ("C:maj6", 9, False),
                 ("A:hdim7", 0, False), ("C:min6", 9, False), ("C:dim7", 3, False),
                 ("C:dim7", 0, True), ("C:maj7", 11, True), ("G:7", 5, True), ("C:maj7", 2, False),
                 ("E:min7", 7, False), ("D:min7", 0, True))
        for label, bass, expected in cases:
            self.assertEqual(bass_is_unambiguous(parse_label(label), bass), expected, label)
        for s, span in spans_of(TRAIN + VALID):
            self.assertTrue(bass_is_unambiguous(span.chord, span.bass_pc), (s.seed, span))
            first = [n for n in s.notes if n.channel == BASS_CHANNEL and n.start == span.start]
            if first:
                self.assertEqual(first[0].pitch % 12, span.bass_pc, (s.seed, span))


class VoicingTest(unittest.TestCase):
    def test_known_voicings(self):
        cases = (  # chord, kind, floor, tensions, rotation, form -> pitches
            ("D:min7", "rootless", 52, ("E",), 0, "A", [53, 57, 60, 64]),   # F A C E
            ("G:7", "rootless", 52, ("A", "E"), 0, "B", [53, 57, 59, 64]),  # F A B E: 13 for 5
            ("C:maj7", "rootless", 52, ("D",), 0, "A", [52, 55, 59, 62]),   # E G B D
            ("C:maj7", "shell", 48, (), 0, "A", [48, 52, 59]),               # C E B
            ("C:maj7", "shell", 48, (), 1, "A", [48, 59, 64]),               # C B E
            ("D:hdim7", "shell", 48, (), 0, "A", [50, 53, 60, 68]),          # the b5 stays
            ("C:maj7", "drop2", 55, (), 0, "A", [55, 60, 64, 71]),           # G dropped
            ("C:maj7", "spread", 48, ("D",), 0, "A", [48, 59, 64, 74]),      # C B E D
            ("C:7", "triad", 60, (), 0, "A", [60, 64, 67]),
            ("C:maj", "rootless", 60, (), 0, "A", [60, 64, 67]),             # falls back to close
        )
        names = {"C": 0, "D": 2, "E": 4, "A": 9}
        for label, kind, floor, tensions, rotation, form, expected in cases:
            chord = parse_label(label)
            got = voice(chord, kind, floor, [names[t] for t in tensions], rotation, form)
            self.assertEqual(got, expected, (label, kind))

    def test_every_voicing_holds_its_chord_and_nothing_else(self):
        for kind_name in CHORD_INTERVALS:
            for root in range(12):
                chord = Chord(root, kind_name)
                allowed = [(root + t) % 12 for t in TENSIONS[kind_name]] if kind_name in TENSIONS else []
                for kind in KINDS:
                    for rotation in range(4):
                        for form in "AB":
                            for tensions in ([], allowed):
                                pitches = voice(chord, kind, 50 + rotation, tensions, rotation, form)
                                pcs = {p % 12 for p in pitches}
                                self.assertLessEqual(pcs, chord.pitch_classes | set(tensions))
                                needed = set(required_pcs(chord)) if kind_name in TENSIONS \
                                    else set(chord.pitch_classes)
                                if kind == "rootless" and seventh_interval(kind_name) is not None:
                                    needed.discard(root)
                                if kind == "triad" and seventh_interval(kind_name) is not None:
                                    needed.discard((root + seventh_interval(kind_name)) % 12)
                                self.assertLessEqual(needed, pcs, (chord, kind, tensions))
                                self.assertTrue(BOTTOM <= min(pitches) and max(pitches) <= TOP + 12)
                                self.assertEqual(len(pitches), len(set(pitches)))


class MixTest(unittest.TestCase):
    def test_types_inversions_and_voicings_all_heard(self):
        kinds, inversions, voicings = collections.Counter(), collections.Counter(), collections.Counter()
        for s, span in spans_of(TRAIN):
            length = span.end - span.start
            kinds[span.chord.kind] += length
            inversions[span.chord.tones.index(span.bass_pc)] += length
        for s in TRAIN:
            voicings.update(s.info["voicing_seconds"])
        total = sum(kinds.values())
        self.assertTrue(all(kinds[k] > 0.02 * total for k in JAZZ_KINDS), kinds)
        sevenths = sum(kinds[k] for k in ("maj7", "min7", "7"))
        self.assertGreater(sevenths, 2 * (kinds["maj"] + kinds["min"]))
        self.assertGreater(kinds["maj"] + kinds["min"], 0.05 * total)
        for position in (1, 2, 3):  # third, fifth and seventh in the bass
            self.assertGreater(inversions[position], 0.03 * total, inversions)
        self.assertTrue(0.15 < 1 - inversions[0] / total < 0.4, inversions)
        self.assertEqual(set(voicings), set(KINDS))

    def test_anticipated_chords_are_struck_where_their_label_starts(self):
        pushed = 0
        for s, span in spans_of(TRAIN):
            origin = s.beats[0][0]
            offset = (span.start - origin) % s.ppq
            if offset == 0:
                continue
            self.assertIn(s.ppq - offset, (s.ppq // 2, s.ppq // 3), (s.seed, span))
            self.assertEqual((span.start + s.ppq - offset - origin) % (s.beats_per_bar * s.ppq), 0)
            comp = starting(s, COMP_CHANNELS, span.start, span.start + 1)
            self.assertTrue(comp, (s.seed, span))
            pushed += 1
        self.assertGreater(pushed, 50)

    def test_quiet_sevenths_are_softer_than_the_rest_of_their_chord(self):
        softer = louder = 0
        for s in TRAIN:
            if not any(sec["quiet_sevenths"] for sec in s.info["sections"]):
                continue
            for span in s.spans:
                interval = seventh_interval(span.chord.kind)
                if interval is None:
                    continue
                strike = starting(s, COMP_CHANNELS[:1], span.start, span.start + 1)
                sevenths = [n.velocity for n in strike if (n.pitch - span.chord.root) % 12 == interval]
                others = [n.velocity for n in strike if (n.pitch - span.chord.root) % 12 != interval]
                if sevenths and others:
                    if max(sevenths) < min(others):
                        softer += 1
                    else:
                        louder += 1
        self.assertGreater(softer, 50)
        self.assertGreater(louder, softer / 4)  # sections without soft sevenths


class SplitTest(unittest.TestCase):
    def test_held_out_families_never_train(self):
        self.assertGreaterEqual(len(jazz_song.HELD_OUT), 2)
        families = collections.Counter(s.info["family"] for s in TRAIN)
        self.assertEqual(set(families), set(jazz_song.TRAINING))
        self.assertTrue(all(not s.info["held_out"] for s in TRAIN))
        self.assertTrue(all(s.soundfont != "MuseScore_General" for s in TRAIN))
        held = [s for s in VALID if s.info["held_out"]]
        self.assertEqual({s.info["family"] for s in held}, set(jazz_song.HELD_OUT))
        self.assertTrue(0.3 < len(held) / len(VALID) < 0.7)
        self.assertTrue(all(s.soundfont == "MuseScore_General" for s in VALID))

    def test_song_files_carry_the_family(self):
        with tempfile.TemporaryDirectory() as tmp:
            for index in range(4):
                meta = generate.make_song(tmp, "valid", 2, index, 20.0, 30.0, render=False,
                                          style="jazz")
                base = os.path.join(tmp, f"jazz_valid_{index:05d}")
                with open(base + ".json") as f:
                    self.assertEqual(json.load(f), meta)
                with open(base + ".mid", "rb") as f:
                    midi = f.read()
                self.assertEqual(meta["style"], "jazz")
                self.assertIn(meta["family"], [f.name for f in jazz_song.FAMILIES])
                self.assertEqual(meta["held_out"], meta["family"] in jazz_song.HELD_OUT)
                song = jazz_song.compose(meta["seed"], "valid", meta["target_s"])
                self.assertEqual(midi, midi_bytes(song))
                self.assertNotEqual(midi, midi_bytes(jazz_song.compose(meta["seed"] + 2, "valid",
                                                                       meta["target_s"])))


if __name__ == "__main__":
    unittest.main()
