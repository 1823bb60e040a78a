#pragma once
// ChromagramExtraction: the chroma front-end. It takes a recording block by block, down-mixes it
// to mono, converts it to 5512 Hz, cuts it into frames of 1024 samples with a hop of 551 samples,
// and reduces each Hann-windowed magnitude spectrum with 180 triangular bands a third of a
// semitone apart (C2 to C7). Quiet frames are recorded as silent. After the last block,
// finishProcess flushes the converter and the framing, estimates the tuning from the sum of the
// whitened band spectra and turns the band values into the chroma network's input: log10 of the
// values scaled between the recording's extremes, -7 (silence, minimum) to 0 (maximum).
//
// Ownership: the object owns every buffer, the converter, the block source and the FFT; all of
// them are allocated in the constructor, apart from the band matrix (frames x 180, one contiguous
// block), which is reserved from the file size given and grows by blocks if the recording turns
// out longer. The band matrix is standardised in place: after finishProcess it holds the
// network input. The chroma network is read at the first prediction and kept with its last
// output. One object analyses one recording; copies would share the converter.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "CTimeSeries.h"
#include "SpectralWhitening.h"
#include "TuningFrequencyEstimation.h"
#include "trvVector.h"

class CBuffSrc;
class CResampleBase;
class ChromaPredictor;
class CtrvfFFT_If;

class ChromagramExtraction
{
public:
    /// Triangular bands on a logarithmic frequency axis over the bins of a magnitude spectrum,
    /// each band normalised to unit sum. The bank owns its weights.
    class FilterBank
    {
    public:
        FilterBank() = default;
        virtual ~FilterBank() = default;
        FilterBank(const FilterBank&) = delete;
        FilterBank& operator=(const FilterBank&) = delete;

        /// Centres at fRef x 2^(k / binsPerOctave) between fMin and fMax, each mapped to its nearest
        /// bin of a blockSize-point spectrum at sampleRate (bins 0 .. blockSize/2 - 1); with
        /// removeDuplicates a centre on the previous centre's bin is skipped. Band f rises from
        /// centre f - 1 to centre f and falls to centre f + 1; bands narrower than two bins are the
        /// single centre bin. Refused (false, no bands) unless blockSize >= 4, the rates and
        /// frequencies are positive and finite, fMin < fMax and at least two centres result.
        /// Throws std::bad_alloc.
        bool allocate(int blockSize, float sampleRate, float binsPerOctave, float fMin, float fMax, float fRef,
                      bool removeDuplicates);
        /// result[f] = weights of band f . magnitudes from its start bin on. false (nothing
        /// computed) when the magnitudes do not cover every band.
        bool apply(const Vector<float>& magnitudes);

        const Vector<float>& getResult() const { return m_Result; }
        /// The weights of band i (consecutive bins from getStartBin(i) on); null outside 0..F-1.
        const Vector<float>* getFilter(int i) const;
        int getStartBin(int i) const { return m_StartBins[i]; }
        /// Bin of every centre (F + 1 entries).
        const Vector<int>& getCentreBins() const { return m_CentreBins; }
        int getNumFilters() const { return m_iNumOfFilters; }
        float getFirstBinFreq() const { return m_fFirstBinFreq; }

    private:
        void free();

        int m_iNumOfFilters = 0;
        float m_fFirstBinFreq = 0.f;
        Vector<float> m_Weights;                     // every band's weights, band after band
        std::vector<Vector<float>::Section> m_Filters; // views of m_Weights, one per band
        Vector<int> m_CentreBins;
        Vector<float> m_Result;
        Vector<int> m_StartBins;
        int m_iLastBin = 0; // highest bin any band reads
    };

    static constexpr int kMaxBlockFrames = 16384;        // input frames per process call
    static constexpr float kAnalysisRate = 5512.f;       // Hz; the network was trained at this rate
    static constexpr int kFrameLength = 1024;            // samples per analysis frame
    static constexpr int kDefaultHop = 551;              // samples between frames (about 10 per second)
    static constexpr int kNumOfBands = 180;              // five octaves of thirds of a semitone
    static constexpr int kBinsPerSemitone = 3;
    static constexpr int kInterpolationFactor = 2;       // chroma frames per network frame
    static constexpr float kSilenceThreshold = 3.0517578e-05f; // 2^-15: frame RMS of silence
    static constexpr float kMinNetworkInput = -7.f;      // log10 of the offset that keeps log10 finite
    /// The down-mix is clipped at +-2^110 (about 1.3e33): far above any level a scaled file
    /// reaches, low enough that no sum of the spectrum overflows.
    static constexpr float kMaxSampleMagnitude = 0x1p110f;

    /// Builds everything for a recording of iNumOfChannels channels at fSampleRate Hz, about
    /// iFileSizeInFrames frames long (the length only sizes the band matrix; longer recordings
    /// are accepted). Throws std::invalid_argument: "fSampleRate" unless the rate is finite and
    /// > 0 and the converter can take it to 5512 Hz, "iFileSizeInFrames" when the length is
    /// <= 0, "iNumOfChannels" when the channel count is <= 0. Throws std::bad_alloc.
    ChromagramExtraction(float fSampleRate, int iFileSizeInFrames, int iNumOfChannels);
    ~ChromagramExtraction();

    ChromagramExtraction(const ChromagramExtraction&) = delete;
    ChromagramExtraction& operator=(const ChromagramExtraction&) = delete;

    /// One block: ppfInput holds one pointer per channel to iNumOfFrames samples. false, with
    /// nothing done, for a null pointer list or channel pointer, a negative count, more than
    /// 16384 frames, or once the input has been finished. An empty block changes nothing.
    /// A sample that is not finite (NaN, infinite) counts as silence: the channel contributes 0
    /// there. Finite samples of any size are analysed as they are, by a scale that the
    /// standardisation removes; a down-mix beyond kMaxSampleMagnitude is clipped.
    /// Throws std::bad_alloc, before any change, when the band matrix cannot grow.
    bool process(const float* const* ppfInput, int iNumOfFrames);
    /// Ends the input: the converter's look-ahead is flushed up to the last converted sample that
    /// lies within the input, the frames still held are analysed, the tuning is estimated (unless
    /// set), and the band matrix becomes the network input. Later calls do nothing.
    void finishProcess();

    /// hop = seconds x 5512, rounded; false (hop unchanged) unless it lies in 1 .. 1024 samples
    /// and no frame has been analysed yet.
    bool setHopsizeInS(float fHopInS);

    int getNumBins() const { return m_iNumOfBins; }
    /// Frames analysed so far (after an imported spectrogram: its frames).
    int getNumObservations() const { return m_iNumOfFrames; }
    int getNumObservationsChroma() const { return m_iNumOfFrames * kInterpolationFactor; }
    float getFps() const { return kAnalysisRate / static_cast<float>(m_iHop); }
    int getInterpolationFactor() const { return kInterpolationFactor; }
    int getHopSize() const { return m_iHop; }
    int getBinsPerSemitone() const { return kBinsPerSemitone; }
    /// Seconds at the start of the next frame: hop x frames / 5512.
    float getCurrentTimeStamp() const;

    /// Fixes the tuning at f Hz and turns the estimate off for good; refused (false, nothing
    /// changed) outside a quarter tone around 440 Hz. Set after finishProcess, it replaces the
    /// estimate.
    bool setTuningFrequency(float f);
    /// True for the tunings setTuningFrequency accepts.
    static bool isAcceptedTuningFrequency(float f);
    /// The estimated or set tuning in Hz; 0 before either.
    float getTuningFrequency() const { return m_fTuningFrequency; }

    /// The standardised network input, getNumNetworkFrames() rows of 180 values; null before
    /// finishProcess or setStandardizedSpectrogram. It carries no tuning shift.
    const float* getNetworkInput() const;
    int getNumNetworkFrames() const { return m_iNumOfNetworkFrames; }
    /// Indices of the silent frames, ascending.
    const std::vector<int>& getSilentFrames() const { return m_SilentFrames; }

    /// Bands by which the network input moves for a tuning (-2 .. 1; positive moves it down).
    /// A tuning of 0 or one that is not finite gives 0, as 440 Hz does.
    static int computeTuningShift(float fTuningFrequency);
    /// Moves the iNumOfBands values of one frame by iShift bands (positive: toward band 0),
    /// filling the bands left empty with -7.
    static void shiftBands(const float* pfIn, float* pfOut, int iNumOfBands, int iShift);
    /// Writes the network input shifted for the current tuning to pfDest, which holds
    /// iDestSize >= getNumNetworkFrames() x 180 floats; the stored input stays unshifted, so the
    /// shift is never applied twice. false (nothing written) when the destination is too small or
    /// there is no input yet.
    bool copyShiftedNetworkInput(float* pfDest, size_t iDestSize) const;

    /// Runs the chroma network once over the network input, shifted for the tuning, and returns
    /// the chroma time series: 2 x getNumNetworkFrames() frames of 24 values (treble chroma of C
    /// to B, then bass chroma), silent frames zero, at twice the frame rate over the same span.
    /// The series belongs to the caller; the stored input stays unshifted, so calling again gives
    /// the same series. Throws std::logic_error before finishProcess or setStandardizedSpectrogram,
    /// the network library's errors and std::bad_alloc.
    std::unique_ptr<CTimeSeries<float>> getStackedTrebleAndBassChroma();
    /// Appends the chroma frames of the last prediction to series: network outputs 12-23 (treble)
    /// at the 12 columns from iTrebleColumn on, outputs 0-11 (bass) from iBassColumn on
    /// (ChromaPredictor::mapChromasToTimeSeries). Nothing before the first prediction.
    void mapChromasToTimeSeries(CTimeSeries<float>& series, int iTrebleColumn, int iBassColumn) const;
    /// Piecewise-linear interpolation clamped at 0 (ChromaPredictor::interpolate).
    void interpolate(const Vector<float>& inPositions, const Vector<float>& inValues, const Vector<float>& outPositions,
                     Vector<float>& outValues, bool bExtrapolate) const;

    /// Appends every frame's 180 network-input values with the time stamp hop x t / 5512. false
    /// (nothing written) unless the series has capacity for exactly getNumNetworkFrames() frames,
    /// holds none and has 180 columns, or there is no input yet.
    bool getStandardizedSpectrogram(CTimeSeries<float>& series) const;
    /// Replaces the network input (and the analysed frames) by the series' frames, standardised
    /// but not shifted; the silent frames are the rows of -7 only (what the standardisation
    /// makes of a silent frame) and further input is refused. false
    /// (nothing changed) unless the series has 180 columns. Throws std::bad_alloc.
    bool setStandardizedSpectrogram(const CTimeSeries<float>& series);

    // Analysis state, for inspection.
    const FilterBank& getFilterBank() const { return m_FilterBank; }
    /// The 180 values of frame iFrame: band values until finishProcess, the network input after;
    /// null outside 0 .. getNumObservations() - 1.
    const float* getFrameInput(int iFrame) const;
    /// Running extremes of all band values; -1 until the first frame.
    float getMaxValue() const { return m_fMax; }
    float getMinValue() const { return m_fMin; }
    /// Sum of the whitened band spectra of the non-silent frames (empty with a fixed tuning).
    const Vector<float>& getWhitenedSum() const { return m_WhitenedSum; }
    bool isTuningEstimated() const { return m_bEstimateTuning; }

private:
    struct ResamplerDeleter
    {
        void operator()(CResampleBase* p) const;
    };
    struct FftDeleter
    {
        void operator()(CtrvfFFT_If* p) const;
    };

    /// Reads the chroma network at the first prediction: reading it takes longer than the whole
    /// construction, and an analysis restored from a chroma snapshot never needs it.
    void loadNetwork();
    void initExtraction();
    void reserveFrames(float fSampleRate, int iFileSizeInFrames);
    /// Room for iNumOfFrames rows in the band matrix, keeping the rows analysed so far.
    void ensureFrameCapacity(int64_t iNumOfFrames);
    /// Room for iMore further silent frames.
    void reserveSilentFrames(int64_t iMore);
    /// Cuts the converted samples into frames; the rest waits in the block source.
    bool frameConverted(const float* pfConverted, int iNumOfSamples);
    /// Converted samples still due at the end of the input: those the converter holds back as
    /// look-ahead, up to the last output that lies within the input (so the converted length
    /// depends on the input length alone, not on the blocks). iZeros receives the zeros that
    /// push them out.
    int convertedTail(int& iZeros);
    void extractFilteredSpectrogram(float* pfFrame, int iLength);
    void computeTuningFrequency();
    void standardizeModelInput();

    FilterBank m_FilterBank;
    float m_fSampleRate;
    int m_iNumOfChannels;
    Vector<float> m_DownmixBuffer;   // kMaxBlockFrames floats
    std::unique_ptr<CResampleBase, ResamplerDeleter> m_pResampler;
    Vector<float> m_ResampledBuffer; // converter output of one block, with its rounding margin
    std::unique_ptr<CBuffSrc> m_pBlockSource; // one channel, ring of one frame, half a frame of leading zeros
    int64_t m_iInputFrames = 0;      // frames given to the converter
    int64_t m_iConvertedFrames = 0;  // samples it has given back
    Vector<float> m_FrameBuffer;     // kFrameLength time-domain samples
    int m_iHop = kDefaultHop;
    std::unique_ptr<CtrvfFFT_If, FftDeleter> m_pFft;
    Vector<float> m_Spectrum;        // spectrum, then magnitudes in its first half
    Vector<float> m_WhitenedSum;
    Vector<float> m_WhitenedFrame;
    std::vector<int> m_SilentFrames;
    SpectralWhitening m_Whitening;
    int m_iNumOfFrames = 0;
    float m_fMax = -1.f;
    float m_fMin = -1.f;
    // Band values, frames x kNumOfBands in one block; the network input after finishProcess.
    std::unique_ptr<float[]> m_Bands;  // frames x bands, rows beyond m_iNumOfFrames not initialised
    int m_iFrameCapacity = 0;
    int m_iNumOfNetworkFrames = 0;
    bool m_bFinished = false;
    int m_iNumOfBins = 0;
    bool m_bEstimateTuning = true;
    TuningFrequencyEstimation m_TuningEstimation;
    float m_fTuningFrequency = 0.f;

    // The chroma network and its prediction (ChromagramExtractionPrediction.cpp).
    std::unique_ptr<ChromaPredictor> m_pNetwork;
    std::vector<float> m_NetworkOutput; // frames x 24 outputs of the last prediction, bass first
    int m_iNumOfPredictedFrames = 0;
};
