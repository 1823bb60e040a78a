"""Drum grooves on the GM percussion channel, and unpitched-only patterns for chordless bars."""
from . import instruments as gm
from .midi import DRUM_CHANNEL, Note

# Grooves per meter: instrument -> onsets in beats within one bar.
GROOVES = {
    4: {
        "rock": {gm.KICK: (0, 2, 2.5), gm.SNARE: (1, 3), "hat": (0, .5, 1, 1.5, 2, 2.5, 3, 3.5)},
        "pop16": {gm.KICK: (0, 1.75, 2.5), gm.SNARE: (1, 3),
                  "hat": tuple(i / 4 for i in range(16))},
        "half_time": {gm.KICK: (0, 1.5), gm.SNARE: (2,), "hat": (0, .5, 1, 1.5, 2, 2.5, 3, 3.5)},
        "four_floor": {gm.KICK: (0, 1, 2, 3), gm.CLAP: (1, 3), "hat": (.5, 1.5, 2.5, 3.5)},
        "shuffle": {gm.KICK: (0, 2), gm.SNARE: (1, 3),
                    "hat": (0, 2 / 3, 1, 5 / 3, 2, 8 / 3, 3, 11 / 3)},
        "bossa": {gm.KICK: (0, 1.5, 2, 3.5), gm.SIDE_STICK: (0, 1.5, 2.5, 3),
                  "hat": (0, .5, 1, 1.5, 2, 2.5, 3, 3.5)},
        "jazz": {gm.KICK: (0,), gm.PEDAL_HAT: (1, 3), "ride": (0, 1, 5 / 3, 2, 3, 11 / 3)},
    },
    3: {
        "waltz": {gm.KICK: (0,), gm.SNARE: (1, 2), "hat": (0, 1, 2)},
        "waltz8": {gm.KICK: (0,), gm.SNARE: (1, 2), "hat": (0, .5, 1, 1.5, 2, 2.5)},
        "jazz_waltz": {gm.KICK: (0,), gm.PEDAL_HAT: (1,), "ride": (0, 1, 5 / 3, 2)},
    },
}
# Patterns for bars without chord: drums or noise-like shakers only, no toms.
UNPITCHED_PATTERNS = {
    "shaker8": {gm.SHAKER: "eighths"},
    "cabasa16": {gm.CABASA: "sixteenths"},
    "maracas_hat": {gm.MARACAS: "eighths", gm.CLOSED_HAT: "beats"},
    "tambourine": {gm.TAMBOURINE: "eighths"},
    "hats": {gm.CLOSED_HAT: "eighths", gm.PEDAL_HAT: "beats"},
}
FILL_TOMS = (gm.HIGH_TOM, gm.MID_TOM, gm.LOW_TOM, gm.SNARE)
# Percussion notes are short triggers: the note-off time does not shape the sound.
HIT_BEATS = 0.25


def _hit(start, pitch, velocity, ppq):
    return Note(start, start + int(HIT_BEATS * ppq), pitch, max(1, min(127, velocity)),
                DRUM_CHANNEL)


def groove_bar(rng, bar_start, bar_beats, groove, hat, velocity, ppq, fill=False, crash=False):
    """One bar of `groove`; `hat` is the key that plays the "hat" line."""
    notes = []
    for key, onsets in GROOVES[bar_beats][groove].items():
        pitch = {"hat": hat, "ride": gm.RIDE}.get(key, key)
        for onset in onsets:
            if fill and onset >= bar_beats - 1:
                continue
            accent = 12 if onset == int(onset) else 0
            vel = velocity + accent + rng.randint(-8, 8)
            notes.append(_hit(bar_start + int(round(onset * ppq)), pitch, vel, ppq))
    if fill:
        for i in range(4):
            t = bar_start + int(round((bar_beats - 1 + i / 4) * ppq))
            notes.append(_hit(t, FILL_TOMS[i], velocity + 5 + rng.randint(-6, 6), ppq))
    if crash:
        notes.append(_hit(bar_start, gm.CRASH, velocity + 10, ppq))
    return notes


def unpitched_bar(rng, bar_start, bar_beats, pattern, velocity, ppq):
    steps = {"beats": 1.0, "eighths": 0.5, "sixteenths": 0.25}
    notes = []
    for key, grid in UNPITCHED_PATTERNS[pattern].items():
        step = steps[grid]
        for i in range(int(bar_beats / step)):
            accent = 10 if (i * step) % 1 == 0 else 0
            vel = velocity + accent + rng.randint(-10, 6)
            notes.append(_hit(bar_start + int(round(i * step * ppq)), key, vel, ppq))
    return notes


def crash(start, velocity, ppq):
    return _hit(start, gm.CRASH, velocity, ppq)


def count_in_bar(bar_start, bar_beats, velocity, ppq):
    """Side-stick clicks on every beat, the downbeat louder."""
    return [_hit(bar_start + b * ppq, gm.SIDE_STICK, velocity + (15 if b == 0 else 0), ppq)
            for b in range(bar_beats)]
