"""Reads the weights of a model file that export.py wrote back into the chain it came from, so
that a committed network can be trained further.

Library use: load_weights(chain, model_dict) fills the chain's parameters in place.
"""

import base64

import numpy as np
import torch

import export
import layers as L


def decode_floats(pieces):
    """The inverse of export.encode_floats."""
    return np.frombuffer(base64.b64decode("".join(pieces)), dtype="<f4").copy()


def _set(parameter, value):
    value = torch.from_numpy(np.ascontiguousarray(value, dtype=np.float32))
    if tuple(parameter.shape) != tuple(value.shape):
        raise ValueError(f"weights of shape {tuple(value.shape)}, "
                         f"expected {tuple(parameter.shape)}")
    with torch.no_grad():
        parameter.copy_(value)


def _fill(module, params):
    """Sets module's parameters from params (name -> array in the exported layout)."""
    if isinstance(module, L.TimeDistributed):
        return _fill(module.layer, params)
    if isinstance(module, L.Conv1D):
        # The format's (filters, kernel, in) -> PyTorch's (filters, in, kernel).
        _set(module.conv.weight, params["weights"].transpose(0, 2, 1))
        if module.use_bias:
            _set(module.conv.bias, params["bias"])
        return
    if isinstance(module, L.BatchNormalization):
        if module.scale:
            _set(module.gamma, params["gamma"])
        if module.center:
            _set(module.beta, params["beta"])
        _set(module.moving_mean, params["moving_mean"])
        _set(module.moving_variance, params["moving_variance"])
        return
    if isinstance(module, L.Dense):
        _set(module.linear.weight, params["weights"].T)
        if module.use_bias:
            _set(module.linear.bias, params["bias"])
        return
    if isinstance(module, (L.BidirectionalLSTM, L.LSTM)):
        directions = [("forward_", ""), ("backward_", "_reverse")] \
            if isinstance(module, L.BidirectionalLSTM) else [("", "")]
        lstm = module.lstm
        for prefix, suffix in directions:
            _set(getattr(lstm, "weight_ih_l0" + suffix), params[prefix + "weights"].T)
            _set(getattr(lstm, "weight_hh_l0" + suffix), params[prefix + "recurrent_weights"].T)
            if module.use_bias:
                # The file holds the sum of PyTorch's two biases.
                _set(getattr(lstm, "bias_ih_l0" + suffix), params[prefix + "bias"])
                with torch.no_grad():
                    getattr(lstm, "bias_hh_l0" + suffix).zero_()
        return
    if params:
        raise TypeError(f"reading weights into {type(module).__name__} is not supported")


def load_weights(chain, model):
    """Fills chain (a layers.Chain of the structure the model was exported from) with the
    weights of model (the parsed file). Raises ValueError when a layer or shape differs."""
    stored = model.get("trainable_params", {})
    namer = export._Namer()
    namer("InputLayer")
    used = set()
    for module in chain.layers:
        kind, _, params, name = export._layer(module, namer)
        # A TimeDistributed layer without weights (pooling, flatten) is stored with its lengths.
        used.add(name)
        if not params:
            continue
        if name not in stored:
            raise ValueError(f"the model has no weights for layer {name} ({kind})")
        values = {}
        for key, like in params:
            if key not in stored[name]:
                raise ValueError(f"layer {name} has no {key}")
            flat = decode_floats(stored[name][key])
            if flat.size != like.size:
                raise ValueError(f"layer {name} {key}: {flat.size} values, expected {like.size}")
            values[key] = flat.reshape(like.shape)
        _fill(module, values)
    extra = set(stored) - used
    if extra:
        raise ValueError(f"the model has layers the network lacks: {sorted(extra)}")
    return chain
