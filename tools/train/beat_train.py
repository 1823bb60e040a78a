#!/usr/bin/python3
"""Trains the beat network on cached song features, calibrates it and exports the best epoch.

    /usr/bin/python3 -m tools.train.beat_train --train data/beats/train --valid data/beats/valid \
        --tune data/beats/tune --features data/beats/features \
        --out resources/models/beat_model.json

Features: <features>/<split>/<id>.npy as tools.train.beat_features caches them; labels:
<split>/<id>.beats. Training runs on excerpts of the songs (new cut points every epoch) with a
cross-entropy against widened targets, in several worker processes that average their
gradients every step. Every few epochs the whole validation and tuning songs are scored: by
peak picking (beat and downbeat F-measure, 70 ms) and, when it is built, by the tracker's own
decoder. The best epoch on the tuning songs (the validation songs without them) is then
calibrated on their frames (a temperature and per-class offsets, folded into the output layer)
so that its outputs are frame probabilities, tuned for the decoder, and exported.
"""

import argparse
import copy
import json
import math
import os
import tempfile
import time
import warnings
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass

import mir_eval
import numpy as np
import torch
import torch.nn.functional as F

from tools.eval.beat_scoring import TOLERANCE_S, score_song, song_sounded_share

from .beat_features import FEATURES
from .beat_targets import BEAT, CLASSES, DOWNBEAT, FRAMES_PER_SECOND, NO_BEAT, beat_classes, \
    read_beats, widened_targets
from . import beat_decode, fast_lstm
from .network import export, keras_initialise, load, models

# The LSTMs' steps are small matrix products that gain little from threads: one thread per
# worker process, and as many workers as cores.
WORKERS = min(8, os.cpu_count() or 1)
EXCERPT_FRAMES = 1000
# Per worker and step. A step's time is mostly the LSTMs' per-frame overhead, nearly the same
# for 8 and for 32 excerpts, so large batches cost little.
EXCERPTS_PER_BATCH = 32
# Epochs between two validations (an epoch is only a dozen steps with large batches).
VALIDATE_EVERY = 5
LEARNING_RATE = 3e-3
FINAL_RATE_FRACTION = 0.05
# LSTM gradients spike now and then; clipping keeps one batch from undoing the rest.
CLIP_NORM = 1.0
WIDEN = 1
NEIGHBOUR = 0.5
DECAY = 1.0
# Loss weight of frames whose target holds a beat (1: none; the calibration removes the
# prior shift a weight brings, as it removes the widening's).
BEAT_WEIGHT = 1.0
# Peak picking for the validation score: a beat is a frame whose beat activation is the
# largest within this many frames either side and above the threshold.
PEAK_RADIUS = 7
THRESHOLDS = (0.1, 0.2, 0.3, 0.4, 0.5)
# The calibration's temperature stays within exp(-3) .. exp(3).
MAX_LOG_TEMPERATURE = 3.0
# Offsets tried for the beat and downbeat columns when tuning for the decoder.
OFFSET_GRID = (-1.0, -0.5, 0.0, 0.5, 1.0, 1.5, 2.0, 3.0)
# Temperatures tried with them: above 1 the peaks widen, which the decoder needs between
# the whole frame counts of its tempo grid (a 120 BPM song falls between 49 and 51).
TEMPERATURES = (0.7, 1.0, 1.5, 2.0, 3.0)
# Inputs are standardised per feature while training (the log bands and their differences
# spread from 0.01 to 0.5); the smallest scale keeps the folded input weights moderate.
MIN_FEATURE_SCALE = 0.02
# Every n-th frame of the training songs goes into the feature statistics.
STATISTICS_STRIDE = 10


class Song:
    """Features (frames, 320), soft targets (frames, 3), exact classes (frames,) and the
    labelled beats (n, 2) of one song."""

    def __init__(self, song_id, inputs, beats, widen=WIDEN, neighbour=NEIGHBOUR, decay=DECAY):
        self.id, self.inputs, self.beats = song_id, inputs, beats
        self.classes = beat_classes(len(inputs), beats)
        self.targets = widened_targets(self.classes, widen, neighbour, decay)

    def __len__(self):
        return len(self.inputs)


def cached_ids(features_dir):
    return sorted(name[:-4] for name in os.listdir(features_dir) if name.endswith(".npy"))


def load_songs(features_dir, data_dir, widen=WIDEN, neighbour=NEIGHBOUR, decay=DECAY,
               mmap=False, keep=None):
    """Every cached song of features_dir (or those of them in keep) with its labels from
    data_dir. mmap: map the cache files instead of reading them, so worker processes share one
    copy in the page cache. The inputs stay in the cache's precision; batches and predictions
    are float32."""
    ids = [i for i in cached_ids(features_dir) if keep is None or i in keep]
    songs = []
    for song_id in ids:
        path = os.path.join(features_dir, song_id + ".npy")
        inputs = np.load(path, mmap_mode="r" if mmap else None, allow_pickle=False)
        if inputs.dtype not in (np.float16, np.float32) or inputs.ndim != 2 \
                or inputs.shape[1] != FEATURES:
            raise ValueError(f"{path}: not a (frames, {FEATURES}) float32 or float16 cache")
        songs.append(Song(song_id, inputs, read_beats(os.path.join(data_dir, song_id + ".beats")),
                          widen, neighbour, decay))
    return songs


def excerpts(songs, length, rng):
    """(song index, first frame, end frame) of excerpts covering every song once, cut at a
    random offset per song; a song's first and last excerpts may be shorter. Random order."""
    cuts = []
    for i, song in enumerate(songs):
        start = -int(rng.integers(0, length)) if len(song) > length else 0
        while start < len(song):
            cuts.append((i, max(start, 0), min(start + length, len(song))))
            start += length
    return [cuts[k] for k in rng.permutation(len(cuts))]


class Standardisation:
    """Per-feature (x - mean) / scale, with the statistics of the training songs. The network
    trains on standardised inputs; fold_standardisation moves the mapping into its first layer
    before export, so the exported model reads the tracker's features as they are."""

    def __init__(self, mean, scale):
        self.mean = np.asarray(mean, dtype=np.float32)
        self.scale = np.asarray(scale, dtype=np.float32)

    @classmethod
    def of(cls, songs, stride=STATISTICS_STRIDE):
        total = np.zeros(FEATURES)
        squares = np.zeros(FEATURES)
        count = 0
        for song in songs:
            x = np.asarray(song.inputs[::stride], dtype=np.float64)
            total += x.sum(axis=0)
            squares += (x * x).sum(axis=0)
            count += len(x)
        mean = total / max(count, 1)
        std = np.sqrt(np.maximum(squares / max(count, 1) - mean * mean, 0.0))
        return cls(mean, np.maximum(std, MIN_FEATURE_SCALE))

    def __call__(self, x):
        return (x - self.mean) / self.scale


def _input_weights(net):
    """(input weights, input bias) of both directions of the first LSTM."""
    lstm = net.layers[0].lstm
    return [(getattr(lstm, "weight_ih" + suffix), getattr(lstm, "bias_ih" + suffix))
            for suffix in ("_l0", "_l0_reverse")]


def fold_standardisation(net, standardisation):
    """Makes the first LSTM read raw features: W (x - m) / s + b = (W / s) x + (b - W m / s)."""
    scale = torch.from_numpy(standardisation.scale)
    mean = torch.from_numpy(standardisation.mean)
    with torch.no_grad():
        for weight, bias in _input_weights(net):
            weight /= scale
            bias.sub_(weight @ mean)


def unfold_standardisation(net, standardisation):
    """The inverse of fold_standardisation: a network that reads raw features (an exported
    model) made to read standardised ones, computing the same outputs."""
    scale = torch.from_numpy(standardisation.scale)
    mean = torch.from_numpy(standardisation.mean)
    with torch.no_grad():
        for weight, bias in _input_weights(net):
            bias.add_(weight @ mean)
            weight *= scale


def initial_weights(net, path, standardisation):
    """Loads the weights to start from: a checkpoint of save_checkpoint (trained on the same
    standardisation: the statistics come from the same training songs) or an exported model
    file, which reads raw features and is made to read standardised ones."""
    if path.endswith(".json"):
        with open(path) as f:
            load.load_weights(net, json.load(f))
        unfold_standardisation(net, standardisation)
    else:
        net.load_state_dict(torch.load(path)["net"])


def collate(songs, cuts, standardisation=None):
    """Batch tensors: inputs (B, T, 320) padded with zeros (the features of silence), then
    standardised when given, soft targets (B, T, 3), mask (B, T) with 1 on real frames."""
    longest = max(end - start for _, start, end in cuts)
    x = np.zeros((len(cuts), longest, FEATURES), dtype=np.float32)
    y = np.zeros((len(cuts), longest, CLASSES), dtype=np.float32)
    mask = np.zeros((len(cuts), longest), dtype=np.float32)
    for b, (i, start, end) in enumerate(cuts):
        n = end - start
        x[b, :n] = songs[i].inputs[start:end]
        y[b, :n] = songs[i].targets[start:end]
        mask[b, :n] = 1.0
    if standardisation is not None:
        x = standardisation(x)
    return torch.from_numpy(x), torch.from_numpy(y), torch.from_numpy(mask)


def logits(net, x, fast=False):
    """The output layer's values before its softmax; fast: through fast_lstm's recurrence
    (the same values, several times faster to train on a CPU)."""
    for layer in net.layers[:-1]:
        x = fast_lstm.bidirectional(layer, x) if fast and fast_lstm.supported(layer) else layer(x)
    return net.layers[-1].layer.linear(x)


class Logits(torch.nn.Module):
    """The network up to its softmax, as a module (what the gradient averaging wraps)."""

    def __init__(self, net):
        super().__init__()
        self.net = net

    def forward(self, x):
        return logits(self.net, x, fast=True)


def soft_cross_entropy(z, targets, mask, beat_weight=1.0):
    """Mean cross-entropy of logits z against soft targets over the real frames; frames whose
    target holds a beat weigh beat_weight."""
    loss = -(targets * F.log_softmax(z, dim=-1)).sum(dim=-1)
    weight = mask * (1.0 + (beat_weight - 1.0) * (1.0 - targets[..., NO_BEAT]))
    return (loss * weight).sum() / weight.sum()


def anchored_loss(z, targets, mask, anchored=None, reference_z=None, weight=0.0,
                  beat_weight=1.0):
    """The cross-entropy against the targets plus `weight` times the cross-entropy of z against
    the starting network's outputs (reference_z, logits of the anchored excerpts only) over the
    real frames of the excerpts marked in `anchored` (B,): it keeps the network near what it
    read on those songs while the others teach it."""
    loss = soft_cross_entropy(z, targets, mask, beat_weight)
    if weight <= 0 or anchored is None or not bool(anchored.any()):
        return loss
    kept = F.softmax(reference_z, dim=-1)
    return loss + weight * soft_cross_entropy(z[anchored], kept, mask[anchored])


def predict(net, song, standardisation=None):
    """(frames, 3) log-probabilities of a whole song."""
    x = np.array(song.inputs, dtype=np.float32)
    if standardisation is not None:
        x = standardisation(x)
    with torch.no_grad():
        x = torch.from_numpy(x)[None]
        return F.log_softmax(logits(net, x, fast=True), dim=-1)[0].numpy()


def pick_peaks(activation, threshold, radius=PEAK_RADIUS):
    """Frames where the activation is the largest within `radius` frames and above threshold."""
    padded = np.pad(activation, radius, constant_values=-np.inf)
    windows = np.lib.stride_tricks.sliding_window_view(padded, 2 * radius + 1)
    return np.nonzero((activation >= windows.max(axis=1)) & (activation > threshold))[0]


def peak_scores(probabilities, beats, thresholds=THRESHOLDS):
    """(thresholds, 2) beat and downbeat F-measures (70 ms) of peak picking: beats from the
    beat-or-downbeat probability, downbeats from the downbeat probability."""
    reference = beats[:, 0]
    reference_down = beats[beats[:, 1] == 1, 0]
    beat_activation = probabilities[:, BEAT] + probabilities[:, DOWNBEAT]
    scores = np.zeros((len(thresholds), 2))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # mir_eval warns about empty beat lists
        for k, threshold in enumerate(thresholds):
            est = pick_peaks(beat_activation, threshold) / FRAMES_PER_SECOND
            est_down = pick_peaks(probabilities[:, DOWNBEAT], threshold) / FRAMES_PER_SECOND
            scores[k] = (mir_eval.beat.f_measure(reference, est, TOLERANCE_S),
                         mir_eval.beat.f_measure(reference_down, est_down, TOLERANCE_S))
    return scores


def decoded_sums(probability_list, songs, decoder):
    """[beat F sum, downbeat F sum, songs with the tempo within 4 %] of the tracker's decoder
    on the songs' (frames, 3) probabilities."""
    sums = np.zeros(3)
    for song, estimate in zip(songs, beat_decode.decode(probability_list, decoder)):
        score = score_song((song.beats[:, 0], song.beats[:, 1].astype(int)), estimate, True)
        sums += (score["beat_f"], score["downbeat_f"], float(score["tempo_ok"]))
    return list(sums)


def validation_sums(net, songs, beat_weight=1.0, standardisation=None, decoder=None):
    """[loss sum, exact-class NLL sum, frames, song count] + the (thresholds x 2) sums of
    peak_scores + the decoded_sums (zeros without a decoder), over the songs."""
    net.eval()
    loss = nll = 0.0
    scores = np.zeros((len(THRESHOLDS), 2))
    probability_list = []
    for song in songs:
        logp = predict(net, song, standardisation)
        loss += float(soft_cross_entropy(torch.from_numpy(logp)[None],
                                         torch.from_numpy(song.targets)[None],
                                         torch.ones(1, len(song)), beat_weight)) * len(song)
        nll -= float(logp[np.arange(len(song)), song.classes].sum())
        probabilities = np.exp(logp)
        scores += peak_scores(probabilities, song.beats)
        if decoder:
            probability_list.append(probabilities)
    decoded = decoded_sums(probability_list, songs, decoder) if decoder else [0.0] * 3
    return ([loss, nll, float(sum(len(s) for s in songs)), float(len(songs))]
            + list(scores.ravel()) + decoded)


@dataclass
class Scores:
    """Means over songs: the loss, the frame NLL against the exact classes, the peak-picked
    beat and downbeat F-measures (each at its best threshold) and the decoder's beat and
    downbeat F-measures and share of songs with the tempo within 4 % (None without it)."""
    loss: float
    nll: float
    peak_beat_f: float
    peak_downbeat_f: float
    beat_f: float = None
    downbeat_f: float = None
    tempo: float = None

    def score(self):
        """What the best epoch is chosen by: the decoder's beat and downbeat F-measures and
        tempo share when there are (an epoch that gets the beats but halves or doubles more
        tempi is not better), else the peak-picked F-measures."""
        if self.beat_f is not None:
            return (self.beat_f + self.downbeat_f + self.tempo) / 3
        return 0.5 * (self.peak_beat_f + self.peak_downbeat_f)

    def text(self):
        line = (f"loss {self.loss:.4f}, frame NLL {self.nll:.4f}, peak-picked beat F "
                f"{self.peak_beat_f:.3f}, downbeat F {self.peak_downbeat_f:.3f}")
        if self.beat_f is not None:
            line += (f"; decoded beat F {self.beat_f:.3f}, downbeat F {self.downbeat_f:.3f}, "
                     f"tempo {self.tempo:.2f}")
        return line


def summarise(sums, decoded=False):
    """Scores from validation sums."""
    loss, nll, frames, count = sums[:4]
    count = max(count, 1)
    peaks = np.array(sums[4:4 + 2 * len(THRESHOLDS)]).reshape(len(THRESHOLDS), 2) / count
    result = Scores(loss / frames, nll / frames, float(peaks[:, 0].max()), float(peaks[:, 1].max()))
    if decoded:
        result.beat_f, result.downbeat_f, result.tempo = (v / count for v in sums[-3:])
    return result


def validate(net, songs, beat_weight=1.0, decoder=None):
    return summarise(validation_sums(net, songs, beat_weight, decoder=decoder), bool(decoder))


def fit_calibration(logp, classes, steps=200):
    """Temperature T and offsets d (d[no beat] = 0) minimising the NLL of
    softmax(logp / T + d) against the exact classes; logp (n, 3) log-probabilities."""
    z = torch.from_numpy(np.asarray(logp, dtype=np.float32))
    target = torch.from_numpy(np.asarray(classes, dtype=np.int64))
    # T = exp(MAX_LOG_TEMPERATURE tanh(u)): bounded, so frames that are nearly separable
    # cannot drive it towards 0.
    u = torch.zeros(1, requires_grad=True)
    offsets = torch.zeros(2, requires_grad=True)
    optimizer = torch.optim.LBFGS([u, offsets], lr=0.5, max_iter=steps,
                                  line_search_fn="strong_wolfe")

    def temperature():
        return torch.exp(MAX_LOG_TEMPERATURE * torch.tanh(u))

    def closure():
        optimizer.zero_grad()
        loss = F.cross_entropy(z / temperature() + torch.cat([offsets, torch.zeros(1)]), target)
        loss.backward()
        return loss

    optimizer.step(closure)
    d = np.zeros(CLASSES)
    d[[BEAT, DOWNBEAT]] = offsets.detach().numpy()
    return float(temperature()), d


def fold_calibration(net, temperature, offsets):
    """Makes the output layer compute softmax(z / T + d) for its logits z."""
    linear = net.layers[-1].layer.linear
    with torch.no_grad():
        linear.weight /= temperature
        linear.bias.copy_(linear.bias / temperature
                          + torch.as_tensor(offsets, dtype=torch.float32))


def calibrate(net, songs):
    """Fits and folds the calibration on the songs; returns (T, d, NLL before, NLL after)."""
    classes = np.concatenate([s.classes for s in songs]).astype(np.int64)
    rows = np.arange(len(classes))
    logp = np.concatenate([predict(net, s) for s in songs])
    temperature, offsets = fit_calibration(logp, classes)
    fold_calibration(net, temperature, offsets)
    after = np.concatenate([predict(net, s) for s in songs])
    return (temperature, offsets, float(-logp[rows, classes].mean()),
            float(-after[rows, classes].mean()))


def shifted(logp, shift):
    """Probabilities softmax(logp + shift) of (frames, 3) log-probabilities."""
    z = logp + shift
    z -= z.max(axis=1, keepdims=True)
    p = np.exp(z)
    return p / p.sum(axis=1, keepdims=True)


def tune_offsets(net, songs, decoder, jobs=WORKERS, grid=OFFSET_GRID, temperatures=TEMPERATURES):
    """The temperature and the beat and downbeat offsets (applied to the output layer's
    logits) under which the tracker's decoder does best on the songs, by the mean of beat and
    downbeat F-measure. The decoder reads the no-beat column against a fixed factor and follows
    tempi between its grid's only at a price, so how sharp the network's peaks are and where
    its odds sit decide between a tempo and its double or half. First the temperature with one
    offset for both beat columns, then the downbeat's own offset. Returns (temperature,
    offsets (3,), scores at the best, scores as the network stands)."""
    logps = [predict(net, s) for s in songs]
    groups = [list(range(k, len(songs), jobs)) for k in range(min(jobs, len(songs)))]
    results = {}

    def evaluate(temperature, beat, down):
        key = (temperature, beat, down)
        if key not in results:
            shift = np.array([beat, down, 0.0])

            def one(group):
                return decoded_sums([shifted(logps[k] / temperature, shift) for k in group],
                                    [songs[k] for k in group], decoder)

            with ThreadPoolExecutor(len(groups)) as pool:
                results[key] = np.sum(list(pool.map(one, groups)), axis=0) / len(songs)
        return results[key]

    def best(keys):
        # Ties go to the smaller change.
        return max(keys, key=lambda k: (evaluate(*k)[0] + evaluate(*k)[1],
                                        -abs(math.log(k[0])) - abs(k[1]) - abs(k[2])))

    temperature, beat, _ = best([(t, o, o) for t in temperatures for o in grid])
    chosen = best([(temperature, beat, beat + o) for o in grid])
    return (chosen[0], np.array([chosen[1], chosen[2], 0.0]), evaluate(*chosen),
            evaluate(1.0, 0.0, 0.0))


@dataclass
class Options:
    """Training settings (picklable, for the worker processes)."""
    epochs: int = 30
    seed: int = 1
    excerpt_frames: int = EXCERPT_FRAMES
    batch: int = EXCERPTS_PER_BATCH
    learning_rate: float = LEARNING_RATE
    widen: int = WIDEN
    neighbour: float = NEIGHBOUR
    decay: float = DECAY
    beat_weight: float = BEAT_WEIGHT
    max_minutes: float = None
    workers: int = WORKERS
    validate_every: int = VALIDATE_EVERY
    decoder: str = None
    init: str = None
    training_ids: frozenset = None  # the training songs to use; None: every cached one
    anchor_ids: frozenset = None  # training songs held near the starting network's outputs
    anchor_weight: float = 0.0


def _sum_over_workers(values, workers):
    if workers == 1:
        return list(values)
    t = torch.tensor(values, dtype=torch.float64)
    torch.distributed.all_reduce(t)
    return t.tolist()


def _scores(net, songs, rank, options, standardisation):
    """Scores of the songs, each worker taking its share."""
    sums = validation_sums(net, songs[rank::options.workers], options.beat_weight,
                           standardisation, options.decoder)
    return summarise(_sum_over_workers(sums, options.workers), bool(options.decoder))


def _run(rank, songs, options, standardisation, checkpoint, log):
    """The training loop of one worker on songs = (training, validation, tuning songs; the
    last may be empty). Every worker cuts the same excerpts and takes its own share of each
    step's batch; rank 0 logs and keeps the best weights in `checkpoint`, chosen on the tuning
    songs when there are, else on the validation songs. With a time budget the learning-rate
    schedule is fitted, after the first round, to the epochs that fit into it."""
    train_songs, valid_songs, tune_songs = songs
    workers = options.workers
    torch.manual_seed(options.seed)
    rng = np.random.default_rng(options.seed)
    net = keras_initialise(models.BeatNet(seed=options.seed))
    if options.init:
        initial_weights(net, options.init, standardisation)
    reference = anchored = None
    if options.anchor_weight > 0 and options.anchor_ids:
        reference = copy.deepcopy(net).eval()
        for parameter in reference.parameters():
            parameter.requires_grad_(False)
        anchored = np.array([song.id in options.anchor_ids for song in train_songs])
    model = Logits(net)
    if workers > 1:
        model = torch.nn.parallel.DistributedDataParallel(model)
    optimizer = torch.optim.Adam(net.parameters(), lr=options.learning_rate)
    per_step = options.batch * workers
    cut_count = len(excerpts(train_songs, options.excerpt_frames, np.random.default_rng(0)))
    steps_per_epoch = max(1, cut_count // per_step)
    epochs = options.epochs
    total = max(1, epochs * steps_per_epoch)
    # The schedule reads total when it runs: a budget that shortens the run shortens it too.
    schedule = torch.optim.lr_scheduler.LambdaLR(optimizer, lambda step: FINAL_RATE_FRACTION + (
        1 - FINAL_RATE_FRACTION) * 0.5 * (1 + math.cos(math.pi * min(step, total) / total)))
    best = -1.0
    deadline = time.time() + 60 * options.max_minutes if options.max_minutes else None
    every = max(1, options.validate_every)
    epoch = 0
    while epoch < epochs:
        started = time.time()
        net.train()
        loss_sum = frames = 0.0
        for _ in range(min(every, epochs - epoch)):
            epoch += 1
            cuts = excerpts(train_songs, options.excerpt_frames, rng)
            # Every worker takes the same number of steps; the excerpts left over are dropped
            # (the cut points move next epoch).
            for step in range(max(1, len(cuts) // per_step)):
                first = step * per_step + rank * options.batch
                batch = cuts[first:first + options.batch] or cuts[:1]
                x, y, mask = collate(train_songs, batch, standardisation)
                optimizer.zero_grad()
                held = reference_z = None
                if reference is not None:
                    held = torch.from_numpy(anchored[[i for i, _, _ in batch]])
                    if bool(held.any()):
                        with torch.no_grad():
                            reference_z = logits(reference, x[held], fast=True)
                loss = anchored_loss(model(x), y, mask, held, reference_z, options.anchor_weight,
                                     options.beat_weight)
                loss.backward()
                torch.nn.utils.clip_grad_norm_(net.parameters(), CLIP_NORM)
                optimizer.step()
                schedule.step()
                loss_sum += float(loss) * float(mask.sum())
                frames += float(mask.sum())
        loss_sum, frames = _sum_over_workers([loss_sum, frames], workers)
        valid = _scores(net, valid_songs, rank, options, standardisation)
        tune = _scores(net, tune_songs, rank, options, standardisation) if tune_songs else None
        took = time.time() - started
        if rank == 0:
            log(f"epoch {epoch:3d}: train loss {loss_sum / frames:.4f}; valid {valid.text()}"
                + (f"; tune {tune.text()}" if tune else "")
                + f"; {took:.0f} s ({frames / took:.0f} frames/s)")
        score = (tune or valid).score()
        if score > best:
            best = score
            if rank == 0:
                save_checkpoint(net, standardisation, checkpoint)
        if epoch == min(every, epochs) and deadline is not None:
            # Rank 0's clock decides, so every worker plans the same number of epochs.
            fit = every * int(60 * options.max_minutes / took) if rank == 0 else 0
            fit = int(_sum_over_workers([float(fit)], workers)[0])
            if fit < epochs:
                epochs = max(epoch, fit)
                total = max(1, epochs * steps_per_epoch)
                if rank == 0:
                    log(f"{epochs} epochs fit into the {options.max_minutes} min budget")
        # And stops every worker at the same point when the machine slowed down.
        late = rank == 0 and deadline is not None and time.time() + took > deadline
        if epoch < epochs and _sum_over_workers([float(late)], workers)[0]:
            if rank == 0:
                log(f"stopping: more epochs would end after the {options.max_minutes} min "
                    "budget")
            break


def save_checkpoint(net, standardisation, path):
    """The weights as trained (on standardised inputs) with the standardisation."""
    torch.save({"net": net.state_dict(), "mean": torch.from_numpy(standardisation.mean),
                "scale": torch.from_numpy(standardisation.scale)}, path + ".part")
    os.replace(path + ".part", path)


def sounded_songs(features_dir, data_dir, min_share):
    """The cached songs on whose beats within the bar a note starts at least min_share of the
    time."""
    keep = []
    for song_id in cached_ids(features_dir):
        share = song_sounded_share(data_dir, song_id)
        if share is None:
            raise SystemExit(f"{song_id}: no MIDI file in {data_dir} to tell its sounded beats")
        if share >= min_share:
            keep.append(song_id)
    if not keep:
        raise SystemExit(f"no training song sounds {min_share:.0%} of its beats")
    return frozenset(keep)


def load_checkpoint(path):
    """A BeatNet reading raw features, from a checkpoint of save_checkpoint."""
    saved = torch.load(path)
    net = models.BeatNet()
    net.load_state_dict(saved["net"])
    fold_standardisation(net, Standardisation(saved["mean"].numpy(), saved["scale"].numpy()))
    return net.eval()


def _load_all(folders, options, mmap):
    return tuple(load_songs(f, d, options.widen, options.neighbour, options.decay, mmap=mmap,
                            keep=options.training_ids if i == 0 else None)
                 if f else []
                 for i, (f, d) in enumerate(folders))


def _worker(rank, folders, options, standardisation, checkpoint, rendezvous):
    torch.set_num_threads(1)
    torch.distributed.init_process_group("gloo", init_method="file://" + rendezvous,
                                         rank=rank, world_size=options.workers)
    try:
        _run(rank, _load_all(folders, options, mmap=True), options, standardisation, checkpoint,
             log=lambda line: print(line, flush=True))
        torch.distributed.barrier()
    finally:
        torch.distributed.destroy_process_group()


def train(folders, options, checkpoint, log=print):
    """Trains a BeatNet on the songs of folders = ((features, songs) of the training, the
    validation and the tuning songs; the last may be (None, None)); returns it with the
    weights of its best epoch, the input standardisation folded into its first layer."""
    standardisation = Standardisation.of(load_songs(*folders[0], mmap=True,
                                                    keep=options.training_ids))
    if options.workers > 1:
        with tempfile.TemporaryDirectory() as tmp:
            torch.multiprocessing.spawn(_worker, nprocs=options.workers, args=(
                folders, options, standardisation, checkpoint, os.path.join(tmp, "rendezvous")))
    else:
        _run(0, _load_all(folders, options, mmap=False), options, standardisation, checkpoint,
             log)
    return load_checkpoint(checkpoint)


def export_beats(net, path, seed=0, song=None):
    """Writes the network in the model format, with a stored test case: 32 frames of the
    song's features from its middle (random inputs saturate the folded input weights, so real
    ones test more of the network), else random inputs."""
    test_input = None
    if song is not None and len(song) >= export.TEST_LENGTH:
        start = (len(song) - export.TEST_LENGTH) // 2
        test_input = torch.from_numpy(np.array(song.inputs[start:start + export.TEST_LENGTH],
                                               dtype=np.float32))[None]
    export.write_model(export.export_model(net, seed=seed, model_name="beat",
                                           test_input=test_input), path)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--train", required=True, help="folder of generated training songs")
    parser.add_argument("--valid", required=True, help="folder of generated validation songs")
    parser.add_argument("--tune", help="folder of generated songs, not trained on, that choose "
                                       "the best epoch and the calibration (default: the "
                                       "validation songs)")
    parser.add_argument("--features", required=True,
                        help="feature cache with one sub-folder per song folder (train, valid, "
                             "tune)")
    parser.add_argument("--out", required=True, help="model file to write")
    defaults = Options()
    parser.add_argument("--epochs", type=int, default=defaults.epochs)
    parser.add_argument("--seed", type=int, default=defaults.seed)
    parser.add_argument("--excerpt-frames", type=int, default=defaults.excerpt_frames)
    parser.add_argument("--batch", type=int, default=defaults.batch,
                        help="excerpts per worker and step")
    parser.add_argument("--learning-rate", type=float, default=defaults.learning_rate)
    parser.add_argument("--widen", type=int, default=defaults.widen,
                        help="frames either side of a beat that share its class")
    parser.add_argument("--neighbour", type=float, default=defaults.neighbour,
                        help="share of the beat's class the frames next to it get")
    parser.add_argument("--decay", type=float, default=defaults.decay,
                        help="factor of that share per further frame")
    parser.add_argument("--beat-weight", type=float, default=defaults.beat_weight,
                        help="loss weight of frames whose target holds a beat")
    parser.add_argument("--min-sounded", type=float, default=0.0,
                        help="train only on the songs on whose beats within the bar a note "
                             "starts at least this often (by their MIDI files): where most are "
                             "silent, the labels' beat rate is not in the audio")
    parser.add_argument("--max-minutes", type=float,
                        help="time budget: the schedule is fitted to the epochs that fit, and "
                             "no round of epochs starts that would end past it")
    parser.add_argument("--workers", type=int, default=defaults.workers,
                        help="training processes (one thread each) averaging their gradients")
    parser.add_argument("--validate-every", type=int, default=defaults.validate_every,
                        help="epochs between two validations")
    parser.add_argument("--decoder", default=beat_decode.DEFAULT_DECODER,
                        help="the tracker's decoder tool (tervan-decode-beats) that scores "
                             "epochs and tunes the output offsets; '' for none")
    parser.add_argument("--no-calibration", action="store_true",
                        help="export the best epoch as trained")
    parser.add_argument("--checkpoint", help="best weights so far (default: beside the features)")
    parser.add_argument("--init", help="start from these weights instead of fresh ones: a "
                        "checkpoint (.pt) or an exported model (.json)")
    parser.add_argument("--anchor-songs", nargs="+", default=[],
                        help="folders of songs (by their .beats files) among the training songs "
                             "whose excerpts are also held near the starting network's outputs")
    parser.add_argument("--anchor-weight", type=float, default=0.0,
                        help="weight of that term (0: none)")
    parser.add_argument("--export-only", action="store_true",
                        help="calibrate and export the checkpoint without training")
    args = parser.parse_args(argv)
    decoder = args.decoder if args.decoder and beat_decode.available(args.decoder) else None
    if args.decoder and not decoder:
        print(f"{args.decoder} not found: epochs are chosen by peak picking, offsets not tuned",
              flush=True)
    options = Options(args.epochs, args.seed, args.excerpt_frames, args.batch,
                      args.learning_rate, args.widen, args.neighbour, args.decay,
                      args.beat_weight, args.max_minutes, max(1, args.workers),
                      args.validate_every, decoder, args.init)
    if args.anchor_weight < 0 or (args.anchor_weight > 0 and not args.anchor_songs):
        parser.error("--anchor-weight needs a weight >= 0 and --anchor-songs")
    if args.anchor_weight > 0:
        options.anchor_ids = frozenset(name[:-6] for d in args.anchor_songs
                                       for name in os.listdir(d) if name.endswith(".beats"))
        options.anchor_weight = args.anchor_weight
    torch.set_num_threads(1)

    def folder(data_dir):
        if not data_dir:
            return None, None
        return os.path.join(args.features, os.path.basename(os.path.normpath(data_dir))), data_dir

    started = time.time()
    folders = (folder(args.train), folder(args.valid), folder(args.tune))
    counts = [len(cached_ids(f)) if os.path.isdir(f) else 0 for f, _ in folders if f]
    if not all(counts):
        raise SystemExit("no cached features: run tools.train.beat_features first")
    left_out = ""
    if args.min_sounded > 0 and not args.export_only:
        options.training_ids = sounded_songs(folders[0][0], args.train, args.min_sounded)
        left_out = f" ({counts[0] - len(options.training_ids)} with silent beats left out)"
        counts[0] = len(options.training_ids)
    anchored = ""
    if options.anchor_ids:
        held = len(options.anchor_ids & frozenset(options.training_ids or cached_ids(folders[0][0])))
        if not held:
            raise SystemExit("no training song is among the anchor songs")
        anchored = f" ({held} held near the start, weight {options.anchor_weight:g})"
    print(f"{counts[0]} training songs{left_out}{anchored}, {counts[1]} validation songs"
          + (f", {counts[2]} tuning songs" if args.tune else "") + f", {options.workers} workers",
          flush=True)
    checkpoint = args.checkpoint or os.path.join(args.features, "beat_best.pt")
    if args.export_only:
        net = load_checkpoint(checkpoint)
    else:
        net = train(folders, options, checkpoint, log=lambda line: print(line, flush=True))
    valid_songs = load_songs(*folders[1], options.widen, options.neighbour, options.decay)
    tune_songs = load_songs(*folders[2], options.widen, options.neighbour, options.decay) \
        if args.tune else valid_songs
    if not args.no_calibration:
        temperature, offsets, before, after = calibrate(net, tune_songs)
        print(f"calibration: temperature {temperature:.3f}, offsets beat {offsets[BEAT]:+.3f}, "
              f"downbeat {offsets[DOWNBEAT]:+.3f}; frame NLL {before:.4f} -> {after:.4f}",
              flush=True)
        if decoder:
            sharpness, shift, best, unshifted = tune_offsets(net, tune_songs, decoder,
                                                             options.workers)
            fold_calibration(net, sharpness, shift)
            print(f"for the decoder: temperature {sharpness:.1f}, offsets beat "
                  f"{shift[BEAT]:+.1f}, downbeat {shift[DOWNBEAT]:+.1f}; decoded beat F "
                  f"{unshifted[0]:.3f} -> {best[0]:.3f}, downbeat F {unshifted[1]:.3f} -> "
                  f"{best[1]:.3f}, tempo {unshifted[2]:.2f} -> {best[2]:.2f}", flush=True)
    scores = validate(net, valid_songs, options.beat_weight, decoder)
    print(f"exported model on the validation songs: {scores.text()}", flush=True)
    export_beats(net, args.out, seed=args.seed, song=valid_songs[0])
    print(f"wrote {args.out} after {(time.time() - started) / 60:.1f} min", flush=True)
    return net


if __name__ == "__main__":
    main()
