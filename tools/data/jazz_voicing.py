"""Voicings as jazz, soul and bossa players use them, as MIDI pitches with the role of each
note (root, third, fifth, seventh, tension), so a part can soften its sevenths.

close    every chord tone stacked within about an octave, from any inversion
drop2    four notes in close position, the second from the top dropped an octave
shell    root, third and seventh (root, fifth and tenth for a triad): the guitar's and the
         left hand's voicing
rootless third or seventh at the bottom with the ninth (a thirteenth replacing a dominant's
         fifth); only over a bass that plays the root
spread   the root low, the seventh (or fifth) a fifth or more above it, the rest stacked higher
triad    the chord without its seventh or sixth, for a seventh that a melody or a horn sounds

A voicing sounds every pitch class the chord needs (jazz_harmony.required_pcs: the perfect
fifth may go, the root only in a rootless voicing) and nothing beyond the chord's tones and
the tensions it was given.
"""
from .jazz_harmony import FIFTH_OPTIONAL, seventh_interval
from .theory import CHORD_INTERVALS

KINDS = ("close", "drop2", "shell", "rootless", "spread", "triad")
TOP = 84  # C6
BOTTOM = 40  # E2
ROLES = ("root", "third", "fifth", "seventh")


def _above(pc, floor):
    return floor + (pc - floor) % 12


def _stack(pcs, floor):
    out = [_above(pcs[0], floor)]
    for pc in pcs[1:]:
        out.append(_above(pc, out[-1] + 1))
    return out


def roles(chord, tensions):
    """Pitch class -> role for the chord's tones and the given tension pitch classes."""
    table = {(chord.root + i) % 12: ROLES[k] for k, i in enumerate(CHORD_INTERVALS[chord.kind])}
    for pc in tensions:
        table.setdefault(pc, "tension")
    return table


def _fit(pitches):
    pitches = sorted(set(pitches))
    while pitches[-1] > TOP and pitches[0] - 12 >= BOTTOM:
        pitches = [p - 12 for p in pitches]
    while pitches[0] < BOTTOM:
        pitches = [p + 12 for p in pitches]
    return pitches


def voice(chord, kind, floor, tensions=(), rotation=0, form="A"):
    """Sorted MIDI pitches of `chord` voiced as `kind` from about `floor`.

    tensions: pitch classes added (at most two, from jazz_harmony.TENSIONS); rotation: which
    chord tone is lowest in close and drop2; form: A (third lowest) or B (seventh lowest) of a
    rootless voicing. A kind the chord cannot take falls back to close.
    """
    tones = list(chord.tones)
    root = tones[0]
    seventh = seventh_interval(chord.kind)
    tensions = [t for t in tensions if t not in tones]
    fifth_optional = chord.kind in FIFTH_OPTIONAL
    fifth = tones[2]
    if kind == "rootless" and seventh is None:
        kind = "close"
    if kind == "triad" and seventh is None:
        kind = "close"
    if kind == "close":
        order = tones[rotation % len(tones):] + tones[:rotation % len(tones)]
        pitches = _stack(order, floor)
        if tensions:
            pitches += _stack(tensions, pitches[-1] + 1)
    elif kind == "drop2":
        four = tones if len(tones) == 4 else tones + [root]
        if tensions and len(tones) == 4 and fifth_optional:
            four = [t for t in tones if t != fifth] + tensions[:1]
        order = four[rotation % 4:] + four[:rotation % 4]
        pitches = _stack(order, floor)
        pitches = pitches[:-2] + [pitches[-1], pitches[-2] - 12]
        if min(pitches) < BOTTOM:
            pitches = [p + 12 for p in pitches]
    elif kind == "shell":
        low = _above(root, floor)
        if seventh is None:
            pitches = [low, _above(fifth, low + 1), _above(tones[1], low + 12)]
        else:
            upper = [tones[3], tones[1]] if rotation % 2 else [tones[1], tones[3]]
            if not fifth_optional:
                upper.append(fifth)
            pitches = [low] + _stack(upper, low + 3)
        if tensions:
            pitches += _stack(tensions, pitches[-1] + 1)
    elif kind == "rootless":
        third, sev = tones[1], tones[3]
        upper5 = fifth
        if chord.kind == "7" and (chord.root + 9) % 12 in tensions:
            upper5 = (chord.root + 9) % 12  # the thirteenth replaces the fifth
        ninth = [t for t in tensions if t == (chord.root + 2) % 12]
        if form == "A":
            order = [third, upper5, sev] + ninth
        else:
            order = [sev] + ninth + [third, upper5]
        pitches = _stack(order, floor)
    elif kind == "spread":
        low = _above(root, floor)
        rest = [tones[3], tones[1], fifth] if seventh is not None else [fifth, tones[1]]
        if tensions and fifth_optional and seventh is not None:
            rest = [tones[3], tones[1]] + tensions[:1]
        pitches = [low] + _stack(rest, low + 7)
    elif kind == "triad":
        order = tones[:3]
        order = order[rotation % 3:] + order[:rotation % 3]
        pitches = _stack(order, floor)
    else:
        raise ValueError(f"unknown voicing {kind!r}")
    return _fit(pitches)


def pitch_classes_of(pitches):
    return {p % 12 for p in pitches}
