#pragma once
// SpectralWhitening: flattens a log-frequency band spectrum. Each band has the window-weighted
// mean of its neighbourhood subtracted, is clipped at zero and is divided by the window-weighted
// standard deviation of the neighbourhood. The object owns its window and its work vectors;
// init allocates them once, process allocates nothing.

#include "trvVector.h"

class SpectralWhitening
{
public:
    SpectralWhitening();
    virtual ~SpectralWhitening() = default;

    // One owner per work vector set.
    SpectralWhitening(const SpectralWhitening&) = delete;
    SpectralWhitening& operator=(const SpectralWhitening&) = delete;

    /// Spectra of numBins bands; the neighbourhood spans octaves x 12 semitones of binsPerSemitone
    /// bands (a Hamming window of 2h + 1 taps, h = half that span rounded). Refused (false, the
    /// object left as it was) when the window would be wider than the spectrum or an argument is
    /// not positive and finite. Throws std::bad_alloc when memory runs out.
    bool init(int numBins, float octaves, int binsPerSemitone);

    /// out = max(in - mean, 0) / standard deviation, band by band. false (nothing written) before
    /// init, when in does not hold exactly getNumBins() values or out holds fewer.
    bool process(Vector<float>& out, const Vector<float>& in);
    /// The same subtraction, clipping and division with the mean and deviation of the last
    /// computeSlidingMeanAndStd; refused as process.
    bool applyWhitening(Vector<float>& out, const Vector<float>& in);
    /// Fills the mean and the standard deviation of in (getNumBins() values, else false). Bands
    /// whose window reaches past either end take the values of the nearest band whose window lies
    /// wholly inside; the deviation is at least FLT_MIN.
    bool computeSlidingMeanAndStd(const Vector<float>& in);
    /// out[k] = sum of window-weighted in around k / sum of the whole window (also at the edges,
    /// where only part of the window is used). Both hold getNumBins() values (else false).
    bool computeSlidingMean(Vector<float>& out, const Vector<float>& in) const;
    /// The deviation of in around the current mean, without the edge replacement (getNumBins()
    /// values, else false).
    bool computeSlidingStd(const Vector<float>& in);
    /// First band and band count of the window around band k, clipped to the spectrum.
    void computeSlidingWindowBoundaries(int& start, int& count, int k) const;
    /// Nothing to reset: every result depends on the current spectrum only.
    void reset() {}

    /// 0.54 + 0.46 cos(2 pi x / span).
    static float computeHammingWindow(float x, float span);

    int getNumBins() const { return m_iNumOfBins; }
    int getHalfWidth() const { return m_iHalfWidth; }
    int getWindowLength() const { return m_iWindowLength; }
    float getWindowSum() const { return m_fWindowSum; }
    const Vector<float>& getWindow() const { return m_Window; }
    const Vector<float>& getMean() const { return m_Mean; }
    const Vector<float>& getStd() const { return m_Std; }

private:
    void allocateAndInitWhiteningWindow(float octaves, int binsPerSemitone);
    bool fits(const Vector<float>& v) const { return m_iNumOfBins > 0 && v.size() == m_iNumOfBins; }
    void replaceEdges();

    int m_iNumOfBins = 0;
    Vector<float> m_Window;
    int m_iHalfWidth = 0;
    int m_iWindowLength = 0;
    float m_fWindowSum = 0.f;
    Vector<float> m_Mean;
    Vector<float> m_Std;
    Vector<float> m_Scratch; // squared deviations
};
