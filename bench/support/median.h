// The median the benchmarks print: the middle sample (the upper of the two middle ones of an
// even count); none for no samples.
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

template <class T>
T median(std::vector<T> values) {
    if (values.empty()) return T();
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace bench
