"""A faster training path through the beat network's bidirectional LSTMs on a CPU.

With 25 units a step of torch.nn.LSTM is a handful of tiny operations, and on a CPU their
dispatch and autograd bookkeeping, not arithmetic, take the time: one excerpt of 1000 frames
costs as much as 32. Here both directions of a layer advance together (one batched matrix
product per frame), the forward pass records nothing for autograd, and the backward pass is
written out by hand, with every factor that does not depend on the incoming gradient computed
for all frames at once. The parameters stay those of the torch.nn.LSTM inside each
layers.BidirectionalLSTM, so the exporter sees no difference.
"""

import torch


def _internal_order(units):
    """Gate columns from PyTorch's (i, f, g, o) to (o, i, f, g): the sigmoid gates first and
    the three gates the cell state's gradient feeds next to each other."""
    h = units
    return torch.cat([torch.arange(3 * h, 4 * h), torch.arange(0, 3 * h)])


class _Recurrence(torch.autograd.Function):
    """h, c recurrence of two LSTMs side by side, time-major so that every frame's slice is
    contiguous. projected: (T, 2, B, 4H) input projections plus biases, gates in internal
    order; recurrent: (2, H, 4H), the transposed recurrent weights in internal order. Returns
    the hidden states (T, 2, B, H)."""

    @staticmethod
    def forward(ctx, projected, recurrent):
        steps, directions, batch, four = projected.shape
        units = four // 4
        acts = torch.empty_like(projected)  # o, i, f after the sigmoid, g after tanh
        cells = projected.new_empty(steps + 1, directions, batch, units)
        cells[0].zero_()
        tanh_cells = projected.new_empty(steps, directions, batch, units)
        hidden = projected.new_empty(steps + 1, directions, batch, units)
        hidden[0].zero_()
        for t in range(steps):
            z = torch.baddbmm(projected[t], hidden[t], recurrent)
            a = acts[t]
            torch.sigmoid(z[..., :3 * units], out=a[..., :3 * units])
            torch.tanh(z[..., 3 * units:], out=a[..., 3 * units:])
            o, i, f, g = a.split(units, dim=-1)
            torch.addcmul(f * cells[t], i, g, out=cells[t + 1])
            torch.tanh(cells[t + 1], out=tanh_cells[t])
            torch.mul(o, tanh_cells[t], out=hidden[t + 1])
        ctx.save_for_backward(acts, cells, tanh_cells, hidden, recurrent)
        return hidden[1:]

    @staticmethod
    def backward(ctx, grad_hidden):
        acts, cells, tanh_cells, hidden, recurrent = ctx.saved_tensors
        steps, directions, batch, four = acts.shape
        units = four // 4
        grad_hidden = grad_hidden.contiguous()
        o, i, f, g = acts.split(units, dim=-1)
        # Factors of every frame that the incoming gradient only scales.
        to_cell = o * (1.0 - tanh_cells * tanh_cells)  # dh -> dc
        to_o = tanh_cells * o * (1.0 - o)  # dh -> dz of o
        to_ifg = torch.stack([g * i * (1.0 - i), cells[:-1] * f * (1.0 - f), i * (1.0 - g * g)], dim=-2)
        forget = f.contiguous()
        grad_z = torch.empty_like(acts)
        recurrent_t = recurrent.transpose(1, 2).contiguous()
        dh_next = grad_hidden.new_zeros(directions, batch, units)
        dc = grad_hidden.new_zeros(directions, batch, units)
        for t in range(steps - 1, -1, -1):
            dh = grad_hidden[t] + dh_next
            dc = torch.addcmul(dc, dh, to_cell[t])
            dz = grad_z[t]
            torch.mul(dh, to_o[t], out=dz[..., :units])
            torch.mul(dc.unsqueeze(-2), to_ifg[t], out=dz[..., units:].view(directions, batch, 3, units))
            dc = dc * forget[t]
            dh_next = torch.bmm(dz, recurrent_t)
        # Recurrent weights: the sum over frames and songs of h(t-1)^T dz(t).
        previous = hidden[:-1].transpose(0, 1).reshape(directions, steps * batch, units)
        grad_recurrent = torch.bmm(previous.transpose(1, 2),
                                   grad_z.transpose(0, 1).reshape(directions, steps * batch, four))
        return grad_z, grad_recurrent


def bidirectional(layer, x):
    """What layer (a layers.BidirectionalLSTM, see supported) computes on x (B, T, inputs),
    through the fast recurrence."""
    lstm = layer.lstm
    units = lstm.hidden_size
    order = _internal_order(units)
    batch, steps = x.shape[0], x.shape[1]
    # Time-major input, once, for both directions' projections.
    frames = x.transpose(0, 1).reshape(steps * batch, x.shape[-1])
    projected = []
    recurrent = []
    for suffix in ("_l0", "_l0_reverse"):
        w_ih = getattr(lstm, "weight_ih" + suffix)[order]
        w_hh = getattr(lstm, "weight_hh" + suffix)[order]
        bias = (getattr(lstm, "bias_ih" + suffix) + getattr(lstm, "bias_hh" + suffix))[order]
        projected.append(torch.addmm(bias, frames, w_ih.t()).view(steps, batch, 4 * units))
        recurrent.append(w_hh.t())
    # The backward direction reads the frames in reverse order.
    projected[1] = projected[1].flip(0)
    hidden = _Recurrence.apply(torch.stack(projected, dim=1), torch.stack(recurrent).contiguous())
    both = torch.cat([hidden[:, 0], hidden[:, 1].flip(0)], dim=-1)
    return both.transpose(0, 1)


def supported(layer):
    """Whether bidirectional() computes what the layer computes."""
    return (layer.return_sequences and layer.merge_mode == "concat" and layer.activation == "tanh"
            and layer.recurrent_activation == "sigmoid" and layer.use_bias)
