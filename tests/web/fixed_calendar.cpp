// Preloaded into the game in place of the C library's time(): the calendar
// reads QUORVEX_CALENDAR seconds, so that the game seeds its placement as it
// would at that time.
#include <cstdlib>
#include <ctime>

extern "C" std::time_t time(std::time_t* t) noexcept {
    const char* at = std::getenv("QUORVEX_CALENDAR");
    const std::time_t now =
        at != nullptr ? static_cast<std::time_t>(std::strtoll(at, nullptr, 10)) : 0;
    if (t != nullptr) {
        *t = now;
    }
    return now;
}
