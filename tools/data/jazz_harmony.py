"""Jazz, soul and bossa harmony for the chord network's jazz songs: cadences into local keys
(ii-V-I in major and minor, tritone substitutes, backdoor), turnarounds, secondary dominants
with their own ii, dominant chains, passing diminished chords, blues forms, vamps and pedal
points. Everything is written relative to the section's tonic and transposed.

Also the rules that keep a label truthful when the written notes go beyond the chord: which
tensions a chord may carry, which fifth may be left out, and which bass tones may stand under
a chord without turning it into another chord of the vocabulary.
"""
from dataclasses import dataclass

from .theory import CHORD_INTERVALS, Chord

SEVENTHS = ("maj7", "min7", "7", "hdim7", "dim7")
SIXTHS = ("maj6", "min6")
# Tensions (semitones above the root) a voicing may add to a chord labelled with its type: a
# C:maj7 voiced with a D is a maj9 and still a maj7 chord; a G:7 with A and E is a 13th chord.
TENSIONS = {
    "maj7": (2,), "min7": (2, 5), "7": (2, 9), "maj6": (2,), "min6": (2,),
    "hdim7": (), "dim7": (), "maj": (), "min": (),
}
# Chord types whose perfect fifth a voicing may leave out (shells, rootless and guide tones).
# A diminished fifth names its chord and always sounds.
FIFTH_OPTIONAL = frozenset({"maj7", "min7", "7", "maj6", "min6", "maj", "min"})


def seventh_interval(kind):
    """Semitones of the chord's seventh (or sixth) above the root, or None for a triad."""
    intervals = CHORD_INTERVALS[kind]
    return intervals[3] if len(intervals) == 4 else None


def tension_pcs(chord):
    return frozenset((chord.root + t) % 12 for t in TENSIONS.get(chord.kind, ()))


def required_pcs(chord):
    """Pitch classes that must sound at the chord's start: all but an optional fifth."""
    tones = set(chord.tones)
    if chord.kind in FIFTH_OPTIONAL:
        tones.discard((chord.root + 7) % 12)
    return frozenset(tones)


def bass_is_unambiguous(chord, bass_pc):
    """False when the chord's pitch classes over `bass_pc` are another vocabulary chord in
    root position on that bass (A:min7 over C is C:maj6, A:hdim7 over C is C:min6, a dim7 over
    any of its tones is that tone's dim7): the bass would decide the other name."""
    if bass_pc not in chord.pitch_classes:
        return False
    if bass_pc == chord.root:
        return True
    pcs = chord.pitch_classes
    return not any(Chord(bass_pc, kind).pitch_classes == pcs for kind in CHORD_INTERVALS)


def inversion_tones(chord):
    """Chord tones other than the root that may stand in the bass."""
    return [pc for pc in chord.tones[1:] if bass_is_unambiguous(chord, pc)]


@dataclass(frozen=True)
class Slot:
    """A chord of a written section and its length in beats."""
    chord: Chord
    beats: float


def _c(tonic, degree, kind):
    return Chord((tonic + degree) % 12, kind)


def _tonic_kind(rng, minor, family):
    if minor:
        return rng.choices(("min6", "min7", "min"), weights=(4, 3, 1))[0]
    if family == "soul":
        return rng.choices(("maj7", "maj", "maj6", "7"), weights=(3, 2, 1, 2))[0]
    return rng.choices(("maj7", "maj6", "maj"), weights=(5, 3, 1))[0]


def cadence(rng, target, minor, family):
    """Chords (beat weights 1 or 2) leading into `target` as a major or minor tonic."""
    tonic = _c(target, 0, _tonic_kind(rng, minor, family))
    ii = _c(target, 2, "hdim7" if minor and rng.random() < 0.8 else "min7")
    if rng.random() < 0.25:
        five = _c(target, 1, "7")  # tritone substitute
    else:
        five = _c(target, 7, "7")
    shape = rng.choices(("ii_v_i", "v_i", "backdoor", "long"), weights=(6, 1, 1 if not minor else 0, 2))[0]
    if shape == "v_i":
        return [(five, 1), (tonic, 2)]
    if shape == "backdoor":
        return [(_c(target, 5, "min7"), 1), (_c(target, 10, "7"), 1), (tonic, 2)]
    if shape == "long":
        # The ii preceded by its own dominant: a secondary dominant resolving to ii.
        return [(_c(target, 9, "7"), 1), (ii, 1), (five, 1), (tonic, 2)]
    return [(ii, 1), (five, 1), (tonic, 2)]


def turnaround(rng, tonic, minor, family):
    """Four chords back to the tonic: I vi ii V and its relatives."""
    t = tonic
    if minor:
        options = (
            [_c(t, 0, "min6"), _c(t, 9, "hdim7"), _c(t, 2, "hdim7"), _c(t, 7, "7")],
            [_c(t, 0, "min7"), _c(t, 8, "maj7"), _c(t, 2, "hdim7"), _c(t, 7, "7")],
            [_c(t, 0, "min6"), _c(t, 8, "7"), _c(t, 2, "hdim7"), _c(t, 1, "7")],
        )
    else:
        options = (
            [_c(t, 0, "maj7"), _c(t, 9, "min7"), _c(t, 2, "min7"), _c(t, 7, "7")],
            [_c(t, 0, "maj6"), _c(t, 9, "7"), _c(t, 2, "min7"), _c(t, 7, "7")],
            [_c(t, 4, "min7"), _c(t, 9, "7"), _c(t, 2, "min7"), _c(t, 7, "7")],
            [_c(t, 0, "maj7"), _c(t, 1, "dim7"), _c(t, 2, "min7"), _c(t, 3, "dim7")],
            [_c(t, 0, "maj7"), _c(t, 3, "7"), _c(t, 8, "7"), _c(t, 1, "7")],
            [_c(t, 4, "min7"), _c(t, 3, "7"), _c(t, 2, "min7"), _c(t, 1, "7")],
            [_c(t, 0, "maj6"), _c(t, 3, "dim7"), _c(t, 2, "min7"), _c(t, 7, "7")],
        )
    return [(c, 1) for c in rng.choice(options)]


def dominant_chain(rng, tonic):
    """Dominants around the cycle of fifths into the tonic: III7 VI7 II7 V7 I."""
    start = rng.choice((1, 2, 3))
    degrees = (4, 9, 2, 7)[-start - 1:]
    return [(_c(tonic, d, "7"), 2) for d in degrees] + [(_c(tonic, 0, "maj7"), 2)]


def passing_diminished(rng, tonic):
    """I #Io7 ii7 #IIo7 iii7 (or I6 down to ii through bIIIo7): chromatic dim7 between."""
    if rng.random() < 0.5:
        return [(_c(tonic, 0, "maj7"), 1), (_c(tonic, 1, "dim7"), 1), (_c(tonic, 2, "min7"), 1),
                (_c(tonic, 3, "dim7"), 1), (_c(tonic, 4, "min7"), 1), (_c(tonic, 9, "7"), 1)]
    return [(_c(tonic, 5, "maj7"), 1), (_c(tonic, 6, "dim7"), 1), (_c(tonic, 0, "maj6"), 1),
            (_c(tonic, 9, "7"), 1)]


def blues(rng, tonic, minor):
    """A twelve-bar jazz blues (a bar per weight), major or minor."""
    t = tonic
    if minor:
        bars = [(0, "min7"), (5, "min7"), (0, "min7"), (0, "min7"), (5, "min7"), (5, "min6"),
                (0, "min7"), (0, "min7"), (8, "7"), (7, "7"), (0, "min6"), (7, "7")]
        return [(_c(t, d, k), 2) for d, k in bars]
    bars = [(0, "7"), (5, "7"), (0, "7"), (7, "min7"), (5, "7"), (6, "dim7"), (0, "7"), (9, "7"),
            (2, "min7"), (7, "7"), (0, "7"), (7, "7")]
    chords = [(_c(t, d, k), 2) for d, k in bars]
    if rng.random() < 0.5:  # bar 4 as a ii-V into IV
        chords[3:4] = [(_c(t, 7, "min7"), 1), (_c(t, 0, "7"), 1)]
    if rng.random() < 0.5:  # the last two bars as a turnaround
        chords[-2:] = [(_c(t, 0, "7"), 1), (_c(t, 9, "7"), 1), (_c(t, 2, "min7"), 1),
                       (_c(t, 7, "7"), 1)]
    return chords


def plagal(rng, tonic):
    """Gospel motion: I I7 IV #IVo7, back to I over its fifth, VI7 ii7 V7 (I/5 is written as I
    with the fifth in the bass by the composer's inversion draw, not here)."""
    t = tonic
    chords = [(_c(t, 0, "maj"), 1), (_c(t, 0, "7"), 1), (_c(t, 5, "maj7"), 1),
              (_c(t, 6, "dim7"), 1), (_c(t, 0, "maj6"), 1), (_c(t, 9, "7"), 1),
              (_c(t, 2, "min7"), 1), (_c(t, 7, "7"), 1)]
    if rng.random() < 0.5:
        chords[2:4] = [(_c(t, 5, "maj"), 1), (_c(t, 5, "min6"), 1)]
    return chords


def secondary_dominants(rng, tonic):
    """Each diatonic target approached by its own dominant: I III7 IV VI7 ii VI7 ii V7."""
    t = tonic
    chords = [(_c(t, 0, "maj7"), 1), (_c(t, 4, "7"), 1), (_c(t, 5, "maj7"), 1),
              (_c(t, 9, "7"), 1), (_c(t, 2, "min7"), 1), (_c(t, 9, "7"), 1),
              (_c(t, 2, "min7"), 1), (_c(t, 7, "7"), 1)]
    if rng.random() < 0.5:
        chords[1] = (_c(t, 11, "hdim7"), 1)
        chords.insert(2, (_c(t, 4, "7"), 1))
        chords[3] = (_c(t, 9, "min7"), 1)
    return chords


def vamp(rng, tonic, minor, family):
    """Two chords rocking back and forth (soul and modal grooves)."""
    t = tonic
    if minor:
        options = ([_c(t, 0, "min7"), _c(t, 5, "7")], [_c(t, 0, "min7"), _c(t, 5, "min7")],
                   [_c(t, 0, "min7"), _c(t, 10, "7")], [_c(t, 0, "min6"), _c(t, 2, "hdim7")])
    else:
        options = ([_c(t, 0, "maj7"), _c(t, 5, "maj7")], [_c(t, 2, "min7"), _c(t, 7, "7")],
                   [_c(t, 0, "7"), _c(t, 5, "7")], [_c(t, 0, "maj"), _c(t, 5, "maj")],
                   [_c(t, 4, "min7"), _c(t, 9, "min7")], [_c(t, 0, "maj6"), _c(t, 2, "min7")])
    pair = rng.choice(options)
    return [(pair[k % 2], 2) for k in range(4)]


def pedal_section(rng, tonic, minor):
    """Chords over a held bass tone that belongs to each of them (a tonic or dominant pedal),
    and that pedal's pitch class. Returns (chords, pedal pc)."""
    t = tonic
    if rng.random() < 0.5:
        pedal = t
        pool = ([_c(t, 0, "min7"), _c(t, 0, "min6"), _c(t, 5, "min7"), _c(t, 8, "maj7"),
                 _c(t, 2, "hdim7"), _c(t, 5, "7")] if minor else
                [_c(t, 0, "maj7"), _c(t, 2, "min7"), _c(t, 5, "maj7"), _c(t, 5, "min6"),
                 _c(t, 8, "maj7"), _c(t, 0, "maj6"), _c(t, 0, "7")])
    else:
        pedal = (t + 7) % 12
        pool = ([_c(t, 7, "7"), _c(t, 0, "min7"), _c(t, 8, "maj7"), _c(t, 3, "maj7")] if minor else
                [_c(t, 7, "7"), _c(t, 0, "maj7"), _c(t, 9, "min7"), _c(t, 8, "maj7"),
                 _c(t, 0, "maj6"), _c(t, 3, "maj7")])
    pool = [c for c in pool if bass_is_unambiguous(c, pedal)]
    chords = [rng.choice(pool)]
    while len(chords) < 4:
        c = rng.choice(pool)
        if c != chords[-1]:
            chords.append(c)
    return [(c, 2) for c in chords], pedal


def section(rng, family, tonic, minor):
    """(form, [(Chord, weight)], pedal pitch class or None) of one section. A weight of 1 is
    half a bar in 4/4; the composer scales weights to the tempo and loops the chords."""
    forms = FORM_WEIGHTS[family]
    kind = rng.choices(list(forms), weights=list(forms.values()))[0]
    pedal = None
    if kind == "cadences":
        chords = []
        targets = [0] + [rng.choice((5, 2, 9, 10, 3, 8, 0)) for _ in range(rng.randint(0, 2))]
        for target in reversed(targets):
            local_minor = minor if target == 0 else target in (2, 9, 4) or rng.random() < 0.2
            chords += cadence(rng, (tonic + target) % 12, local_minor, family)
    elif kind == "turnaround":
        chords = [(_c(tonic, 0, _tonic_kind(rng, minor, family)), 2)] + \
            turnaround(rng, tonic, minor, family)
    elif kind == "chain":
        chords = dominant_chain(rng, tonic)
    elif kind == "diminished":
        chords = passing_diminished(rng, tonic)
    elif kind == "blues":
        chords = blues(rng, tonic, minor)
    elif kind == "plagal":
        chords = plagal(rng, tonic)
    elif kind == "secondary":
        chords = secondary_dominants(rng, tonic)
    elif kind == "vamp":
        chords = vamp(rng, tonic, minor, family)
    else:
        chords, pedal = pedal_section(rng, tonic, minor)
    # Neighbours that repeat a chord would merge into one segment: lengthen the first instead.
    merged = []
    for chord, weight in chords:
        if merged and merged[-1][0] == chord:
            merged[-1] = (chord, merged[-1][1] + weight)
        else:
            merged.append((chord, weight))
    return kind, merged, pedal


# Form weights per family. The held-out families add forms no training family writes:
# gospel's plagal turn through #IVo7 and waltz's chain of secondary dominants.
_COMMON = ("cadences", "turnaround", "chain", "diminished", "blues", "vamp", "pedal")
FORM_WEIGHTS = {
    "swing": dict(zip(_COMMON, (5, 3, 1, 1, 2, 0, 1))),
    "ballad": dict(zip(_COMMON, (5, 3, 1, 2, 0, 0, 1))),
    "bossa": dict(zip(_COMMON, (5, 2, 1, 1, 0, 1, 1))),
    "soul": dict(zip(_COMMON, (2, 1, 0, 0, 2, 4, 2))),
    "waltz": dict(zip(_COMMON + ("secondary",), (3, 2, 1, 1, 1, 0, 1, 3))),
    "gospel": dict(zip(_COMMON + ("plagal",), (1, 2, 1, 2, 1, 1, 2, 4))),
}
