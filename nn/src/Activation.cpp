/*
 * Maps a Keras activation name to its enum by a linear scan of a fixed table of six names. On an
 * unknown name it returns false and leaves activation as it was.
 */
#include "Activation.h"

namespace tervan::nn::detail
{

bool parseActivation(const std::string& name, Activation& activation)
{
    static const struct
    {
        const char* name;
        Activation activation;
    } kNames[] = {
        {"linear", Activation::Linear},   {"relu", Activation::Relu}, {"sigmoid", Activation::Sigmoid},
        {"hard_sigmoid", Activation::HardSigmoid}, {"tanh", Activation::Tanh}, {"softmax", Activation::Softmax},
    };
    for (const auto& entry : kNames)
    {
        if (name == entry.name)
        {
            activation = entry.activation;
            return true;
        }
    }
    return false;
}

} // namespace tervan::nn::detail
