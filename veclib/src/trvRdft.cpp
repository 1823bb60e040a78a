// Radix-2 complex FFT of n/2 points on the (even, odd) sample pairs, with the split pass that
// turns it into the real spectrum. Kept simple: it backs the portable set only.

#include "trvRdft.h"

#include <cmath>
#include <utility>

namespace
{
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Table area: [m/2 twiddles e^(-2 pi i j/m)] [m/2 + 1 twiddles e^(-2 pi i k/n)], (re, im) pairs.
void buildTables(int n, float* w)
{
    const int m = n / 2;
    for (int j = 0; j < m / 2; ++j)
    {
        const double a = kTwoPi * j / m;
        w[2 * j] = static_cast<float>(std::cos(a));
        w[2 * j + 1] = static_cast<float>(-std::sin(a));
    }
    float* post = w + m;
    for (int k = 0; k <= m / 2; ++k)
    {
        const double a = kTwoPi * k / n;
        post[2 * k] = static_cast<float>(std::cos(a));
        post[2 * k + 1] = static_cast<float>(-std::sin(a));
    }
}

// In-place complex FFT of m interleaved values; inverse uses conjugate twiddles, unscaled.
void complexFft(float* z, int m, const float* tw, bool inverse)
{
    for (int i = 1, j = 0; i < m; ++i)
    {
        int bit = m >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
        {
            std::swap(z[2 * i], z[2 * j]);
            std::swap(z[2 * i + 1], z[2 * j + 1]);
        }
    }
    const float sign = inverse ? -1.f : 1.f;
    for (int len = 2; len <= m; len <<= 1)
    {
        const int half = len / 2;
        const int step = m / len;
        for (int i = 0; i < m; i += len)
        {
            for (int j = 0; j < half; ++j)
            {
                const float wr = tw[2 * j * step], wi = sign * tw[2 * j * step + 1];
                float* u = z + 2 * (i + j);
                float* v = z + 2 * (i + j + half);
                const float vr = v[0] * wr - v[1] * wi;
                const float vi = v[0] * wi + v[1] * wr;
                v[0] = u[0] - vr;
                v[1] = u[1] - vi;
                u[0] = u[0] + vr;
                u[1] = u[1] + vi;
            }
        }
    }
}

// Z[k] -> X[k]: Xe = (Z[k] + conj Z[m-k]) / 2, Xo = -i (Z[k] - conj Z[m-k]) / 2,
// X[k] = Xe + W^k Xo, X[m-k] = conj(Xe - W^k Xo).
void splitForward(float* a, int m, const float* post)
{
    for (int k = 1; k <= m / 2; ++k)
    {
        float* p = a + 2 * k;
        float* q = a + 2 * (m - k);
        const float ar = p[0], ai = p[1], br = q[0], bi = q[1];
        const float xeR = (ar + br) * 0.5f, xeI = (ai - bi) * 0.5f;
        const float xoR = (ai + bi) * 0.5f, xoI = (br - ar) * 0.5f;
        const float c = post[2 * k], s = post[2 * k + 1];
        const float tR = xoR * c - xoI * s, tI = xoR * s + xoI * c;
        q[0] = xeR - tR;
        q[1] = tI - xeI;
        p[0] = xeR + tR;
        p[1] = xeI + tI;
    }
    const float z0r = a[0], z0i = a[1];
    a[0] = z0r + z0i;
    a[1] = z0r - z0i;
}

// The exact inverse of splitForward.
void splitInverse(float* a, int m, const float* post)
{
    for (int k = 1; k <= m / 2; ++k)
    {
        float* p = a + 2 * k;
        float* q = a + 2 * (m - k);
        const float ar = p[0], ai = p[1], br = q[0], bi = q[1];
        const float xeR = (ar + br) * 0.5f, xeI = (ai - bi) * 0.5f;
        const float dR = (ar - br) * 0.5f, dI = (ai + bi) * 0.5f;
        const float c = post[2 * k], s = post[2 * k + 1];
        const float xoR = dR * c + dI * s, xoI = dI * c - dR * s;
        q[0] = xeR + xoI;
        q[1] = xoR - xeI;
        p[0] = xeR - xoI;
        p[1] = xeI + xoR;
    }
    const float x0 = a[0], xm = a[1];
    a[0] = (x0 + xm) * 0.5f;
    a[1] = (x0 - xm) * 0.5f;
}
} // namespace

int trvRdftWorkInts(int)
{
    return 1;
}

int trvRdftTableFloats(int n)
{
    return n + 2;
}

void trvRdft(int n, int isgn, float* a, int* ip, float* w)
{
    const int m = n / 2;
    if (ip[0] != n)
    {
        buildTables(n, w);
        ip[0] = n;
    }
    if (isgn >= 0)
    {
        complexFft(a, m, w, false);
        splitForward(a, m, w + m);
    }
    else
    {
        splitInverse(a, m, w + m);
        complexFft(a, m, w, true);
    }
}
