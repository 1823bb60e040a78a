#pragma once
// A plain scalar real FFT with the call shape of the classic rdft routine: one in-place call
// with caller-owned integer work area and table area, the tables built on the first call.

/// Entries of the integer work area and floats of the table area trvRdft needs for size n.
int trvRdftWorkInts(int n);
int trvRdftTableFloats(int n);

/// In-place real FFT of n floats (n a power of two, at least 4).
/// isgn >= 0, forward: a becomes [X0, X(n/2), Re X1, Im X1, ..., Re X(n/2-1), Im X(n/2-1)] with
/// X[k] = sum a[j] e^(-2 pi i jk/n), unscaled.
/// isgn < 0, inverse: a in that layout becomes n/2 times the signal.
/// ip[0] = 0 asks for the tables: they are built into w on the first call, ip[0] then holds n.
void trvRdft(int n, int isgn, float* a, int* ip, float* w);
