#include "VeskaFileProcessor.h"

#include <algorithm>
#include <climits>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include "ChordBeatGrid.h"
#include "ChordDecoding.h"
#include "Lunvex.h"
#include "Veska.h"

namespace
{
constexpr int kBlockSize = 1024;
// More channels than any production format: a header claiming more is refused before the block
// buffer is sized by it.
constexpr int kMaxNumChannels = 64;

/// One pointer per channel of the context's block, at the block's first frame.
void collectChannelPointers(const juce::dsp::ProcessContextReplacing<float>& context,
                            std::vector<const float*>& pointers)
{
    const auto& block = context.getInputBlock();
    pointers.resize(block.getNumChannels());
    for (size_t ch = 0; ch < pointers.size(); ++ch)
        pointers[ch] = block.getChannelPointer(ch);
}

/// The chord library's wrapper: owns one instance, created per file.
class Veska : public juce::dsp::ProcessorBase
{
public:
    /// Creates an instance for a file of lengthInFrames frames (set first) in the given format.
    void prepare(const juce::dsp::ProcessSpec& spec) override
    {
        create(static_cast<float>(spec.sampleRate), static_cast<int>(spec.numChannels));
    }

    void process(const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        if (!instance)
            return;
        collectChannelPointers(context, channelPointers);
        instance->preProcess(channelPointers.empty() ? nullptr : channelPointers.data(),
                             static_cast<int>(context.getInputBlock().getNumSamples()));
    }

    void reset() override {}

    /// Replaces the instance by a new one (null when the library refuses the format); false then.
    bool create(float sampleRate, int numChannels)
    {
        // A fresh handle: the factory does not release what its handle pointed to.
        tervan::VeskaIf* handle = nullptr;
        tervan::VeskaIf::CreateInstance(handle, sampleRate, lengthInFrames, numChannels);
        instance.reset(static_cast<tervan::Veska*>(handle));
        return instance != nullptr;
    }

    void release() { instance.reset(); }

    tervan::Veska* get() const { return instance.get(); }

    int lengthInFrames = 0;

private:
    std::unique_ptr<tervan::Veska> instance;
    std::vector<const float*> channelPointers;
};

/// The beat tracker's wrapper: one tracker, started afresh per file. A tracker that fails at
/// any step gives no beats, so the chords are then decoded without a beat grid.
class Lunvex : public juce::dsp::ProcessorBase
{
public:
    void prepare(const juce::dsp::ProcessSpec& spec) override
    {
        initialise(spec.sampleRate, static_cast<int>(spec.numChannels), static_cast<int>(spec.maximumBlockSize));
    }

    /// One block of the recording.
    void process(const juce::dsp::ProcessContextReplacing<float>& context) override
    {
        if (!working)
            return;
        collectChannelPointers(context, channelPointers);
        working = tracker.preProcess(channelPointers.empty() ? nullptr : channelPointers.data(),
                                     static_cast<int>(context.getInputBlock().getNumSamples()))
                  == tervan::Lunvex::kNoError;
    }

    void reset() override
    {
        // A reset tracker has no recording to finish until it is given one again.
        working = tracker.reset() == tervan::Lunvex::kNoError;
        finished = false;
    }

    /// Starts a new analysis: tempo range 60 to 240 BPM, the tracker's default meters. A refused
    /// format leaves the tracker's previous analysis in place: the flag keeps it from being read.
    void initialise(double sampleRate, int numChannels, int maxBlockSize)
    {
        working = tracker.initialize(static_cast<float>(sampleRate), numChannels, maxBlockSize, 60.f, 240.f, {})
                  == tervan::Lunvex::kNoError;
        finished = false;
    }

    /// After the last block: the beat network over all frames.
    void finishPreProcessing()
    {
        working = working && tracker.finishPreProcessing() == tervan::Lunvex::kNoError;
    }

    /// Then the beat decoding.
    void decode()
    {
        working = working && tracker.process() == tervan::Lunvex::kNoError;
        finished = working;
    }

    /// The beats found, as the chord library takes them, the grid carried on to endInS; empty
    /// without a complete analysis or when the tracker found none (silence, beatless noise).
    std::vector<VeskaGlobals::Beat> getBeats(float endInS)
    {
        if (!finished)
            return {};
        result.clear();
        return tervan::chordBeatGrid(tracker.getResult(result), result, endInS);
    }

private:
    tervan::Lunvex tracker;
    std::vector<const float*> channelPointers;
    std::vector<tervan::Lunvex::Beat> result;  // the tracker's last result
    bool working = false;   // every call since initialise succeeded
    bool finished = false;  // and the beats are decoded
};

struct ResultDeleter
{
    void operator()(tervan::VeskaResultIf* result) const { tervan::VeskaResultIf::DestroyInstance(result); }
};
} // namespace

class VeskaFileProcessor::Impl
{
public:
    Outcome processFile(const juce::File& file, ProcessingStateRef& state);
    /// The chord decoding on the kept analysis; false when the chord library failed.
    bool veskaProcess();

    Veska veska;
    Lunvex lunvex;
    std::vector<ChordInfo> chords;
    int dictionaryType = tervan::Veska::kChordDictionaryTriadsSuspended;
    juce::int64 lengthInSamples = 0;
    double sampleRate = 0.0;
    int numChannels = 0;
    std::unique_ptr<tervan::VeskaResultIf, ResultDeleter> result;
    bool analysed = false;
};

VeskaFileProcessor::Outcome VeskaFileProcessor::Impl::processFile(const juce::File& file, ProcessingStateRef& state)
{
    analysed = false;
    chords.clear();

    juce::AudioFormatManager formatManager;
    formatManager.registerBasicFormats();
    juce::AudioFormatReader* reader = formatManager.createReaderFor(file);
    if (reader == nullptr)
    {
        lengthInSamples = 0;
        sampleRate = 0.0;
        numChannels = 0;
        return Outcome::unreadable;
    }
    juce::AudioFormatReaderSource source(reader, true);
    lengthInSamples = reader->lengthInSamples;
    sampleRate = reader->sampleRate;
    numChannels = static_cast<int>(reader->numChannels);

    // The chord library counts frames in an int; longer files (over 13 h at 44.1 kHz) are refused.
    veska.lengthInFrames = static_cast<int>(std::clamp<juce::int64>(lengthInSamples, 0, INT_MAX));
    if (lengthInSamples > INT_MAX || numChannels > kMaxNumChannels
        || !veska.create(static_cast<float>(sampleRate), numChannels))
    {
        veska.release();
        return Outcome::refused;
    }
    lunvex.initialise(sampleRate, numChannels, kBlockSize);

    juce::AudioBuffer<float> buffer(numChannels, kBlockSize);
    const juce::AudioSourceChannelInfo blockInfo(&buffer, 0, kBlockSize);
    juce::dsp::AudioBlock<float> wholeBlock(buffer);

    // Reports progress and tells whether to stop.
    const auto stopRequested = [&state] {
        if (state.onProgress)
            state.onProgress();
        return state.cancel.load();
    };

    juce::int64 remaining = lengthInSamples;
    while (remaining > 0)
    {
        if (state.cancel.load())
            break;
        source.getNextAudioBlock(blockInfo);
        const auto n = static_cast<size_t>(std::min<juce::int64>(remaining, kBlockSize));
        auto block = wholeBlock.getSubBlock(0, n);
        const juce::dsp::ProcessContextReplacing<float> context(block);
        veska.process(context);
        lunvex.process(context);
        remaining -= static_cast<juce::int64>(n);
        state.progress = 1.f - static_cast<float>(remaining) / static_cast<float>(lengthInSamples);
        if (state.onProgress)
            state.onProgress();
    }
    if (state.cancel.load())
        return Outcome::cancelled;

    const bool preProcessed = veska.get()->finishPreProcess() == tervan::Veska::kNoError;
    if (stopRequested())
        return Outcome::cancelled;
    lunvex.finishPreProcessing();
    if (stopRequested())
        return Outcome::cancelled;
    lunvex.decode();
    if (stopRequested())
        return Outcome::cancelled;
    // The tracker's failures only cost the beat grid; the chord library's cost the chords.
    if (!preProcessed || !veskaProcess())
        return Outcome::failed;
    analysed = true;
    return Outcome::analysed;
}

bool VeskaFileProcessor::Impl::veskaProcess()
{
    tervan::Veska& instance = *veska.get();
    instance.setChordDictionaryType(static_cast<tervan::Veska::ChordDictionaryType>(dictionaryType));
    // Chord changes fall on the beats and halfway between them. Without beats numbered in bars
    // (no beats at all, or no downbeat found), or with beats the chord library refuses, the chords
    // are decoded without a grid.
    const std::vector<VeskaGlobals::Beat> beats =
        lunvex.getBeats(sampleRate > 0.0 ? static_cast<float>(veska.lengthInFrames / sampleRate) : 0.f);
    if (decodeChords(instance, beats) != tervan::Veska::kNoError)
        return false;

    result.reset(new tervan::VeskaResultIf());
    if (instance.getResult(*result, false) != tervan::Veska::kNoError)
        return false;
    for (const tervan::Veska::ChordSequenceElement& element : *result)
        chords.push_back({element.startTimeInS, juce::String(element.chord.GetName()), element.probability});
    return true;
}

VeskaFileProcessor::VeskaFileProcessor() : impl(std::make_unique<Impl>()) {}

VeskaFileProcessor::~VeskaFileProcessor() = default;

VeskaFileProcessor::Outcome VeskaFileProcessor::processFile(juce::File file, ProcessingStateRef& state)
{
    return impl->processFile(file, state);
}

std::vector<VeskaFileProcessor::ChordInfo> VeskaFileProcessor::getChords() const
{
    return impl->chords;
}

juce::int64 VeskaFileProcessor::getLengthInSamples() const
{
    return impl->lengthInSamples;
}

double VeskaFileProcessor::getSampleRate() const
{
    return impl->sampleRate;
}

int VeskaFileProcessor::getNumChannels() const
{
    return impl->numChannels;
}

void VeskaFileProcessor::changeChordDictionaryType(int type)
{
    if (!impl->analysed)
        return;
    impl->dictionaryType = type;
    impl->chords.clear();
    impl->veskaProcess();
}
