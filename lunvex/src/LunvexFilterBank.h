#pragma once
// LunvexFilterBank: one resolution's filter bank laid out for speed. The band sums of a feature
// frame are sparse dot products of the magnitude spectrum; done one band after another each is
// a long chain of dependent additions. Here the bands go in groups of kBandsPerGroup whose sums
// are formed side by side, one vector lane per band, entry j of every band of a group stored
// next to each other. A band's entries are consecutive bins, so entry j reads the magnitude at
// the band's first bin + j; a shorter band is padded with weight 0 (reading the finite
// magnitudes beyond it), so every band still adds its own products in ascending bin order and
// gets exactly the value of its sparse dot product.
//
// With AVX2 each lane's magnitudes are loaded eight entries at a time and turned into eight
// steps of all lanes by a transpose, and two groups run side by side, so that neither the
// gathering nor the chain of additions sets the pace.

#include <Eigen/SparseCore>

#include <array>
#include <vector>

namespace tervan
{
class LunvexFilterBank
{
public:
    static constexpr int kBandsPerGroup = 8;

    /// The kernels: lanes of four (every x86-64 has them) or of eight (AVX2).
    enum class Lanes
    {
        kFour,
        kEight
    };
    /// Whether this CPU runs the kernel of eight lanes.
    static bool hasEightLanes();

    LunvexFilterBank() = default;
    /// The numBands bands (bands[0 .. numBands - 1]); throws std::invalid_argument for a band
    /// whose bins are not consecutive.
    LunvexFilterBank(const Eigen::SparseVector<float>* bands, int numBands);

    /// out[b] = sum over band b's entries of weight x magnitudes[bin]; magnitudes holds reach()
    /// finite values.
    void apply(const float* magnitudes, float* out) const;
    /// The same with the given kernel (kEight only where hasEightLanes()); the sums are equal.
    void apply(const float* magnitudes, float* out, Lanes lanes) const;
    /// One past the last bin apply reads.
    int reach() const { return m_iReach; }

private:
    struct Group
    {
        int numBands;
        int length;  // entries of the longest band
        int paddedLength;  // rounded up to whole transposes
        int offset;  // into m_Weights
        std::array<int, kBandsPerGroup> firstBins;
    };

    void applyByFours(const float* magnitudes, float* out) const;
    __attribute__((target("avx2"))) void applyByEights(const float* magnitudes, float* out) const;

    std::vector<Group> m_Groups;
    std::vector<float> m_Weights;  // per group, paddedLength x kBandsPerGroup
    int m_iReach = 0;
};
} // namespace tervan
