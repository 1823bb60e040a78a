"""Chord progressions: named templates (disjoint lists per split) and random ones.

Templates are written as Roman numerals relative to the tonic (major-scale degrees; 'b'/'#'
lower/raise; upper case = major, lower case = minor; suffixes below). A song transposes a
template to a random tonic, so every template reaches every root.
"""
import re
from dataclasses import dataclass

from .theory import CHORD_TYPES, Chord, MAJOR_SCALE, MINOR_SCALE

_NUMERALS = {"I": 0, "II": 2, "III": 4, "IV": 5, "V": 7, "VI": 9, "VII": 11}
# Suffix -> (kind for an upper-case numeral, kind for a lower-case numeral).
_SUFFIXES = {
    "": ("maj", "min"),
    "7": ("7", "min7"),
    "maj7": ("maj7", "maj7"),
    "6": ("maj6", "min6"),
    "o": ("dim", "dim"),
    "o7": ("dim7", "dim7"),
    "h7": ("hdim7", "hdim7"),
    "+": ("aug", "aug"),
    "sus2": ("sus2", "sus2"),
    "sus4": ("sus4", "sus4"),
}
_TOKEN = re.compile(r"([b#]?)(VII|VI|V|IV|III|II|I|vii|vi|v|iv|iii|ii|i)(.*)")

# Heard in training only.
TRAIN_TEMPLATES = (
    "I V vi IV", "I vi IV V", "vi IV I V", "I IV V I", "I IV vi V", "ii V I I",
    "ii7 V7 Imaj7 Imaj7", "ii7 V7 Imaj7 vi7", "I vi ii V7", "Imaj7 IVmaj7", "I bVII IV I",
    "i bVI bIII bVII", "i iv v i", "i iv V7 i", "i bVII bVI V", "iih7 V7 i i",
    "I I7 IV iv", "I III7 vi IV", "I6 ii7 V7 I6", "Isus4 I Isus2 I", "I I+ I6 I7",
    "I iii IV V", "I V IV V", "i v bVI bVII", "i bIII bVII iv", "IV V iii vi",
    "Imaj7 vi7 ii7 V7", "iii7 vi7 ii7 V7", "I #io7 ii7 V7", "i i6 bVI V7", "I IV7 I V7",
    "Vsus4 V I I", "i ivo7 i V", "ii7 bII7 Imaj7 Imaj7", "i6 iv6 i6 V7", "I II7 IV I",
    "bVI bVII I I", "i iih7 V7 i", "IV I V vi", "I viih7 iii7 vi7",
)

# Heard in validation only; none is a rotation of a training template.
VALID_TEMPLATES = (
    "I iii vi IV", "vi V IV V", "I V vi iii IV I IV V", "ii7 V7 Imaj7 IV6", "i bVI iv V",
    "I IVsus2 vi V7", "Imaj7 ii7 iii7 IVmaj7", "i iv bVII bIII", "I6 vi7 ii7 V7",
    "iv i v i", "I bIII IV I", "I7 IV7 I7 V7",
)

# Chord-type draw for random progressions: major and minor most, then the common sevenths,
# then the rest, so every type is heard often enough on every root. The rest are balanced
# against what template recolouring adds (sus4, sixths) so each ends near 3-4 % of chord time.
TYPE_WEIGHTS = {
    "maj": 0.20, "min": 0.20, "7": 0.09, "min7": 0.09, "maj7": 0.08,
    "sus2": 0.0425, "sus4": 0.0325, "dim": 0.0625, "aug": 0.0425,
    "dim7": 0.0425, "hdim7": 0.0425, "maj6": 0.0375, "min6": 0.0375,
}

# A template chord is recoloured with this probability, toward a related type, so templates
# also carry sevenths, sixths and suspensions.
RECOLOUR_PROBABILITY = 0.3
_RECOLOURINGS = {
    "maj": {"maj7": 3, "7": 3, "maj6": 2, "sus4": 2, "sus2": 2, "aug": 1},
    "min": {"min7": 4, "min6": 2, "hdim7": 1, "dim": 2},
    "7": {"maj": 2, "sus4": 1},
    "min7": {"min": 2, "min6": 1},
    "maj7": {"maj": 2, "maj6": 1},
    "dim": {"dim7": 2, "hdim7": 1},
}

# Share of sections that play a random progression instead of a template.
RANDOM_PROGRESSION_SHARE = 0.55
# Random roots mostly come from the key's scale; the rest are chromatic.
CHROMATIC_ROOT_PROBABILITY = 0.25


@dataclass(frozen=True)
class Progression:
    """Chords with their lengths in beats; `pid` names its origin, `minor` the mode."""
    pid: str
    chords: tuple
    beats: tuple
    tonic: int
    minor: bool


def parse_template(text):
    """Roman-numeral template -> tuple of Chord relative to a C tonic."""
    chords = []
    for token in text.split():
        m = _TOKEN.fullmatch(token)
        if not m or m.group(3) not in _SUFFIXES:
            raise ValueError(f"bad numeral {token!r}")
        accidental, numeral, suffix = m.groups()
        degree = _NUMERALS[numeral.upper()] + {"": 0, "b": -1, "#": 1}[accidental]
        upper, lower = _SUFFIXES[suffix]
        chords.append(Chord(degree % 12, upper if numeral.isupper() else lower))
    return tuple(chords)


def templates(split):
    return TRAIN_TEMPLATES if split == "train" else VALID_TEMPLATES


def _weighted(rng, table):
    keys = list(table)
    return rng.choices(keys, weights=[table[k] for k in keys])[0]


def _recolour(rng, chord):
    if chord.kind in _RECOLOURINGS and rng.random() < RECOLOUR_PROBABILITY:
        return Chord(chord.root, _weighted(rng, _RECOLOURINGS[chord.kind]))
    return chord


def harmonic_rhythm(rng, count, beats_per_bar, beat_seconds, min_chord_seconds):
    """Length in beats of each of `count` chords: a bar, two bars or half a bar each, or a
    long-short pattern; never shorter than `min_chord_seconds`."""
    bar = beats_per_bar
    half = 2 if beats_per_bar == 4 else 3
    style = rng.choices(["bar", "two_bars", "half", "long_short"], weights=[5, 2, 2, 1])[0]
    if style == "bar":
        beats = [bar] * count
    elif style == "two_bars":
        beats = [2 * bar] * count
    elif style == "half":
        beats = [half] * count
    else:
        beats = [bar if i % 3 == 0 else half for i in range(count)]
    return tuple(b * 2 if b * beat_seconds < min_chord_seconds else b for b in beats)


def template_progression(rng, split, tonic, beats_per_bar, beat_seconds, min_chord_seconds):
    index = rng.randrange(len(templates(split)))
    relative = parse_template(templates(split)[index])
    chords = tuple(_recolour(rng, c).transposed(tonic) for c in relative)
    minor = relative[0].kind in ("min", "min7", "min6", "hdim7")
    beats = harmonic_rhythm(rng, len(chords), beats_per_bar, beat_seconds, min_chord_seconds)
    return Progression(f"{split}-template-{index:02d}", chords, beats, tonic, minor)


def random_progression(rng, pid, tonic, beats_per_bar, beat_seconds, min_chord_seconds):
    """Roots from the key's scale (or chromatic), types drawn from TYPE_WEIGHTS."""
    minor = rng.random() < 0.4
    scale = MINOR_SCALE if minor else MAJOR_SCALE
    count = rng.choice([2, 3, 4, 4, 4, 5, 6, 8])
    chords = []
    for _ in range(count):
        if rng.random() < CHROMATIC_ROOT_PROBABILITY:
            root = rng.randrange(12)
        else:
            root = (tonic + rng.choice(scale)) % 12
        chords.append(Chord(root, _weighted(rng, TYPE_WEIGHTS)))
    # Neighbours that repeat the same chord would merge into one longer segment.
    for i in range(1, count):
        if chords[i] == chords[i - 1]:
            chords[i] = Chord((chords[i].root + 5) % 12, chords[i].kind)
    beats = harmonic_rhythm(rng, count, beats_per_bar, beat_seconds, min_chord_seconds)
    return Progression(pid, tuple(chords), beats, tonic, minor)


def choose_progression(rng, split, song_seed, ordinal, beats_per_bar, beat_seconds,
                       min_chord_seconds):
    """A template of `split` or a random progression (named after the song's seed and the
    `ordinal` of the progression within the song)."""
    tonic = rng.randrange(12)
    if rng.random() < RANDOM_PROGRESSION_SHARE:
        return random_progression(rng, f"random-{song_seed}-{ordinal}", tonic, beats_per_bar,
                                  beat_seconds, min_chord_seconds)
    return template_progression(rng, split, tonic, beats_per_bar, beat_seconds,
                                min_chord_seconds)


assert set(TYPE_WEIGHTS) == set(CHORD_TYPES)
