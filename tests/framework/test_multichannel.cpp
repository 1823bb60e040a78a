// Multichannel buffers: own data, copies as views, external arrays.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ComplexVector.h"
#include "tervan/AlgorithmExceptions.h"
#include "tervan/MultiChannel.h"
#include "tervan/SurroundChannelLayout.h"
#include "trvAllocator.h"
#include "trvVector.h"

using namespace tervan;

namespace
{
// Checks a multichannel buffer that holds one Vector per channel under a channel layout and either
// owns its storage or refers to storage held elsewhere. Copying makes a non-owning view of the
// same samples, moving hands the owned channels over and leaves the source empty, and external
// pointer arrays are wrapped with or without ownership. initializeOwnedData keeps the values when
// the shape is unchanged and the storage is already owned; otherwise it allocates and zeroes.
// operator[] throws InvalidArgument for a channel outside the layout, and operator() reaches one
// sample by channel and index.
typedef MultiChannel<Vector<float> > Buffer;
// A fixed 1024-element specification shared by several tests.
const Specification<Vector<float> > k1024(1024);
} // namespace

TEST(MultiChannel, DefaultIsEmptyAndOwned)
{
    Buffer b;
    EXPECT_EQ(0, b.getNumChannels());
    EXPECT_EQ(0, b.getNumElements());
    EXPECT_TRUE(b.hasOwnership());
    EXPECT_EQ(MultiChannelLayout::empty, b.getLayout());
    // With no channels, even index 0 is out of range.
    EXPECT_THROW(b[0], AlgorithmExceptions::InvalidArgument);
}

TEST(MultiChannel, OwnDataIsKeptOrReallocated)
{
    // Stereo gives two channels, and newly owned samples start at zero.
    Buffer b(SurroundChannelLayout::stereo, k1024);
    ASSERT_EQ(2, b.getNumChannels());
    ASSERT_EQ(1024, b.getNumElements());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(0.f, b(c, i));
    b(1, 1023) = 5.f;

    b.initializeOwnedData(k1024); // same shape: values kept
    EXPECT_EQ(5.f, b(1, 1023));
    b.initializeOwnedData(Specification<Vector<float> >(512)); // new size: zeroed
    ASSERT_EQ(512, b.getNumElements());
    EXPECT_EQ(512, b[1].size());
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(0.f, b(1, i));
    // A specification holding a range of sizes instead of one count cannot be allocated, so
    // initializeOwnedData throws InvalidState; the constructor does the same for a specification
    // with no size at all.
    EXPECT_THROW(b.initializeOwnedData(Specification<Vector<float> >(Range<int>(1, 4))),
                 AlgorithmExceptions::InvalidState);
    EXPECT_THROW(Buffer(SurroundChannelLayout::stereo, Specification<Vector<float> >()), AlgorithmExceptions::InvalidState);
    // Stereo has channels 0 and 1, so 2 is already out of bounds.
    EXPECT_THROW(b[2], AlgorithmExceptions::InvalidArgument);
    // A negative index is refused like a too-large one, and the message ends with the bounds text.
    try
    {
        b[-1];
    }
    catch (const AlgorithmExceptions::InvalidArgument& e)
    {
        EXPECT_NE(std::string::npos, std::string(e.what()).find(": channel index out of bounds"));
    }
}

TEST(MultiChannel, CopyIsAViewThatLeavesTheSourceIntact)
{
    Buffer source(SurroundChannelLayout::stereo, k1024);
    {
        // The copy shares the samples: writes through either side show in the other, and a copy of
        // a view is again a view onto the same samples.
        Buffer view(source);
        EXPECT_FALSE(view.hasOwnership());
        EXPECT_EQ(2, view.getNumChannels());
        EXPECT_EQ(1024, view.getNumElements());
        source(0, 7) = 1.5f;
        EXPECT_EQ(1.5f, view(0, 7));
        view(1, 3) = -2.f;
        EXPECT_EQ(-2.f, source(1, 3));
        Buffer viewOfView(view);
        EXPECT_EQ(-2.f, viewOfView(1, 3));
    }
    // The views are gone; the source still owns intact samples (ASan checks the accesses).
    EXPECT_TRUE(source.hasOwnership());
    EXPECT_EQ(1.5f, source(0, 7));
    EXPECT_EQ(-2.f, source(1, 3));
    // setAll reaches every channel, down to the last sample of the second one.
    source.setAll(0.25f);
    EXPECT_EQ(0.25f, source(1, 1023));
}

TEST(MultiChannel, MoveTakesOverOwnChannels)
{
    Buffer source(SurroundChannelLayout::stereo, Specification<Vector<float> >(8));
    source(1, 2) = 4.f;
    // The moved-to buffer owns the channels and keeps their values, and the source is left with no
    // channels and no elements.
    Buffer moved(std::move(source));
    EXPECT_TRUE(moved.hasOwnership());
    EXPECT_EQ(2, moved.getNumChannels());
    EXPECT_EQ(4.f, moved(1, 2));
    EXPECT_EQ(0, source.getNumChannels());
    EXPECT_EQ(0, source.getNumElements());
}

TEST(MultiChannel, ExternalArraysWithoutOwnershipStayTheCallers)
{
    float left[256], right[256];
    for (int i = 0; i < 256; ++i)
    {
        left[i] = static_cast<float>(i);
        right[i] = static_cast<float>(-i);
    }
    float* arrays[] = {left, right};
    {
        // With false, the buffer refers to the caller's arrays, so writes go straight into them.
        Buffer b(SurroundChannelLayout::stereo, 256, arrays, false);
        EXPECT_EQ(2, b.getNumChannels());
        EXPECT_EQ(256, b.getNumElements());
        EXPECT_EQ(255.f, b(0, 255));
        b(1, 0) = 9.f;
        EXPECT_EQ(9.f, right[0]);

        // Re-initialising with the same shape must not adopt the caller's arrays as own storage.
        b.initializeOwnedData(Specification<Vector<float> >(256));
        EXPECT_EQ(0.f, b(0, 255));
        // New storage is allocated and zeroed, so channel 0 no longer points at left.
        EXPECT_NE(left, b.getChannelData(0));
    }
    // After the buffer is gone, the caller's arrays still hold their own values plus the one write
    // made through the view.
    EXPECT_EQ(255.f, left[255]);
    EXPECT_EQ(9.f, right[0]);

    // A null pointer array, or a null pointer for any one channel, is refused at construction.
    EXPECT_THROW(Buffer(SurroundChannelLayout::stereo, 4, nullptr, false), AlgorithmExceptions::InvalidArgument);
    float* withNull[] = {left, nullptr};
    EXPECT_THROW(Buffer(SurroundChannelLayout::stereo, 4, withNull, false), AlgorithmExceptions::InvalidArgument);
}

TEST(MultiChannel, ExternalArraysWithOwnershipAreReleased)
{
    float* arrays[2];
    for (float*& p : arrays)
    {
        // The arrays come from the library allocator with 16-byte alignment, since with ownership
        // the buffer releases them.
        p = static_cast<float*>(trvAllocator::malloc(64 * sizeof(float), 16));
        for (int i = 0; i < 64; ++i)
            p[i] = 1.f;
    }
    Buffer b;
    b.setExternalArrays(SurroundChannelLayout::stereo, 64, arrays, true);
    EXPECT_EQ(2, b.getNumChannels());
    EXPECT_EQ(1.f, b(1, 63));
    // Owned arrays may stay when the shape is unchanged.
    b.initializeOwnedData(Specification<Vector<float> >(64));
    EXPECT_EQ(1.f, b(1, 63));
    // Replacing them releases them (LeakSanitizer would report a leak otherwise).
    float mine[4] = {1.f, 2.f, 3.f, 4.f};
    float* single[] = {mine};
    // Switching to mono with a caller-owned array: the channel count drops to one and reads come
    // from the caller's values.
    b.setExternalArrays(SurroundChannelLayout::mono, 4, single, false);
    EXPECT_EQ(1, b.getNumChannels());
    EXPECT_EQ(4.f, b(0, 3));
}

TEST(MultiChannel, SetAllAndPointerArrays)
{
    Buffer b(SurroundChannelLayout::stereo, Specification<Vector<float> >(4));
    b(0, 0) = -0.f;
    // setAll overwrites whatever was written before, here the -0 in the first sample.
    b.setAll(0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(0.5f, b(c, i));

    float* pointers[3] = {nullptr, nullptr, nullptr};
    // One data pointer per channel is written; the count passed must equal the channel count, so
    // both 3 and 1 throw InvalidState.
    b.fillDoublePointerArray(pointers, 2);
    EXPECT_EQ(&b(0, 0), pointers[0]);
    EXPECT_EQ(&b(1, 0), pointers[1]);
    EXPECT_THROW(b.fillDoublePointerArray(pointers, 3), AlgorithmExceptions::InvalidState);
    const float* constPointers[2];
    // The const variant yields the same addresses as the mutable one.
    b.fillConstDoublePointerArray(constPointers, 2);
    EXPECT_EQ(pointers[1], constPointers[1]);
    try
    {
        b.fillDoublePointerArray(pointers, 1);
    }
    catch (const AlgorithmExceptions::InvalidState& e)
    {
        // The message names the template type as MultiChannel<Vector<float>> and gives the reason
        // after the state text.
        EXPECT_EQ(std::string("[MultiChannel<Vector<float>>] Instance is in an invalid state: cannot fill double "
                              "pointer array: different number of channels"),
                  e.what());
    }

    // The same template works with int vectors and a three-channel layout.
    MultiChannel<Vector<int> > ints(SurroundChannelLayout::lcr, Specification<Vector<int> >(3));
    ints.setAll(7);
    EXPECT_EQ(7, ints(2, 2));

    MultiChannel<ComplexVector> spectra(SurroundChannelLayout::stereo, Specification<ComplexVector>(513));
    EXPECT_EQ(513, spectra.getNumElements());
    EXPECT_EQ(513, spectra[1].size());
    // A complex sample written through operator() is found in the vector's separate imaginary
    // array at the same index.
    spectra(1, 3) = std::complex<float>(1.f, 2.f);
    EXPECT_EQ(2.f, spectra[1].getImagPointer()[3]);
}
