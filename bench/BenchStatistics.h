#pragma once

// Figures the benchmarks report over repeated runs.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <utility>
#include <vector>

namespace benchstatistics {

// The value at `fraction` (0…1) of the sorted values; 0 when there are none.
inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    const auto index = std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

inline double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

// The machine's load average, printed beside the figures ("before" or
// "after" the runs): on a shared machine it says how far to trust them.
inline void printLoadAverage(const char* when)
{
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

} // namespace benchstatistics
