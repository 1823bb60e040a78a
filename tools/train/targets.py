"""Per-frame training targets from a song's chord (.lab) and lowest-note (.bass) labels.

Network frame t is centred on converted sample t x 551 at 5512 Hz, i.e. on t x 551 / 5512 s
of the recording; the labels are read at that instant, or a lead later (a network trained so
anticipates changes by the lead). Columns 0-11: the lowest sounding note's pitch class, one-hot;
12-23: the chord's pitch classes, multi-hot; every output no_chord while the chord is "N".
"""

import numpy as np
import mir_eval

HOP_SAMPLES = 551
ANALYSIS_RATE_HZ = 5512
PITCH_CLASSES = 12
OUTPUTS = 2 * PITCH_CLASSES
BASS = slice(0, PITCH_CLASSES)
TREBLE = slice(PITCH_CLASSES, OUTPUTS)
NO_NOTE = -1
# Intervals above the root that a triad can hold: root, minor and major third, the three fifths.
TRIAD_INTERVALS = (0, 3, 4, 6, 7, 8)
# The minor and major seventh above the root: what a triad is misread with.
SEVENTH_INTERVALS = (10, 11)
# Marks of chord_tones: a four-note chord's tone beyond its triad (on), the sixth of a six chord
# (on; the relative minor seventh's tones, so apart), a seventh above a triad's root (off).
ADDED_TONE, SIXTH_TONE, TRIAD_SEVENTH = 1, 2, -1
SIXTH, PERFECT_FIFTH = 9, 7
MAJOR_MINOR_TRIADS = ({0, 4, 7}, {0, 3, 7})


def frame_times(frames):
    """Centre of each network frame in seconds."""
    return np.arange(frames) * HOP_SAMPLES / ANALYSIS_RATE_HZ


def read_segments(path):
    """[(start s, end s, text)] of a whitespace-separated label file."""
    segments = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields:
                segments.append((float(fields[0]), float(fields[1]), fields[2]))
    return segments


def chord_pitch_classes(label):
    """12 zeros and ones: the absolute pitch classes of a Harte label; all zero for N or X."""
    root, intervals, _bass = mir_eval.chord.encode(label, reduce_extended_chords=True)
    if root < 0:
        return np.zeros(PITCH_CLASSES, dtype=np.float32)
    return np.roll(intervals.astype(np.float32), root)


def chord_tones(label):
    """12 marks of a Harte label: ADDED_TONE at the pitch classes that make a chord of four or
    more pitch classes more than its triad (the seventh), SIXTH_TONE instead at a major sixth
    over a perfect fifth (not a diminished seventh), TRIAD_SEVENTH at the minor and major
    seventh above the root of a major or minor triad, 0 elsewhere and for N or X."""
    root, intervals, _bass = mir_eval.chord.encode(label, reduce_extended_chords=True)
    tones = np.zeros(PITCH_CLASSES, dtype=np.int8)
    if root < 0:
        return tones
    present = set(int(i) for i in np.nonzero(intervals)[0])
    if len(present) >= 4:
        for interval in present - set(TRIAD_INTERVALS):
            sixth = interval == SIXTH and PERFECT_FIFTH in present
            tones[(root + interval) % PITCH_CLASSES] = SIXTH_TONE if sixth else ADDED_TONE
    elif present in MAJOR_MINOR_TRIADS:
        for interval in SEVENTH_INTERVALS:
            tones[(root + interval) % PITCH_CLASSES] = TRIAD_SEVENTH
    return tones


def _lookup(segments, times):
    """Index of the segment holding each time (start <= t < end), -1 outside every segment."""
    starts = np.array([s for s, _, _ in segments])
    ends = np.array([e for _, e, _ in segments])
    index = np.searchsorted(starts, times, side="right") - 1
    inside = (index >= 0) & (times < ends[np.clip(index, 0, None)])
    return np.where(inside, index, -1)


def build_targets(frames, chord_segments, bass_segments, no_chord=0.0, lead=0.0):
    """(frames, 24) float32 targets for the given label segments, read lead seconds after each
    frame's centre; every output of a frame without a chord is no_chord."""
    times = frame_times(frames) + lead
    targets = np.zeros((frames, OUTPUTS), dtype=np.float32)
    chord_rows = np.array([chord_pitch_classes(label) for _, _, label in chord_segments]
                          + [np.zeros(PITCH_CLASSES, dtype=np.float32)])
    targets[:, TREBLE] = chord_rows[_lookup(chord_segments, times)]
    notes = np.array([int(n) for _, _, n in bass_segments] + [NO_NOTE])
    note = notes[_lookup(bass_segments, times)]
    sounding = (note != NO_NOTE) & targets[:, TREBLE].any(axis=1)
    targets[np.nonzero(sounding)[0], note[sounding] % PITCH_CLASSES] = 1.0
    targets[~targets[:, TREBLE].any(axis=1)] = no_chord
    return targets


def build_tones(frames, chord_segments, lead=0.0):
    """(frames, 12) int8 chord_tones marks of the chord read lead seconds after each frame's
    centre; 0 where no chord plays."""
    rows = np.array([chord_tones(label) for _, _, label in chord_segments]
                    + [np.zeros(PITCH_CLASSES, dtype=np.int8)])
    return rows[_lookup(chord_segments, frame_times(frames) + lead)]


def song_targets(frames, stem, no_chord=0.0, lead=0.0):
    """Targets for the song whose labels are stem + '.lab' and stem + '.bass'."""
    return build_targets(frames, read_segments(stem + ".lab"), read_segments(stem + ".bass"),
                         no_chord, lead)


def song_tones(frames, stem, lead=0.0):
    """build_tones of the song whose chord labels are stem + '.lab'."""
    return build_tones(frames, read_segments(stem + ".lab"), lead)


def chord_frames(targets):
    """Frames that carry a chord: some but not all treble outputs on."""
    on = targets[..., TREBLE] > 0.5
    return on.any(axis=-1) & ~on.all(axis=-1)


def rotate(targets, semitones):
    """Targets of the song transposed up by the given semitones."""
    out = np.empty_like(targets)
    out[..., BASS] = np.roll(targets[..., BASS], semitones, axis=-1)
    out[..., TREBLE] = np.roll(targets[..., TREBLE], semitones, axis=-1)
    return out
