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
# Grooves heard only in beat songs of one split, so validation grooves are unseen in training.
SPLIT_GROOVES = {
    "train": {
        4: {
            "disco": {gm.KICK: (0, 1, 2, 3), gm.SNARE: (1, 3), gm.OPEN_HAT: (.5, 1.5, 2.5, 3.5),
                      "hat": (0, 1, 2, 3)},
            "funk16": {gm.KICK: (0, .75, 2.5), gm.SNARE: (1, 3),
                       "hat": tuple(i / 4 for i in range(16))},
            "hiphop": {gm.KICK: (0, .75, 1.75, 2.5), gm.SNARE: (1, 3),
                       "hat": (0, .5, 1, 1.5, 2, 2.5, 3, 3.5)},
            "two_beat": {gm.KICK: (0, 2), gm.SNARE: (1, 3), "hat": (0, 1, 2, 3)},
        },
        3: {
            "waltz_ride": {gm.KICK: (0,), gm.SNARE: (2,), "ride": (0, 1, 2)},
            "waltz_kick": {gm.KICK: (0, 2), gm.SNARE: (1,), "hat": (0, .5, 1, 1.5, 2, 2.5)},
        },
    },
    "valid": {
        4: {
            "one_drop": {gm.KICK: (2,), gm.SIDE_STICK: (2,), "hat": (0, .5, 1, 1.5, 2, 2.5, 3, 3.5)},
            "motown": {gm.KICK: (0, 1.5, 2.5), gm.SNARE: (0, 1, 2, 3), gm.TAMBOURINE: (1, 3),
                       "hat": (0, .5, 1, 1.5, 2, 2.5, 3, 3.5)},
            "half_time16": {gm.KICK: (0, .75, 2.5), gm.SNARE: (2,),
                            "hat": tuple(i / 4 for i in range(16))},
        },
        3: {
            "waltz16": {gm.KICK: (0,), gm.SNARE: (1, 2), "hat": tuple(i / 4 for i in range(12))},
            "waltz_push": {gm.KICK: (0, 1.5), gm.SNARE: (2,), "ride": (0, 1, 2)},
        },
    },
}
# Grooves with a triplet feel of their own: a swung song does not swing them again.
TRIPLET_GROOVES = frozenset({"shuffle", "jazz", "jazz_waltz"})
# Beat songs above this tempo (BPM) leave out grooves with sixteenth notes.
MAX_SIXTEENTHS_BPM = 160.0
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


def _pattern(bar_beats, groove):
    if groove in GROOVES[bar_beats]:
        return GROOVES[bar_beats][groove]
    return next(table[bar_beats][groove] for table in SPLIT_GROOVES.values()
                if groove in table[bar_beats])


def _has_sixteenths(pattern):
    return any((onset * 4).is_integer() and not (onset * 2).is_integer()
               for onsets in pattern.values() for onset in map(float, onsets))


def beat_grooves(split, bar_beats, bpm, swing):
    """Names of the grooves a beat song of `split` may play: the shared ones and its split's
    own, without sixteenth-note grooves at fast tempi and without triplet grooves when the
    song swings anyway."""
    names = list(GROOVES[bar_beats]) + list(SPLIT_GROOVES[split][bar_beats])
    return [g for g in names
            if not (swing and g in TRIPLET_GROOVES)
            and not (bpm > MAX_SIXTEENTHS_BPM and _has_sixteenths(_pattern(bar_beats, g)))]


def groove_bar(rng, bar_start, bar_beats, groove, hat, velocity, ppq, fill=False, crash=False):
    """One bar of `groove`; `hat` is the key that plays the "hat" line."""
    notes = []
    for key, onsets in _pattern(bar_beats, groove).items():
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
