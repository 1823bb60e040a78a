#pragma once
// What the analysis worker shares with whoever runs it: the progress so far and a request to
// stop. Both are written and read on the worker thread; onProgress is where the runner copies
// them to and from its own window.

#include <atomic>
#include <functional>

struct ProcessingStateRef
{
    /// Fraction of the file's frames passed to the libraries, 0 .. 1.
    std::atomic<float> progress{0.f};
    /// Set to stop the analysis; it stops before the next block or finishing step.
    std::atomic<bool> cancel{false};
    /// Called by the analysis after every block and between the finishing steps; may be empty.
    std::function<void()> onProgress;
};
