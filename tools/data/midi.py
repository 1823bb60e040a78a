"""Standard MIDI File writer (format 0, one track).

Times are in ticks; a song fixes its ticks per quarter note and its tempo in microseconds per
quarter note, so tick -> seconds is exact: seconds = tick * tempo_us / (ppq * 1e6) at one
tempo, summed piece by piece over tempo changes.
"""
from dataclasses import dataclass

DRUM_CHANNEL = 9
PITCH_BEND_CENTRE = 8192
PITCH_BEND_MAX = 16383
# fluidsynth maps the 14-bit bend linearly: (value - 8192) / 8192 x range.
PITCH_BEND_STEPS_PER_RANGE = 8192

# Event sort priority at one tick: set-up first, then releases, then new notes, so a note
# re-struck at the tick where the previous one ends is not cut by its note-off.
_PRIORITY_META = 0
_PRIORITY_CONTROL = 1
_PRIORITY_NOTE_OFF = 2
_PRIORITY_NOTE_ON = 3


@dataclass(frozen=True)
class Note:
    """One note: [start, end) in ticks, MIDI pitch 0..127, velocity 1..127, channel 0..15."""
    start: int
    end: int
    pitch: int
    velocity: int
    channel: int


def seconds_per_tick(ppq, tempo_us):
    """Seconds per tick for ticks per quarter `ppq` and `tempo_us` microseconds per quarter."""
    return tempo_us / (ppq * 1e6)


def tempo_us_for_bpm(bpm):
    """Microseconds per quarter note (an integer, as the file stores it) for `bpm`."""
    return int(round(60e6 / bpm))


def bend_value_for_cents(cents, range_semitones):
    """14-bit pitch-bend value nearest to `cents` with a bend range of `range_semitones`."""
    steps = cents * PITCH_BEND_STEPS_PER_RANGE / (100.0 * range_semitones)
    value = PITCH_BEND_CENTRE + int(round(steps))
    if not 0 <= value <= PITCH_BEND_MAX:
        raise ValueError("cents outside the bend range")
    return value


def cents_for_bend_value(value, range_semitones):
    """The detuning in cents that bend `value` produces with `range_semitones`."""
    return (value - PITCH_BEND_CENTRE) * 100.0 * range_semitones / PITCH_BEND_STEPS_PER_RANGE


def _vlq(n):
    """Variable-length quantity: 7 bits per byte, most significant first."""
    if n < 0:
        raise ValueError("negative delta time")
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


class MidiFile:
    """Collects channel and meta events, then serialises them as one format-0 file."""

    def __init__(self, ppq, tempo_us, beats_per_bar):
        self.ppq = ppq
        self.tempo_us = tempo_us
        self._events = []  # (tick, priority, sequence, bytes)
        self._meta(0, 0x51, tempo_us.to_bytes(3, "big"))
        # Time signature: n/4, 24 clocks per click, 8 32nds per quarter.
        self._meta(0, 0x58, bytes([beats_per_bar, 2, 24, 8]))

    def _add(self, tick, priority, data):
        self._events.append((tick, priority, len(self._events), bytes(data)))

    def _meta(self, tick, kind, payload):
        self._add(tick, _PRIORITY_META, bytes([0xFF, kind]) + _vlq(len(payload)) + payload)

    def tempo(self, tick, tempo_us):
        """Tempo change: microseconds per quarter note from `tick` on."""
        self._meta(tick, 0x51, tempo_us.to_bytes(3, "big"))

    def program(self, tick, channel, program, bank=None):
        """Program change, after a bank select (CC 0) when `bank` is given; the drum channel
        takes its kit from the program alone."""
        if bank is not None:
            self.control(tick, channel, 0, bank)
        self._add(tick, _PRIORITY_CONTROL, [0xC0 | channel, program])

    def control(self, tick, channel, number, value):
        self._add(tick, _PRIORITY_CONTROL, [0xB0 | channel, number, value])

    def bend_range(self, tick, channel, semitones):
        """Pitch-bend range via RPN 0 (whole semitones), then the null RPN."""
        for number, value in ((101, 0), (100, 0), (6, semitones), (38, 0), (101, 127), (100, 127)):
            self.control(tick, channel, number, value)

    def pitch_bend(self, tick, channel, value):
        self._add(tick, _PRIORITY_CONTROL, [0xE0 | channel, value & 0x7F, value >> 7])

    def note(self, note):
        if not (0 <= note.pitch <= 127 and 1 <= note.velocity <= 127 and 0 <= note.start < note.end
                and 0 <= note.channel <= 15):
            raise ValueError(f"bad note {note}")
        self._add(note.start, _PRIORITY_NOTE_ON, [0x90 | note.channel, note.pitch, note.velocity])
        self._add(note.end, _PRIORITY_NOTE_OFF, [0x80 | note.channel, note.pitch, 0])

    def to_bytes(self, end_tick):
        """The file, its track ending at `end_tick` (the player stops rendering there)."""
        events = sorted(self._events)
        last = max([end_tick] + [e[0] for e in events])
        track = bytearray()
        now = 0
        for tick, _, _, data in events:
            track += _vlq(tick - now) + data
            now = tick
        track += _vlq(last - now) + b"\xff\x2f\x00"
        header = b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") \
            + (1).to_bytes(2, "big") + self.ppq.to_bytes(2, "big")
        return header + b"MTrk" + len(track).to_bytes(4, "big") + bytes(track)


def _read_vlq(data, pos):
    value = 0
    for _ in range(4):
        if pos >= len(data):
            raise ValueError("MIDI file ends inside a number")
        byte = data[pos]
        pos += 1
        value = value << 7 | byte & 0x7F
        if byte < 0x80:
            return value, pos
    raise ValueError("MIDI number longer than 4 bytes")


def note_onset_seconds(data):
    """Start times in seconds, by the file's own tempo events, of every note of a format-0 file
    as the writer above makes them; ValueError for anything else or a truncated file."""
    if len(data) < 22 or data[:4] != b"MThd" or data[14:18] != b"MTrk":
        raise ValueError("not a format-0 MIDI file")
    ppq = int.from_bytes(data[12:14], "big")
    end = 22 + int.from_bytes(data[18:22], "big")
    if ppq == 0 or ppq & 0x8000 or end > len(data):
        raise ValueError("bad MIDI header or track length")
    pos, status = 22, 0
    tick, seconds, tempo_us, tempo_tick = 0, 0.0, 500000, 0
    onsets = []
    while pos < end:
        delta, pos = _read_vlq(data, pos)
        tick += delta
        if pos >= end:
            raise ValueError("MIDI event missing")
        if data[pos] in (0xF0, 0xF7, 0xFF):
            meta = data[pos] == 0xFF
            kind = data[pos + 1] if meta and pos + 1 < end else None
            length, body = _read_vlq(data, pos + (2 if meta else 1))
            if body + length > end:
                raise ValueError("MIDI event runs past its track")
            if kind == 0x51 and length == 3:
                seconds += (tick - tempo_tick) * seconds_per_tick(ppq, tempo_us)
                tempo_tick, tempo_us = tick, int.from_bytes(data[body:body + 3], "big")
            pos = body + length
            continue
        if data[pos] & 0x80:
            status = data[pos]
            pos += 1
        if not status:
            raise ValueError("MIDI data byte without a status")
        size = 1 if status >> 4 in (0xC, 0xD) else 2
        if pos + size > end:
            raise ValueError("MIDI event runs past its track")
        if status >> 4 == 0x9 and data[pos + 1] > 0:
            onsets.append(seconds + (tick - tempo_tick) * seconds_per_tick(ppq, tempo_us))
        pos += size
    return onsets
