#pragma once
// The benchmarks' view of their own process: a field of /proc/self/status (Linux), such as
// "VmRSS:" (resident memory) or "VmHWM:" (its peak), in kB; -1 where there is none.

#include <cstring>
#include <fstream>
#include <string>

inline long processStatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key)));
    return -1;
}
