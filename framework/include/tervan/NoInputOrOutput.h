#pragma once
// NoInputOrOutput_t: the input or output type of a block that has none. Its specification
// accepts every instance.

#include "tervan/Result.h"
#include "tervan/Specification.h"

namespace tervan
{
struct NoInputOrOutput_t
{
};

template <>
class Specification<NoInputOrOutput_t>
{
public:
    Result isInstanceCompatible(const NoInputOrOutput_t&) const { return Result(true); }
};

} // namespace tervan
