"""The chroma network as the libraries embed it, and a faster training path through it.

ChromaNet, its layers and the exporter are imported the way tools/nn/export.py imports them, so
that the exporter recognises the modules this package trains.
"""

import json
import os
import sys

import torch
import torch.nn.functional as F

_NN_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "nn")
if _NN_DIR not in sys.path:
    sys.path.insert(0, _NN_DIR)

import export  # noqa: E402
import layers  # noqa: E402
import load  # noqa: E402
import models  # noqa: E402

ChromaNet = models.ChromaNet
BANDS = models.CHROMA_BANDS


class FastChroma(torch.nn.Module):
    """Computes what ChromaNet computes, with its own parameters, several times faster on a
    CPU: the per-frame convolutions run as 2-D convolutions on channels-last tensors of
    height 1 over all frames at once, instead of transposing around every 1-D convolution.
    Input (songs, frames, bands), output (songs, frames, 24)."""

    def __init__(self, net):
        super().__init__()
        self.net = net
        self.split = next(i for i, m in enumerate(net.layers)
                          if isinstance(m, layers.TimeDistributed) and isinstance(m.layer, layers.Flatten))

    def _frame_stack(self, h):
        for module in self.net.layers[:self.split]:
            inner = module.layer if isinstance(module, layers.TimeDistributed) else module
            if isinstance(inner, layers.Conv1D):
                weight = inner.conv.weight.unsqueeze(2).contiguous(memory_format=torch.channels_last)
                h = inner._act(F.conv2d(h, weight, inner.conv.bias))
            elif isinstance(inner, layers.MaxPooling1D) and inner.padding == "valid":
                h = F.max_pool2d(h, (1, inner.pool_size), (1, inner.strides))
            elif isinstance(inner, layers.Dropout):
                h = inner(h)
            else:
                raise TypeError(f"no fast path for {type(inner).__name__}")
        return h

    def forward(self, x):
        songs, frames = x.shape[0], x.shape[1]
        h = x.reshape(songs * frames, 1, 1, BANDS).contiguous(memory_format=torch.channels_last)
        h = self._frame_stack(h)
        # (frames, channels, 1, bands) -> Keras's flatten order, bands outer, channels inner.
        h = h.permute(0, 2, 3, 1).reshape(songs, frames, -1)
        for module in self.net.layers[self.split + 1:]:
            h = module(h)
        return h


def keras_initialise(net):
    """Keras's default initial weights: Glorot-uniform kernels, orthogonal recurrent weights,
    zero biases but 1 on the LSTM forget gates. PyTorch's defaults leave the first LSTM (1216
    inputs) with saturated gates, and training then sits on a plateau for hundreds of steps.
    Draws from torch's global generator."""
    with torch.no_grad():
        for module in net.modules():
            if isinstance(module, layers.Conv1D):
                # Keras's fans of a (kernel, in, out) kernel: kernel x in and kernel x out.
                torch.nn.init.xavier_uniform_(module.conv.weight)
                if module.conv.bias is not None:
                    module.conv.bias.zero_()
            elif isinstance(module, layers.Dense):
                torch.nn.init.xavier_uniform_(module.linear.weight)
                if module.linear.bias is not None:
                    module.linear.bias.zero_()
            elif isinstance(module, torch.nn.LSTM):
                units = module.hidden_size
                for name, param in module.named_parameters():
                    if name.startswith("weight_ih"):
                        torch.nn.init.xavier_uniform_(param)
                    elif name.startswith("weight_hh"):
                        for gate in param.split(units):
                            torch.nn.init.orthogonal_(gate)
                    else:
                        param.zero_()
                        if name.startswith("bias_ih"):
                            param[units:2 * units] = 1.0
    return net


def initial_weights(net, path):
    """Fills net from a checkpoint of the training script (a state dict) or from an exported
    model file (*.json, such as the committed model)."""
    if path.endswith(".json"):
        with open(path) as f:
            load.load_weights(net, json.load(f))
    else:
        net.load_state_dict(torch.load(path))
    return net


def set_dropout(net, rate):
    """Sets the rate of every Dropout layer; returns the rate the first one had."""
    dropouts = [m for m in net.modules() if isinstance(m, layers.Dropout)]
    previous = dropouts[0].p
    for module in dropouts:
        module.p = rate
    return previous


def export_chroma(net, path, seed=0):
    """Writes the trained network in the model format, with a stored test case."""
    export.write_model(export.export_model(net, seed=seed, model_name="chroma"), path)
