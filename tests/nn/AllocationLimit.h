#pragma once
// AllocationLimit: while one lives, every single allocation through operator new above the limit
// throws std::bad_alloc, as on a machine with that little memory. The test binary replaces the
// global operator new for this (AllocationLimit.cpp); without a limit it is malloc.

#include <cstddef>

namespace nntest
{

class AllocationLimit
{
public:
    explicit AllocationLimit(std::size_t bytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    std::size_t m_previous;
};

} // namespace nntest
