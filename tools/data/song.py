"""Composes one labelled song from a seed: form, instruments, chords and every note.

A song is: a short silence, an optional chordless intro, sections (a progression looped over
whole bars, each with its own texture) with occasional chordless breaks, a held final chord
and a silent tail. Everything is decided by one `random.Random(seed)`, so a seed always gives
the same notes.
"""
import random
from dataclasses import dataclass, field

from . import bassline, comping, drums, instruments as gm, progressions
from .melody import Melody
from .midi import DRUM_CHANNEL, MidiFile, bend_value_for_cents, seconds_per_tick, \
    tempo_us_for_bpm
from .soundfonts import DRUM_BANK, SPLIT_SOUNDFONTS
from .theory import HARMONIC_MINOR_SCALE, MAJOR_SCALE, MINOR_SCALE
from .voicing import VOICING_STYLES, voicing

PPQ = 480
BPM_RANGE = (60.0, 200.0)
THREE_FOUR_SHARE = 0.25
# Whole cents: fluidsynth truncates every voice's pitch to whole cents, so a fractional offset
# would not sound as written.
TUNING_RANGE_CENTS = 45
# A bend range of one semitone gives 81.92 bend steps per cent (0.012-cent resolution).
BEND_RANGE_SEMITONES = 1
GAIN_RANGE_DB = (-30.0, 0.0)
# Spectral tilt of the whole mix (dB at 62.5 Hz and 16 kHz, opposite signs): the soundfonts
# share few timbres, so their balance of bass and treble is varied on top.
TILT_RANGE_DB = 6.0
# Share of songs with a pink-noise floor, and its level below the music's peak (dB).
NOISE_SHARE = 0.3
NOISE_SNR_RANGE_DB = (40.0, 65.0)
# Chords shorter than this are lengthened: the network sees about 10 frames per second.
MIN_CHORD_SECONDS = 0.6
LEAD_IN_SECONDS = (0.05, 1.5)
TAIL_SECONDS = (1.0, 2.5)
# Share of chords whose lowest note is a chord tone other than the root.
INVERSION_PROBABILITY = 0.15
# Chance of a chordless break (silence, drums or shakers) after a section.
BREAK_PROBABILITY = 0.25
# Sections last at most this long before the form moves on.
MAX_SECTION_SECONDS = 30.0

# Channels of the parts; the drum channel is fixed by General MIDI.
COMP_CHANNELS = (0, 1)
BASS_CHANNEL = 2
MELODY_CHANNEL = 3


@dataclass(frozen=True)
class Span:
    """One chord in time: [start, end) in ticks, its length in beats, and its bass tone."""
    start: int
    end: int
    beats: int
    chord: object
    bass_pc: int


@dataclass
class Song:
    """Everything needed to write the MIDI file and the labels. Times in ticks."""
    seed: int
    split: str
    soundfont: str
    ppq: int
    tempo_us: int
    beats_per_bar: int
    parts: list
    notes: list = field(default_factory=list)
    spans: list = field(default_factory=list)
    beats: list = field(default_factory=list)  # (tick, beat in bar from 1)
    end_tick: int = 0
    bend_value: int = 8192
    tuning_cents: float = 0.0
    gain_db: float = 0.0
    reverb: bool = True
    chorus: bool = False
    tilt_db: float = 0.0
    noise_snr_db: object = None  # float, or None for no noise
    progression_ids: list = field(default_factory=list)
    mix: dict = field(default_factory=dict)  # channel -> {cc: value}

    @property
    def seconds_per_tick(self):
        return seconds_per_tick(self.ppq, self.tempo_us)

    @property
    def bpm(self):
        return 60e6 / self.tempo_us

    @property
    def duration(self):
        """Length of the song in seconds, silent tail included."""
        return self.end_tick * self.seconds_per_tick


def song_seed(split, base_seed, index):
    """Seed of song `index`: the splits draw from disjoint seed spaces (the low bit), so no
    random progression of one split comes from a seed of the other."""
    if not 0 <= index < 1 << 24:
        raise ValueError("song index out of range")
    return (((base_seed << 24) | index) << 1) | (1 if split == "valid" else 0)


def full_gm():
    """(bank, program) pairs of a complete General MIDI soundfont."""
    return frozenset({(0, p) for p in range(128)} | {(DRUM_BANK, k) for k in gm.DRUM_KITS})


def _choose_parts(rng, available):
    parts = []
    first = gm.weighted_choice(rng, gm.HARMONY_FAMILY_WEIGHTS)
    chosen = [first]
    if rng.random() < 0.4:
        others = {f: w for f, w in gm.HARMONY_FAMILY_WEIGHTS.items() if f != first}
        chosen.append(gm.weighted_choice(rng, others))
    for channel, family in zip(COMP_CHANNELS, chosen):
        program = gm.choose_available(rng, gm.HARMONY_FAMILIES[family], available)
        parts.append((gm.Part("comp", channel, program), family))
    if rng.random() < 0.85:
        parts.append((gm.Part("bass", BASS_CHANNEL,
                              gm.choose_available(rng, gm.BASS_PROGRAMS, available)), None))
    if rng.random() < 0.55:
        parts.append((gm.Part("melody", MELODY_CHANNEL,
                              gm.choose_available(rng, gm.MELODY_PROGRAMS, available)), None))
    if rng.random() < 0.8:
        parts.append((gm.Part("drums", DRUM_CHANNEL,
                              gm.choose_available(rng, gm.DRUM_KITS, available, DRUM_BANK),
                              DRUM_BANK), None))
    return parts


class _Composer:
    def __init__(self, seed, split, presets, target_seconds):
        self.rng = rng = random.Random(seed)
        self.split = split
        soundfont = rng.choice(SPLIT_SOUNDFONTS[split])
        available = presets(soundfont)
        beats_per_bar = 3 if rng.random() < THREE_FOUR_SHARE else 4
        bpm = rng.uniform(*BPM_RANGE)
        parts = _choose_parts(rng, available)
        self.families = {p.channel: f for p, f in parts}
        self.song = Song(seed, split, soundfont, PPQ, tempo_us_for_bpm(bpm), beats_per_bar,
                         [p for p, _ in parts])
        self.target_seconds = target_seconds
        self.bar = beats_per_bar
        self.bar_ticks = beats_per_bar * PPQ
        self.beat_seconds = self.song.tempo_us / 1e6
        self.cursor = self._ticks(rng.uniform(*LEAD_IN_SECONDS))
        self.bass = None
        self.melody = None
        self._set_up_parts()

    # --- helpers -------------------------------------------------------------------------
    def _ticks(self, seconds):
        return int(round(seconds / self.song.seconds_per_tick))

    def _part(self, role):
        return [p for p in self.song.parts if p.role == role]

    def _advance_bars(self, bars):
        """Adds the beats of `bars` bars from the cursor and moves the cursor past them."""
        for b in range(bars * self.bar):
            self.song.beats.append((self.cursor + b * PPQ, b % self.bar + 1))
        self.cursor += bars * self.bar_ticks

    def _set_up_parts(self):
        rng = self.rng
        song = self.song
        song.tuning_cents = rng.randint(-TUNING_RANGE_CENTS, TUNING_RANGE_CENTS)
        song.bend_value = bend_value_for_cents(song.tuning_cents, BEND_RANGE_SEMITONES)
        song.gain_db = rng.uniform(*GAIN_RANGE_DB)
        song.reverb = rng.random() < 0.7
        song.chorus = rng.random() < 0.3
        song.tilt_db = rng.uniform(-TILT_RANGE_DB, TILT_RANGE_DB)
        if rng.random() < NOISE_SHARE:
            song.noise_snr_db = rng.uniform(*NOISE_SNR_RANGE_DB)
        volume_ranges = {"comp": (90, 115), "bass": (85, 115), "melody": (70, 100),
                         "drums": (70, 110)}
        for part in song.parts:
            lo, hi = volume_ranges[part.role]
            song.mix[part.channel] = {7: rng.randint(lo, hi), 10: rng.randint(30, 98),
                                      91: rng.randint(0, 60), 93: rng.randint(0, 30)}
        if self._part("bass"):
            program = self._part("bass")[0].program
            low, high = (bassline.PIANO_BASS_LOW, bassline.PIANO_BASS_HIGH) if program == 0 \
                else (bassline.BASS_LOW, bassline.BASS_HIGH)
            self.bass = bassline.BassLine(BASS_CHANNEL, low, high, rng.choice((0.6, 0.9, 1.0)))
        if self._part("melody"):
            self.melody = Melody(MELODY_CHANNEL)

    # --- form ----------------------------------------------------------------------------
    def compose(self):
        rng = self.rng
        has_drums = bool(self._part("drums"))
        if has_drums and rng.random() < 0.5:
            self._chordless_bars(rng.choice((1, 1, 2)), rng.choice(("count_in", "drums", "perc")))
        heard = []
        ending_seconds = 2 * self.bar * self.beat_seconds + TAIL_SECONDS[1]
        while self.cursor * self.song.seconds_per_tick < self.target_seconds - ending_seconds \
                or not heard:
            if heard and rng.random() < 0.4:
                progression = rng.choice(heard)
            else:
                progression = progressions.choose_progression(
                    rng, self.split, self.song.seed, len(heard), self.bar,
                    self.beat_seconds, MIN_CHORD_SECONDS)
                heard.append(progression)
                self.song.progression_ids.append(progression.pid)
            self._section(progression)
            if rng.random() < BREAK_PROBABILITY:
                kind = rng.choice(("silence", "drums", "perc")) if has_drums else "silence"
                self._chordless_bars(1, kind)
        self._ending(heard[-1])
        self.song.notes = _resolve_overlaps(self.song.notes)
        return self.song

    def _chordless_bars(self, bars, kind):
        rng = self.rng
        velocity = rng.randint(60, 100)
        for b in range(bars):
            start = self.cursor + b * self.bar_ticks
            if kind == "count_in":
                self.song.notes += drums.count_in_bar(start, self.bar, velocity, PPQ)
            elif kind == "drums":
                groove = rng.choice(list(drums.GROOVES[self.bar]))
                hat = rng.choice((gm.CLOSED_HAT, gm.CLOSED_HAT, gm.RIDE))
                self.song.notes += drums.groove_bar(rng, start, self.bar, groove, hat,
                                                    velocity, PPQ)
            elif kind == "perc":
                pattern = rng.choice(list(drums.UNPITCHED_PATTERNS))
                self.song.notes += drums.unpitched_bar(rng, start, self.bar, pattern, velocity,
                                                       PPQ)
        self._advance_bars(bars)

    def _spans(self, progression, repeats):
        """The looped progression as spans from the cursor, padded to whole bars."""
        chords = list(progression.chords) * repeats
        beats = list(progression.beats) * repeats
        total = sum(beats)
        if total % self.bar:
            beats[-1] += self.bar - total % self.bar
        spans = []
        t = self.cursor
        for chord, n in zip(chords, beats):
            bass_pc = chord.root
            if self.rng.random() < INVERSION_PROBABILITY:
                bass_pc = self.rng.choice(chord.tones[1:])
            spans.append(Span(t, t + n * PPQ, n, chord, bass_pc))
            t += n * PPQ
        return spans

    def _scale(self, progression):
        if not progression.minor:
            scale = MAJOR_SCALE
        else:
            scale = HARMONIC_MINOR_SCALE if self.rng.random() < 0.3 else MINOR_SCALE
        return [(progression.tonic + s) % 12 for s in scale]

    def _section(self, progression):
        rng = self.rng
        loop_seconds = sum(progression.beats) * self.beat_seconds
        remaining = self.target_seconds - self.cursor * self.song.seconds_per_tick
        max_repeats = max(1, int(min(MAX_SECTION_SECONDS, remaining) // loop_seconds))
        repeats = min(max_repeats, rng.choice((1, 2, 2, 3, 4)))
        spans = self._spans(progression, repeats)
        scale = self._scale(progression)
        velocity = rng.randint(55, 100)
        self._comp(spans, velocity)
        if self.bass and rng.random() < 0.9:
            style = gm.weighted_choice(rng, bassline.BASS_STYLES)
            for i, span in enumerate(spans):
                nxt = spans[i + 1].bass_pc if i + 1 < len(spans) else None
                self.song.notes += self.bass.span(rng, style, span, nxt, scale,
                                                  velocity + rng.randint(-5, 10), self.bar, PPQ)
        if self.melody and rng.random() < 0.6:
            mel_velocity = velocity + rng.randint(-10, 5)
            for span in spans:
                self.song.notes += self.melody.span(rng, span, scale, mel_velocity, PPQ)
        self.song.spans += spans
        bars = (spans[-1].end - spans[0].start) // self.bar_ticks
        self._drums(bars, velocity)
        self._advance_bars(bars)

    def _drums(self, bars, velocity):
        rng = self.rng
        if not self._part("drums") or rng.random() < 0.1:
            return
        groove = rng.choice(list(drums.GROOVES[self.bar]))
        hat = rng.choice((gm.CLOSED_HAT, gm.CLOSED_HAT, gm.OPEN_HAT, gm.RIDE))
        fill = rng.random() < 0.4
        crash = rng.random() < 0.5
        for b in range(bars):
            self.song.notes += drums.groove_bar(
                rng, self.cursor + b * self.bar_ticks, self.bar, groove, hat,
                velocity + rng.randint(-10, 5), PPQ, fill=fill and b == bars - 1,
                crash=crash and b == 0)

    def _comp_style(self, part):
        family = self.families[part.channel]
        styles = gm.FAMILY_STYLES[family]
        if part.program in gm.PLUCKED_PROGRAMS:
            return gm.PLUCKED_PROGRAMS[part.program]
        return gm.weighted_choice(self.rng, styles)

    def _comp(self, spans, velocity):
        rng = self.rng
        comps = self._part("comp")
        playing = [comps[0]] + [p for p in comps[1:] if rng.random() < 0.6]
        for part in playing:
            family = self.families[part.channel]
            style = self._comp_style(part)
            floor = rng.randint(40, 52) if family == "guitar" else rng.randint(48, 62)
            vstyle = gm.weighted_choice(rng, VOICING_STYLES)
            if family == "guitar":
                vstyle = rng.choice(("spread", "doubled", "drop2"))
            rhythm = rng.choice(comping.BLOCK_RHYTHMS[self.bar])
            strum_rhythm = rng.choice(comping.STRUM_RHYTHMS[self.bar])
            articulation = rng.choice(comping.ARTICULATIONS)
            order = rng.choice(comping.ARPEGGIO_ORDERS)
            step = rng.choice((0.5, 0.5, 0.25, 1 / 3))
            spread_ms = rng.uniform(*comping.STRUM_SPREAD_MS)
            spread = max(1, self._ticks(spread_ms / 1000))
            vel = max(30, velocity + rng.randint(-8, 8))
            for span in spans:
                pitches = voicing(rng, span.chord, floor, vstyle)
                if style == "held":
                    notes = comping.held(span, pitches, part.channel, vel)
                elif style == "block":
                    notes = comping.block(span, pitches, part.channel, vel, rhythm,
                                          articulation, self.bar, PPQ)
                elif style == "arpeggio":
                    notes = comping.arpeggio(span, pitches, part.channel, vel, order, step, PPQ)
                else:
                    notes = comping.strum(span, pitches, part.channel, vel, strum_rhythm,
                                          spread, self.bar, PPQ)
                self.song.notes += notes

    def _ending(self, progression):
        """The progression's first chord held for one or two bars, then a silent tail."""
        rng = self.rng
        bars = rng.choice((1, 2))
        chord = progression.chords[0]
        span = Span(self.cursor, self.cursor + bars * self.bar_ticks, bars * self.bar, chord,
                    chord.root)
        velocity = rng.randint(60, 95)
        for part in self._part("comp")[:1]:
            floor = rng.randint(48, 60)
            self.song.notes += comping.held(span, voicing(rng, chord, floor, "close"),
                                            part.channel, velocity)
        if self.bass:
            self.song.notes += self.bass.span(rng, "held", span, None, [], velocity, self.bar, PPQ)
        if self._part("drums"):
            self.song.notes.append(drums.crash(span.start, velocity, PPQ))
        self.song.spans.append(span)
        self._advance_bars(bars)
        self.song.end_tick = self.cursor + self._ticks(rng.uniform(*TAIL_SECONDS))


def _resolve_overlaps(notes):
    """Sorted notes without overlaps of one pitch on one channel: a note re-struck while it
    still sounds ends where the new one starts (a synth would cut it there too)."""
    notes = sorted(notes, key=lambda n: (n.channel, n.pitch, n.start, n.end))
    out = []
    for n in notes:
        if out and out[-1].channel == n.channel and out[-1].pitch == n.pitch \
                and out[-1].end > n.start:
            prev = out.pop()
            if n.start > prev.start:
                out.append(type(prev)(prev.start, n.start, prev.pitch, prev.velocity,
                                      prev.channel))
            n = type(n)(n.start, max(n.end, prev.end) if n.start == prev.start else n.end,
                        n.pitch, max(n.velocity, prev.velocity) if n.start == prev.start
                        else n.velocity, n.channel)
        out.append(n)
    return sorted(out, key=lambda n: (n.start, n.channel, n.pitch))


def compose(seed, split, target_seconds, presets=None):
    """The song of `seed` for `split`, about `target_seconds` long, for one of the split's
    soundfonts. `presets(soundfont name)` gives that soundfont's (bank, program) pairs; by
    default a complete General MIDI set is assumed."""
    return _Composer(seed, split, presets or (lambda name: full_gm()), target_seconds).compose()


def midi_bytes(song):
    """The song as a Standard MIDI File."""
    m = MidiFile(song.ppq, song.tempo_us, song.beats_per_bar)
    for part in song.parts:
        if part.role == "drums":
            m.program(0, part.channel, part.program)
        else:
            m.program(0, part.channel, part.program, bank=part.bank)
            m.bend_range(0, part.channel, BEND_RANGE_SEMITONES)
            m.pitch_bend(0, part.channel, song.bend_value)
        for number, value in sorted(song.mix.get(part.channel, {}).items()):
            m.control(0, part.channel, number, value)
    for note in song.notes:
        m.note(note)
    return m.to_bytes(song.end_tick)
