"""Chord songs in jazz, soul and bossa families (`--style jazz`): seventh and sixth chords in
every inversion, voiced as players voice them, over walking, two-feel, bossa, soul and pedal
bass lines.

Per section a family draws its form (jazz_harmony), its comping rhythm and voicing per
instrument, how many chords carry tensions, whether sevenths are played softer, whether some
sevenths sound only in the melody or a horn's guide-tone line, and whether chords come an
eighth early (anticipations, labelled from the pushed attack). Labels stay truthful:

- comping plays only the chord's tones and its allowed tensions (jazz_harmony.TENSIONS);
- within the chord's first beat the parts together sound every tone but an optional perfect
  fifth (a rootless voicing only over a bass that starts the chord on its root);
- a seventh chord whose comping leaves the seventh out has it in the melody or a horn from
  the chord's first attack, held for at least a beat and at least half the chord: long
  enough to be heard as harmony. Over a triad the melody's sevenths are passing notes, off
  the beat and at most half a beat long, and the label keeps the triad;
- the bass never stands on a chord tone that would name another chord (A:min7 over C).
"""
import math
import random
from dataclasses import dataclass

from . import instruments as gm
from .jazz_harmony import TENSIONS, bass_is_unambiguous, inversion_tones, section as \
    write_section, seventh_interval
from .jazz_voicing import roles, voice
from .midi import DRUM_CHANNEL, Note, bend_value_for_cents, seconds_per_tick, tempo_us_for_bpm
from .song import BASS_CHANNEL, BEND_RANGE_SEMITONES, COMP_CHANNELS, MELODY_CHANNEL, PPQ, \
    Song, Span, TUNING_RANGE_CENTS, _resolve_overlaps
from .soundfonts import DRUM_BANK, SPLIT_SOUNDFONTS
from .theory import MAJOR_SCALE, MINOR_SCALE, Chord
from .voicing import nearest_pitch

LINE_CHANNEL = 4  # a horn's guide-tone line
MIN_CHORD_SECONDS = 0.6
LEAD_IN_SECONDS = (0.05, 1.5)
TAIL_SECONDS = (1.0, 2.5)
BREAK_PROBABILITY = 0.15
# Below the comping's lowest floor, so an inverted bass tone is the lowest note heard.
BASS_LOW, BASS_HIGH = 28, 47
MELODY_LOW, MELODY_HIGH = 62, 86
T = 1 / 3

PIANO, EPIANO, GUITAR, NYLON, VIBES, ORGAN, HORNS, STRINGS = (
    "piano", "epiano", "guitar", "nylon", "vibes", "organ", "horns", "strings")
PROGRAMS = {
    PIANO: (0, 1, 2), EPIANO: (4, 5), GUITAR: (26, 27), NYLON: (24,), VIBES: (11,),
    ORGAN: (16, 17, 18), HORNS: (61, 56, 57, 65, 66, 60), STRINGS: (48, 49, 89),
}
# Voicings each instrument plays, with weights. Vibes and guitars keep to four notes or fewer.
VOICINGS = {
    PIANO: {"rootless": 4, "shell": 2, "drop2": 2, "spread": 2, "close": 1},
    EPIANO: {"rootless": 3, "drop2": 2, "close": 2, "spread": 1},
    GUITAR: {"shell": 4, "drop2": 3, "close": 1},
    NYLON: {"shell": 2, "drop2": 3, "close": 2},
    VIBES: {"rootless": 3, "close": 2, "drop2": 2},
    ORGAN: {"close": 3, "drop2": 2, "rootless": 2, "spread": 1},
    HORNS: {"drop2": 4, "close": 2},
    STRINGS: {"spread": 3, "close": 1, "drop2": 1},
}
FLOORS = {PIANO: (50, 58), EPIANO: (50, 58), GUITAR: (47, 55), NYLON: (47, 55),
          VIBES: (53, 62), ORGAN: (50, 60), HORNS: (52, 60), STRINGS: (48, 55)}
LINE_PROGRAMS = (57, 65, 66, 60, 56, 11, 71)


def _bar(*onsets_lengths):
    return tuple(onsets_lengths)


# Comping rhythms as (onset, length) in beats within a bar; every chord is also struck at its
# own start. Swung off-beats sit on the triplet grid.
RHYTHMS = {
    "charleston": _bar((0, .6), (1 + 2 * T, .3)),
    "two_four": _bar((1, .5), (3, .5)),
    "four": _bar((0, .5), (1, .5), (2, .5), (3, .5)),
    "held": _bar((0, 4)),
    "pushes": _bar((0, 1), (2 * T + 1, .3), (2 + 2 * T, 1)),
    "bossa": _bar((0, .4), (1, .4), (1.5, .4), (2.5, .4), (3, .4)),
    "bossa2": _bar((0, .9), (1.5, .4), (3, .9)),
    "soul_stabs": _bar((0, .3), (1.5, .3), (2.5, .3), (3.5, .3)),
    "soul_eighths": _bar(*((t / 2, .35) for t in range(8))),
    "halves": _bar((0, 2), (2, 2)),
    "rolled": _bar((0, 4)),
    "waltz": _bar((1, .6), (2, .6)),
    "waltz_held": _bar((0, 3)),
    "waltz_swing": _bar((0, .6), (1 + 2 * T, .3)),
    "gospel": _bar((0, 1.5), (1.5, .5), (2, 1), (3, 1)),
    "gospel_triplets": _bar(*((t * T, .3) for t in range(12))),
}


@dataclass(frozen=True)
class Family:
    name: str
    beats: tuple  # beats per bar, one drawn per song
    bpm: tuple  # low, mode, high
    swing: float  # share of songs swung on the triplet grid
    comp: dict  # instrument -> weight
    rhythms: dict  # instrument -> {rhythm: weight}
    bass: dict  # bass style -> weight
    grooves: tuple  # drum grooves {key: onsets}
    melody: tuple  # melody programs
    inversions: tuple  # range of the share of inverted chords per section
    triads: float  # share of seventh chords played as their plain triad
    held_out: bool = False
    weight: float = 1.0


K, SN, SS, CH, PH, OH, RD = gm.KICK, gm.SNARE, gm.SIDE_STICK, gm.CLOSED_HAT, gm.PEDAL_HAT, \
    gm.OPEN_HAT, gm.RIDE
RIDE_SWING = (0, 1, 1 + 2 * T, 2, 3, 3 + 2 * T)
E4 = tuple(t / 2 for t in range(8))
COMMON_COMP_RHYTHMS = {"charleston": 3, "two_four": 2, "pushes": 1, "held": 1}

FAMILIES = (
    Family("swing", (4,), (100, 160, 240), 1.0,
           {PIANO: 5, GUITAR: 3, VIBES: 2, ORGAN: 2, HORNS: 2},
           {PIANO: COMMON_COMP_RHYTHMS, VIBES: COMMON_COMP_RHYTHMS,
            GUITAR: {"four": 3, "charleston": 1, "two_four": 1},
            ORGAN: {"held": 2, "charleston": 2, "two_four": 1},
            HORNS: {"held": 2, "pushes": 2, "charleston": 1}},
           {"walking": 6, "two_feel": 3},
           ({RD: RIDE_SWING, PH: (1, 3), K: (0,)}, {SN: tuple(b + o for b in range(4) for o in (0, 2 * T)), PH: (1, 3)},
            {RD: (0, 1, 2, 3), PH: (1, 3)}),
           (65, 66, 56, 57, 73, 11, 0), (0.15, 0.35), 0.1),
    Family("ballad", (4,), (50, 66, 84), 0.5,
           {PIANO: 5, STRINGS: 2, VIBES: 1, GUITAR: 2, EPIANO: 2},
           {PIANO: {"rolled": 3, "halves": 2, "held": 1}, STRINGS: {"held": 1},
            VIBES: {"rolled": 1, "halves": 1}, GUITAR: {"halves": 2, "rolled": 1},
            EPIANO: {"halves": 2, "rolled": 2}},
           {"two_feel": 4, "held": 2, "walking": 1},
           ({SN: E4, K: (0, 2)}, {RD: (0, 1, 2, 3), PH: (1, 3)}),
           (66, 65, 73, 71, 40, 56, 52), (0.15, 0.35), 0.1),
    Family("bossa", (4,), (110, 136, 160), 0.0,
           {NYLON: 5, PIANO: 2, EPIANO: 2, GUITAR: 1, STRINGS: 1},
           {NYLON: {"bossa": 3, "bossa2": 2}, PIANO: {"bossa2": 2, "held": 1},
            EPIANO: {"bossa2": 2, "bossa": 1}, GUITAR: {"bossa": 1}, STRINGS: {"held": 1}},
           {"bossa": 6, "two_feel": 2},
           ({K: (0, 1.5, 2, 3.5), SS: (0, 1.5, 3), CH: E4}, {K: (0, 1.5, 2, 3.5), gm.SHAKER: E4}),
           (73, 66, 65, 53, 11, 24), (0.1, 0.3), 0.08),
    Family("soul", (4,), (68, 92, 116), 0.2,
           {EPIANO: 4, ORGAN: 3, HORNS: 2, GUITAR: 2, PIANO: 2},
           {EPIANO: {"soul_stabs": 2, "held": 1, "halves": 1}, ORGAN: {"held": 3, "soul_stabs": 1},
            HORNS: {"soul_stabs": 2, "pushes": 1}, GUITAR: {"soul_eighths": 1, "soul_stabs": 2},
            PIANO: {"soul_stabs": 1, "halves": 1, "soul_eighths": 1}},
           {"soul": 4, "two_feel": 2, "walking": 1},
           ({K: (0, 1.5, 2.5), SN: (1, 3), CH: E4}, {K: (0, 2.75), SN: (1, 3), CH: tuple(t / 4 for t in range(16))}),
           (65, 66, 56, 52, 53, 81), (0.15, 0.35), 0.3),
    Family("waltz", (3,), (110, 160, 210), 1.0,
           {PIANO: 4, VIBES: 2, GUITAR: 2},
           {PIANO: {"waltz": 3, "waltz_swing": 2}, VIBES: {"waltz": 2, "waltz_held": 1},
            GUITAR: {"waltz": 2, "waltz_swing": 1}},
           {"waltz": 4, "walking": 2},
           ({K: (0,), PH: (1,), RD: (0, 1, 1 + 2 * T, 2)}, {RD: (0, 1, 2), PH: (2,)}),
           (73, 65, 66, 11, 71), (0.15, 0.35), 0.1, held_out=True),
    Family("gospel", (4, 3), (60, 76, 100), 0.6,
           {ORGAN: 4, PIANO: 4, EPIANO: 1},
           {ORGAN: {"held": 3, "gospel": 1}, PIANO: {"gospel": 2, "gospel_triplets": 2, "halves": 1},
            EPIANO: {"gospel": 1, "halves": 1}},
           {"held": 2, "two_feel": 2, "walking": 2},
           ({K: (0, 2), SN: (1, 3), CH: tuple(t * T for t in range(12))}, {K: (0,), SN: (1, 3), RD: (0, 1, 2, 3)}),
           (52, 53, 65, 66, 56), (0.2, 0.4), 0.3, held_out=True),
)
BY_NAME = {f.name: f for f in FAMILIES}
HELD_OUT = tuple(f.name for f in FAMILIES if f.held_out)
TRAINING = tuple(f.name for f in FAMILIES if not f.held_out)
VALID_HELD_OUT_SHARE = 0.5

# Per section: share of chords with tensions, of sections with soft sevenths, of sections where
# some sevenths sound only in a line, of sections with anticipated chords.
TENSION_SHARE = (0.0, 0.8)
QUIET_SEVENTH_SHARE = 0.3
QUIET_SEVENTH_DB = (15, 35)  # velocity steps below the rest
LINE_SEVENTH_SHARE = 0.25
ANTICIPATION_SHARE = 0.35
MELODY_SHARE = 0.6
LINE_SHARE = 0.3


def choose_family(rng, split):
    if split == "valid" and rng.random() < VALID_HELD_OUT_SHARE:
        return BY_NAME[rng.choice(HELD_OUT)]
    names = list(TRAINING)
    return BY_NAME[rng.choices(names, weights=[BY_NAME[n].weight for n in names])[0]]


def _weighted(rng, table):
    keys = list(table)
    return rng.choices(keys, weights=[table[k] for k in keys])[0]


@dataclass
class CompPart:
    channel: int
    instrument: str
    program: int


class JazzComposer:
    def __init__(self, seed, split, presets, target_seconds, family=None):
        # A stream of its own: the chord style's songs of the same seed are unrelated.
        self.rng = rng = random.Random(f"jazz-{seed}")
        self.family = BY_NAME[family] if family else choose_family(rng, split)
        f = self.family
        self.split = split
        self.target_seconds = target_seconds
        soundfont = rng.choice(SPLIT_SOUNDFONTS[split])
        available = presets(soundfont)
        self.bar = rng.choice(f.beats)
        low, mode, high = f.bpm
        self.bpm = rng.triangular(low, high, mode)
        self.swing = rng.random() < f.swing
        self.off = 2 * T if self.swing else 0.5  # where the off-beat eighth falls
        self.comps = []
        first = _weighted(rng, f.comp)
        chosen = [first]
        if rng.random() < 0.4:
            others = {k: w for k, w in f.comp.items() if k != first}
            chosen.append(_weighted(rng, others))
        parts = []
        for channel, instrument in zip(COMP_CHANNELS, chosen):
            program = gm.choose_available(rng, PROGRAMS[instrument], available)
            self.comps.append(CompPart(channel, instrument, program))
            parts.append(gm.Part("comp", channel, program))
        self.has_bass = rng.random() < 0.92
        if self.has_bass:
            parts.append(gm.Part("bass", BASS_CHANNEL, gm.choose_available(rng, (32, 33, 35), available)))
        self.has_melody = rng.random() < MELODY_SHARE
        if self.has_melody:
            parts.append(gm.Part("melody", MELODY_CHANNEL, gm.choose_available(rng, f.melody, available)))
        self.has_line = rng.random() < LINE_SHARE
        if self.has_line:
            parts.append(gm.Part("line", LINE_CHANNEL, gm.choose_available(rng, LINE_PROGRAMS, available)))
        self.has_drums = rng.random() < 0.85
        if self.has_drums:
            kit = gm.choose_available(rng, (32, 40, 0, 8), available, DRUM_BANK)
            parts.append(gm.Part("drums", DRUM_CHANNEL, kit, DRUM_BANK))
        song = self.song = Song(seed, split, soundfont, PPQ, tempo_us_for_bpm(self.bpm), self.bar, parts)
        self.bar_ticks = self.bar * PPQ
        song.tuning_cents = rng.randint(-TUNING_RANGE_CENTS, TUNING_RANGE_CENTS)
        song.bend_value = bend_value_for_cents(song.tuning_cents, BEND_RANGE_SEMITONES)
        song.gain_db = rng.uniform(-30.0, 0.0)
        song.reverb = rng.random() < 0.7
        song.chorus = rng.random() < 0.3
        song.tilt_db = rng.uniform(-6.0, 6.0)
        if rng.random() < 0.3:
            song.noise_snr_db = rng.uniform(40.0, 65.0)
        volumes = {"comp": (85, 115), "bass": (85, 115), "melody": (70, 100), "line": (60, 90),
                   "drums": (60, 100)}
        for part in parts:
            lo, hi = volumes[part.role]
            song.mix[part.channel] = {7: rng.randint(lo, hi), 10: rng.randint(30, 98),
                                      91: rng.randint(0, 60), 93: rng.randint(0, 30)}
        self.beat_seconds = song.tempo_us / 1e6
        self.cursor = self._ticks(rng.uniform(*LEAD_IN_SECONDS))
        self.bass_previous = 38
        self.melody_previous = 72
        self.line_previous = 62
        self.sections = []
        self.voiced = []  # (span, voicing kind of the first comp part, triad-only?)

    def _ticks(self, seconds):
        return int(round(seconds / seconds_per_tick(PPQ, self.song.tempo_us)))

    def _add(self, start, end, pitch, velocity, channel):
        if end > start:
            self.song.notes.append(Note(start, end, pitch, max(1, min(127, int(velocity))), channel))

    def _advance(self, bars):
        for b in range(bars * self.bar):
            self.song.beats.append((self.cursor + b * PPQ, b % self.bar + 1))
        self.cursor += bars * self.bar_ticks

    # --- form ----------------------------------------------------------------------------
    def compose(self):
        rng = self.rng
        if self.has_drums and rng.random() < 0.3:
            self._drum_bars(rng.choice((1, 2)))
        tonic = rng.randrange(12)
        minor = rng.random() < 0.35
        ending = None
        while not self.sections or self.song.seconds(self.cursor) < \
                self.target_seconds - 2 * self.bar * self.beat_seconds - TAIL_SECONDS[1]:
            if self.sections and rng.random() < 0.3:  # a new key for the next section
                tonic = (tonic + rng.choice((5, 7, 2, 10, 3, 9))) % 12
                minor = rng.random() < 0.35
            form, chords, pedal = write_section(rng, self.family.name, tonic, minor)
            chords = [(self._plain(c, pedal), w) for c, w in chords]
            ending = (tonic, minor, chords)
            self._section(form, chords, pedal, tonic, minor)
            if self.has_drums and rng.random() < BREAK_PROBABILITY:
                self._drum_bars(1)
        self._ending(*ending)
        self.song.notes = _resolve_overlaps(self.song.notes)
        self.song.progression_ids = [f"jazz-{s['form']}" for s in self.sections]
        seconds = {}
        spt = self.song.seconds_per_tick
        for span, kind in self.voiced:
            seconds[kind] = seconds.get(kind, 0.0) + (span.end - span.start) * spt
        self.song.info = {
            "style": "jazz", "family": self.family.name, "held_out": self.family.held_out,
            "swing": self.swing, "sections": self.sections,
            "voicing_seconds": {k: round(v, 3) for k, v in sorted(seconds.items())},
        }
        return self.song

    def _plain(self, chord, pedal):
        """Some seventh chords played as their triad, so the families also hold triads in the
        same settings (a maj7 as maj, a min7 as min, a 7 as maj)."""
        plain = {"maj7": "maj", "7": "maj", "min7": "min", "maj6": "maj", "min6": "min"}
        if chord.kind in plain and self.rng.random() < self.family.triads:
            triad = Chord(chord.root, plain[chord.kind])
            if pedal is None or bass_is_unambiguous(triad, pedal):
                return triad
        return chord

    def _drum_bars(self, bars):
        groove = self.rng.choice(self.family.grooves)
        velocity = self.rng.randint(60, 95)
        for b in range(bars):
            self._groove_bar(self.cursor + b * self.bar_ticks, groove, velocity)
        self._advance(bars)

    def _groove_bar(self, start, groove, velocity):
        for key, onsets in groove.items():
            for onset in onsets:
                if onset >= self.bar:
                    continue
                accent = 10 if onset == 0 else 0
                t = start + int(round(onset * PPQ))
                self._add(t, t + PPQ // 4, key, velocity + accent + self.rng.randint(-8, 6), DRUM_CHANNEL)

    def _lengths(self, chords):
        """Ticks per chord: a beat weight of 1 is half a bar in 4/4 (a bar in 3/4), 2 a bar;
        at fast tempi the weights double so no chord is shorter than MIN_CHORD_SECONDS."""
        unit = self.bar // 2 if self.bar == 4 else self.bar
        scale = 1
        while min(w for _, w in chords) * unit * scale * self.beat_seconds < MIN_CHORD_SECONDS:
            scale *= 2
        if self.bar == 4 and self.rng.random() < 0.3 and scale == 1 and \
                2 * unit * self.beat_seconds < 3.0:
            scale = 2  # a bar for every weight: the slower standards
        return [int(w * unit * scale * PPQ) for _, w in chords]

    def _section(self, form, chords, pedal, tonic, minor):
        rng, fam = self.rng, self.family
        lengths = self._lengths(chords)
        loop = sum(lengths)
        remaining = self.target_seconds - self.song.seconds(self.cursor)
        repeats = max(1, min(rng.choice((1, 1, 2)), int(remaining // (loop * self.song.seconds_per_tick)) or 1))
        # Whole bars.
        total = loop * repeats
        pad = (-total) % self.bar_ticks
        bounds = [self.cursor]
        written = []
        for r in range(repeats):
            for k, ((chord, _), n) in enumerate(zip(chords, lengths)):
                written.append(chord)
                bounds.append(bounds[-1] + n)
        bounds[-1] += pad
        # Neighbours across the loop seam that repeat a chord merge.
        merged_chords, merged_bounds = [written[0]], [bounds[0]]
        for chord, b in zip(written[1:], bounds[1:-1]):
            if chord == merged_chords[-1]:
                continue
            merged_chords.append(chord)
            merged_bounds.append(b)
        merged_bounds.append(bounds[-1])
        anticipate = rng.random() < ANTICIPATION_SHARE
        push = int(round((T if self.swing else 0.5) * PPQ))
        for i in range(1, len(merged_bounds) - 1):
            on_downbeat = (merged_bounds[i] - self.cursor) % self.bar_ticks == 0
            if anticipate and on_downbeat and rng.random() < 0.6:
                merged_bounds[i] -= push
        has_bass = self.has_bass and (pedal is not None or rng.random() < 0.93)
        bass_style = "pedal" if pedal is not None and has_bass else _weighted(rng, fam.bass)
        inversion_share = rng.uniform(*fam.inversions)
        spans = []
        for i, chord in enumerate(merged_chords):
            start, end = merged_bounds[i], merged_bounds[i + 1]
            if pedal is not None and has_bass:
                bass_pc = pedal
            elif has_bass and rng.random() < inversion_share and inversion_tones(chord):
                bass_pc = rng.choice(inversion_tones(chord))
            else:
                bass_pc = chord.root
            assert bass_is_unambiguous(chord, bass_pc)
            spans.append(Span(start, end, max(1, round((end - start) / PPQ)), chord, bass_pc))
        scale = [(tonic + s) % 12 for s in (MINOR_SCALE if minor else MAJOR_SCALE)]
        velocity = rng.randint(60, 100)
        tension_share = rng.uniform(*TENSION_SHARE)
        quiet = rng.random() < QUIET_SEVENTH_SHARE
        carriers = [c for c, on in (("melody", self.has_melody), ("line", self.has_line)) if on]
        line_sevenths = bool(carriers) and rng.random() < LINE_SEVENTH_SHARE
        melody_on = self.has_melody and rng.random() < 0.75
        line_on = self.has_line and rng.random() < 0.7
        if line_sevenths:
            carrier = rng.choice(carriers)
            melody_on = melody_on or carrier == "melody"
            line_on = line_on or carrier == "line"
        else:
            carrier = None
        # Which seventh chords leave their seventh to the carrier.
        to_line = {id(s) for s in spans
                   if carrier and seventh_interval(s.chord.kind) is not None
                   and s.chord.kind not in ("dim7", "hdim7") and rng.random() < 0.6}
        comp_kinds = []
        for k, part in enumerate(self.comps):
            if k > 0 and rng.random() < 0.4:
                continue
            kinds = dict(VOICINGS[part.instrument])
            if not has_bass or bass_style == "pedal":
                kinds.pop("rootless", None)
            kind = _weighted(rng, kinds)
            rhythm = _weighted(rng, fam.rhythms[part.instrument])
            comp_kinds.append(kind)
            self._comp(part, kind, rhythm, spans, tension_share, quiet, to_line,
                       velocity + rng.randint(-8, 8), has_bass)
        if has_bass:
            self._bass(bass_style, spans, scale, velocity + rng.randint(-5, 10))
        if melody_on:
            self._melody(spans, scale, to_line if carrier == "melody" else set(),
                         velocity + rng.randint(-8, 6))
        if line_on:
            self._line(spans, to_line if carrier == "line" else set(), velocity + rng.randint(-15, 0))
        bars = (merged_bounds[-1] - self.cursor) // self.bar_ticks
        if self.has_drums and rng.random() < 0.9:
            groove = rng.choice(self.family.grooves)
            dvel = velocity + rng.randint(-15, 0)
            for b in range(bars):
                self._groove_bar(self.cursor + b * self.bar_ticks, groove, dvel)
        self.song.spans += spans
        self.sections.append({
            "form": form, "bars": bars, "bass": bass_style if has_bass else None,
            "voicings": comp_kinds, "tension_share": round(tension_share, 3),
            "quiet_sevenths": quiet, "sevenths_in": carrier, "anticipations": anticipate,
            "inversion_share": round(inversion_share, 3)})
        self._advance(bars)

    # --- parts ---------------------------------------------------------------------------
    def _comp(self, part, kind, rhythm, spans, tension_share, quiet, to_line, velocity, has_bass):
        rng = self.rng
        lo, hi = FLOORS[part.instrument]
        floor = rng.randint(lo, hi)
        pattern = RHYTHMS[rhythm]
        if self.swing:
            pattern = tuple((o if o % 1 != 0.5 else math.floor(o) + 2 * T, l) for o, l in pattern)
        rolled = rhythm == "rolled" or part.instrument in (GUITAR, NYLON) and rhythm in ("four", "halves")
        spread = max(1, self._ticks(rng.uniform(0.012, 0.035))) if rolled else 0
        rotation = rng.randrange(4)
        form = rng.choice("AB")
        first = part is self.comps[0]
        for span in spans:
            chord = span.chord
            this_kind = kind
            if id(span) in to_line:
                this_kind = "triad"
            elif kind == "rootless" and span.bass_pc != chord.root:
                this_kind = "drop2"
            tensions = []
            allowed = [(chord.root + t) % 12 for t in TENSIONS.get(chord.kind, ())]
            if allowed and this_kind not in ("triad",) and rng.random() < tension_share:
                tensions = rng.sample(allowed, rng.randint(1, len(allowed)))
            if this_kind == "rootless" and not any(t == (chord.root + 2) % 12 for t in tensions) \
                    and (chord.root + 2) % 12 in allowed:
                tensions.append((chord.root + 2) % 12)  # rootless voicings take the ninth
            pitches = voice(chord, this_kind, floor, tensions, rotation, form)
            role = roles(chord, tensions)
            if first:
                self.voiced.append((span, this_kind))
            strikes = self._strikes(span, pattern)
            for k, (start, length) in enumerate(strikes):
                end = min(span.end, start + max(1, int(round(length * PPQ))),
                          strikes[k + 1][0] if k + 1 < len(strikes) else span.end)
                accent = 8 if (start - self.cursor) % PPQ == 0 else 4
                for i, p in enumerate(pitches):
                    v = velocity + accent
                    if quiet and role[p % 12] == "seventh":
                        v -= rng.randint(*QUIET_SEVENTH_DB)
                    t = min(start + i * spread, end - 1)
                    self._add(t, end, p, v, part.channel)

    def _strikes(self, span, pattern):
        """(tick, length in beats) of the comping attacks inside a span: its start, then the
        pattern's onsets of every bar the span covers."""
        strikes = {span.start: None}
        first_bar = self.cursor + ((span.start - self.cursor) // self.bar_ticks) * self.bar_ticks
        for bar_start in range(first_bar, span.end, self.bar_ticks):
            for onset, length in pattern:
                if onset >= self.bar:
                    continue
                t = bar_start + int(round(onset * PPQ))
                if span.start <= t < span.end:
                    strikes[t] = length
        out = []
        for t in sorted(strikes):
            length = strikes[t]
            if length is None:  # the chord's own attack lasts to the next onset
                length = max(pattern[0][1], 0.5)
            out.append((t, length))
        return out

    def _bass_pitch(self, pc):
        self.bass_previous = nearest_pitch(pc, self.bass_previous, BASS_LOW, BASS_HIGH)
        return self.bass_previous

    def _bass(self, style, spans, scale, velocity):
        rng = self.rng
        ch = BASS_CHANNEL
        for i, span in enumerate(spans):
            nxt = spans[i + 1] if i + 1 < len(spans) else None
            chord, b = span.chord, span.bass_pc
            fifth_or_root = chord.tones[2] if b == chord.root else chord.root
            # The span's attack, then the beats of the bar grid after it; a chord pushed an
            # eighth early holds its first note over the barline.
            after = span.start + PPQ - (span.start - self.cursor) % PPQ
            if after - span.start < PPQ:
                after += PPQ
            grid = [span.start] + list(range(after, span.end, PPQ))
            if style == "walking":
                for k, t in enumerate(grid):
                    end = grid[k + 1] if k + 1 < len(grid) else span.end
                    if k == 0:
                        pc = b
                    elif k == len(grid) - 1 and nxt is not None:
                        pc = (nxt.bass_pc + rng.choice((-2, -1, 1, 2))) % 12
                    else:
                        pc = rng.choice(chord.tones if rng.random() < 0.7 else scale)
                    self._add(t, end - PPQ // 12, self._bass_pitch(pc), velocity + (8 if k == 0 else 0), ch)
            elif style in ("two_feel", "waltz", "held", "pedal"):
                step = {"two_feel": 2, "waltz": self.bar, "held": self.bar, "pedal": self.bar}[style]
                ticks = [t for k, t in enumerate(grid) if k == 0 or (t - self.cursor) % (step * PPQ) == 0]
                for k, t in enumerate(ticks):
                    end = ticks[k + 1] if k + 1 < len(ticks) else span.end
                    pc = b if k == 0 or style in ("held", "pedal") or rng.random() < 0.4 else fifth_or_root
                    self._add(t, end - PPQ // 10, self._bass_pitch(pc), velocity + (6 if k == 0 else 0), ch)
            elif style == "bossa":
                events = []
                for bar_start in range(self.cursor, span.end, self.bar_ticks):
                    events += [(bar_start + int(o * PPQ), l, tone) for o, l, tone in
                               ((0, 1.5, "r"), (1.5, .5, "5"), (2, 1.5, "5"), (3.5, .5, "r"))]
                self._events(span, events, b, fifth_or_root, velocity)
            else:  # soul: root, octave and fifth in syncopated eighths
                events = []
                for bar_start in range(self.cursor, span.end, self.bar_ticks):
                    events += [(bar_start + int(o * PPQ), l, tone) for o, l, tone in
                               ((0, .75, "r"), (.75, .25, "r"), (1.5, .5, "8"), (2.5, .5, "r"),
                                (3, .5, "5"), (3.5, .5, "r"))]
                self._events(span, events, b, fifth_or_root, velocity)

    def _events(self, span, events, b, other, velocity):
        """Bass events (tick, beats, tone) cut to the span; the span's start is always struck
        with its bass tone."""
        inside = sorted((t, l, tone) for t, l, tone in events if span.start <= t < span.end
                        and (self.cursor <= t))
        if not inside or inside[0][0] != span.start:
            inside = [(span.start, 1, "r")] + [e for e in inside if e[0] != span.start]
        for k, (t, length, tone) in enumerate(inside):
            end = min(span.end, t + int(length * 0.92 * PPQ),
                      inside[k + 1][0] if k + 1 < len(inside) else span.end)
            if k == 0 or tone == "r":
                p = self._bass_pitch(b)
            elif tone == "8":
                p = self._bass_pitch(b)
                p = p + 12 if p + 12 <= BASS_HIGH + 5 else p
            else:
                p = self._bass_pitch(other)
            self._add(t, end, p, velocity + (8 if k == 0 else 0), BASS_CHANNEL)

    def _melody_pitch(self, pcs, low=MELODY_LOW, high=MELODY_HIGH, attr="melody_previous"):
        previous = getattr(self, attr)
        candidates = [p for p in range(low, high + 1) if p % 12 in pcs and 0 < abs(p - previous) <= 7]
        if not candidates:
            candidates = [p for p in range(low, high + 1) if p % 12 in pcs]
        weights = [1.0 / (1 + abs(p - previous)) for p in candidates]
        pitch = self.rng.choices(candidates, weights=weights)[0]
        setattr(self, attr, pitch)
        return pitch

    def _melody(self, spans, scale, to_line, velocity):
        """Chord tones (and a seventh chord's tensions) on the beats, scale tones as short
        off-beat passing notes; where a seventh is left to the melody it opens the chord and
        holds at least a beat and half the chord."""
        rng = self.rng
        ch = MELODY_CHANNEL
        for span in spans:
            chord = span.chord
            strong = set(chord.tones)
            if seventh_interval(chord.kind) is not None:
                strong |= {(chord.root + t) % 12 for t in TENSIONS.get(chord.kind, ())}
            passing = set(scale) - strong
            t = span.start
            if id(span) in to_line:
                sev = (chord.root + seventh_interval(chord.kind)) % 12
                hold = max(PPQ, (span.end - span.start + 1) // 2)
                hold = min(span.end - span.start, hold + rng.choice((0, PPQ // 2, PPQ)))
                self._add(t, t + hold, self._melody_pitch({sev}), velocity + 6, ch)
                t += hold
            while t < span.end:
                on_beat = (t - self.cursor) % PPQ == 0
                length = rng.choice((1, 1, 2) if on_beat else (1,)) * PPQ
                if on_beat and rng.random() < 0.5:
                    length = int(round(self.off * PPQ))  # an eighth, then an off-beat
                end = min(span.end, t + length)
                short = end - t <= PPQ // 2 + 1
                if not on_beat and short and passing and rng.random() < 0.4:
                    pitch = self._melody_pitch(passing)
                else:
                    pitch = self._melody_pitch(strong if on_beat else set(chord.tones))
                if rng.random() > 0.12:
                    self._add(t, max(t + 1, end - PPQ // 16), pitch, velocity + (5 if on_beat else 0), ch)
                t = end

    def _line(self, spans, to_line, velocity):
        """Guide tones: a horn holds the third or seventh of each chord from its attack."""
        rng = self.rng
        for span in spans:
            chord = span.chord
            sev = seventh_interval(chord.kind)
            if id(span) in to_line:
                pc = (chord.root + sev) % 12
            else:
                pc = rng.choice([chord.tones[1]] + ([(chord.root + sev) % 12] if sev else []))
            length = span.end - span.start
            hold = max(min(PPQ, length), int(length * rng.uniform(0.55, 1.0)))
            self._add(span.start, span.start + hold, self._melody_pitch({pc}, 55, 74, "line_previous"),
                      velocity, LINE_CHANNEL)

    def _ending(self, tonic, minor, chords):
        rng = self.rng
        kind = "min6" if minor and rng.random() < 0.5 else "min7" if minor else \
            rng.choice(("maj7", "maj6"))
        chord = Chord(tonic, kind)
        bars = rng.choice((1, 2))
        span = Span(self.cursor, self.cursor + bars * self.bar_ticks, bars * self.bar, chord, tonic)
        velocity = rng.randint(60, 95)
        tensions = [(tonic + t) % 12 for t in TENSIONS[kind]][:rng.randint(0, 1)]
        part = self.comps[0]
        for p in voice(chord, "spread", rng.randint(*FLOORS[part.instrument]), tensions):
            self._add(span.start, span.end, p, velocity, part.channel)
        self.voiced.append((span, "spread"))
        if self.has_bass:
            self._add(span.start, span.end, self._bass_pitch(tonic), velocity, BASS_CHANNEL)
        if self.has_drums:
            self._add(span.start, span.start + PPQ, gm.CRASH, velocity, DRUM_CHANNEL)
        self.song.spans.append(span)
        self._advance(bars)
        self.song.end_tick = self.cursor + self._ticks(rng.uniform(*TAIL_SECONDS))


def compose(seed, split, target_seconds, presets=None, family=None):
    """The jazz-style chord song of `seed` for `split` (training songs: training families
    only; validation songs: held-out families half the time)."""
    from .song import full_gm
    return JazzComposer(seed, split, presets or (lambda name: full_gm()), target_seconds,
                        family).compose()
