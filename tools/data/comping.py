"""Comping parts: the chord of each span played held, as rhythmic blocks, arpeggiated or
strummed. Every style sounds every chord tone from the span's first beat on, and no note of a
span outlasts it, so the chord label describes what the harmony plays."""
from .midi import Note

# Block-chord rhythms as (onset, length) in beats within one bar.
BLOCK_RHYTHMS = {
    4: (((0, 4),), ((0, 2), (2, 2)), ((0, 1), (1, 1), (2, 1), (3, 1)),
        ((0, 1.5), (1.5, 1), (2.5, 1.5)), ((0, 1.5), (1.5, 2.5)),
        ((0, 0.5), (0.5, 0.5), (1, 0.5), (1.5, 0.5), (2, 0.5), (2.5, 0.5), (3, 0.5), (3.5, 0.5)),
        ((0, 1), (1.5, 0.5), (2, 1), (3, 0.5), (3.5, 0.5))),
    3: (((0, 3),), ((0, 1), (1, 1), (2, 1)), ((0, 1.5), (1.5, 1.5)), ((0, 2), (2, 1))),
}
# Strum rhythms as (onset in beats, down stroke?) within one bar.
STRUM_RHYTHMS = {
    4: (((0, True), (1, True), (2, True), (3, True)),
        ((0, True), (1, True), (1.5, False), (2.5, False), (3, True), (3.5, False)),
        ((0, True), (2, True), (2.5, False), (3.5, False)),
        ((0, True), (0.5, False), (1, True), (1.5, False), (2, True), (2.5, False), (3, True),
         (3.5, False))),
    3: (((0, True), (1, True), (2, True)), ((0, True), (1, True), (1.5, False), (2, True))),
}
ARPEGGIO_ORDERS = ("up", "down", "updown", "alberti")
# A guitar strum sweeps its strings this many milliseconds apart.
STRUM_SPREAD_MS = (6, 18)
# Block chords are released this share of their written length (1 = legato).
ARTICULATIONS = (0.55, 0.8, 0.95, 1.0)


def _bar_pattern(span_beats, bar_beats, rhythm_bar):
    """Events (onset in beats, payload) of a one-bar pattern repeated over a span. Every
    pattern starts on beat 0, so the chord sounds from its label's start."""
    return [(bar_start + onset, payload)
            for bar_start in range(0, span_beats, bar_beats)
            for onset, payload in rhythm_bar if bar_start + onset < span_beats]


def held(span, pitches, channel, velocity):
    return [Note(span.start, span.end, p, velocity, channel) for p in pitches]


def block(span, pitches, channel, velocity, rhythm, articulation, bar_beats, ppq):
    notes = []
    for onset, length in _bar_pattern(span.beats, bar_beats, rhythm):
        start = span.start + int(round(onset * ppq))
        end = min(span.end, start + max(1, int(round(length * articulation * ppq))))
        accent = 8 if onset == int(onset) else 0
        notes += [Note(start, end, p, min(127, velocity + accent), channel) for p in pitches]
    return notes


def arpeggio(span, pitches, channel, velocity, order, step_beats, ppq):
    """Broken chord in steps of `step_beats`; every note rings until the span ends. The step
    halves until one pass over all notes fits the span."""
    if order == "up":
        cycle = pitches
    elif order == "down":
        cycle = pitches[::-1]
    elif order == "updown":
        cycle = pitches + pitches[-2:0:-1]
    else:  # alberti-like: lowest, highest, then the inner notes
        cycle = [pitches[0], pitches[-1]] + pitches[1:-1]
    while step_beats * len(pitches) > span.beats and step_beats > 0.125:
        step_beats /= 2
    notes = []
    step = max(1, int(round(step_beats * ppq)))
    count = max(len(pitches), (span.end - span.start) // step)
    for i in range(count):
        start = span.start + i * step
        if start >= span.end:
            break
        accent = 10 if i % len(cycle) == 0 else 0
        notes.append(Note(start, span.end, cycle[i % len(cycle)], min(127, velocity + accent),
                          channel))
    return notes


def strum(span, pitches, channel, velocity, rhythm, spread_ticks, bar_beats, ppq):
    """Strokes over all strings: down strokes low to high, up strokes high to low. A stroke
    rings until the next one starts; the strings of one stroke sit `spread_ticks` apart."""
    strokes = _bar_pattern(span.beats, bar_beats, rhythm)
    notes = []
    for i, (onset, down) in enumerate(strokes):
        start = span.start + int(round(onset * ppq))
        if i + 1 < len(strokes):
            end = span.start + int(round(strokes[i + 1][0] * ppq))
        else:
            end = span.end
        order = pitches if down else pitches[::-1]
        vel = velocity if down else velocity - 12
        for k, p in enumerate(order):
            t = min(start + k * spread_ticks, end - 1)
            notes.append(Note(t, end, p, max(1, min(127, vel - 2 * k)), channel))
    return notes
