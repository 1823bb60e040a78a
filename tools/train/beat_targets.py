"""Per-frame targets of the beat network from a song's beat labels (.beats).

Feature frame t is centred on t x 10 ms of the recording, and the decoder reports a beat at the
frame it puts it on, so a beat at time b belongs to frame round(100 b). Columns as the network
outputs them: 0 a beat that is not a downbeat, 1 a downbeat, 2 no beat.

Beat frames are rare (two in a hundred at 120 BPM); widening gives the frames next to a beat
part of its class, so a prediction one frame off is not punished as a miss.
"""

import numpy as np

FRAMES_PER_SECOND = 100
BEAT, DOWNBEAT, NO_BEAT = 0, 1, 2
CLASSES = 3


def read_beats(path):
    """(n, 2) array of (time in s, number in bar) from a '<time> <number>' file."""
    beats = np.loadtxt(path, ndmin=2, dtype=np.float64)
    if beats.size == 0:
        return np.zeros((0, 2))
    if beats.shape[1] < 2:
        raise ValueError(f"{path}: expected time and number in bar on every line")
    return beats[:, :2]


def beat_classes(frames, beats):
    """Class per frame (int8): BEAT, DOWNBEAT or NO_BEAT. Beats outside the frames are
    dropped; number 1 is a downbeat."""
    classes = np.full(frames, NO_BEAT, dtype=np.int8)
    index = np.rint(beats[:, 0] * FRAMES_PER_SECOND).astype(np.int64)
    inside = (index >= 0) & (index < frames)
    classes[index[inside]] = np.where(beats[inside, 1] == 1, DOWNBEAT, BEAT)
    return classes


def widened_targets(classes, widen=1, neighbour=0.5, decay=1.0):
    """(frames, 3) float32 soft targets: one-hot at every frame, and a frame k <= `widen`
    frames away from a beat takes neighbour x decay^(k - 1) of that beat's class (the rest no
    beat), unless it is a beat itself; between two beats the nearer one's claim wins."""
    frames = len(classes)
    targets = np.zeros((frames, CLASSES), dtype=np.float32)
    targets[np.arange(frames), classes] = 1.0
    beat_frames = np.nonzero(classes != NO_BEAT)[0]
    for offset in range(1, widen + 1):
        share = neighbour * decay ** (offset - 1)
        for shifted in (beat_frames - offset, beat_frames + offset):
            ok = (shifted >= 0) & (shifted < frames)
            near, source = shifted[ok], beat_frames[ok]
            free = classes[near] == NO_BEAT
            near, source = near[free], source[free]
            # A frame already claimed by a nearer beat keeps that claim; equal claims keep one.
            keep = targets[near, NO_BEAT] > 1.0 - share
            near, source = near[keep], source[keep]
            targets[near] = 0.0
            targets[near, classes[source]] = share
            targets[near, NO_BEAT] = 1.0 - share
    return targets
