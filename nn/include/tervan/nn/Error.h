#pragma once
// Error: every failure of the inference layer (malformed model text, a parameter of the wrong
// size, a failed verification, a tensor of the wrong shape). The message names the layer.

#include <stdexcept>
#include <string>

namespace tervan::nn
{

class Error : public std::runtime_error
{
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace tervan::nn
