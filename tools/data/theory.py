"""Pitch classes, the 14 chord types the recogniser knows, and their Harte-style labels."""
from dataclasses import dataclass

PITCH_CLASS_NAMES = ("C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B")

# Shorthand -> semitones above the root, root first, in chord-tone order.
CHORD_INTERVALS = {
    "maj": (0, 4, 7),
    "min": (0, 3, 7),
    "sus2": (0, 2, 7),
    "sus4": (0, 5, 7),
    "dim": (0, 3, 6),
    "aug": (0, 4, 8),
    "maj7": (0, 4, 7, 11),
    "min7": (0, 3, 7, 10),
    "7": (0, 4, 7, 10),
    "dim7": (0, 3, 6, 9),
    "hdim7": (0, 3, 6, 10),
    "maj6": (0, 4, 7, 9),
    "min6": (0, 3, 7, 9),
}
CHORD_TYPES = tuple(CHORD_INTERVALS)
NO_CHORD = "N"

# Scale steps (semitones above the tonic) that melodies and walking lines borrow from.
MAJOR_SCALE = (0, 2, 4, 5, 7, 9, 11)
MINOR_SCALE = (0, 2, 3, 5, 7, 8, 10)
HARMONIC_MINOR_SCALE = (0, 2, 3, 5, 7, 8, 11)


@dataclass(frozen=True)
class Chord:
    """A chord: root pitch class 0..11 (C = 0) and a shorthand of CHORD_INTERVALS."""
    root: int
    kind: str

    def __post_init__(self):
        if not 0 <= self.root < 12 or self.kind not in CHORD_INTERVALS:
            raise ValueError(f"bad chord {self.root} {self.kind}")

    @property
    def tones(self):
        """Pitch classes of the chord tones, root first."""
        return tuple((self.root + i) % 12 for i in CHORD_INTERVALS[self.kind])

    @property
    def pitch_classes(self):
        return frozenset(self.tones)

    @property
    def label(self):
        """Harte-style name with sharps only, e.g. 'F#:hdim7'."""
        return f"{PITCH_CLASS_NAMES[self.root]}:{self.kind}"

    def transposed(self, semitones):
        return Chord((self.root + semitones) % 12, self.kind)


def parse_label(label):
    """Chord for a label 'ROOT:KIND', or None for 'N'."""
    if label == NO_CHORD:
        return None
    root, kind = label.split(":")
    return Chord(PITCH_CLASS_NAMES.index(root), kind)


def pitch_class(midi_pitch):
    return midi_pitch % 12
