"""Labels of a composed song, in seconds of its audio file, and their text formats.

Every time is the MIDI time plus the renderer's latency (`offset`), so labels line up with
what the WAV file holds.
"""
from .midi import DRUM_CHANNEL
from .theory import NO_CHORD

# A released note still counts as sounding this long (its release), unless its channel
# starts another note first: the instrument has moved on.
RELEASE_TAIL_SECONDS = 0.15
NO_NOTE = -1


def chord_segments(song, offset):
    """(start s, end s, label) covering [0, song.duration]; 'N' where no chord plays.
    Neighbouring spans of one chord merge into one segment."""
    ticks = []  # (start tick, end tick, label)
    for span in song.spans:
        if ticks and ticks[-1][2] == span.chord.label and ticks[-1][1] == span.start:
            ticks[-1] = (ticks[-1][0], span.end, span.chord.label)
        else:
            ticks.append((span.start, span.end, span.chord.label))
    segments = []
    now = 0.0
    for start, end, label in ticks:
        s, e = song.seconds(start) + offset, song.seconds(end) + offset
        if s > now:
            segments.append((now, s, NO_CHORD))
        segments.append((s, e, label))
        now = e
    if now < song.duration:
        segments.append((now, song.duration, NO_CHORD))
    return segments


def sounding_intervals(notes, tail_ticks):
    """(start tick, end tick, pitch) of each pitched note, its end extended by `tail_ticks`
    but never past the next note-on of its channel at or after its note-off."""
    onsets = {}
    for n in notes:
        onsets.setdefault(n.channel, []).append(n.start)
    for ticks in onsets.values():
        ticks.sort()
    intervals = []
    for n in notes:
        if n.channel == DRUM_CHANNEL:
            continue
        end = n.end + tail_ticks
        starts = onsets[n.channel]
        lo, hi = 0, len(starts)
        while lo < hi:  # first onset >= n.end
            mid = (lo + hi) // 2
            if starts[mid] < n.end:
                lo = mid + 1
            else:
                hi = mid
        if lo < len(starts):
            end = min(end, max(starts[lo], n.end))
        intervals.append((n.start, end, n.pitch))
    return intervals


def lowest_note_segments(song, offset, tail_seconds=RELEASE_TAIL_SECONDS):
    """(start s, end s, MIDI pitch or -1) of the lowest sounding pitched note over the whole
    song; drums never count."""
    tail = int(round(tail_seconds / song.seconds_per_tick))
    events = []
    for start, end, pitch in sounding_intervals(song.notes, tail):
        if end > start:
            events.append((start, 1, pitch))
            events.append((end, -1, pitch))
    events.sort()
    counts = [0] * 128
    by_tick = []  # (tick, lowest pitch after the tick's events)
    i = 0
    while i < len(events):
        tick = events[i][0]
        while i < len(events) and events[i][0] == tick:
            counts[events[i][2]] += events[i][1]
            i += 1
        lowest = next((p for p in range(128) if counts[p] > 0), NO_NOTE)
        by_tick.append((tick, lowest))
    segments = []
    now_tick, now_pitch = 0, NO_NOTE
    for tick, pitch in by_tick + [(song.end_tick, None)]:
        if pitch == now_pitch:
            continue
        if tick > now_tick:
            segments.append((now_tick, tick, now_pitch))
        now_tick, now_pitch = tick, pitch
    out = []
    for start, end, pitch in segments:
        s = 0.0 if start == 0 else song.seconds(start) + offset
        e = song.duration if end == song.end_tick else song.seconds(end) + offset
        if out and out[-1][2] == pitch:
            out[-1] = (out[-1][0], e, pitch)
        else:
            out.append((s, e, pitch))
    return out


def beat_times(song, offset):
    """(time s, beat in bar) of every beat; 1 is the downbeat. The beats are the written
    ones: timing jitter and swing move notes, not beats."""
    return [(song.seconds(tick) + offset, position) for tick, position in song.beats]


def scaled(rows, factor):
    """Label rows with their time columns (all but the last) multiplied by `factor`."""
    if factor == 1.0:
        return list(rows)
    return [tuple(v * factor for v in row[:-1]) + (row[-1],) for row in rows]


def format_lab(segments):
    return "".join(f"{s:.6f} {e:.6f} {label}\n" for s, e, label in segments)


def format_bass(segments):
    return "".join(f"{s:.6f} {e:.6f} {pitch}\n" for s, e, pitch in segments)


def format_beats(beats):
    return "".join(f"{t:.6f} {position}\n" for t, position in beats)
