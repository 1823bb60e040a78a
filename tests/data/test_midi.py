"""MIDI writer: byte layout, event order and the pitch-bend arithmetic; the note-onset reader
against the writer."""
import unittest

from tools.data import midi
from tools.data.midi import MidiFile, Note


def read_track(data):
    """(tick, status, data bytes) of every event of a format-0 file; a minimal reader."""
    assert data[:4] == b"MThd" and data[14:18] == b"MTrk"
    track = data[22:22 + int.from_bytes(data[18:22], "big")]
    i, tick, events = 0, 0, []
    while i < len(track):
        delta = 0
        while True:
            byte = track[i]
            i += 1
            delta = (delta << 7) | (byte & 0x7F)
            if byte < 0x80:
                break
        tick += delta
        status = track[i]
        if status == 0xFF:
            length = track[i + 2]
            events.append((tick, (0xFF, track[i + 1]), track[i + 3:i + 3 + length]))
            i += 3 + length
        else:
            size = 2 if status & 0xF0 in (0xC0, 0xD0) else 3
            events.append((tick, status, track[i + 1:i + size]))
            i += size
    return events


class MidiWriterTest(unittest.TestCase):
    def test_variable_length_quantities(self):
        for value, encoded in ((0, b"\x00"), (127, b"\x7f"), (128, b"\x81\x00"),
                               (0x3FFF, b"\xff\x7f"), (0x200000, b"\x81\x80\x80\x00")):
            self.assertEqual(midi._vlq(value), encoded)

    def test_file_layout_and_event_order(self):
        m = MidiFile(480, 500000, 3)
        m.program(0, 2, 33, bank=0)
        m.note(Note(0, 480, 40, 100, 2))
        m.note(Note(480, 960, 40, 90, 2))  # re-struck where the first ends
        data = m.to_bytes(2000)
        self.assertEqual(data[:14], b"MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0")
        events = read_track(data)
        self.assertEqual(events[0], (0, (0xFF, 0x51), bytes([0x07, 0xA1, 0x20])))
        self.assertEqual(events[1], (0, (0xFF, 0x58), bytes([3, 2, 24, 8])))
        self.assertEqual([e[:2] for e in events[2:]],
                         [(0, 0xB2), (0, 0xC2), (0, 0x92), (480, 0x82), (480, 0x92),
                          (960, 0x82), (2000, (0xFF, 0x2F))])

    def test_rejects_notes_outside_midi_ranges(self):
        m = MidiFile(480, 500000, 4)
        for bad in (Note(0, 10, 128, 90, 0), Note(0, 10, 60, 0, 0), Note(0, 10, 60, 128, 0),
                    Note(10, 10, 60, 90, 0), Note(0, 10, 60, 90, 16)):
            with self.assertRaises(ValueError):
                m.note(bad)

    def test_bend_values(self):
        # (cents, range in semitones, 14-bit value)
        for cents, rng, value in ((0, 1, 8192), (45, 1, 11878), (-45, 1, 4506),
                                  (-100, 1, 0), (50, 2, 10240)):
            self.assertEqual(midi.bend_value_for_cents(cents, rng), value)
            self.assertAlmostEqual(midi.cents_for_bend_value(value, rng), cents, delta=0.007)
        with self.assertRaises(ValueError):
            midi.bend_value_for_cents(100, 1)

    def test_rpn_and_bend_bytes(self):
        m = MidiFile(480, 500000, 4)
        m.bend_range(0, 1, 1)
        m.pitch_bend(0, 1, 11878)
        events = [e for e in read_track(m.to_bytes(0)) if e[1] in (0xB1, 0xE1)]
        self.assertEqual([bytes(e[2]) for e in events],
                         [b"\x65\x00", b"\x64\x00", b"\x06\x01", b"\x26\x00", b"\x65\x7f",
                          b"\x64\x7f", bytes([11878 & 0x7F, 11878 >> 7])])

    def test_onsets_read_back_through_tempo_changes(self):
        m = MidiFile(480, 500000, 4)  # 120 BPM: a quarter is 0.5 s
        m.program(0, 1, 5)
        m.tempo(960, 1000000)  # 60 BPM from the third quarter on
        m.note(Note(480, 1000, 60, 90, 1))
        m.note(Note(480, 960, 64, 90, 1))  # a chord: two onsets at one time
        m.note(Note(1440, 1500, 36, 100, 9))
        m.note(Note(200000, 200001, 36, 100, 9))  # a delta of three bytes
        onsets = midi.note_onset_seconds(m.to_bytes(200010))
        expected = [0.5, 0.5, 1.0 + 1.0, 1.0 + (200000 - 960) / 480]
        self.assertEqual(len(onsets), len(expected))
        for got, want in zip(onsets, expected):
            self.assertAlmostEqual(got, want)

    def test_onset_reader_refuses_damaged_files(self):
        m = MidiFile(480, 500000, 4)
        m.note(Note(0, 480, 60, 90, 0))
        data = m.to_bytes(480)
        cases = [("empty", b""), ("not MIDI", b"RIFF" + data[4:]),
                 ("track cut short", data[:-3]),
                 ("track longer than the file",
                  data[:18] + (1 << 20).to_bytes(4, "big") + data[22:]),
                 ("zero ticks per quarter", data[:12] + b"\x00\x00" + data[14:]),
                 ("data byte without a status", data[:22] + b"\x00\x3c\x40" + data[25:])]
        for name, bad in cases:
            with self.subTest(name), self.assertRaises(ValueError):
                midi.note_onset_seconds(bad)


if __name__ == "__main__":
    unittest.main()
