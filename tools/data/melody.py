"""Melody over the chords: chord tones on the strong beats, passing and neighbour notes from
the key's scale only on short weak-beat notes, so they colour the harmony without masking it."""
from .midi import Note

MELODY_LOW, MELODY_HIGH = 62, 86
# Note lengths in beats and their weights.
RHYTHM = {0.5: 4, 1: 4, 1.5: 1, 2: 2}
REST_PROBABILITY = 0.15
NON_CHORD_PROBABILITY = 0.45
# A melody moves mostly by small steps: candidates farther than this (semitones) are skipped.
MAX_LEAP = 7


class Melody:
    def __init__(self, channel):
        self.channel = channel
        self.previous = (MELODY_LOW + MELODY_HIGH) // 2

    def _step_to(self, rng, pitch_classes):
        candidates = [p for p in range(MELODY_LOW, MELODY_HIGH + 1)
                      if p % 12 in pitch_classes and 0 < abs(p - self.previous) <= MAX_LEAP]
        if not candidates:
            candidates = [p for p in range(MELODY_LOW, MELODY_HIGH + 1) if p % 12 in pitch_classes]
        weights = [1.0 / (1 + abs(p - self.previous)) for p in candidates]
        self.previous = rng.choices(candidates, weights=weights)[0]
        return self.previous

    def span(self, rng, span, scale_pcs, velocity, ppq):
        notes = []
        t = 0.0
        chord_pcs = set(span.chord.tones)
        passing_pcs = set(scale_pcs) - chord_pcs
        lengths = list(RHYTHM)
        while t < span.beats:
            length = min(rng.choices(lengths, weights=[RHYTHM[x] for x in lengths])[0],
                         span.beats - t)
            weak = t % 1 != 0
            if rng.random() < REST_PROBABILITY and t > 0:
                t += length
                continue
            if weak and length <= 0.5 and passing_pcs and rng.random() < NON_CHORD_PROBABILITY:
                pitch = self._step_to(rng, passing_pcs)
            else:
                pitch = self._step_to(rng, chord_pcs)
            start = span.start + int(round(t * ppq))
            end = min(span.end, start + int(round(length * 0.9 * ppq)))
            notes.append(Note(start, end, pitch, min(127, velocity + (6 if not weak else 0)),
                              self.channel))
            t += length
        return notes
