// Instances of the chord library and the beat tracker on different threads share no mutable
// state: eight analyses run at once give, bit for bit, what each gives alone. Built under
// ThreadSanitizer too, where any unsynchronised shared write fails the run.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ChordBeatGrid.h"
#include "Lunvex.h"
#include "Veska.h"

namespace
{
constexpr int kBlockFrames = 1024;
constexpr int kNumOfAnalyses = 8;
constexpr double kLengthInS = 4.0;

/// One generated recording, planar.
struct Recording
{
    float fSampleRate = 0.f;
    std::vector<std::vector<float>> channels;
    int numFrames() const { return static_cast<int>(channels[0].size()); }
};

/// Recording number i: a click on every beat (stronger on the downbeat of each four-beat bar)
/// over organ chords changing every two beats, at its own tempo; the odd ones are stereo at
/// 44.1 kHz, the even ones mono at 22.05 kHz, so the analyses ask for different channel
/// layouts and converter set-ups at the same time.
Recording makeRecording(int i)
{
    static const int kProgression[4][3] = {{48, 64, 67}, {45, 60, 64}, {41, 57, 60}, {43, 59, 62}};
    Recording r;
    r.fSampleRate = i % 2 ? 44100.f : 22050.f;
    const double bpm = 84.0 + 14.0 * i;
    const double beatInS = 60.0 / bpm;
    const size_t n = static_cast<size_t>(kLengthInS * r.fSampleRate);
    std::vector<float> mono(n, 0.f);
    uint32_t noise = 12345u + static_cast<uint32_t>(i);
    for (size_t s = 0; s < n; ++s)
    {
        const double t = static_cast<double>(s) / r.fSampleRate;
        const long beat = static_cast<long>(t / beatInS);
        const double sinceBeat = t - beat * beatInS;
        const int(&chord)[3] = kProgression[(beat / 2 + i) % 4];
        double v = 0.0;
        for (int note : chord)
            v += 0.08 * std::sin(2.0 * M_PI * 440.0 * std::pow(2.0, (note - 69) / 12.0) * t);
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / (1 << 24) * 2.0 - 1.0;
        v += (beat % 4 == 0 ? 0.6 : 0.35) * white * std::exp(-sinceBeat / 0.015);
        mono[s] = static_cast<float>(v);
    }
    r.channels.assign(i % 2 ? 2 : 1, mono);
    return r;
}

std::string bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    char text[12];
    std::snprintf(text, sizeof(text), "%08x", u);
    return text;
}

/// Both analyses of one recording, the way the demo runs them, written out exactly: every float
/// as its bits. Errors go into the text, so that a failure shows where it happened.
std::string analyse(const Recording& rec)
{
    const int numChannels = static_cast<int>(rec.channels.size());
    tervan::Veska veska;
    tervan::Lunvex tracker;
    std::string out;
    int code = veska.initialize(rec.fSampleRate, rec.numFrames(), numChannels);
    if (code != 0)
        return "chords initialize " + std::to_string(code);
    if ((code = tracker.initialize(rec.fSampleRate, numChannels, kBlockFrames, 60.f, 240.f, {})) != 0)
        return "tracker initialize " + std::to_string(code);

    std::vector<const float*> block(static_cast<size_t>(numChannels));
    for (int from = 0; from < rec.numFrames(); from += kBlockFrames)
    {
        const int n = std::min(kBlockFrames, rec.numFrames() - from);
        for (int c = 0; c < numChannels; ++c)
            block[static_cast<size_t>(c)] = rec.channels[static_cast<size_t>(c)].data() + from;
        if ((code = veska.preProcess(block.data(), n)) != 0)
            return "chords preProcess " + std::to_string(code);
        if ((code = tracker.preProcess(block.data(), n)) != 0)
            return "tracker preProcess " + std::to_string(code);
    }
    if ((code = veska.finishPreProcess()) != 0)
        return "chords finishPreProcess " + std::to_string(code);
    if ((code = tracker.finishPreProcessing()) != 0)
        return "tracker finishPreProcessing " + std::to_string(code);
    if ((code = tracker.process()) != 0)
        return "tracker process " + std::to_string(code);

    std::vector<tervan::Lunvex::Beat> beats;
    if ((code = tracker.getResult(beats)) != 0)
        return "tracker getResult " + std::to_string(code);
    out += "beats";
    for (const tervan::Lunvex::Beat& b : beats)
        out += " " + bitsOf(b.timeInS) + ":" + std::to_string(b.numberInBar) + "/" + std::to_string(b.beatsInBar);

    float fTuning = 0.f;
    if ((code = veska.getTuningFrequency(fTuning)) != 0)
        return out + "\nchords getTuningFrequency " + std::to_string(code);
    out += "\ntuning " + bitsOf(fTuning);

    const float fLengthInS = static_cast<float>(rec.numFrames() / static_cast<double>(rec.fSampleRate));
    const std::vector<VeskaGlobals::Beat> grid = tervan::chordBeatGrid(beats, fLengthInS);
    code = grid.empty() ? veska.process(false) : veska.process(grid, true, false);
    if (code != 0)
        return out + "\nchords process " + std::to_string(code);
    std::vector<tervan::Veska::ChordSequenceElement> chords;
    if ((code = veska.getResult(chords, false)) != 0)
        return out + "\nchords getResult " + std::to_string(code);
    for (const tervan::Veska::ChordSequenceElement& e : chords)
    {
        out += "\n" + bitsOf(e.startTimeInS) + " " + e.chord.GetName() + " " + bitsOf(e.probability);
        for (const tervan::Veska::ChordElement& c : e.candidates)
            out += " " + c.chord.GetName() + "=" + bitsOf(c.probability);
    }
    return out;
}

TEST(InstancesOnThreads, EightConcurrentAnalysesEqualTheirSingleThreadResults)
{
    std::vector<Recording> recordings;
    for (int i = 0; i < kNumOfAnalyses; ++i)
        recordings.push_back(makeRecording(i));

    // The threads run first, so that they are the ones to meet every lazily built object.
    std::vector<std::string> concurrent(kNumOfAnalyses);
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kNumOfAnalyses; ++i)
            threads.emplace_back([&, i] { concurrent[static_cast<size_t>(i)] = analyse(recordings[static_cast<size_t>(i)]); });
        for (std::thread& t : threads)
            t.join();
    }

    std::vector<std::string> alone(kNumOfAnalyses);
    for (int i = 0; i < kNumOfAnalyses; ++i)
    {
        alone[static_cast<size_t>(i)] = analyse(recordings[static_cast<size_t>(i)]);
        EXPECT_EQ(concurrent[static_cast<size_t>(i)], alone[static_cast<size_t>(i)]) << "recording " << i;
    }
    // The recordings must make the comparison worth something: beats found, chords decoded on
    // them, and no two analyses alike.
    for (int i = 0; i < kNumOfAnalyses; ++i)
    {
        const std::string& a = alone[static_cast<size_t>(i)];
        EXPECT_EQ(a.rfind("beats ", 0), 0u) << a;
        EXPECT_NE(a.find(":maj"), std::string::npos) << a;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(a, alone[static_cast<size_t>(j)]) << "recordings " << j << " and " << i;
    }
}

} // namespace
