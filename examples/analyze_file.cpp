// Analyses one audio file with the installed SDK: beats and tempo from the beat tracker, then the
// chords on the tracker's beats from the chord library.
//
//   analyze_file <audio file> [vocabulary 0-3]
//
// Prints "tempo <BPM>", one "chord <start s> <name>" line per chord and one "beat <time s>
// <number in bar>" line per beat.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sndfile.h>

#include <Lunvex.h>
#include <Veska.h>

namespace
{
constexpr int kBlockFrames = 1024;

[[noreturn]] void fail(const char* what, int code)
{
    std::fprintf(stderr, "analyze_file: %s failed (code %d)\n", what, code);
    std::exit(1);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: analyze_file <audio file> [vocabulary 0-3]\n");
        return 2;
    }
    // 1: major, minor, diminished, augmented and suspended triads.
    const int vocabulary = argc == 3 ? std::atoi(argv[2]) : 1;

    SF_INFO info{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(argv[1], SFM_READ, &info), sf_close);
    if (!file)
    {
        std::fprintf(stderr, "analyze_file: cannot read %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const float sampleRate = static_cast<float>(info.samplerate);
    const int channels = info.channels;

    // One instance of each per recording; both stay on this thread.
    tervan::Veska chords;
    tervan::Lunvex tracker;
    int code = chords.initialize(sampleRate, static_cast<int>(info.frames), channels);
    if (code != tervan::Veska::kNoError)
        fail("chord library initialize", code);
    code = chords.setChordDictionaryType(static_cast<tervan::Veska::ChordDictionaryType>(vocabulary));
    if (code != tervan::Veska::kNoError)
        fail("setChordDictionaryType", code);
    // Tempo 60 to 240 BPM; an empty meter list means 3 or 4 beats in a bar.
    code = tracker.initialize(sampleRate, channels, kBlockFrames, 60.f, 240.f, {});
    if (code != tervan::Lunvex::kNoError)
        fail("beat tracker initialize", code);

    // libsndfile reads interleaved frames; both libraries take one pointer per channel.
    std::vector<float> interleaved(static_cast<size_t>(kBlockFrames) * channels);
    std::vector<std::vector<float>> planar(channels, std::vector<float>(kBlockFrames));
    std::vector<const float*> blocks(channels);
    for (int c = 0; c < channels; ++c)
        blocks[c] = planar[c].data();
    sf_count_t frames;
    while ((frames = sf_readf_float(file.get(), interleaved.data(), kBlockFrames)) > 0)
    {
        for (sf_count_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                planar[c][i] = interleaved[i * channels + c];
        if ((code = chords.preProcess(blocks.data(), static_cast<int>(frames))) != tervan::Veska::kNoError)
            fail("chord library preProcess", code);
        if ((code = tracker.preProcess(blocks.data(), static_cast<int>(frames))) != tervan::Lunvex::kNoError)
            fail("beat tracker preProcess", code);
    }
    if ((code = chords.finishPreProcess()) != tervan::Veska::kNoError)
        fail("finishPreProcess", code);
    if ((code = tracker.finishPreProcessing()) != tervan::Lunvex::kNoError)
        fail("finishPreProcessing", code);

    // Beats and tempo; a recording without beats has neither (kNoBeats).
    if ((code = tracker.process()) != tervan::Lunvex::kNoError)
        fail("beat tracker process", code);
    std::vector<tervan::Lunvex::Beat> beats;
    float tempo = 0.f;
    if ((code = tracker.getResult(beats)) == tervan::Lunvex::kNoError)
        code = tracker.getOverallTempo(tempo);
    if (code != tervan::Lunvex::kNoError && code != tervan::Lunvex::kNoBeats)
        fail("beat tracker result", code);

    // Chords change on the beats and halfway between them. The chord library needs each beat's
    // place in its bar; without it the chords change freely.
    std::vector<VeskaGlobals::Beat> grid;
    bool numbered = !beats.empty();
    for (const tervan::Lunvex::Beat& b : beats)
    {
        numbered = numbered && b.numberInBar >= 1;
        grid.push_back(VeskaGlobals::Beat{b.timeInS, b.numberInBar, b.beatsInBar});
    }
    code = numbered ? chords.process(grid, true, false) : chords.process(false);
    if (code != tervan::Veska::kNoError)
        fail("chord library process", code);
    std::vector<tervan::Veska::ChordSequenceElement> sequence;
    if ((code = chords.getResult(sequence, false)) != tervan::Veska::kNoError)
        fail("getResult", code);

    std::printf("tempo %.1f\n", tempo);
    for (const tervan::Veska::ChordSequenceElement& e : sequence)
        std::printf("chord %.3f %s\n", e.startTimeInS, e.chord.GetName().c_str());
    for (const tervan::Lunvex::Beat& b : beats)
        std::printf("beat %.3f %d\n", b.timeInS, static_cast<int>(b.numberInBar));
    return 0;
}
