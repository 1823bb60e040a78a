// The block-size adapter against a std::deque, its refusals and the latency utility.

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tervan/BlockSizeAdapter.h"
#include "tervan/IntegerMath.h"
#include "tervan/SurroundChannelLayout.h"

using namespace tervan;

namespace
{
typedef BlockSizeAdapter<float> Adapter;
typedef MultiChannel<Vector<float> > Buffer;

// Copies the std::vector into a Vector<float> of the same length, so the tests can write blocks as
// brace lists.
Vector<float> block(const std::vector<float>& values)
{
    Vector<float> v(static_cast<int>(values.size()));
    for (int i = 0; i < v.size(); ++i)
        v[i] = values[static_cast<size_t>(i)];
    return v;
}

// Copies a Vector back into a std::vector, so EXPECT_EQ can compare whole blocks and print them
// when they differ.
std::vector<float> values(const Vector<float>& v)
{
    return std::vector<float>(v.begin(), v.end());
}

// Returns the what() text of a std::runtime_error thrown by the call, or an empty string if the
// call returns normally; other exception types are not caught here. An empty result therefore
// stands for an accepted call, as the random-operations test relies on.
template <typename F>
std::string errorOf(F&& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "";
}

// The largest k*a - b*floor(k*a/b) for k = 0..lcm(a, b)/a, counted out.
int naiveLatency(int a, int b)
{
    const int m = lcm(a, b);
    const int K = m / a;
    int largest = 0;
    for (int k = 0; k <= K; ++k)
    {
        // This is k*a mod b, computed with a floating-point floor; for a=2, b=3 the loop runs
        // k=0..3 and gives 0, 2, 1, 0, so the result is 2, the value expected for (2, 3) below.
        // Stopping at lcm/a covers one full period of the remainders.
        const int r = static_cast<int>(k * a - b * std::floor(static_cast<double>(k * a) / b));
        largest = std::max(largest, r);
    }
    return largest;
}
} // namespace

TEST(BlockSizeAdapter, InitialLatencyAndCapacity)
{
    Adapter adapter;
    EXPECT_EQ(0, adapter.getBufferLength());
    EXPECT_EQ(0, adapter.getNumChannels());
    EXPECT_EQ("instance is not initialized", errorOf([&] { adapter.reset(0); }));

    // The arguments are buffer length, channel count and initial latency, as the refusals below
    // show. The latency is held as that many zeros already buffered, so the capacity left is
    // 4-2=2.
    adapter.initialize(4, 1, 2);
    EXPECT_EQ(4, adapter.getBufferLength());
    EXPECT_EQ(2, adapter.getNumOfBufferedSamples());
    EXPECT_EQ(2, adapter.getRemainingCapacity());
    Vector<float> three = block({1, 2, 3});
    // Three samples do not fit the two free slots; the refused put leaves the fill unchanged, as
    // the next check shows.
    EXPECT_EQ("Block is too big to copy it to the buffer.", errorOf([&] { adapter.putBlock(three); }));
    EXPECT_EQ(2, adapter.getNumOfBufferedSamples());
    adapter.putBlock(block({1, 2}));
    EXPECT_EQ(0, adapter.getRemainingCapacity());
    Vector<float> out(4);
    adapter.getBlock(out);
    // The two latency zeros come out first, then the two samples that were put.
    EXPECT_EQ((std::vector<float>{0, 0, 1, 2}), values(out));

    // Resetting refills the ring with the given number of zeros. Valid values are
    // 0..bufferLength-1, so 4 and -1 are refused below and the fill of 3 stays.
    adapter.reset(3);
    EXPECT_EQ(3, adapter.getNumOfBufferedSamples());
    EXPECT_EQ(1, adapter.getRemainingCapacity());
    EXPECT_EQ("initialLatency must be equal or greater than 0 and less than bufferLength",
              errorOf([&] { adapter.reset(4); }));
    EXPECT_EQ("initialLatency must be equal or greater than 0 and less than bufferLength",
              errorOf([&] { adapter.reset(-1); }));
    EXPECT_EQ(3, adapter.getNumOfBufferedSamples());

    Vector<float> five(5);
    // Five samples are asked for but only three are buffered; the refusal consumes nothing.
    EXPECT_EQ("Not enough samples to fill the block.", errorOf([&] { adapter.getBlock(five); }));
    EXPECT_EQ(3, adapter.getNumOfBufferedSamples());

    // A refused initialisation changes nothing: the latency is checked before the rebuild.
    EXPECT_EQ("initialLatency must be equal or greater than 0 and less than bufferLength",
              errorOf([&] { adapter.initialize(8, 2, 8); }));
    // Each argument is checked on its own: zero channels and then zero length are refused with
    // their own messages.
    EXPECT_EQ("numChannels must be greater than 0", errorOf([&] { adapter.initialize(8, 0, 0); }));
    EXPECT_EQ("bufferLength must be greater than 0", errorOf([&] { adapter.initialize(0, 1, 0); }));
    // After the three refusals the earlier setup is intact: one channel, length 4, three samples
    // buffered.
    EXPECT_EQ(1, adapter.getNumChannels());
    EXPECT_EQ(4, adapter.getBufferLength());
    EXPECT_EQ(3, adapter.getNumOfBufferedSamples());

    adapter.deinitialize();
    EXPECT_EQ(0, adapter.getNumChannels());
    EXPECT_EQ(0, adapter.getBufferLength());
    // After deinitialize the instance refuses reset again, just as a fresh one does.
    EXPECT_EQ("instance is not initialized", errorOf([&] { adapter.reset(0); }));
}

TEST(BlockSizeAdapter, PutAndGetAndWrapAround)
{
    Adapter adapter;
    // Length 5, mono, no latency: the ring starts empty.
    adapter.initialize(5, 1, 0);
    Vector<float> two(2);
    // Three in, two out on an empty ring: the output takes the first two inputs and the third
    // stays buffered.
    adapter.putAndGetBlock(block({1, 2, 3}), two);
    EXPECT_EQ((std::vector<float>{1, 2}), values(two));
    EXPECT_EQ(1, adapter.getNumOfBufferedSamples());

    // Blocks that wrap around the end of the ring come out in order.
    float next = 4.f;
    // The deque mirrors the ring's contents, starting with the left-over 3. Each round puts three
    // and gets three, so the fill stays at 1 while the read and write positions pass the end of a
    // 5-slot ring again and again.
    std::deque<float> expected{3.f};
    for (int round = 0; round < 7; ++round)
    {
        adapter.putBlock(block({next, next + 1, next + 2}));
        expected.insert(expected.end(), {next, next + 1, next + 2});
        next += 3.f;
        Vector<float> out(3);
        adapter.getBlock(out);
        for (float x : values(out))
        {
            EXPECT_EQ(expected.front(), x);
            expected.pop_front();
        }
    }

    // The output may be fed by input that never enters the ring.
    Vector<float> six(6);
    // One buffered plus one new sample is 2, fewer than the six asked for, so the call is refused.
    EXPECT_EQ("Cannot put and get given blocks.", errorOf([&] { adapter.putAndGetBlock(block({1}), six); }));
    Vector<float> many(8);
    // One buffered sample plus seven inputs fill exactly eight outputs: the buffered sample comes
    // first, the last input (36) comes last, and the ring is left empty.
    adapter.putAndGetBlock(block({30, 31, 32, 33, 34, 35, 36}), many);
    EXPECT_EQ(expected.front(), many[0]);
    EXPECT_EQ(36.f, many[7]);
    EXPECT_EQ(0, adapter.getNumOfBufferedSamples());
}

TEST(BlockSizeAdapter, ChannelRules)
{
    Adapter stereo;
    // Length 8, two channels, one latency zero.
    stereo.initialize(8, 2, 1);
    Vector<float> mono(2);
    const std::string monoText = "Instance was initialized with more than one channel. You need to provide multi-mono data.";
    // A single Vector is refused by a two-channel instance for put and for get; putAndGetBlock
    // names multi-channel data in its message instead.
    EXPECT_EQ(monoText, errorOf([&] { stereo.putBlock(mono); }));
    EXPECT_EQ(monoText, errorOf([&] { stereo.getBlock(mono); }));
    EXPECT_EQ("Instance was initialized with more than one channel. You need to provide multi-channel data.",
              errorOf([&] { stereo.putAndGetBlock(mono, mono); }));

    // Three samples per channel: left is 1, 2, 3 and right is the same negated, so the channel
    // order can be checked.
    Buffer in(SurroundChannelLayout::stereo, Specification<Vector<float> >(3));
    for (int i = 0; i < 3; ++i)
    {
        in(0, i) = static_cast<float>(i + 1);
        in(1, i) = static_cast<float>(-(i + 1));
    }
    Buffer wrong(SurroundChannelLayout::lcr, Specification<Vector<float> >(3));
    // The lcr layout has three channels. putAndGetBlock names the block that is wrong, input or
    // output.
    EXPECT_EQ("Block has incorrect number of channels.", errorOf([&] { stereo.putBlock(wrong); }));
    EXPECT_EQ("Block has incorrect number of channels.", errorOf([&] { stereo.getBlock(wrong); }));
    EXPECT_EQ("inputBlock has an invalid number of channels", errorOf([&] { stereo.putAndGetBlock(wrong, in); }));
    EXPECT_EQ("outputBlock has an invalid number of channels", errorOf([&] { stereo.putAndGetBlock(in, wrong); }));

    // The fill is now 1 latency zero + 3 samples + 2 zeros = 6, which the six-sample get below
    // drains.
    stereo.putBlock(in);
    stereo.putZeros(2);
    Buffer out(SurroundChannelLayout::stereo, Specification<Vector<float> >(6));
    stereo.getBlock(out);
    for (int i = 0; i < 6; ++i)
    {
        // Index 0 is the latency zero, indexes 1..3 carry the values 1..3 (equal to i), and 4..5
        // are the put zeros.
        const float left = (i >= 1 && i <= 3) ? static_cast<float>(i) : 0.f;
        EXPECT_EQ(left, out(0, i)) << i;
        EXPECT_EQ(-left, out(1, i)) << i;
    }
    // After the get the ring is empty with capacity 8, so nine zeros do not fit.
    EXPECT_EQ("Block is too big to copy it to the buffer.", errorOf([&] { stereo.putZeros(9); }));

    Buffer two(SurroundChannelLayout::stereo, Specification<Vector<float> >(2));
    // From an empty ring, two outputs come straight from the first two inputs and the third input
    // stays buffered.
    stereo.putAndGetBlock(in, two);
    EXPECT_EQ(1.f, two(0, 0));
    EXPECT_EQ(-2.f, two(1, 1));
    EXPECT_EQ(1, stereo.getNumOfBufferedSamples());
}

TEST(BlockSizeAdapter, MatchesADequeOverRandomOperations)
{
    std::mt19937 rng(20240611);
    for (int channels : {1, 2})
    {
        for (int run = 0; run < 4; ++run)
        {
            const int length = std::uniform_int_distribution<int>(1, 48)(rng);
            const int latency = std::uniform_int_distribution<int>(0, length - 1)(rng);
            Adapter adapter;
            adapter.initialize(length, channels, latency);
            // The model keeps one deque per channel, prefilled with the latency zeros, and holds
            // what the adapter should hold.
            std::vector<std::deque<float> > model(static_cast<size_t>(channels), std::deque<float>(static_cast<size_t>(latency), 0.f));
            float next = 1.f;
            // Sizes go up to length+3, so some requests exceed the capacity or the fill and must
            // be refused.
            std::uniform_int_distribution<int> sizeOf(0, length + 3);
            for (int op = 0; op < 3000; ++op)
            {
                // Kinds 3 and 4 both fall to the put-and-get branch, so that operation is drawn
                // twice as often as each of the others.
                const int kind = std::uniform_int_distribution<int>(0, 4)(rng);
                const int p = sizeOf(rng);
                const int g = sizeOf(rng);
                const int buffered = static_cast<int>(model[0].size());
                const int capacity = length - buffered;
                Buffer input(MultiChannelLayout::multiMono(static_cast<unsigned int>(channels)), Specification<Vector<float> >(p));
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < p; ++i)
                        input(c, i) = next + static_cast<float>(i) + 0.5f * static_cast<float>(c);
                Buffer output(MultiChannelLayout::multiMono(static_cast<unsigned int>(channels)), Specification<Vector<float> >(g));
                // The mono instances get plain Vectors that carry channel 0 of the same data.
                Vector<float> monoIn(p), monoOut(g);
                for (int i = 0; i < p; ++i)
                    monoIn[i] = input(0, i);

                bool ok = false;
                std::vector<std::vector<float> > got;
                std::string error;
                switch (kind)
                {
                case 0: // put
                    ok = capacity >= p;
                    error = errorOf([&] { channels == 1 ? adapter.putBlock(monoIn) : adapter.putBlock(input); });
                    break;
                case 1: // zeros
                    ok = capacity >= p;
                    error = errorOf([&] { adapter.putZeros(p); });
                    break;
                case 2: // get
                    ok = buffered >= g;
                    error = errorOf([&] { channels == 1 ? adapter.getBlock(monoOut) : adapter.getBlock(output); });
                    break;
                default: // put and get
                    // Accepted when buffered plus new samples cover the output and the net growth
                    // p-g fits. For example, with length 10, 8 buffered, p=5 and g=2, the 13
                    // samples cover 2, but a growth of 3 exceeds a capacity of 2, so the call is
                    // refused.
                    ok = buffered + p >= g && capacity >= p - g;
                    error = errorOf([&] {
                        channels == 1 ? adapter.putAndGetBlock(monoIn, monoOut) : adapter.putAndGetBlock(input, output);
                    });
                    break;
                }
                // The adapter must accept exactly when the model predicts it; the error text is
                // printed on a mismatch.
                ASSERT_EQ(ok, error.empty()) << "op " << op << " kind " << kind << " p " << p << " g " << g << ": " << error;
                if (ok)
                {
                    for (int c = 0; c < channels; ++c)
                    {
                        std::deque<float>& m = model[static_cast<size_t>(c)];
                        // The input is appended before the outputs are popped, so for put-and-get
                        // the output is taken from the older buffered samples first and then from
                        // the new input.
                        if (kind == 0 || kind >= 3)
                            for (int i = 0; i < p; ++i)
                                m.push_back(input(c, i));
                        if (kind == 1)
                            m.insert(m.end(), static_cast<size_t>(p), 0.f);
                        if (kind >= 2)
                        {
                            for (int i = 0; i < g; ++i)
                            {
                                const float x = channels == 1 ? monoOut[i] : output(c, i);
                                ASSERT_EQ(m.front(), x) << "op " << op << " channel " << c << " sample " << i;
                                m.pop_front();
                            }
                        }
                    }
                    // next grows on every accepted call, including gets where p went unused; the
                    // only need is that later values differ from earlier ones.
                    next += static_cast<float>(p);
                }
                // Refused calls change nothing; accepted ones match the model's fill.
                ASSERT_EQ(static_cast<int>(model[0].size()), adapter.getNumOfBufferedSamples()) << "op " << op;
                // The capacity must equal the length minus the model's fill.
                ASSERT_EQ(length - static_cast<int>(model[0].size()), adapter.getRemainingCapacity());
            }
        }
    }
}

TEST(BlockSizeAdapter, LatencyForFixedBlockSizes)
{
    using BlockSizeAdapterUtils::calculateLatencyForFixedBlockSizesBetweenProcessCalls;
    // 4 is a multiple of 2, so every remainder is 0; for (4, 6) the remainders over k=0..3 are 0,
    // 4, 2, 0, giving 4.
    EXPECT_EQ(0, calculateLatencyForFixedBlockSizesBetweenProcessCalls(4, 2));
    EXPECT_EQ(4, calculateLatencyForFixedBlockSizesBetweenProcessCalls(4, 6));
    EXPECT_EQ(2, calculateLatencyForFixedBlockSizesBetweenProcessCalls(2, 3));
    // 1024 and 441 share no factor, so k*1024 mod 441 reaches every residue and the largest is
    // 441-1=440.
    EXPECT_EQ(440, calculateLatencyForFixedBlockSizesBetweenProcessCalls(1024, 441));
    // Every pair from 1 to 40 is checked against the counted-out reference.
    for (int a = 1; a <= 40; ++a)
        for (int b = 1; b <= 40; ++b)
            ASSERT_EQ(naiveLatency(a, b), calculateLatencyForFixedBlockSizesBetweenProcessCalls(a, b)) << a << ", " << b;
    // A zero or negative block size yields 0.
    EXPECT_EQ(0, calculateLatencyForFixedBlockSizesBetweenProcessCalls(0, 4));
    EXPECT_EQ(0, calculateLatencyForFixedBlockSizesBetweenProcessCalls(4, -1));
}
