"""Small models, one per group of layer kinds, that the C++ tests load with verification on.
Together they hold every layer kind, padding, merge mode and activation the inference layer
reads. Written by `export.py fixtures`; each is a few KB."""

import torch

import models
from layers import (BatchNormalization, BidirectionalLSTM, Chain, Conv1D, Dense, Dropout, Flatten,
                    LSTM, MaxPooling1D, TimeDistributed)


def _seeded(seed, build):
    torch.manual_seed(seed)
    model = build()
    models.randomize_batch_norm(model, torch.Generator().manual_seed(seed))
    return model


def conv_pool():
    """Convolutions and pooling along the time axis of a fixed-length input."""
    return Chain((40, 4), [
        Conv1D(4, 5, 3, activation="relu"),                                   # (38, 5)
        Conv1D(5, 4, 3, strides=2, padding="same", activation="tanh"),       # (19, 4)
        Conv1D(4, 4, 2, padding="causal", dilation_rate=2, activation="hard_sigmoid"),  # (19, 4)
        Conv1D(4, 6, 3, strides=2, activation="sigmoid"),                     # (9, 6)
        MaxPooling1D(2),                                                      # (4, 6)
        Conv1D(6, 3, 3, padding="same", dilation_rate=2, use_bias=False),     # (4, 3)
        MaxPooling1D(3, strides=1, padding="same"),                           # (4, 3), a pad each side
        MaxPooling1D(3, strides=2, padding="same"),                           # (2, 3), a pad on the right
        Flatten(),
        Dropout(0.3),
        Dense(6, 5, activation="softmax"),
    ])


def td_conv():
    """The chroma network's plan in miniature: per-frame convolutions, then recurrence."""
    return Chain((None, 16, 1), [
        TimeDistributed(Conv1D(1, 4, 3, activation="relu")),                                  # 14 x 4
        TimeDistributed(Conv1D(4, 4, 3, strides=2, padding="same", activation="tanh")),       # 7 x 4
        TimeDistributed(MaxPooling1D(2)),                                                     # 3 x 4
        Dropout(0.5),
        TimeDistributed(Conv1D(4, 3, 2, padding="causal", dilation_rate=2)),                  # 3 x 3
        TimeDistributed(MaxPooling1D(2, padding="same")),                                     # 2 x 3
        TimeDistributed(Flatten()),
        BatchNormalization(6, axis=2),
        BidirectionalLSTM(6, 5, return_sequences=True),
        Dense(10, 4, activation="sigmoid"),
    ])


def recurrent():
    """Every merge mode, other activations inside an LSTM, no bias, the last step only."""
    return Chain((None, 6), [
        LSTM(6, 5, return_sequences=True),
        BidirectionalLSTM(5, 4, "sum", activation="relu", recurrent_activation="hard_sigmoid",
                          return_sequences=True),
        BidirectionalLSTM(4, 3, "mul", return_sequences=True),
        BidirectionalLSTM(3, 4, "ave", use_bias=False, return_sequences=True),
        BidirectionalLSTM(4, 3, "concat"),
        Dense(6, 3),
    ])


def td_recurrent():
    """TimeDistributed around recurrent layers, batch normalisation and dropout."""
    return Chain((None, 5, 3), [
        TimeDistributed(BidirectionalLSTM(3, 2, return_sequences=True)),   # 5 x 4
        TimeDistributed(BatchNormalization(4, axis=-1, center=False)),
        TimeDistributed(Dropout(0.2)),
        TimeDistributed(LSTM(4, 4, activation="tanh", recurrent_activation="sigmoid")),  # 4
        TimeDistributed(Dense(4, 4, activation="relu")),
        Dense(4, 2, activation="tanh"),
    ])


def batchnorm_axes():
    """Normalisation over a non-last axis, and without scale."""
    return Chain((6, 4), [
        BatchNormalization(6, axis=1, scale=False),
        BatchNormalization(4, axis=-1),
        Dense(4, 2, activation="sigmoid"),
    ])


def beat_like():
    """The beat network's plan in miniature."""
    return Chain((None, 8), [
        BidirectionalLSTM(8, 3, return_sequences=True),
        BidirectionalLSTM(6, 3, return_sequences=True),
        TimeDistributed(Dense(6, 3, activation="softmax")),
    ])


def td_frames():
    """Frame-local layers only, so that any frame's output depends on that frame alone."""
    return Chain((None, 16, 1), [
        TimeDistributed(Conv1D(1, 4, 3, activation="relu")),                                  # 14 x 4
        TimeDistributed(Conv1D(4, 4, 3, strides=2, padding="same", activation="tanh")),       # 7 x 4
        TimeDistributed(MaxPooling1D(2)),                                                     # 3 x 4
        TimeDistributed(Conv1D(4, 3, 2, padding="causal", dilation_rate=2)),                  # 3 x 3
        TimeDistributed(Flatten()),
        BatchNormalization(9, axis=2),
        Dense(9, 3, activation="softmax"),
    ])


def seq_conv():
    """Convolutions along an open-ended time axis: output t sees inputs t - 5 ... t + 1."""
    return Chain((None, 3), [
        Conv1D(3, 4, 3, padding="same", activation="relu"),
        Conv1D(4, 4, 3, padding="causal", dilation_rate=2, activation="tanh"),
        Dense(4, 2),
    ])


def td_wide():
    """Per-frame layers wider than the gate inputs of the LSTM after them, which is then handed
    its input projections instead of their frames."""
    return Chain((None, 12, 2), [
        TimeDistributed(Conv1D(2, 6, 3, activation="relu")),                 # 10 x 6
        TimeDistributed(Flatten()),                                           # 60
        BidirectionalLSTM(60, 3, "ave", return_sequences=True),              # 2 x 12 gate inputs
        Dense(3, 2, activation="tanh"),
    ])


FIXTURES = {
    name: (lambda build=build, seed=seed: _seeded(seed, build))
    for seed, (name, build) in enumerate([
        ("conv_pool", conv_pool), ("td_conv", td_conv), ("recurrent", recurrent),
        ("td_recurrent", td_recurrent), ("batchnorm_axes", batchnorm_axes), ("beat_like", beat_like),
        ("td_frames", td_frames), ("seq_conv", seq_conv), ("td_wide", td_wide),
    ], start=11)
}
