#!/usr/bin/python3
"""Trains the chroma network on cached song features and exports the best epoch.

    /usr/bin/python3 -m tools.train.train --train data/train --valid data/valid \
        --features data/features --out resources/models/chroma_model.json

--train and --valid take several song folders (data/train data/jazz_train); each folder's
features are cached in the sub-folder of --features named after it, so the names must differ.

Whole songs are the sequences; songs of similar length share a batch, padded with silence and
masked out of the loss. Binary cross-entropy over the 24 outputs, Adam, fixed seeds. After every
epoch the validation songs are scored frame by frame; the epoch with the best score is kept and
exported.
"""

import argparse
import os
import time

import numpy as np
import torch
import torch.nn.functional as F

from .dataset import batches, collate, load_songs
from .network import ChromaNet, FastChroma, export_chroma, initial_weights, keras_initialise, \
    set_dropout
from .targets import ADDED_TONE, BASS, SIXTH_TONE, TREBLE, TRIAD_SEVENTH, chord_frames

THREADS = 8
# Padded frames per batch: about four one-minute songs; more updates per hour of audio
# matter more here than larger batches.
FRAMES_PER_BATCH = 2400
LEARNING_RATE = 3e-3
# Dropout rate while training. The model keeps its declared rate of 0.5 (inert at inference);
# at 0.5 the network needs several times more updates to leave its first plateau.
TRAINING_DROPOUT = 0.2
# The rate falls along a cosine to this fraction of the start by the last epoch.
FINAL_RATE_FRACTION = 0.05
# Songs are transposed by a random whole number of semitones in this range while training;
# further moves push low bass notes out of the 180 bins.
MAX_TRANSPOSE = 2
# Target of all 24 outputs while no chord plays. The decoder scores only the shape of a frame
# (its outputs over their norm), and a flat frame is what it reads as "N"; all-zero targets
# leave the shape of the tiny outputs to chance, and release tails then decode as the chord.
NO_CHORD_TARGET = 1.0
# Labels are read this many seconds after each network frame's centre: half a chroma frame
# (551 / 5512 / 2 s). A decoded run starts at the first chroma frame of its chord, so with labels
# read at the centre every chord change came out 24 ms late on the median; with the lead the
# changes land on time (-3 ms) and the validation majmin recall rises from 0.899 to 0.902.
TARGET_LEAD = 0.025
# A chroma output counts as "on" above this value when scoring the treble.
ON_THRESHOLD = 0.5
# Weight of the treble outputs' "on" targets in the loss (1: plain cross-entropy). The decoder's
# binary templates, with the bass template scaled by the treble norm, prefer the triad to a
# seventh chord until the seventh's output nears 0.7, so a network calibrated to 0.5 loses
# sevenths it has heard; a weight w moves an output of posterior p to w p / (w p + 1 - p).
TREBLE_POSITIVE_WEIGHT = 1.0


def masked_bce(output, target, mask, treble_positive_weight=1.0, four_note_positive_weight=None,
               tones=None, seventh_tone_weight=None, triad_seventh_weight=None, sixth_tone_weight=None):
    """Mean binary cross-entropy over the real frames and all 24 outputs; the treble outputs'
    "on" targets weigh treble_positive_weight, or four_note_positive_weight (when given) on
    frames whose chord has four or more pitch classes: the sevenths and sixths can be pushed
    over the decoder's threshold without raising every triad's neighbours. With tones (the
    collated chord_tones marks), seventh_tone_weight is the weight of only the tone that makes a
    four-note chord more than its triad, sixth_tone_weight (default: the seventh tone's) that of a
    six chord's sixth, and triad_seventh_weight that of the "off" targets a minor and major
    seventh above a triad's root, so the triads are not pulled along."""
    weight = None
    if treble_positive_weight != 1.0 or four_note_positive_weight is not None:
        treble = target[..., TREBLE]
        positive = torch.full_like(treble[..., :1], treble_positive_weight)
        if four_note_positive_weight is not None:
            four_notes = (treble > 0.5).sum(dim=-1, keepdim=True) >= 4
            positive = torch.where(four_notes, torch.full_like(positive, four_note_positive_weight), positive)
        weight = torch.ones_like(target)
        weight[..., TREBLE] += (positive - 1.0) * treble
    if tones is not None:
        weight = torch.ones_like(target) if weight is None else weight
        sixth_tone_weight = seventh_tone_weight if sixth_tone_weight is None else sixth_tone_weight
        for mark, mark_weight in ((ADDED_TONE, seventh_tone_weight), (SIXTH_TONE, sixth_tone_weight),
                                  (TRIAD_SEVENTH, triad_seventh_weight)):
            if mark_weight is not None:
                weight[..., TREBLE] = torch.where(tones == mark, torch.full_like(tones, mark_weight),
                                                  weight[..., TREBLE])
    loss = F.binary_cross_entropy(output, target, weight=weight, reduction="none").mean(dim=-1)
    return (loss * mask).sum() / mask.sum()


def frame_scores(output, target):
    """(bass hits, bass frames, treble hits, chord frames) of one song's (frames, 24) arrays:
    the bass is right when its largest output is the lowest note; the treble when exactly the
    chord's pitch classes are on. Frames without a note or chord are not counted."""
    chords = chord_frames(target)
    bass_frames = chords & (target[:, BASS] > 0.5).any(axis=1)
    bass_hits = (output[:, BASS].argmax(axis=1) == target[:, BASS].argmax(axis=1)) & bass_frames
    treble_hits = ((output[:, TREBLE] > ON_THRESHOLD) == (target[:, TREBLE] > 0.5)).all(axis=1)
    return (int(bass_hits.sum()), int(bass_frames.sum()),
            int((treble_hits & chords).sum()), int(chords.sum()))


def validate(model, songs, frames_per_batch):
    """Validation loss, bass accuracy and treble accuracy (fractions of frames)."""
    model.eval()
    totals, loss_sum, frames = np.zeros(4), 0.0, 0
    with torch.no_grad():
        order = sorted(range(len(songs)), key=lambda i: len(songs[i]))
        group = max(1, frames_per_batch // max(len(s) for s in songs))
        for start in range(0, len(order), group):
            batch = [songs[i] for i in order[start:start + group]]
            x, y, mask = collate(batch)
            out = model(x)
            loss_sum += float(masked_bce(out, y, mask)) * float(mask.sum())
            frames += int(mask.sum())
            for b, song in enumerate(batch):
                totals += frame_scores(out[b, :len(song)].numpy(), song.targets)
    return loss_sum / frames, totals[0] / max(totals[1], 1), totals[2] / max(totals[3], 1)


def train(train_songs, valid_songs, epochs, seed, checkpoint, frames_per_batch=FRAMES_PER_BATCH,
          learning_rate=LEARNING_RATE, max_transpose=MAX_TRANSPOSE, dropout=TRAINING_DROPOUT,
          max_minutes=None, first_epoch=1, initial=None, log=print,
          treble_positive_weight=TREBLE_POSITIVE_WEIGHT, four_note_positive_weight=None,
          seventh_tone_weight=None, triad_seventh_weight=None, sixth_tone_weight=None):
    """Trains a ChromaNet, fresh or from the weights in the file initial (a checkpoint of this
    script or an exported model); returns it with the weights of its best validation epoch. first_epoch > 1 continues a run that stopped early,
    with the learning rate where that run's schedule had brought it."""
    torch.manual_seed(seed)
    rng = np.random.default_rng(seed + first_epoch - 1)
    net = keras_initialise(ChromaNet(seed=seed))
    if initial:
        initial_weights(net, initial)
    declared = set_dropout(net, dropout)
    model = FastChroma(net)
    optimizer = torch.optim.Adam(net.parameters(), lr=learning_rate)
    steps_per_epoch = len(batches(train_songs, frames_per_batch, np.random.default_rng(0)))
    total_steps = max(1, epochs * steps_per_epoch)
    done = (first_epoch - 1) * steps_per_epoch
    schedule = torch.optim.lr_scheduler.LambdaLR(optimizer, lambda step: FINAL_RATE_FRACTION + (
        1 - FINAL_RATE_FRACTION) * 0.5 * (1 + np.cos(np.pi * min(done + step, total_steps) / total_steps)))
    with_tones = any(w is not None for w in (seventh_tone_weight, triad_seventh_weight, sixth_tone_weight))
    best = -1.0
    deadline = time.time() + 60 * max_minutes if max_minutes else None
    for epoch in range(first_epoch, epochs + 1):
        started = time.time()
        model.train()
        loss_sum, frames = 0.0, 0
        for group in batches(train_songs, frames_per_batch, rng):
            semitones = rng.integers(-max_transpose, max_transpose + 1, len(group))
            x, y, mask, *tones = collate([train_songs[i] for i in group], semitones, with_tones)
            optimizer.zero_grad()
            loss = masked_bce(model(x), y, mask, treble_positive_weight, four_note_positive_weight,
                              *tones, seventh_tone_weight, triad_seventh_weight, sixth_tone_weight)
            loss.backward()
            optimizer.step()
            schedule.step()
            loss_sum += float(loss) * float(mask.sum())
            frames += int(mask.sum())
        valid_loss, bass, treble = validate(model, valid_songs, frames_per_batch)
        score = 0.5 * (bass + treble)
        took = time.time() - started
        log(f"epoch {epoch:3d}: train loss {loss_sum / frames:.4f}, valid loss {valid_loss:.4f}, "
            f"bass {bass:.3f}, treble {treble:.3f}, {took:.0f} s ({frames / took:.0f} frames/s)")
        if score > best:
            best = score
            torch.save(net.state_dict(), checkpoint)
        if deadline and time.time() + took > deadline:
            log(f"stopping: another epoch would end after the {max_minutes} min budget")
            break
    net.load_state_dict(torch.load(checkpoint))
    set_dropout(net, declared)
    net.eval()
    return net


def feature_folders(features, data_dirs):
    """(features sub-folder, song folder) of each song folder: the sub-folder is named after the
    song folder, so two song folders of one name would share a cache and are refused."""
    names = [os.path.basename(os.path.normpath(d)) for d in data_dirs]
    if len(set(names)) != len(names):
        raise ValueError(f"song folders need different names, got {names}")
    return [(os.path.join(features, name), d) for name, d in zip(names, data_dirs)]


def load_folders(features, data_dirs, no_chord, lead):
    """The cached songs of every folder, folder after folder."""
    songs = []
    for features_dir, data_dir in feature_folders(features, data_dirs):
        songs += load_songs(features_dir, data_dir, no_chord=no_chord, lead=lead)
    return songs


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--train", required=True, nargs="+",
                        help="folders of generated training songs")
    parser.add_argument("--valid", required=True, nargs="+",
                        help="folders of generated validation songs (pooled to pick the epoch)")
    parser.add_argument("--features", required=True,
                        help="feature cache with one sub-folder per song folder, named after it")
    parser.add_argument("--out", required=True, help="model file to write")
    parser.add_argument("--epochs", type=int, default=18)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--frames-per-batch", type=int, default=FRAMES_PER_BATCH)
    parser.add_argument("--learning-rate", type=float, default=LEARNING_RATE)
    parser.add_argument("--max-transpose", type=int, default=MAX_TRANSPOSE,
                        help="largest random transposition in semitones (0: none)")
    parser.add_argument("--dropout", type=float, default=TRAINING_DROPOUT,
                        help="dropout rate while training (the exported model keeps 0.5)")
    parser.add_argument("--no-chord-target", type=float, default=NO_CHORD_TARGET,
                        help="target of every output while no chord plays")
    parser.add_argument("--target-lead", type=float, default=TARGET_LEAD,
                        help="read the labels this many seconds after each frame's centre")
    parser.add_argument("--max-minutes", type=float,
                        help="stop after the epoch that would make the next one end past this")
    parser.add_argument("--first-epoch", type=int, default=1,
                        help="continue a stopped run at this epoch (with --initial)")
    parser.add_argument("--initial",
                        help="weights to start from: a checkpoint of this script or an exported "
                             "model such as resources/models/chroma_model.json (fine-tuning)")
    parser.add_argument("--treble-positive-weight", type=float, default=TREBLE_POSITIVE_WEIGHT,
                        help="loss weight of the treble outputs' \"on\" targets (1: plain)")
    parser.add_argument("--four-note-positive-weight", type=float,
                        help="loss weight of the treble \"on\" targets of chords with four or more "
                             "pitch classes (default: the treble weight)")
    parser.add_argument("--seventh-tone-positive-weight", type=float,
                        help="loss weight of the treble \"on\" target of only the tone(s) that make "
                             "a four-note chord more than its triad (the seventh, the sixth)")
    parser.add_argument("--sixth-tone-positive-weight", type=float,
                        help="that weight for the sixth of a six chord (default: the seventh "
                             "tone's; the treble weight when neither is given)")
    parser.add_argument("--triad-seventh-negative-weight", type=float,
                        help="loss weight of the treble \"off\" targets a minor and major seventh "
                             "above the root of a major or minor triad")
    parser.add_argument("--checkpoint", help="best weights so far (default: beside the features)")
    parser.add_argument("--threads", type=int, default=THREADS, help="torch threads")
    args = parser.parse_args(argv)
    torch.set_num_threads(args.threads)
    try:
        feature_folders(args.features, args.train + args.valid)
    except ValueError as e:
        parser.error(str(e))

    started = time.time()
    train_songs = load_folders(args.features, args.train, args.no_chord_target, args.target_lead)
    valid_songs = load_folders(args.features, args.valid, args.no_chord_target, args.target_lead)
    hours = sum(len(s) for s in train_songs) / 36000.0
    print(f"{len(train_songs)} training songs ({hours:.1f} h), {len(valid_songs)} validation songs",
          flush=True)
    checkpoint = args.checkpoint or os.path.join(args.features, "chroma_best.pt")
    net = train(train_songs, valid_songs, args.epochs, args.seed, checkpoint,
                args.frames_per_batch, args.learning_rate, args.max_transpose, args.dropout,
                args.max_minutes, args.first_epoch, args.initial, log=lambda line: print(line, flush=True),
                treble_positive_weight=args.treble_positive_weight,
                four_note_positive_weight=args.four_note_positive_weight,
                seventh_tone_weight=args.seventh_tone_positive_weight,
                triad_seventh_weight=args.triad_seventh_negative_weight,
                sixth_tone_weight=args.sixth_tone_positive_weight)
    export_chroma(net, args.out, seed=args.seed)
    print(f"wrote {args.out} after {(time.time() - started) / 60:.1f} min", flush=True)


if __name__ == "__main__":
    main()
