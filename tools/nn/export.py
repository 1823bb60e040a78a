#!/usr/bin/python3
"""Writes a chain of the modules in layers.py in the JSON model format that the C++ inference
layer (nn/) reads: the Keras 2 architecture, the weights as base64 float32 and one stored test
case computed by PyTorch. docs/model-format.md describes the format.

    /usr/bin/python3 tools/nn/export.py chroma --seed 1 --out chroma.json
    /usr/bin/python3 tools/nn/export.py beat --seed 1 --out beat.json
    /usr/bin/python3 tools/nn/export.py fixtures --out-dir tests/nn/fixtures

Library use: export_model(module) -> dict, write_model(dict, path).
"""

import argparse
import base64
import hashlib
import json
import os
import sys

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import layers as L  # noqa: E402
import models  # noqa: E402

# Unknown axis sizes take this value in the stored test case, as the format expects.
TEST_LENGTH = 32
# The format cuts the base64 stream into strings of at most this many characters.
CHUNK_CHARS = 1024

KERAS_NAMES = {
    "InputLayer": "input", "Conv1D": "conv1d", "MaxPooling1D": "max_pooling1d", "Flatten": "flatten",
    "Dropout": "dropout", "BatchNormalization": "batch_normalization", "Dense": "dense", "LSTM": "lstm",
    "Bidirectional": "bidirectional", "TimeDistributed": "time_distributed",
}


def encode_floats(values):
    """float32 values, little-endian, base64 in pieces of at most CHUNK_CHARS characters."""
    raw = np.ascontiguousarray(np.asarray(values, dtype="<f4")).tobytes()
    text = base64.b64encode(raw).decode("ascii")
    return [text[i:i + CHUNK_CHARS] for i in range(0, len(text), CHUNK_CHARS)] or [""]


def _np(t):
    return t.detach().cpu().numpy().astype(np.float32)


class _Namer:
    """Keras's default layer names: the class in snake case, then _1, _2, ... per class."""

    def __init__(self):
        self.counts = {}

    def __call__(self, keras_class):
        n = self.counts.get(keras_class, 0)
        self.counts[keras_class] = n + 1
        base = KERAS_NAMES[keras_class]
        if keras_class == "InputLayer":
            return f"{base}_{n + 1}"
        return base if n == 0 else f"{base}_{n}"


def _lstm_config(module, name):
    return {
        "name": name, "trainable": True, "dtype": "float32",
        "return_sequences": module.return_sequences, "return_state": False, "go_backwards": False,
        "stateful": False, "unroll": False, "time_major": False, "units": module.units,
        "activation": module.activation, "recurrent_activation": module.recurrent_activation,
        "use_bias": module.use_bias, "unit_forget_bias": True, "dropout": 0.0,
        "recurrent_dropout": 0.0, "implementation": 2,
    }


def _lstm_params(module, suffix):
    lstm = module.lstm
    params = [("weights", _np(getattr(lstm, "weight_ih_l0" + suffix)).T),
              ("recurrent_weights", _np(getattr(lstm, "weight_hh_l0" + suffix)).T)]
    if module.use_bias:
        params.append(("bias", _np(getattr(lstm, "bias_ih_l0" + suffix) + getattr(lstm, "bias_hh_l0" + suffix))))
    return params


def _layer(module, namer):
    """(Keras class, config without name, [(parameter name, array)], name) of one module."""
    base = {"trainable": True, "dtype": "float32"}
    if isinstance(module, L.Conv1D):
        config = dict(base, filters=module.filters, kernel_size=[module.kernel_size], strides=[module.strides],
                      padding=module.padding, data_format="channels_last", dilation_rate=[module.dilation_rate],
                      groups=1, activation=module.activation, use_bias=module.use_bias)
        # PyTorch (filters, in, kernel) -> the format's (filters, kernel, in).
        params = [("weights", _np(module.conv.weight).transpose(0, 2, 1))]
        if module.use_bias:
            params.append(("bias", _np(module.conv.bias)))
        return "Conv1D", config, params, namer("Conv1D")
    if isinstance(module, L.MaxPooling1D):
        config = dict(base, pool_size=[module.pool_size], strides=[module.strides], padding=module.padding,
                      data_format="channels_last")
        return "MaxPooling1D", config, [], namer("MaxPooling1D")
    if isinstance(module, L.Flatten):
        return "Flatten", dict(base, data_format="channels_last"), [], namer("Flatten")
    if isinstance(module, L.Dropout):
        return "Dropout", dict(base, rate=module.p, noise_shape=None, seed=None), [], namer("Dropout")
    if isinstance(module, L.Dense):
        config = dict(base, units=module.units, activation=module.activation, use_bias=module.use_bias)
        params = [("weights", _np(module.linear.weight).T)]
        if module.use_bias:
            params.append(("bias", _np(module.linear.bias)))
        return "Dense", config, params, namer("Dense")
    if isinstance(module, L.BatchNormalization):
        config = dict(base, axis=[module.axis], momentum=module.momentum, epsilon=module.epsilon,
                      center=module.center, scale=module.scale)
        params = []
        if module.scale:
            params.append(("gamma", _np(module.gamma)))
        if module.center:
            params.append(("beta", _np(module.beta)))
        params += [("moving_mean", _np(module.moving_mean)), ("moving_variance", _np(module.moving_variance))]
        return "BatchNormalization", config, params, namer("BatchNormalization")
    if isinstance(module, L.BidirectionalLSTM):
        inner = {"class_name": "LSTM", "config": _lstm_config(module, namer("LSTM"))}
        config = dict(base, layer=inner, merge_mode=module.merge_mode)
        params = [("forward_" + k, v) for k, v in _lstm_params(module, "")]
        params += [("backward_" + k, v) for k, v in _lstm_params(module, "_reverse")]
        return "Bidirectional", config, params, namer("Bidirectional")
    if isinstance(module, L.LSTM):
        return "LSTM", _lstm_config(module, None), _lstm_params(module, ""), namer("LSTM")
    if isinstance(module, L.TimeDistributed):
        kind, inner_config, params, inner_name = _layer(module.layer, namer)
        inner_config["name"] = inner_name
        config = dict(base, layer={"class_name": kind, "config": inner_config})
        return "TimeDistributed", config, params, namer("TimeDistributed")
    raise TypeError(f"no Keras layer for {type(module).__name__}")


def _shapes_with_unknown(chain, length, generator):
    shape = [length if s is None else s for s in chain.input_shape]
    return torch.rand([1] + shape, generator=generator) * 2.0 - 1.0


def export_model(chain, seed=0, model_name="model", test_input=None):
    """The model format of a layers.Chain, as a dict; the stored test input is test_input (a
    batch of one with TEST_LENGTH for the unknown sizes) or else uniform in [-1, 1) drawn with
    the given seed."""
    chain.eval()
    generator = torch.Generator().manual_seed(seed)
    random_input = _shapes_with_unknown(chain, TEST_LENGTH, generator)
    if test_input is None:
        test_input = random_input
    elif tuple(test_input.shape) != tuple(random_input.shape):
        raise ValueError(f"test input of shape {tuple(test_input.shape)}, expected "
                         f"{tuple(random_input.shape)}")

    ranks = {}

    def record_ranks(module, inputs, output):
        ranks.setdefault(id(module), (inputs[0].dim() - 1, output.dim() - 1))

    hooks = [m.register_forward_hook(record_ranks) for m in chain.layers]
    with torch.no_grad():
        test_output = chain(test_input)
        longer = chain(_shapes_with_unknown(chain, TEST_LENGTH + 1, generator))
    for h in hooks:
        h.remove()
    output_shape = [None if a != b else a for a, b in zip(test_output.shape[1:], longer.shape[1:])]

    namer = _Namer()
    input_name = namer("InputLayer")
    keras_layers = [{
        "class_name": "InputLayer", "name": input_name, "inbound_nodes": [],
        "config": {"batch_input_shape": [None] + list(chain.input_shape), "dtype": "float32", "sparse": False,
                   "ragged": False, "name": input_name},
    }]
    trainable = {}
    digest = hashlib.sha256()
    previous = input_name
    for module in chain.layers:
        kind, config, params, name = _layer(module, namer)
        config["name"] = name
        keras_layers.append({"class_name": kind, "config": config, "name": name,
                             "inbound_nodes": [[[previous, 0, 0, {}]]]})
        entry = {}
        for key, value in params:
            digest.update(np.ascontiguousarray(value, dtype="<f4").tobytes())
            entry[key] = encode_floats(value.reshape(-1))
        if kind == "TimeDistributed":
            rank_in, rank_out = ranks[id(module)]
            entry["td_input_len"] = encode_floats([rank_in])
            entry["td_output_len"] = encode_floats([rank_out])
        if entry:
            trainable[name] = entry
        previous = name

    def tensor(t):
        return {"shape": list(t.shape[1:]), "values": encode_floats(_np(t).reshape(-1))}

    return {
        "architecture": {
            "class_name": "Functional",
            "config": {"name": model_name, "layers": keras_layers, "input_layers": [[input_name, 0, 0]],
                       "output_layers": [[previous, 0, 0]]},
            "keras_version": "2.8.0", "backend": "tensorflow",
        },
        "image_data_format": "channels_last",
        "input_shapes": [list(chain.input_shape)],
        "output_shapes": [output_shape],
        "trainable_params": trainable,
        "tests": [{"inputs": [tensor(test_input)], "outputs": [tensor(test_output)]}],
        "hash": digest.hexdigest(),
    }


def write_model(model, path):
    with open(path, "w") as f:
        json.dump(model, f, separators=(",", ":"))
        f.write("\n")


def _untrained(factory, seed):
    model = factory(seed=seed)
    models.randomize_batch_norm(model, torch.Generator().manual_seed(seed + 1))
    return model


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("what", choices=["chroma", "beat", "fixtures"])
    parser.add_argument("--seed", type=int, default=1, help="seed of the random weights and test input")
    parser.add_argument("--out", help="output file (chroma, beat)")
    parser.add_argument("--out-dir", help="output folder (fixtures)")
    args = parser.parse_args(argv)
    torch.set_num_threads(1)
    if args.what == "fixtures":
        import fixtures
        os.makedirs(args.out_dir, exist_ok=True)
        for name, build in fixtures.FIXTURES.items():
            write_model(export_model(build(), seed=7, model_name=name), os.path.join(args.out_dir, name + ".json"))
        return
    if not args.out:
        parser.error("--out is needed")
    factory = models.ChromaNet if args.what == "chroma" else models.BeatNet
    write_model(export_model(_untrained(factory, args.seed), seed=args.seed, model_name=args.what), args.out)


if __name__ == "__main__":
    main()
