"""Composes a beat song in one style family (`families.py`): its meter as counted, a tempo
from the family's range, and per section drum, bass, comping and melody rhythms that fit the
tempo.

Bar cues as music gives them: chords change mostly on downbeats, sometimes at half bars or an
eighth early; pickups before the first downbeat; fills and crashes into phrase starts; melody
phrases of 2, 4 and 8 bars; sections without drums and drums-only breaks. Beats are labelled
on the felt beat from the first pickup on; timing spread moves notes, never beats.
"""
import bisect
import math
import random

from . import families as fam
from . import instruments as gm
from .bassline import BASS_HIGH, BASS_LOW, PIANO_BASS_HIGH, PIANO_BASS_LOW, _fifth_or_other
from .drums import FILL_TOMS, HIT_BEATS
from .midi import DRUM_CHANNEL, Note, bend_value_for_cents, seconds_per_tick, tempo_us_for_bpm
from .progressions import choose_progression
from .song import BASS_CHANNEL, BEND_RANGE_SEMITONES, COMP_CHANNELS, MELODY_CHANNEL, PPQ, Song, \
    Span, TUNING_RANGE_CENTS, _resolve_overlaps
from .soundfonts import DRUM_BANK, SPLIT_SOUNDFONTS
from .theory import MAJOR_SCALE, MINOR_SCALE
from .voicing import nearest_pitch, voicing

# Shortest gap between onsets a part plays (s), and the mean gap it leans to: patterns far
# from it are drawn less, so fast songs thin out and slow ones subdivide.
MIN_IOI_S = {"drums": 0.085, "bass": 0.12, "comp": 0.1, "melody": 0.11}
TARGET_IOI_S = {"drums": 0.2, "bass": 0.45, "comp": 0.45, "melody": 0.3}
SHARPNESS = 1.5
LEAD_IN_SECONDS = (0.0, 2.0)
TAIL_SECONDS = (0.5, 3.0)
GAIN_RANGE_DB = (-40.0, 0.0)
# Chords shorter than this are not used (half-bar changes at fast tempi).
MIN_CHORD_SECONDS = 0.6
PICKUP_SHARE = 0.35
DRUM_BREAK_SHARE = 0.2
NO_DRUM_SECTION_SHARE = 0.15
FILL_SHARE = 0.5
TEMPO_STEP_SHARE = 0.2  # songs whose tempo moves a little at section starts
TEMPO_STEP = (0.01, 0.05)
HUMANISE_MS = (2.0, 10.0)
QUANTISED_SHARE = 0.2
VIBRATO_SHARE = 0.7
VIBRATO_CENTS = (12.0, 35.0)
VIBRATO_HZ = (4.8, 6.5)
VIBRATO_DELAY_S = 0.15
VIBRATO_STEP_S = 0.025
MELODY_LOW, MELODY_HIGH = 60, 84
SECOND_COMP_SHARE = 0.35
BASS_SHARE = 0.92
MELODY_SHARE = 0.75


def _onsets(role, pattern, beats):
    """Onsets in beats within one bar of a part's pattern."""
    if role == "drums":
        return sorted({float(o) for onsets in pattern.values() for o in onsets})
    if role == "bass":
        return [float(b) for b in range(beats)] if not pattern else sorted({float(o) for o, _, _ in pattern})
    kind = pattern[0]
    if kind == "arp":
        return list(fam.grid(beats, pattern[1]))
    if kind == "strum":
        return sorted(float(o) for o in pattern[1])
    return sorted(float(o) for o, _ in pattern[1])


def _gaps(onsets, beats):
    """Gaps between onsets in beats, the last one wrapping round the bar."""
    if len(onsets) < 2:
        return [float(beats)]
    return [b - a for a, b in zip(onsets, onsets[1:])] + [beats - onsets[-1] + onsets[0]]


def pattern_timing(role, pattern, beats, bpm):
    """(shortest gap, mean gap) in seconds of a pattern; for drums, of its busiest line."""
    beat_s = 60.0 / bpm
    if role == "drums":
        lines = [sorted({float(o) for o in onsets}) for onsets in pattern.values()]
        shortest = min(min(_gaps(line, beats)) for line in lines)
        mean = min(beats / len(line) for line in lines)
        return shortest * beat_s, mean * beat_s
    onsets = _onsets(role, pattern, beats)
    return min(_gaps(onsets, beats)) * beat_s, beats / len(onsets) * beat_s


def choose_pattern(rng, role, table, beats, bpm):
    """Name of a pattern of `table` ({name: (pattern, weight)}) that fits the tempo: none
    faster than the part can play, and those near the part's usual rate more often."""
    rows = []
    for name, (pattern, weight) in table.items():
        shortest, mean = pattern_timing(role, pattern, beats, bpm)
        rows.append((name, weight, shortest, mean))
    fits = [r for r in rows if r[2] >= MIN_IOI_S[role] - 1e-9]
    if not fits:
        fits = [max(rows, key=lambda r: r[2])]
    weights = [w * math.exp(-SHARPNESS * abs(math.log(mean / TARGET_IOI_S[role])))
               for _, w, _, mean in fits]
    return rng.choices([r[0] for r in fits], weights=weights)[0]


class FamilyComposer:
    def __init__(self, seed, split, presets, target_seconds, tempo_scale=1.0, family=None,
                 variant=None, bpm=None, quantise=False, tails=False, mid=False, pulse=False):
        self.rng = rng = random.Random(seed)
        if family:
            self.family = fam.BY_NAME[family]
        elif mid:
            self.family = fam.choose_mid_family(rng)
        elif pulse:
            self.family = fam.choose_pulse_family(rng)
        else:
            self.family = fam.choose_tail_family(rng) if tails else fam.choose_family(rng, split)
        variants = self.family.variants
        self.v = v = next(x for x in variants if x.name == variant) if variant \
            else rng.choice(variants)
        low, mode, high = v.bpm
        drawn = rng.triangular(low, high, mode)
        self.bpm = self.base_bpm = bpm if bpm is not None else drawn
        self.split = split
        self.tempo_scale = tempo_scale
        self.target_seconds = target_seconds
        soundfont = rng.choice(SPLIT_SOUNDFONTS[split])
        available = presets(soundfont)
        self.band = rng.random() < v.band_share
        parts = self._choose_parts(available)
        song = self.song = Song(seed, split, soundfont, PPQ, tempo_us_for_bpm(self.bpm * tempo_scale),
                                v.beats, parts)
        self.bar = v.beats
        self.bar_ticks = v.beats * PPQ
        self.tempo_us = song.tempo_us
        song.tuning_cents = rng.randint(-TUNING_RANGE_CENTS, TUNING_RANGE_CENTS)
        song.bend_value = bend_value_for_cents(song.tuning_cents, BEND_RANGE_SEMITONES)
        song.gain_db = rng.uniform(*GAIN_RANGE_DB)
        song.reverb = rng.random() < 0.7
        song.chorus = rng.random() < 0.3
        song.tilt_db = rng.uniform(-6.0, 6.0)
        if rng.random() < 0.3:
            song.noise_snr_db = rng.uniform(40.0, 65.0)
        volumes = {"comp": (85, 115), "bass": (85, 115), "melody": (75, 105), "drums": (70, 110)}
        if self.band:
            volumes.update(drums=(110, 127), comp=(95, 120), melody=(90, 115))
        for part in parts:
            lo, hi = volumes[part.role]
            song.mix[part.channel] = {7: rng.randint(lo, hi), 10: rng.randint(30, 98),
                                      91: rng.randint(0, 60), 93: rng.randint(0, 30)}
        self.vibrato = None
        melody = self._part("melody")
        if melody and melody[0].program in fam.VIBRATO_PROGRAMS and rng.random() < VIBRATO_SHARE:
            self.vibrato = (rng.uniform(*VIBRATO_CENTS), rng.uniform(*VIBRATO_HZ))
        self.feel = random.Random(f"feel-{seed}")
        if self.feel.random() >= QUANTISED_SHARE and not quantise:
            song.humanise_ms = self.feel.uniform(*HUMANISE_MS)
        self.moving_tempo = self.feel.random() < TEMPO_STEP_SHARE
        piano_bass = any(p.role == "bass" and p.program in (0, 1, 2, 3) for p in parts)
        self.bass_range = (PIANO_BASS_LOW, PIANO_BASS_HIGH) if piano_bass else (BASS_LOW, BASS_HIGH)
        self.bass_previous = sum(self.bass_range) // 2
        self.melody_previous = (MELODY_LOW + MELODY_HIGH) // 2
        self.cursor = self._ticks(rng.uniform(*LEAD_IN_SECONDS))
        self.first_bar = None

    # --- set-up --------------------------------------------------------------------------
    def _choose_parts(self, available):
        rng, v = self.rng, self.v
        comp_programs = v.comp_programs
        if self.band and set(comp_programs) & set(fam.DISTORTED):
            comp_programs = fam.DISTORTED
        first = gm.choose_available(rng, comp_programs, available)
        parts = [gm.Part("comp", COMP_CHANNELS[0], first)]
        if not v.same_piano and rng.random() < SECOND_COMP_SHARE:
            others = [p for p in v.comp_programs if p != first] or [first]
            parts.append(gm.Part("comp", COMP_CHANNELS[1], gm.choose_available(rng, others, available)))
        if v.same_piano:
            parts.append(gm.Part("bass", BASS_CHANNEL, first))
        elif rng.random() < BASS_SHARE:
            parts.append(gm.Part("bass", BASS_CHANNEL, gm.choose_available(rng, v.bass_programs, available)))
        if rng.random() < (0.9 if v.same_piano else MELODY_SHARE):
            program = first if v.same_piano else gm.choose_available(rng, v.melody_programs, available)
            parts.append(gm.Part("melody", MELODY_CHANNEL, program))
        if rng.random() < v.drums_share:
            kit = gm.choose_available(rng, v.kits, available, DRUM_BANK)
            parts.append(gm.Part("drums", DRUM_CHANNEL, kit, DRUM_BANK))
        return parts

    def _part(self, role):
        return [p for p in self.song.parts if p.role == role]

    def _ticks(self, seconds):
        return int(round(seconds / seconds_per_tick(PPQ, self.tempo_us)))

    @property
    def beat_seconds(self):
        """A beat as heard, after the stretch."""
        return self.tempo_us / 1e6 * self.tempo_scale

    def _label_beats(self, start, count, first_position=1):
        for k in range(count):
            self.song.beats.append((start + k * PPQ, (first_position - 1 + k) % self.bar + 1))

    def _add(self, start, end, pitch, velocity, channel):
        if end > start:
            self.song.notes.append(Note(start, end, pitch, max(1, min(127, int(velocity))), channel))

    # --- form ----------------------------------------------------------------------------
    def compose(self):
        rng = self.rng
        has_drums = bool(self._part("drums"))
        intro = rng.random()
        if has_drums and intro < 0.3:
            self._drum_bars(rng.choice((1, 2)), count_in=rng.random() < 0.3)
        elif intro < 0.3 + PICKUP_SHARE:
            self._pickup()
        heard = []
        end_reserve = 2 * self.bar * self.beat_seconds + TAIL_SECONDS[1]
        while not heard or self.song.seconds(self.cursor) * self.tempo_scale \
                < self.target_seconds - end_reserve:
            if heard:
                self._maybe_step_tempo()
            if heard and rng.random() < 0.4:
                progression = rng.choice(heard)
            else:
                progression = choose_progression(rng, self.split, self.song.seed, len(heard),
                                                 4, self.beat_seconds, MIN_CHORD_SECONDS)
                heard.append(progression)
                self.song.progression_ids.append(progression.pid)
            self._section(progression, crash=bool(heard) and rng.random() < 0.6)
            if has_drums and rng.random() < DRUM_BREAK_SHARE:
                self._drum_bars(rng.choice((1, 1, 2)))
        self._ending(heard[-1])
        if self.song.humanise_ms:
            self._humanise()
        self.song.notes = _resolve_overlaps(self.song.notes)
        self.song.info = {
            "family": self.family.name, "variant": self.v.name, "meter": self.v.meter,
            "held_out": self.family.held_out, "band": self.band,
            "vibrato": list(self.vibrato) if self.vibrato else None}
        return self.song

    def _mark_first_bar(self):
        if self.first_bar is None:
            self.first_bar = self.cursor

    def _pickup(self):
        """One to three beats before the first downbeat: a melody line, a bass walk-up or a
        drum fill leads in; its beats are labelled."""
        rng = self.rng
        count = rng.randint(1, max(1, self.bar - 1))
        start = self.cursor
        self._label_beats(start, count, self.bar - count + 1)
        end = start + count * PPQ
        who = [p for p in self.song.parts if p.role in ("melody", "bass", "drums")]
        if not who:
            who = self._part("comp")
        part = rng.choice(who)
        step = self._step(0.5 if self.v.sub == 2 else fam.T, "melody")
        t = end - int(round(step * PPQ)) * rng.randint(1, max(1, int(count / step)))
        velocity = rng.randint(60, 95)
        while t < end:
            nxt = t + int(round(step * PPQ))
            if part.role == "drums":
                self._hit(t, gm.SNARE, velocity)
            elif part.role == "bass":
                self._add(t, nxt, self._bass_pitch(rng.randrange(12)), velocity, part.channel)
            else:
                self._add(t, nxt, self._melody_pitch(rng, set(MAJOR_SCALE)), velocity, part.channel)
            t = nxt
        self.cursor = end

    def _maybe_step_tempo(self):
        feel = self.feel
        if not self.moving_tempo or feel.random() < 0.5:
            return
        size = feel.uniform(*TEMPO_STEP) * (1 if feel.random() < 0.5 else -1)
        low, _, high = self.v.bpm
        self.bpm = min(high, max(low, self.bpm * (1 + size)))
        self.tempo_us = tempo_us_for_bpm(self.bpm * self.tempo_scale)
        self.song.tempo_changes.append((self.cursor, self.tempo_us))

    def _step(self, wanted, role):
        """The finest grid step no faster than `wanted` that the part can play at this tempo."""
        step = wanted
        while step * self.beat_seconds < MIN_IOI_S[role]:
            step *= 2
        return step

    # --- drums ---------------------------------------------------------------------------
    def _hit(self, tick, key, velocity):
        self._add(tick, tick + int(HIT_BEATS * PPQ), key, velocity, DRUM_CHANNEL)

    def _groove_bar(self, start, groove, velocity, fill=False, crash=False):
        rng = self.rng
        fill_from = self.bar - (1 if self.bar > 2 or self.beat_seconds < 0.5 else 0.5) \
            if fill else self.bar
        for key, onsets in groove.items():
            for onset in onsets:
                if onset >= fill_from and key != gm.KICK:
                    continue
                accent = 14 if onset == 0 else 8 if float(onset).is_integer() else 0
                if key in (gm.SNARE, gm.CLAP, gm.SIDE_STICK) and float(onset).is_integer():
                    accent += 6
                self._hit(start + int(round(onset * PPQ)), key, velocity + accent + rng.randint(-8, 6))
        if fill:
            step = self._step(0.25 if self.v.sub == 2 else fam.T, "drums")
            t, k = fill_from, 0
            while t < self.bar - 1e-9:
                key = FILL_TOMS[min(k * len(FILL_TOMS) // max(1, int((self.bar - fill_from) / step)),
                                    len(FILL_TOMS) - 1)]
                self._hit(start + int(round(t * PPQ)), key, velocity + 4 + rng.randint(-6, 6))
                t += step
                k += 1
        if crash:
            self._hit(start, gm.CRASH, velocity + 12)
            self._hit(start, gm.KICK, velocity + 10)

    def _drum_bars(self, bars, count_in=False):
        """Drums alone: a count-in on the sticks, or the song's groove with a fill at the end."""
        rng = self.rng
        self._mark_first_bar()
        name = choose_pattern(rng, "drums", {k: g for k, g in self.v.grooves.items()}, self.bar, self.bpm)
        velocity = rng.randint(70, 105)
        for b in range(bars):
            start = self.cursor + b * self.bar_ticks
            if count_in:
                for k in range(self.bar):
                    self._hit(start + k * PPQ, gm.SIDE_STICK, velocity + (15 if k == 0 else 0))
            else:
                self._groove_bar(start, self.v.grooves[name][0], velocity, fill=b == bars - 1)
        self._label_beats(self.cursor, bars * self.bar)
        self.cursor += bars * self.bar_ticks

    # --- harmony -------------------------------------------------------------------------
    def _spans(self, progression, bars):
        """Chords over `bars` bars from the cursor: mostly a bar each, or two, or half a bar;
        some changes come an eighth (a third of a beat in triplet feels) early."""
        rng = self.rng
        bar = self.bar
        half_ok = bar == 4 and 2 * self.beat_seconds >= MIN_CHORD_SECONDS
        one_ok = bar * self.beat_seconds >= MIN_CHORD_SECONDS
        kinds = {"bar": 5 if one_ok else 0, "two_bars": 2, "half": 1.5 if half_ok else 0,
                 "bar_half_half": 1 if half_ok else 0}
        kind = gm.weighted_choice(rng, kinds)
        pattern = {"bar": [bar], "two_bars": [2 * bar], "half": [bar // 2],
                   "bar_half_half": [bar, bar // 2, bar // 2]}[kind]
        push = rng.choice((0.0, 0.0, 0.25, 0.5))
        total = bars * bar
        lengths, k = [], 0
        while sum(lengths) < total:
            lengths.append(min(pattern[k % len(pattern)], total - sum(lengths)))
            k += 1
        chords = list(progression.chords)
        bounds = [self.cursor]
        for n in lengths:
            bounds.append(bounds[-1] + n * PPQ)
        early = int(round((0.5 if self.v.sub == 2 else fam.T) * PPQ))
        for i in range(1, len(bounds) - 1):
            on_downbeat = (bounds[i] - self.cursor) % self.bar_ticks == 0
            if on_downbeat and rng.random() < push:
                bounds[i] -= early
        spans = []
        for i in range(len(lengths)):
            chord = chords[i % len(chords)]
            bass_pc = chord.root if rng.random() >= 0.1 else rng.choice(chord.tones[1:])
            spans.append(Span(bounds[i], bounds[i + 1], lengths[i], chord, bass_pc))
        return spans

    def _section(self, progression, crash):
        rng, v = self.rng, self.v
        self._mark_first_bar()
        beat_s = self.beat_seconds
        remaining = self.target_seconds - self.song.seconds(self.cursor) * self.tempo_scale
        bar_s = self.bar * beat_s
        choices = [b for b in (4, 8, 8, 16) if b * bar_s <= max(remaining, 4 * bar_s)]
        bars = rng.choice(choices or [4])
        spans = self._spans(progression, bars)
        minor = progression.minor
        scale = {(progression.tonic + s) % 12 for s in (MINOR_SCALE if minor else MAJOR_SCALE)}
        velocity = rng.randint(90, 118) if self.band else rng.randint(60, 105)
        starts = [s.start for s in spans]
        start = self.cursor

        def span_at(tick):
            i = bisect.bisect_right(starts, tick) - 1
            return spans[i] if i >= 0 and spans[i].start <= tick < spans[i].end else None

        def next_span(span):
            i = spans.index(span)
            return spans[i + 1] if i + 1 < len(spans) else None

        comps = self._part("comp")
        playing = comps[:1] + [p for p in comps[1:] if rng.random() < 0.6]
        for part in playing:
            name = choose_pattern(rng, "comp", v.comp, self.bar, self.bpm)
            self._comp(part, v.comp[name][0], span_at, bars, start, velocity + rng.randint(-10, 5))
        bass = self._part("bass")
        if bass and rng.random() < 0.92:
            name = choose_pattern(rng, "bass", v.bass, self.bar, self.bpm)
            self._bass(bass[0], v.bass[name][0], spans, span_at, next_span, scale, bars, start,
                       velocity + rng.randint(-5, 8))
        melody = self._part("melody")
        if melody and rng.random() < 0.7:
            self._melody(melody[0], span_at, scale, bars, start, velocity + rng.randint(-8, 6))
        drums = self._part("drums")
        if drums and rng.random() >= NO_DRUM_SECTION_SHARE:
            name = choose_pattern(rng, "drums", v.grooves, self.bar, self.bpm)
            phrase = rng.choice((4, 8)) if bars >= 8 else 4
            dvel = velocity + rng.randint(-10, 5)
            for b in range(bars):
                last_of_phrase = (b + 1) % phrase == 0
                self._groove_bar(start + b * self.bar_ticks, v.grooves[name][0], dvel,
                                 fill=last_of_phrase and rng.random() < FILL_SHARE,
                                 crash=(b == 0 and crash) or (b % phrase == 0 and b > 0 and rng.random() < 0.3))
        self.song.spans += spans
        self._label_beats(start, bars * self.bar)
        self.cursor = start + bars * self.bar_ticks

    # --- parts ---------------------------------------------------------------------------
    def _comp(self, part, pattern, span_at, bars, start, velocity):
        rng = self.rng
        floor = rng.randint(52, 62)
        if self.v.same_piano:
            floor = rng.randint(55, 62)
        vstyle = rng.choice(("close", "close", "drop2", "spread"))
        if part.program in fam.DISTORTED:
            vstyle = "close"
        voiced = {}

        def pitches(span):
            if span.start not in voiced:
                p = voicing(rng, span.chord, floor, vstyle)
                if part.program in fam.DISTORTED:  # power chords: root, fifth, octave
                    root = p[0] - (p[0] - span.chord.root) % 12
                    root = root + 12 if root < 40 else root
                    p = [root, root + 7, root + 12]
                voiced[span.start] = p
            return voiced[span.start]

        kind = pattern[0]
        spread = max(1, self._ticks(rng.uniform(0.006, 0.016)))
        for b in range(bars):
            bar_start = start + b * self.bar_ticks
            if kind == "arp":
                step = pattern[1]
                order = pattern[2]
                for k, onset in enumerate(fam.grid(self.bar, step)):
                    tick = bar_start + int(round(onset * PPQ))
                    span = span_at(tick)
                    if span is None:
                        continue
                    notes = pitches(span)
                    cycle = notes if order == "up" else notes + notes[-2:0:-1]
                    index = int(round((tick - span.start) / (step * PPQ)))
                    end = min(span.end, tick + 2 * PPQ)
                    accent = 10 if float(onset).is_integer() else 0
                    self._add(tick, end, cycle[index % len(cycle)], velocity + accent, part.channel)
            elif kind == "strum":
                strokes = pattern[1]
                for k, onset in enumerate(strokes):
                    tick = bar_start + int(round(onset * PPQ))
                    span = span_at(tick)
                    if span is None:
                        continue
                    nxt = bar_start + int(round(strokes[k + 1] * PPQ)) if k + 1 < len(strokes) \
                        else bar_start + self.bar_ticks
                    end = min(span.end, nxt)
                    down = float(onset).is_integer()
                    order = pitches(span) if down else pitches(span)[::-1]
                    for i, p in enumerate(order):
                        t = min(tick + i * spread, end - 1)
                        self._add(t, end, p, velocity - (0 if down else 12) - 2 * i, part.channel)
            else:
                for onset, length in pattern[1]:
                    tick = bar_start + int(round(onset * PPQ))
                    span = span_at(tick)
                    if span is None:
                        continue
                    end = min(span.end, tick + max(1, int(round(length * PPQ))))
                    accent = 8 if float(onset).is_integer() else 4
                    for p in pitches(span):
                        self._add(tick, end, p, velocity + accent, part.channel)
                # A chord pushed an eighth early also sounds there.
                for span in {span_at(bar_start + self.bar_ticks - 1)}:
                    if span is not None and span.start % PPQ and span.start >= bar_start \
                            and not any(bar_start + int(round(o * PPQ)) == span.start
                                        for o, _ in pattern[1]):
                        for p in pitches(span):
                            self._add(span.start, min(span.end, span.start + PPQ), p,
                                      velocity + 6, part.channel)

    def _bass_pitch(self, pc, up=False):
        low, high = self.bass_range
        p = nearest_pitch(pc, self.bass_previous, low, high)
        if up and p + 12 <= high + 12:
            p += 12
        else:
            self.bass_previous = p
        return p

    def _bass(self, part, pattern, spans, span_at, next_span, scale, bars, start, velocity):
        rng = self.rng
        events = pattern or tuple((float(b), 1.0, "w") for b in range(self.bar))
        for b in range(bars):
            bar_start = start + b * self.bar_ticks
            pushed = [s for s in spans if bar_start < s.start < bar_start + self.bar_ticks
                      and s.start % PPQ]
            for onset, length, tone in events:
                tick = bar_start + int(round(onset * PPQ))
                span = span_at(tick)
                if span is None:
                    continue
                end = min(span.end, tick + max(1, int(round(length * 0.92 * PPQ))))
                chord = span.chord
                nxt = next_span(span)
                last_beat = span.end - tick <= PPQ
                if tone == "w" and tick == span.start:
                    tone = "r"
                if tone == "r":
                    pc = span.bass_pc
                elif tone == "5":
                    pc = _fifth_or_other(chord, span.bass_pc)
                elif tone == "3":
                    pc = chord.tones[1]
                elif tone == "6":
                    pc = (chord.root + 9) % 12
                elif tone == "8":
                    self._add(tick, end, self._bass_pitch(span.bass_pc, up=True), velocity, part.channel)
                    continue
                elif tone == "alt":
                    pc = span.bass_pc if ((tick - span.start) // self.bar_ticks) % 2 == 0 \
                        else _fifth_or_other(chord, span.bass_pc)
                elif (tone in ("a", "w")) and last_beat and nxt is not None:
                    pc = (nxt.bass_pc + rng.choice((-2, -1, 1, 2))) % 12
                else:  # walking
                    pool = chord.tones if rng.random() < 0.7 else sorted(scale)
                    pc = rng.choice(pool)
                accent = 10 if onset == 0 else 0
                self._add(tick, end, self._bass_pitch(pc), velocity + accent, part.channel)
            for span in pushed:  # the bass moves with a chord that comes early
                if not any(bar_start + int(round(o * PPQ)) == span.start for o, _, _ in events):
                    self._add(span.start, min(span.end, span.start + PPQ),
                              self._bass_pitch(span.bass_pc), velocity + 6, part.channel)

    def _melody_pitch(self, rng, pcs):
        candidates = [p for p in range(MELODY_LOW, MELODY_HIGH + 1)
                      if p % 12 in pcs and 0 < abs(p - self.melody_previous) <= 7]
        if not candidates:
            candidates = [p for p in range(MELODY_LOW, MELODY_HIGH + 1) if p % 12 in pcs]
        weights = [1.0 / (1 + abs(p - self.melody_previous)) for p in candidates]
        self.melody_previous = rng.choices(candidates, weights=weights)[0]
        return self.melody_previous

    def _melody(self, part, span_at, scale, bars, start, velocity):
        """Phrases of 2, 4 or 8 bars: notes on the family's grid, chord tones on the beats,
        the phrase's last note held and a rest before the next one, sometimes a pickup."""
        rng = self.rng
        steps = [s for s in self.v.melody_steps if s * self.beat_seconds >= MIN_IOI_S["melody"]]
        step = rng.choice(steps or [max(self.v.melody_steps)])
        phrase = rng.choice([p for p in (2, 4, 8) if bars % p == 0] or [bars])
        unit = int(round(step * PPQ))
        lengths = {1: 4, 2: 3, 3: 1, 4: 1}
        for first in range(0, bars, phrase):
            p_start = start + first * self.bar_ticks
            p_end = p_start + phrase * self.bar_ticks
            sing_until = p_end - rng.choice((1, 2)) * PPQ
            t = p_start + (0 if rng.random() < 0.7 else unit * rng.randint(1, 2))
            while t < sing_until:
                n = rng.choices(list(lengths), weights=list(lengths.values()))[0]
                end = min(t + n * unit, sing_until)
                span = span_at(t)
                if span is None:
                    break
                strong = (t - start) % PPQ == 0
                passing = scale - set(span.chord.tones)
                if not strong and n == 1 and passing and rng.random() < 0.4:
                    pitch = self._melody_pitch(rng, passing)
                else:
                    pitch = self._melody_pitch(rng, set(span.chord.tones))
                if rng.random() < 0.1 and t > p_start:
                    t = end
                    continue
                last = end >= sing_until
                note_end = end if last else t + max(1, int((end - t) * 0.9))
                self._add(t, note_end, pitch, velocity + (6 if strong else 0), part.channel)
                if self.vibrato:
                    self._vibrato(part.channel, t, note_end)
                t = end
            # A pickup into the next phrase.
            if first + phrase < bars and rng.random() < 0.3:
                t = p_end - unit * rng.randint(1, 3)
                while t < p_end:
                    span = span_at(t)
                    if span is None:
                        break
                    self._add(t, t + unit, self._melody_pitch(rng, scale), velocity - 4, part.channel)
                    t += unit

    def _vibrato(self, channel, start, end):
        """Pitch bends around the song's tuning, from a short delay into a long note to its end."""
        depth, rate = self.vibrato
        spt = seconds_per_tick(PPQ, self.tempo_us)
        delay = int(round(VIBRATO_DELAY_S / spt))
        step = max(1, int(round(VIBRATO_STEP_S / spt)))
        if end - start <= delay + step:
            return
        bends = self.song.bends
        for t in range(start + delay, end, step):
            phase = 2 * math.pi * rate * (t - start - delay) * spt
            cents = self.song.tuning_cents + depth * math.sin(phase)
            bends.append((t, channel, bend_value_for_cents(cents, BEND_RANGE_SEMITONES)))
        bends.append((end, channel, self.song.bend_value))

    # --- ending, feel --------------------------------------------------------------------
    def _ending(self, progression):
        rng = self.rng
        bars = rng.choice((1, 2))
        chord = progression.chords[0]
        span = Span(self.cursor, self.cursor + bars * self.bar_ticks, bars * self.bar, chord,
                    chord.root)
        velocity = rng.randint(70, 100)
        for part in self._part("comp")[:1]:
            for p in voicing(rng, chord, rng.randint(50, 60), "close"):
                self._add(span.start, span.end, p, velocity, part.channel)
        if self._part("bass"):
            self._add(span.start, span.end, self._bass_pitch(chord.root), velocity, BASS_CHANNEL)
        if self._part("drums"):
            self._hit(span.start, gm.CRASH, velocity + 10)
            self._hit(span.start, gm.KICK, velocity + 10)
        self.song.spans.append(span)
        self._label_beats(self.cursor, bars * self.bar)
        self.cursor = span.end
        self.song.end_tick = self.cursor + self._ticks(rng.uniform(*TAIL_SECONDS))

    def _humanise(self):
        spread = self.song.humanise_ms * 1e-3
        notes = []
        for n in self.song.notes:
            spt = seconds_per_tick(PPQ, self.song.tempo_us_at(n.start))
            shift = int(round(self.feel.gauss(0.0, spread) / spt))
            start = max(0, n.start + shift)
            notes.append(Note(start, max(start + 1, n.end + shift), n.pitch, n.velocity, n.channel))
        self.song.notes = notes


def compose(seed, split, target_seconds, presets=None, tempo_scale=1.0, family=None,
            variant=None, bpm=None, quantise=False, tails=False, mid=False, pulse=False):
    """The family song of `seed` for `split` (training and tuning songs: training families
    only). `tempo_scale`: the score is written this many times faster than heard, for audio
    stretched by it afterwards. `family`, `variant` and `bpm` fix what is otherwise drawn;
    `quantise` leaves every note on its tick; `tails` draws from the tempo-tail families,
    `mid` from their textures at middle tempi, `pulse` from the subdivided textures counted on
    the quarter."""
    from .song import full_gm
    return FamilyComposer(seed, split, presets or (lambda name: full_gm()), target_seconds,
                          tempo_scale, family, variant, bpm, quantise, tails, mid,
                          pulse).compose()
