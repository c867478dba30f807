// Counts kept side by side under the names of an enum, so that adding or
// subtracting two sets of them takes every count along, whatever is added later.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bench {

template <typename Name> class tally {
  public:
    std::int64_t& operator[](Name n) { return counts[static_cast<std::size_t>(n)]; }
    std::int64_t operator[](Name n) const { return counts[static_cast<std::size_t>(n)]; }

    tally& operator+=(const tally& o) {
        for (std::size_t i = 0; i < counts.size(); ++i) {
            counts[i] += o.counts[i];
        }
        return *this;
    }

    friend tally operator-(tally a, const tally& b) {
        for (std::size_t i = 0; i < a.counts.size(); ++i) {
            a.counts[i] -= b.counts[i];
        }
        return a;
    }

  private:
    std::array<std::int64_t, static_cast<std::size_t>(Name::COUNT)> counts{};
};

} // namespace bench
