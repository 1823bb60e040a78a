"""The two networks the libraries embed, as PyTorch modules with Keras layer semantics.

ChromaNet: input (batch, frames, 180, 1), the log band spectrum of each chroma frame; output
(batch, frames, 24) in [0, 1]: columns 0-11 the bass chroma, 12-23 the treble chroma.
BeatNet: input (batch, frames, 320), the spectral-flux features of each 10 ms frame; output
(batch, frames, 3), softmax over (beat, downbeat, no beat).

Both take an optional seed so that an untrained model is reproducible.
"""

import torch

try:  # imported as part of a package (tools.nn)
    from .layers import (BatchNormalization, BidirectionalLSTM, Chain, Conv1D, Dense, Dropout,
                         Flatten, MaxPooling1D, TimeDistributed)
except ImportError:  # tools/nn on sys.path, as export.py sets it
    from layers import (BatchNormalization, BidirectionalLSTM, Chain, Conv1D, Dense, Dropout,
                        Flatten, MaxPooling1D, TimeDistributed)

CHROMA_BANDS = 180
CHROMA_OUTPUTS = 24
BEAT_FEATURES = 320
BEAT_CLASSES = 3


def _seeded(seed):
    if seed is not None:
        torch.manual_seed(seed)


class ChromaNet(Chain):
    """Per-frame convolutions over the band axis, then two bidirectional LSTMs over time."""

    def __init__(self, seed=None):
        _seeded(seed)

        def conv(cin, cout):
            return TimeDistributed(Conv1D(cin, cout, 3, activation="relu"))

        def pool():
            return TimeDistributed(MaxPooling1D(2))

        super().__init__((None, CHROMA_BANDS, 1), [
            conv(1, 32), conv(32, 32), pool(), Dropout(0.5),
            conv(32, 64), conv(64, 64), pool(), Dropout(0.5),
            conv(64, 64), conv(64, 64), pool(), Dropout(0.5),
            TimeDistributed(Flatten()),
            BatchNormalization(19 * 64, axis=2, epsilon=1e-3),
            BidirectionalLSTM(19 * 64, 64, return_sequences=True),
            BidirectionalLSTM(128, 64, return_sequences=True),
            Dropout(0.5),
            Dense(128, CHROMA_OUTPUTS, activation="sigmoid"),
        ])


class BeatNet(Chain):
    """Three bidirectional LSTMs of 25 units per direction and a softmax per frame."""

    def __init__(self, seed=None):
        _seeded(seed)
        super().__init__((None, BEAT_FEATURES), [
            BidirectionalLSTM(BEAT_FEATURES, 25, return_sequences=True),
            BidirectionalLSTM(50, 25, return_sequences=True),
            BidirectionalLSTM(50, 25, return_sequences=True),
            TimeDistributed(Dense(50, BEAT_CLASSES, activation="softmax")),
        ])


def randomize_batch_norm(model, generator):
    """Gives every BatchNormalization non-trivial statistics and affine terms, as training
    would, so that an untrained export exercises them."""
    for module in model.modules():
        if isinstance(module, BatchNormalization):
            with torch.no_grad():
                n = module.features
                module.moving_mean.copy_(torch.randn(n, generator=generator) * 0.5)
                module.moving_variance.copy_(torch.rand(n, generator=generator) + 0.5)
                if module.gamma is not None:
                    module.gamma.copy_(torch.rand(n, generator=generator) + 0.5)
                if module.beta is not None:
                    module.beta.copy_(torch.randn(n, generator=generator) * 0.1)
