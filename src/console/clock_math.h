// Clock readings are signed 32-bit milliseconds that wrap after 24 days of
// play. Sums and differences are taken unsigned, where wrapping is defined,
// so that a difference across the wrap still comes out right.
#pragma once

#include <cstdint>

namespace console {

inline std::int32_t clockAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Milliseconds from then to now.
inline std::int32_t clockSince(std::int32_t now, std::int32_t then) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                     static_cast<std::uint32_t>(then));
}

} // namespace console
