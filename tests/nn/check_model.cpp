// nn_check_model FILE...: loads every model file with verification on (tolerance 1e-4) and
// prints one line per file; exit code 1 at the first file that fails.

#include <fstream>
#include <iostream>
#include <sstream>

#include "tervan/nn/Error.h"
#include "tervan/nn/Model.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: nn_check_model FILE...\n";
        return 2;
    }
    for (int i = 1; i < argc; ++i)
    {
        std::ifstream in(argv[i], std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in)
        {
            std::cerr << argv[i] << ": cannot read\n";
            return 1;
        }
        try
        {
            const auto model = tervan::nn::readModelFromString(text.str(), true, {}, 1e-4f);
            std::cout << "ok " << argv[i] << ": " << model.layerNames().size() << " layers ("
                      << tervan::nn::activeInstructionSet() << ")\n";
        }
        catch (const tervan::nn::Error& e)
        {
            std::cerr << argv[i] << ": " << e.what() << "\n";
            return 1;
        }
    }
    return 0;
}
