"""Songs as whole sequences: loading the cached inputs with their targets, grouping songs of
similar length into batches, and transposition as augmentation."""

import os

import numpy as np
import torch

from .targets import PITCH_CLASSES, rotate, song_targets, song_tones
from .tuning import BINS_PER_SEMITONE, FILL, shift_bins

# Sort keys are jittered by up to this fraction of the length so batches differ per epoch.
LENGTH_JITTER = 0.1


class Song:
    """One song: network input (frames, 180) after the tuning shift, targets (frames, 24) and
    optionally the chord_tones marks of its treble (frames, 12)."""

    def __init__(self, song_id, inputs, targets, tones=None):
        self.id, self.inputs, self.targets, self.tones = song_id, inputs, targets, tones

    def __len__(self):
        return len(self.inputs)


def load_songs(features_dir, data_dir, ids=None, no_chord=0.0, lead=0.0):
    """Every cached song of features_dir (or the given ids) with targets from data_dir; no_chord
    is the target of every output while no chord plays, lead how far after each frame's centre
    the labels are read."""
    if ids is None:
        ids = sorted(name[:-4] for name in os.listdir(features_dir) if name.endswith(".npy"))
    songs = []
    for song_id in ids:
        inputs = np.load(os.path.join(features_dir, song_id + ".npy"))
        stem = os.path.join(data_dir, song_id)
        songs.append(Song(song_id, inputs, song_targets(len(inputs), stem, no_chord, lead),
                          song_tones(len(inputs), stem, lead)))
    return songs


def transpose(inputs, targets, semitones):
    """A song moved up by whole semitones: input bins up by three per semitone, targets
    rotated; bins pushed in at the edge get the value of silence."""
    return shift_bins(inputs, -BINS_PER_SEMITONE * semitones), rotate(targets, semitones)


def batches(songs, frames_per_batch, rng):
    """Lists of song indices, songs of similar length together, at most frames_per_batch
    padded frames each (a longer song forms a batch of its own); in random order."""
    lengths = np.array([len(s) for s in songs], dtype=float)
    keys = lengths * (1.0 + LENGTH_JITTER * rng.random(len(songs)))
    groups, current, longest = [], [], 0
    for i in np.argsort(keys):
        longest_after = max(longest, len(songs[i]))
        if current and longest_after * (len(current) + 1) > frames_per_batch:
            groups.append(current)
            current, longest_after = [], len(songs[i])
        current.append(int(i))
        longest = longest_after
    if current:
        groups.append(current)
    rng.shuffle(groups)
    return groups


def collate(songs, semitones=None, tones=False):
    """Padded tensors of a batch: inputs (B, T, 180), targets (B, T, 24), mask (B, T) with 1 on
    real frames; padding reads as silence. semitones: a transposition per song, or None. With
    tones, also the songs' treble marks (B, T, 12), moved with the targets, 0 on padding."""
    frames = max(len(s) for s in songs)
    bands = songs[0].inputs.shape[1]
    x = np.full((len(songs), frames, bands), FILL, dtype=np.float32)
    y = np.zeros((len(songs), frames, 2 * PITCH_CLASSES), dtype=np.float32)
    mask = np.zeros((len(songs), frames), dtype=np.float32)
    marks = np.zeros((len(songs), frames, PITCH_CLASSES), dtype=np.float32) if tones else None
    for b, song in enumerate(songs):
        inputs, targets = song.inputs, song.targets
        shift = int(semitones[b]) if semitones is not None else 0
        if shift:
            inputs, targets = transpose(inputs, targets, shift)
        x[b, :len(song)], y[b, :len(song)], mask[b, :len(song)] = inputs, targets, 1.0
        if tones:
            marks[b, :len(song)] = np.roll(song.tones, shift, axis=-1)
    if tones:
        return torch.from_numpy(x), torch.from_numpy(y), torch.from_numpy(mask), torch.from_numpy(marks)
    return torch.from_numpy(x), torch.from_numpy(y), torch.from_numpy(mask)
