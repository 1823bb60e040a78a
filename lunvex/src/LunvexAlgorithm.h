#pragma once
// LunvexAlgorithm: the beat tracker's analysis as a block of the algorithm framework. It takes
// mono blocks at the recording's rate, converts them to 44 100 Hz, and computes every 441
// samples (10 ms) one frame of 320 features: for three FFT lengths (1024, 2048, 4096, all
// centred on the same sample) the log magnitudes of a logarithmic triangular filter bank and
// their positive differences to an earlier frame. After the last block the beat network turns
// all frames into beat, downbeat and no-beat probabilities, and every request of the aux output
// downbeatsAndBeatsInS decodes them with the bar-pointer model into times in seconds. Frame t
// stands for t x 10 ms of the recording.
//
// Life cycle: prepare (sampleRate and maxBlockSize required), process every block, then
// computeBeatProbabilities, then computeAuxOutput(AuxOutputs::downbeatsAndBeatsInS) as often as
// needed; reset starts a new recording. One thread drives an instance.
//
// Memory: the network's first layer is a bidirectional LSTM, so each frame goes into it as it is
// made (its forward direction runs at once) and only what its backward direction needs later is
// kept, 500 bytes per frame packed into some 420, instead of the 640 of the frame's log bands; the
// frames themselves are kept only on request (setKeepFeatureFrames) or when the network cannot
// take them one by one.

#include <Eigen/SparseCore>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ComplexVector.h"
#include "DownbeatObservationModel.h"
#include "FilterBankTable.h"
#include "HiddenMarkovModel.h"
#include "Lunvex.h"
#include "LunvexFeatureStore.h"
#include "LunvexFrameAssembler.h"
#include "LunvexFilterBank.h"
#include "LunvexStateSpace.h"
#include "MeterTransitionModel.h"
#include "tervan/Algorithm.h"
#include "tervan/BlockSizeAdapter.h"
#include "tervan/Fft.h"
#include "tervan/Hopping.h"
#include "tervan/NoInputOrOutput.h"
#include "tervan/Resampler.h"
#include "tervan/nn/Model.h"
#include "tervan/nn/SequenceStream.h"
#include "tervan/nn/Tensor.h"
#include "trvVector.h"

namespace tervan
{
class LunvexAlgorithm : public Algorithm<Vector<float>, NoInputOrOutput_t>
{
public:
    /// Beats and downbeats of one decoding: first the downbeat times, then the beat times (the
    /// downbeats included), seconds, ascending.
    typedef std::pair<std::vector<float>, std::vector<float> > DownbeatsAndBeats;

    struct PrepareParameters
    {
        static const Parameter<float> sampleRate;                           ///< Hz of the input
        static const Parameter<int> maxBlockSize;                           ///< samples per process call, >= 1
        static const OptionalParameter<float> minTempoInBPM;                ///< [60]
        static const OptionalParameter<float> maxTempoInBPM;                ///< [240]
        static const OptionalParameter<std::vector<int> > meters;           ///< beats per bar [{3, 4}]
        static const OptionalParameter<float> tempoTransitionLambda;        ///< [180]
        static const OptionalParameter<float> sameMeterTransitionProbability;  ///< [0.95]
        static const OptionalParameter<float> observationLambda;            ///< [40]
    };
    /// The same settings, changed between decodings; the decoder is rebuilt at the next one.
    struct ProcessParameters
    {
        static const Parameter<float> minTempoInBPM;
        static const Parameter<float> maxTempoInBPM;
        static const Parameter<std::vector<int> > meters;
        static const Parameter<float> tempoTransitionLambda;
        static const Parameter<float> sameMeterTransitionProbability;
        static const Parameter<float> observationLambda;
    };
    struct AuxOutputs
    {
        static const Parameter<DownbeatsAndBeats> downbeatsAndBeatsInS;
    };

    static constexpr int kNumResolutions = 3;
    static constexpr int kMaxBands = 92;
    static constexpr int kNumFeatures = LunvexFeatureStore::kNumFeatures;
    static constexpr int kAnalysisSampleRate = 44100;
    static constexpr int kHopSize = 441;
    static constexpr int kFrameSize = 4096;

    /// Loads the embedded beat network (throws nn::Error should it be malformed).
    explicit LunvexAlgorithm(const std::string& id);
    ~LunvexAlgorithm() override;

    /// Flushes the last samples into frames (zeros at the input rate) and runs the network over
    /// every frame collected since the last reset. With the frames kept each call flushes and
    /// predicts again; otherwise the frames are used up: a later call changes nothing and
    /// later blocks are refused (AlgorithmExceptions::CannotProcess) until reset.
    void computeBeatProbabilities();
    bool beatProbabilitiesComputed() const { return m_bBeatProbabilitiesComputed; }
    /// A copy of the network output: frames x (beat, downbeat, no beat).
    nn::Tensor getBeatProbabilities() const { return m_BeatProbabilities; }
    /// Takes the probabilities over (frames x 3, e.g. restored from a data chunk): the block
    /// then counts as having processed audio and computed them. The features stay as they are.
    void setBeatProbabilities(nn::Tensor probabilities);

    /// 0 before any block; the frames computed so far while the probabilities are not computed;
    /// otherwise the frames of the probabilities.
    std::size_t getCurrentNumFrames() const;
    /// Seconds covered by the probabilities (frames x 0.010000001).
    float getCurrentAudioLengthInS() const;

    /// The downbeats that constrain the next decodings (validated by the caller); kept across
    /// reset until replaced or cleared.
    void setKnownDownbeats(const std::vector<Lunvex::KnownDownbeat>& knownDownbeats) { m_KnownDownbeats = knownDownbeats; }
    void clearKnownDownbeats() { m_KnownDownbeats.clear(); }
    bool currentlyHavingKnownDownbeats() const { return !m_KnownDownbeats.empty(); }

    /// The current tempo range (BPM) and meters (beats per bar).
    float getMinTempoInBPM() const { return m_fMinTempoInBPM; }
    float getMaxTempoInBPM() const { return m_fMaxTempoInBPM; }
    std::vector<int> getMeters() const { return m_Meters; }

    /// Whether the next analysis (from the first block after prepare or reset) keeps its
    /// feature frames for the diagnostics below [false: they go into the network and are not
    /// kept]. A diagnostic folder keeps them as well.
    void setKeepFeatureFrames(bool bKeep) { m_bKeepFeatureFrames = bKeep; }
    /// Whether the frames of the current analysis are at hand (true before its first block).
    bool featureFramesKept() const { return !m_bStreaming; }
    /// The feature frames as the network takes them, kNumFeatures floats per frame. Throws
    /// std::logic_error when they were not kept.
    const LunvexFeatureStore& features() const;
    /// A copy of every feature frame, frame after frame; throws as features().
    std::vector<float> getRawFeatureValues() const;
    /// Starts afresh (reset) with the given frames in place of computed ones (whole frames of
    /// kNumFeatures values; a trailing partial frame is dropped). The frame counter follows.
    void setRawFeatureValues(const std::vector<float>& values);

    /// Diagnostics: a folder makes every decoding write its features (when kept: set the folder
    /// before the first block), probabilities, beats, downbeats and state path there as text
    /// files; an empty one (the default) switches it off.
    void setDiagnosticFolder(const std::string& folder) { m_DiagnosticFolder = folder; }
    /// Writes the files now; false when no folder is set or a file cannot be written.
    bool saveIntermediateAndFinalResultsToFiles() const;

    /// The logger handed to the model reader: discards every message.
    static void NotLoggingLogger(const std::string&) {}

    /// Zeros (at the input rate) that move numBufferedSamples samples at 44 100 Hz, still short
    /// of a hop, and the half frame after them through the centre of a frame.
    static int numFlushSamples(float sampleRate, int numBufferedSamples, int halfFrameSize);

protected:
    Result canPrepareChildAlgorithm(const Parameters& parameters, const AlgorithmBase* child) const override;
    void prepareChildAlgorithm(const Parameters& parameters, AlgorithmBase* child) override;
    void onPrepare(const Parameters& parameters) override;
    SetProcessParameterResult onSetProcessParameter(const std::string& key, const any& value) override;
    any onComputeAuxOutput(const std::string& name) override;
    void onReset() override;
    void onReleaseResources() override;
    void onProcess(const Vector<float>& input, NoInputOrOutput_t& output) override;
    /// Flush and prediction.
    virtual void onComputeBeatProbabilities();

private:
    Parameters getResamplerParameters(const Parameters& parameters) const;
    Parameters getHoppingParameters(const Parameters& parameters) const;
    Parameters getFftParameters(int resolution) const;
    void initFilterbanks();
    bool filterBanksFit(const FilterBankTable& table) const;
    void initHMM();
    void zeroPadSpectrogramEndings();
    /// Leaves out the decoded beats in the silence before the first beat the network hears
    /// and after the last one (BeatSpan); known downbeats widen that span.
    void dropBeatsOutsideTheMusic();
    /// One feature frame from the hopping block's latest frame.
    void computeFeatureFrame(Vector<float>::Section frame);
    /// Drops the frames of the current analysis, kept or streamed.
    void clearFrames();
    /// Zeros the adapter holds in front of the signal.
    int initialLatency() const;
    /// Stores network output, which must be (frames, 3).
    void setProbabilitiesChecked(nn::Tensor probabilities);
    /// Stores the network's output as the beat probabilities; throws std::runtime_error, leaving
    /// them not computed, unless every frame is a probability distribution.
    void setNetworkOutput(nn::Tensor probabilities);
    /// Frames computed (or set) since the last reset.
    std::size_t numFramesSoFar() const { return m_bStreaming ? m_pStream->numRows() : m_Features.numFrames(); }

    Resample::Resampler m_Resampler;
    bool m_bUseResampler = true;
    Vector<float> m_ResampledBlock;
    BlockSizeAdapter<float> m_BlockSizeAdapter;
    int m_iNumFramesToSkip = 0;
    int m_iHalfFrameSize = 0;
    int m_iSkipCounter = 0;
    Vector<float> m_HopBuffer;
    Hopping m_Hopping;
    Vector<float> m_Magnitudes;
    std::array<Fft, kNumResolutions> m_Ffts;

    const std::array<int, kNumResolutions> m_FrameSizes{{1024, 2048, 4096}};
    const std::array<int, kNumResolutions> m_NumBands{{22, 46, 92}};
    const std::array<int, kNumResolutions> m_DiffDistances{{1, 1, 2}};
    std::array<std::array<Eigen::SparseVector<float>, kMaxBands>, kNumResolutions> m_FilterBanks;
    std::array<LunvexFilterBank, kNumResolutions> m_BandSums;  // the same bands, laid out for speed

    LunvexFeatureStore m_Features;  // the frames when kept

    nn::Model m_Network;
    std::unique_ptr<nn::SequenceStream> m_pStream;  // the network fed frame by frame; null when it cannot take them
    LunvexFrameAssembler m_Assembler;               // whole frames for the stream
    std::array<float, kNumFeatures> m_WholeFrame{};
    bool m_bKeepFeatureFrames = false;
    bool m_bStreaming = false;       // the current analysis feeds the stream
    bool m_bStreamFinished = false;  // and its frames went through the network
    nn::Tensor m_BeatProbabilities;
    bool m_bBeatProbabilitiesComputed = false;

    std::vector<Lunvex::KnownDownbeat> m_KnownDownbeats;
    float m_fMinTempoInBPM = 0.f;
    float m_fMaxTempoInBPM = 0.f;
    std::vector<int> m_Meters;
    float m_fTempoTransitionLambda = 0.f;
    float m_fSameMeterTransitionProbability = 0.f;
    float m_fObservationLambda = 0.f;
    bool m_bHMMOutdated = false;

    std::unique_ptr<LunvexStateSpace> m_pStateSpace;
    std::unique_ptr<MeterTransitionModel> m_pTransitionModel;
    std::unique_ptr<DownbeatObservationModel> m_pObservationModel;
    std::unique_ptr<HiddenMarkovModel> m_pHMM;
    Vector<int> m_StatePath;
    std::vector<float> m_BeatTimes;
    std::vector<float> m_DownbeatTimes;

    std::string m_DiagnosticFolder;
};
} // namespace tervan
