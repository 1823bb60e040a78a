#!/usr/bin/python3
"""PyTorch (one thread) on the same models and input as nn_bench: one minute of audio,
600 chroma frames and 6000 beat frames. Prints the best and median of several runs.

    OMP_NUM_THREADS=1 /usr/bin/python3 bench/nn/torch_bench.py [--seed 1]
"""

import argparse
import os
import sys
import time

import numpy as np
import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "nn"))

import export  # noqa: E402
import models  # noqa: E402


def hash_input(shape):
    """Value i: a multiplicative hash scaled to [-1, 1), as nn_bench computes it."""
    i = np.arange(int(np.prod(shape)), dtype=np.uint64)
    h = (i * np.uint64(2654435761)) & np.uint64(0xFFFFFFFF)
    return torch.from_numpy((h.astype(np.float64) / 4294967296.0 * 2.0 - 1.0).astype(np.float32).reshape(shape))


def time_model(model, x, runs):
    model.eval()
    with torch.no_grad():
        out = model(x)
        times = []
        for _ in range(runs):
            start = time.perf_counter()
            out = model(x)
            times.append(time.perf_counter() - start)
    times.sort()
    return times[0], times[len(times) // 2], float(out.double().mean())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=1, help="the seed export.py was given")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    torch.set_num_threads(1)
    for name, factory, shape in [("chroma", models.ChromaNet, (1, 600, 180, 1)),
                                 ("beat", models.BeatNet, (1, 6000, 320))]:
        model = export._untrained(factory, args.seed)
        best, median, mean = time_model(model, hash_input(shape), args.runs)
        print(f"pytorch {name} {shape[1]} frames: best {best * 1e3:.1f} ms, median {median * 1e3:.1f} ms, "
              f"output mean {mean:.6f}")


if __name__ == "__main__":
    main()
