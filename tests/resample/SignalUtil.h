#pragma once
// Test signals and measurements in double precision.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace signal_util
{
constexpr double kPi = 3.14159265358979323846;

inline std::vector<float> sine(size_t n, double frequency, double rate, double amplitude)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * static_cast<double>(i) / rate));
    return x;
}

inline std::vector<float> noise(size_t n, uint32_t seed, double amplitude)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    std::vector<float> x(n);
    for (auto& v : x)
        v = static_cast<float>(dist(gen));
    return x;
}

/// Least-squares fit of a sin(w j) + b cos(w j) + c over y[first..end): the tone's amplitude and
/// the RMS of what the tone and the offset do not explain.
struct SineFit
{
    double amplitude = 0.0;
    double residualRms = 0.0;
    /// Residual relative to the tone's RMS, in dB: THD+N when w is the tone's frequency.
    double thdnDb() const { return 20.0 * std::log10(residualRms / (amplitude / std::sqrt(2.0))); }
};

inline SineFit fitSine(const std::vector<double>& y, size_t first, size_t end, double w)
{
    double m[3][4] = {};
    for (size_t j = first; j < end; ++j)
    {
        const double v[3] = {std::sin(w * j), std::cos(w * j), 1.0};
        for (int p = 0; p < 3; ++p)
        {
            for (int q = 0; q < 3; ++q)
                m[p][q] += v[p] * v[q];
            m[p][3] += v[p] * y[j];
        }
    }
    // Gauss-Jordan elimination with partial pivoting on the 3x3 normal equations.
    for (int p = 0; p < 3; ++p)
    {
        int best = p;
        for (int q = p + 1; q < 3; ++q)
            if (std::fabs(m[q][p]) > std::fabs(m[best][p]))
                best = q;
        for (int z = 0; z < 4; ++z)
            std::swap(m[p][z], m[best][z]);
        for (int q = 0; q < 3; ++q)
        {
            if (q == p)
                continue;
            const double f = m[q][p] / m[p][p];
            for (int z = 0; z < 4; ++z)
                m[q][z] -= f * m[p][z];
        }
    }
    const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
    double sum = 0.0;
    for (size_t j = first; j < end; ++j)
    {
        const double d = y[j] - (a * std::sin(w * j) + b * std::cos(w * j) + c);
        sum += d * d;
    }
    SineFit fit;
    fit.amplitude = std::sqrt(a * a + b * b);
    fit.residualRms = std::sqrt(sum / static_cast<double>(end - first));
    return fit;
}
} // namespace signal_util
