"""Bass lines: mostly the chord's bass tone (its root, or another chord tone in an
inversion), sometimes root and fifth, arpeggios or a walking line with approach notes."""
from .midi import Note
from .voicing import nearest_pitch

BASS_STYLES = {"held": 3, "halves": 4, "quarters": 3, "eighths": 2, "arpeggio": 2,
               "walking": 2, "syncopated": 2}
# Bass register (A1..E3); a bass line stays near its previous note.
BASS_LOW, BASS_HIGH = 33, 52
HELD_ARTICULATION = 0.97
# Left-hand piano bass sits higher (C2..G3).
PIANO_BASS_LOW, PIANO_BASS_HIGH = 36, 55


def _fifth_or_other(chord, bass_pc):
    """A chord tone to alternate with the bass tone: the fifth when the bass is the root."""
    tones = chord.tones
    other = tones[2] if bass_pc == tones[0] else tones[0]
    return other


class BassLine:
    """Writes one span at a time, keeping the previous pitch for smooth register choice."""

    def __init__(self, channel, low, high, articulation):
        self.channel = channel
        self.low, self.high = low, high
        self.articulation = articulation
        self.previous = (low + high) // 2

    def _pitch(self, pitch_class):
        self.previous = nearest_pitch(pitch_class, self.previous, self.low, self.high)
        return self.previous

    def _notes(self, span, events, velocity, ppq, articulation):
        """events: (onset beats, length beats, pitch class) -> notes inside the span."""
        notes = []
        for onset, length, pc in events:
            start = span.start + int(round(onset * ppq))
            if start >= span.end:
                continue
            end = min(span.end, start + max(1, int(round(length * articulation * ppq))))
            accent = 10 if onset == 0 else 0
            notes.append(Note(start, end, self._pitch(pc), min(127, velocity + accent),
                              self.channel))
        return notes

    def span(self, rng, style, span, next_bass_pc, scale_pcs, velocity, bar_beats, ppq):
        b = span.bass_pc
        n = span.beats
        if style == "held":
            events = [(t, min(bar_beats, n - t), b) for t in range(0, n, bar_beats)]
        elif style == "halves":
            half = 2 if bar_beats == 4 else 1.5
            other = _fifth_or_other(span.chord, b)
            events = [(i * half, half, b if i % 2 == 0 or rng.random() < 0.4 else other)
                      for i in range(int(n / half))]
        elif style == "quarters":
            events = [(t, 1, b) for t in range(n)]
        elif style == "eighths":
            events = [(t / 2, 0.5, b) for t in range(2 * n)]
        elif style == "arpeggio":
            tones = span.chord.tones
            start = tones.index(b)
            cycle = tones[start:] + tones[:start]
            events = [(t, 1, cycle[t % len(cycle)]) for t in range(n)]
        elif style == "syncopated":
            other = _fifth_or_other(span.chord, b)
            events = [(t + o, l, pc) for t in range(0, n, bar_beats)
                      for o, l, pc in ((0, 1.5, b), (1.5, 0.5, b), (2, 1, other))
                      if t + o < n]
        else:
            events = self._walking(rng, span, next_bass_pc, scale_pcs)
        # Held notes are held: a detached whole note would leave the bar half empty.
        articulation = HELD_ARTICULATION if style == "held" else self.articulation
        return self._notes(span, events, velocity, ppq, articulation)

    def _walking(self, rng, span, next_bass_pc, scale_pcs):
        """Quarter notes: the bass tone first, chord or scale tones between, and on the last
        beat a chromatic or scale step into the next chord's bass tone."""
        n = span.beats
        events = [(0, 1, span.bass_pc)]
        tones = span.chord.tones
        for t in range(1, n - 1):
            pool = tones if rng.random() < 0.7 else scale_pcs
            events.append((t, 1, rng.choice(pool)))
        if n > 1:
            if next_bass_pc is None:
                events.append((n - 1, 1, rng.choice(tones)))
            else:
                step = rng.choice((-2, -1, 1, 2))
                events.append((n - 1, 1, (next_bass_pc + step) % 12))
        return events
