"""PyTorch modules with the semantics of the Keras 2 layers that the C++ inference layer runs.

Every module works on channels-last tensors with the batch first, as Keras does, so a chain of
them computes what the exported Keras model computes. They hold ordinary torch.nn parameters and
train like any other module; export.py turns a chain of them into the JSON model format.
"""

import torch
from torch import nn
import torch.nn.functional as F

ACTIVATIONS = {
    "linear": lambda x: x,
    "relu": torch.relu,
    "sigmoid": torch.sigmoid,
    # Keras 2's piecewise-linear sigmoid, not PyTorch's Hardsigmoid (slope 1/6).
    "hard_sigmoid": lambda x: torch.clamp(0.2 * x + 0.5, 0.0, 1.0),
    "tanh": torch.tanh,
    "softmax": lambda x: torch.softmax(x, dim=-1),
}


def _activation(name):
    if name not in ACTIVATIONS:
        raise ValueError(f"unknown activation '{name}'")
    return ACTIVATIONS[name]


class Conv1D(nn.Module):
    """Keras Conv1D on (batch, steps, channels); padding "valid", "same" (TensorFlow's split,
    the extra zero on the right) or "causal" (all zeros on the left)."""

    def __init__(self, in_channels, filters, kernel_size, strides=1, padding="valid",
                 dilation_rate=1, activation="linear", use_bias=True):
        super().__init__()
        if padding not in ("valid", "same", "causal"):
            raise ValueError(f"unknown padding '{padding}'")
        self.conv = nn.Conv1d(in_channels, filters, kernel_size, stride=strides,
                              dilation=dilation_rate, bias=use_bias)
        self.filters, self.kernel_size, self.strides = filters, kernel_size, strides
        self.padding, self.dilation_rate, self.use_bias = padding, dilation_rate, use_bias
        self.activation = activation
        self._act = _activation(activation)

    def _pads(self, length):
        reach = (self.kernel_size - 1) * self.dilation_rate + 1
        if self.padding == "causal":
            return reach - 1, 0
        if self.padding == "same":
            out = -(-length // self.strides)
            total = max((out - 1) * self.strides + reach - length, 0)
            return total // 2, total - total // 2
        return 0, 0

    def forward(self, x):
        x = x.transpose(1, 2)
        left, right = self._pads(x.shape[-1])
        if left or right:
            x = F.pad(x, (left, right))
        return self._act(self.conv(x).transpose(1, 2))


class MaxPooling1D(nn.Module):
    """Keras MaxPooling1D on (batch, steps, channels); "same" ignores the padded positions."""

    def __init__(self, pool_size=2, strides=None, padding="valid"):
        super().__init__()
        if padding not in ("valid", "same"):
            raise ValueError(f"unknown padding '{padding}'")
        self.pool_size, self.strides = pool_size, strides or pool_size
        self.padding = padding

    def forward(self, x):
        x = x.transpose(1, 2)
        if self.padding == "same":
            length = x.shape[-1]
            out = -(-length // self.strides)
            total = max((out - 1) * self.strides + self.pool_size - length, 0)
            x = F.pad(x, (total // 2, total - total // 2), value=float("-inf"))
        return F.max_pool1d(x, self.pool_size, self.strides).transpose(1, 2)


class Flatten(nn.Module):
    """Keras Flatten: channels-last order, last axis fastest."""

    def forward(self, x):
        return x.reshape(x.shape[0], -1)


class Dropout(nn.Dropout):
    """Keras Dropout: active in training only."""


class Dense(nn.Module):
    """Keras Dense over the last axis."""

    def __init__(self, in_features, units, activation="linear", use_bias=True):
        super().__init__()
        self.linear = nn.Linear(in_features, units, bias=use_bias)
        self.units, self.use_bias, self.activation = units, use_bias, activation
        self._act = _activation(activation)

    def forward(self, x):
        return self._act(self.linear(x))


class BatchNormalization(nn.Module):
    """Keras BatchNormalization over one axis (counted with the batch axis, as Keras does).

    Keras's momentum m is PyTorch's 1 - m; its epsilon default is 0.001."""

    def __init__(self, features, axis=-1, epsilon=1e-3, momentum=0.99, center=True, scale=True):
        super().__init__()
        self.features, self.axis, self.epsilon, self.momentum = features, axis, epsilon, momentum
        self.center, self.scale = center, scale
        self.gamma = nn.Parameter(torch.ones(features)) if scale else None
        self.beta = nn.Parameter(torch.zeros(features)) if center else None
        self.register_buffer("moving_mean", torch.zeros(features))
        self.register_buffer("moving_variance", torch.ones(features))

    def forward(self, x):
        moved = x.movedim(self.axis, -1)
        flat = F.batch_norm(moved.reshape(-1, self.features), self.moving_mean, self.moving_variance,
                            self.gamma, self.beta, self.training, 1.0 - self.momentum, self.epsilon)
        return flat.reshape(moved.shape).movedim(-1, self.axis)


class _LstmBase(nn.Module):
    """Shared by LSTM and BidirectionalLSTM: torch.nn.LSTM holds the parameters (gate order i, f,
    g, o, Keras's i, f, c, o); other activations than tanh/sigmoid run a plain loop over them."""

    def __init__(self, input_size, units, bidirectional, activation, recurrent_activation,
                 use_bias, return_sequences):
        super().__init__()
        self.lstm = nn.LSTM(input_size, units, batch_first=True, bias=use_bias,
                            bidirectional=bidirectional)
        self.input_size, self.units, self.use_bias = input_size, units, use_bias
        self.activation, self.recurrent_activation = activation, recurrent_activation
        self.return_sequences = return_sequences
        self._act = _activation(activation)
        self._rec = _activation(recurrent_activation)

    def _direction(self, x, suffix, reverse):
        w_ih = getattr(self.lstm, "weight_ih_l0" + suffix)
        w_hh = getattr(self.lstm, "weight_hh_l0" + suffix)
        proj = x @ w_ih.T
        if self.use_bias:
            proj = proj + getattr(self.lstm, "bias_ih_l0" + suffix) + getattr(self.lstm, "bias_hh_l0" + suffix)
        h = x.new_zeros(x.shape[0], self.units)
        c = x.new_zeros(x.shape[0], self.units)
        steps = range(x.shape[1] - 1, -1, -1) if reverse else range(x.shape[1])
        outputs = [None] * x.shape[1]
        for t in steps:
            i, f, g, o = (proj[:, t] + h @ w_hh.T).chunk(4, dim=-1)
            c = self._rec(f) * c + self._rec(i) * self._act(g)
            h = self._rec(o) * self._act(c)
            outputs[t] = h
        return torch.stack(outputs, dim=1)

    def _sequences(self, x):
        """Output sequences per direction, each aligned with the input's time axis."""
        if self.activation == "tanh" and self.recurrent_activation == "sigmoid":
            y, _ = self.lstm(x)
            return list(y.split(self.units, dim=-1))
        runs = [self._direction(x, "", False)]
        if self.lstm.bidirectional:
            runs.append(self._direction(x, "_reverse", True))
        return runs


class LSTM(_LstmBase):
    """Keras LSTM on (batch, steps, features), zero initial state."""

    def __init__(self, input_size, units, activation="tanh", recurrent_activation="sigmoid",
                 use_bias=True, return_sequences=False):
        super().__init__(input_size, units, False, activation, recurrent_activation, use_bias,
                         return_sequences)

    def forward(self, x):
        (y,) = self._sequences(x)
        return y if self.return_sequences else y[:, -1]


class BidirectionalLSTM(_LstmBase):
    """Keras Bidirectional(LSTM): the backward LSTM reads the reversed input and its output is
    reversed back; merge "concat" (forward first), "sum", "mul" or "ave"."""

    MERGES = {
        "concat": lambda a, b: torch.cat([a, b], dim=-1),
        "sum": lambda a, b: a + b,
        "mul": lambda a, b: a * b,
        "ave": lambda a, b: (a + b) * 0.5,
    }

    def __init__(self, input_size, units, merge_mode="concat", activation="tanh",
                 recurrent_activation="sigmoid", use_bias=True, return_sequences=False):
        super().__init__(input_size, units, True, activation, recurrent_activation, use_bias,
                         return_sequences)
        if merge_mode not in self.MERGES:
            raise ValueError(f"unknown merge mode '{merge_mode}'")
        self.merge_mode = merge_mode

    def forward(self, x):
        fwd, bwd = self._sequences(x)
        if not self.return_sequences:
            # The backward direction ends on the first step.
            fwd, bwd = fwd[:, -1], bwd[:, 0]
        return self.MERGES[self.merge_mode](fwd, bwd)


class TimeDistributed(nn.Module):
    """Keras TimeDistributed: the inner layer on every step of axis 1 separately."""

    def __init__(self, layer):
        super().__init__()
        self.layer = layer

    def forward(self, x):
        n, t = x.shape[0], x.shape[1]
        y = self.layer(x.reshape(n * t, *x.shape[2:]))
        return y.reshape(n, t, *y.shape[1:])


class Chain(nn.Module):
    """A single chain of the layers above with a Keras input shape (without the batch axis,
    None for a size known only at run time)."""

    def __init__(self, input_shape, layers):
        super().__init__()
        self.input_shape = tuple(input_shape)
        self.layers = nn.ModuleList(layers)

    def forward(self, x):
        for layer in self.layers:
            x = layer(x)
        return x
