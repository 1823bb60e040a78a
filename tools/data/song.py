"""Composes one labelled song from a seed: form, instruments, chords and every note.

A song is: a short silence, an optional chordless intro, sections (a progression looped over
whole bars, each with its own texture) with occasional chordless breaks, a held final chord
and a silent tail. Everything is decided by one `random.Random(seed)`, so a seed always gives
the same notes; the beat style's swing, timing spread and tempo changes come from a second
stream of the same seed.
"""
import math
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
class Style:
    """How songs of a data set vary. The chord style keeps the chord songs exactly as they
    were; the beat style spreads tempo, meter, feel and level wider and adds tempo changes,
    swing and timing jitter (drawn from a stream of their own)."""
    name: str
    bpm_range: tuple
    log_tempo: bool  # tempo evenly spread on a log scale, else linearly
    three_four_share: float
    drums_share: float
    gain_range_db: tuple
    lead_in_seconds: tuple
    tail_seconds: tuple
    drumless_section_share: float = 0.1
    split_grooves: bool = False  # also the grooves of the song's own split
    swing_share: float = 0.0
    swing_ratio: tuple = (0.58, 0.7)  # where the off-beat falls, as a share of the beat
    # Below this tempo (BPM) swing moves the sixteenths instead of the eighths, in this share.
    slow_swing_bpm: float = 100.0
    sixteenth_swing_share: float = 0.5
    tempo_change_share: float = 0.0  # songs whose tempo moves between sections
    section_change_share: float = 0.5  # section starts that move the tempo in such songs
    ramp_share: float = 0.6  # a gradual change over a few bars, else a step
    ramp_bars: tuple = (1, 4)
    max_tempo_change: float = 0.15  # largest change as a fraction of the tempo
    min_tempo_change: float = 0.03
    quantised_share: float = 1.0  # songs with every note exactly on its tick
    humanise_ms: tuple = (0.0, 0.0)  # range of the per-song spread of note times


CHORD_STYLE = Style("chords", BPM_RANGE, False, THREE_FOUR_SHARE, 0.8, GAIN_RANGE_DB,
                    LEAD_IN_SECONDS, TAIL_SECONDS)
BEAT_STYLE = Style("beats", (60.0, 240.0), True, 0.4, 0.6, (-40.0, 0.0), (0.0, 3.0),
                   (0.5, 4.0), drumless_section_share=0.2, split_grooves=True, swing_share=0.3,
                   tempo_change_share=0.3, quantised_share=0.25, humanise_ms=(2.0, 6.0))
STYLES = {s.name: s for s in (CHORD_STYLE, BEAT_STYLE)}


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
    # (tick, microseconds per quarter) of every tempo change after the start, ascending.
    tempo_changes: list = field(default_factory=list)
    swing: object = None  # (off-beat position as a share, unit in beats), or None
    humanise_ms: float = 0.0
    bends: list = field(default_factory=list)  # (tick, channel, 14-bit value): vibrato
    info: dict = field(default_factory=dict)  # what a style adds to the metadata

    @property
    def seconds_per_tick(self):
        """At the opening tempo."""
        return seconds_per_tick(self.ppq, self.tempo_us)

    def tempo_us_at(self, tick):
        us = self.tempo_us
        for t, changed in self.tempo_changes:
            if t > tick:
                break
            us = changed
        return us

    def seconds(self, tick):
        """Time of `tick` in seconds from the start, through the tempo changes."""
        start_tick, start_s, spt = 0, 0.0, self.seconds_per_tick
        for t, us in self.tempo_changes:
            if t >= tick:
                break
            start_s += (t - start_tick) * spt
            start_tick, spt = t, seconds_per_tick(self.ppq, us)
        return start_s + (tick - start_tick) * spt

    @property
    def bpm(self):
        return 60e6 / self.tempo_us

    @property
    def duration(self):
        """Length of the song in seconds, silent tail included."""
        return self.seconds(self.end_tick)


def song_seed(split, base_seed, index):
    """Seed of song `index`: the splits draw from disjoint seed spaces (the low bit), so no
    random progression of one split comes from a seed of the other."""
    if not 0 <= index < 1 << 24:
        raise ValueError("song index out of range")
    return (((base_seed << 24) | index) << 1) | (1 if split == "valid" else 0)


def full_gm():
    """(bank, program) pairs of a complete General MIDI soundfont."""
    return frozenset({(0, p) for p in range(128)} | {(DRUM_BANK, k) for k in gm.DRUM_KITS})


def _choose_parts(rng, available, drums_share):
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
    if rng.random() < drums_share:
        parts.append((gm.Part("drums", DRUM_CHANNEL,
                              gm.choose_available(rng, gm.DRUM_KITS, available, DRUM_BANK),
                              DRUM_BANK), None))
    return parts


class _Composer:
    def __init__(self, seed, split, presets, target_seconds, style, tempo_scale):
        self.rng = rng = random.Random(seed)
        self.style = style
        self.split = split
        soundfont = rng.choice(SPLIT_SOUNDFONTS[split])
        available = presets(soundfont)
        beats_per_bar = 3 if rng.random() < style.three_four_share else 4
        if style.log_tempo:
            bpm = math.exp(rng.uniform(*map(math.log, style.bpm_range)))
        else:
            bpm = rng.uniform(*style.bpm_range)
        # Tempi are chosen as heard after the time-stretch; the score is written
        # tempo_scale times as fast.
        self.tempo_scale = tempo_scale
        self.bpm = bpm
        parts = _choose_parts(rng, available, style.drums_share)
        self.families = {p.channel: f for p, f in parts}
        self.song = Song(seed, split, soundfont, PPQ, tempo_us_for_bpm(bpm * tempo_scale),
                         beats_per_bar, [p for p, _ in parts])
        self.target_seconds = target_seconds
        self.bar = beats_per_bar
        self.bar_ticks = beats_per_bar * PPQ
        self.tempo_us = self.song.tempo_us
        self.beat_seconds = self.song.tempo_us / 1e6
        self.cursor = self._ticks(rng.uniform(*style.lead_in_seconds))
        self.bass = None
        self.melody = None
        self._set_up_parts()
        self._set_up_feel(seed)

    # --- helpers -------------------------------------------------------------------------
    def _ticks(self, seconds):
        """Ticks lasting `seconds` at the current tempo."""
        return int(round(seconds / seconds_per_tick(PPQ, self.tempo_us)))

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
        song.gain_db = rng.uniform(*self.style.gain_range_db)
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

    def _set_up_feel(self, seed):
        """Swing, timing spread and whether the tempo moves; a stream of their own, so the
        chord style's songs stay as they were."""
        style = self.style
        self.feel = feel = random.Random(f"feel-{seed}")
        if feel.random() < style.swing_share:
            unit = 1.0
            if self.bpm < style.slow_swing_bpm and feel.random() < style.sixteenth_swing_share:
                unit = 0.5
            self.song.swing = (feel.uniform(*style.swing_ratio), unit)
        if feel.random() >= style.quantised_share:
            self.song.humanise_ms = feel.uniform(*style.humanise_ms)
        self.moving_tempo = feel.random() < style.tempo_change_share

    def _set_tempo(self, tick, bpm):
        us = tempo_us_for_bpm(bpm * self.tempo_scale)
        # A new change overrides what is left of a ramp that outlasted its section.
        changes = [c for c in self.song.tempo_changes if c[0] < tick]
        self.song.tempo_changes = changes + [(tick, us)]
        self.tempo_us = us
        self.beat_seconds = us / 1e6

    def _maybe_change_tempo(self):
        """At a section start: a step to a new tempo, or a ramp over the first bars, within
        the style's range (as heard)."""
        style, feel = self.style, self.feel
        if not self.moving_tempo or feel.random() >= style.section_change_share:
            return
        low, high = style.bpm_range
        size = feel.uniform(math.log1p(style.min_tempo_change), math.log1p(style.max_tempo_change))
        target = self.bpm * math.exp(size if feel.random() < 0.5 else -size)
        target = min(high, max(low, target))
        if feel.random() < style.ramp_share:
            beats = feel.randint(*style.ramp_bars) * self.bar
            for k in range(1, beats + 1):
                self._set_tempo(self.cursor + k * PPQ,
                                self.bpm * (target / self.bpm) ** (k / beats))
        else:
            self._set_tempo(self.cursor, target)
        self.bpm = target

    # --- form ----------------------------------------------------------------------------
    def compose(self):
        rng = self.rng
        has_drums = bool(self._part("drums"))
        if has_drums and rng.random() < 0.5:
            self._chordless_bars(rng.choice((1, 1, 2)), rng.choice(("count_in", "drums", "perc")))
        heard = []
        ending_seconds = 2 * self.bar * self.beat_seconds + self.style.tail_seconds[1]
        while self.song.seconds(self.cursor) < self.target_seconds - ending_seconds \
                or not heard:
            if heard:
                self._maybe_change_tempo()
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
        if self.song.swing:
            self._swing()
        if self.song.humanise_ms:
            self._humanise()
        self.song.notes = _resolve_overlaps(self.song.notes)
        return self.song

    def _swing(self):
        """Moves every off-beat of the swing unit later (to the swing ratio), stretching the
        time around it; beats stay where they are."""
        ratio, unit_beats = self.song.swing
        origin = self.song.beats[0][0]
        unit = int(round(unit_beats * PPQ))
        half = unit / 2

        def warp(tick):
            if tick <= origin:
                return tick
            k, r = divmod(tick - origin, unit)
            if r <= half:
                moved = r / half * ratio * unit
            else:
                moved = ratio * unit + (r - half) / half * (1 - ratio) * unit
            return origin + k * unit + int(round(moved))

        self.song.notes = [type(n)(warp(n.start), max(warp(n.start) + 1, warp(n.end)), n.pitch,
                                   n.velocity, n.channel) for n in self.song.notes]

    def _humanise(self):
        """Every note a little early or late (normal, the song's spread in ms), its length
        kept; the labels keep the written beats."""
        spread = self.song.humanise_ms * 1e-3
        notes = []
        for n in self.song.notes:
            spt = seconds_per_tick(PPQ, self.song.tempo_us_at(n.start))
            shift = int(round(self.feel.gauss(0.0, spread) / spt))
            start = max(0, n.start + shift)
            notes.append(type(n)(start, max(start + 1, n.end + shift), n.pitch, n.velocity,
                                 n.channel))
        self.song.notes = notes

    def _chordless_bars(self, bars, kind):
        rng = self.rng
        velocity = rng.randint(60, 100)
        for b in range(bars):
            start = self.cursor + b * self.bar_ticks
            if kind == "count_in":
                self.song.notes += drums.count_in_bar(start, self.bar, velocity, PPQ)
            elif kind == "drums":
                groove = rng.choice(self._grooves())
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
        remaining = self.target_seconds - self.song.seconds(self.cursor)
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
        if not self._part("drums") or rng.random() < self.style.drumless_section_share:
            return
        groove = rng.choice(self._grooves())
        hat = rng.choice((gm.CLOSED_HAT, gm.CLOSED_HAT, gm.OPEN_HAT, gm.RIDE))
        fill = rng.random() < 0.4
        crash = rng.random() < 0.5
        for b in range(bars):
            self.song.notes += drums.groove_bar(
                rng, self.cursor + b * self.bar_ticks, self.bar, groove, hat,
                velocity + rng.randint(-10, 5), PPQ, fill=fill and b == bars - 1,
                crash=crash and b == 0)

    def _grooves(self):
        if not self.style.split_grooves:
            return list(drums.GROOVES[self.bar])
        return drums.beat_grooves(self.split, self.bar, self.bpm, self.song.swing is not None)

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
        self.song.end_tick = self.cursor + self._ticks(rng.uniform(*self.style.tail_seconds))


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


def compose(seed, split, target_seconds, presets=None, style=CHORD_STYLE, tempo_scale=1.0):
    """The song of `seed` for `split`, about `target_seconds` long, for one of the split's
    soundfonts. `presets(soundfont name)` gives that soundfont's (bank, program) pairs; by
    default a complete General MIDI set is assumed. `tempo_scale`: the score is written this
    many times faster than the style's tempi, for audio that is stretched by it afterwards."""
    return _Composer(seed, split, presets or (lambda name: full_gm()), target_seconds, style,
                     tempo_scale).compose()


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
    for tick, us in song.tempo_changes:
        m.tempo(tick, us)
    for tick, channel, value in song.bends:
        m.pitch_bend(tick, channel, value)
    for note in song.notes:
        m.note(note)
    return m.to_bytes(song.end_tick)
