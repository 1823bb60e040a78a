#pragma once
// Helpers shared by the nn tests: fixture texts, the JSON around them, random inputs.

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace nntest
{

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Text of tests/nn/fixtures/<name>.json.
inline std::string fixture(const std::string& name)
{
    const char* root = std::getenv("TERVAN_SOURCE_DIR");
    return readFile(std::string(root ? root : ".") + "/tests/nn/fixtures/" + name + ".json");
}

/// n values drawn uniformly from [-range, range], the same for the same seed.
inline std::vector<float> randomValues(std::size_t n, unsigned seed, float range)
{
    std::vector<float> values(n);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-range, range);
    for (float& v : values)
        v = uniform(random);
    return values;
}

} // namespace nntest
