"""Chord voicings for the comping parts and register choice for bass notes (MIDI pitches)."""

# Highest comping pitch (C6): higher chord tones sound thin in most GM patches.
VOICING_TOP = 84
# Lowest comping pitch (E2), the guitar's low string.
VOICING_BOTTOM = 40
VOICING_STYLES = {"close": 4, "drop2": 2, "spread": 2, "doubled": 2}


def _next_at_or_above(pitch_class, floor):
    """Lowest MIDI pitch >= `floor` with `pitch_class`."""
    return floor + (pitch_class - floor) % 12


def _stack(pitch_classes, floor):
    """`pitch_classes` in order, each the next pitch above the one before, from `floor`."""
    pitches = [_next_at_or_above(pitch_classes[0], floor)]
    for pc in pitch_classes[1:]:
        pitches.append(_next_at_or_above(pc, pitches[-1] + 1))
    return pitches


def close_voicing(tones, lowest_index, floor):
    """All `tones` stacked upward from tone `lowest_index`, the first at or above `floor`."""
    return _stack(tones[lowest_index:] + tones[:lowest_index], floor)


def voicing(rng, chord, floor, style, lowest_index=None):
    """Sorted MIDI pitches that sound every tone of `chord`, lowest at or above `floor`.

    `style`: close (stacked), drop2 (second-highest note an octave down), spread (the lowest
    tone alone, the others stacked from a fifth above it), doubled (close plus the lowest note
    an octave up).
    """
    tones = list(chord.tones)
    if lowest_index is None:
        lowest_index = 0 if rng.random() < 0.5 else rng.randrange(len(tones))
    pitches = close_voicing(tones, lowest_index, floor)
    if style == "drop2" and pitches[-2] - 12 >= floor:
        pitches = sorted(pitches[:-2] + [pitches[-1], pitches[-2] - 12])
    elif style == "spread":
        rest = tones[lowest_index + 1:] + tones[:lowest_index]
        pitches = [pitches[0]] + _stack(rest, pitches[0] + 7)
    elif style == "doubled":
        pitches = pitches + [pitches[0] + 12]
    pitches = sorted(set(pitches))
    while pitches[-1] > VOICING_TOP and pitches[0] - 12 >= VOICING_BOTTOM:
        pitches = [p - 12 for p in pitches]
    return pitches


def nearest_pitch(pitch_class, target, low, high):
    """MIDI pitch with `pitch_class` in [low, high] nearest to `target` (ties go down)."""
    candidates = [p for p in range(low, high + 1) if p % 12 == pitch_class]
    return min(candidates, key=lambda p: (abs(p - target), p))
