#pragma once
// Helpers shared by the nn tests: fixture texts and the JSON around them.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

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

} // namespace nntest
