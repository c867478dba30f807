#include "console/virtual_device.h"

#include "console/clock_math.h"

#include <algorithm>

namespace console {

virtualDevice::virtualDevice(std::int32_t stepPerRead) : stepPerRead(stepPerRead) {}

void virtualDevice::install() {
    useDevice(this);
    reset();
    pastLimit = false;
    endedAs.clear();
}

std::int32_t virtualDevice::clock() {
    const std::int32_t reading = now;
    // The game reads the clock in the middle of its work, in constructors
    // too: the run ends at its next rest or key test, where it is whole.
    if (reading > clockLimit) {
        pastLimit = true;
    }
    now = clockAdd(now, stepPerRead);
    return reading;
}

void virtualDevice::endIfPastLimit() {
    if (pastLimit) {
        pastLimit = false;
        throw runawayGame{"the clock passed its limit"};
    }
}

void virtualDevice::pump(keyQueue& keys) {
    endIfPastLimit();
    while (nextKey < script.size() && clockSince(now, script[nextKey].at) >= 0) {
        keys.push(script[nextKey].code);
        ++nextKey;
    }
    if (onPump) {
        onPump();
    }
}

void virtualDevice::rest(std::optional<std::int32_t> until, restEnd ends) {
    endIfPastLimit();
    const bool keys = ends == restEnd::deadlineOrKey;
    ++rests;
    if (passesPerMs > 0) {
        if (rests % passesPerMs == 0) {
            now = clockAdd(now, 1);
        }
        return;
    }
    std::optional<std::int32_t> end = until;
    if (keys && nextKey < script.size() &&
        (!end || clockSince(script[nextKey].at, now) < clockSince(*end, now))) {
        end = script[nextKey].at;
    }
    if (!end) {
        throw runawayGame{keys ? "waiting for a key that is never typed"
                               : "resting with nothing to end the rest"};
    }
    if (clockSince(*end, now) <= 0) {
        return;
    }
    if (*end > clockLimit) {
        throw runawayGame{"the rest ends after the clock limit"};
    }
    now = *end;
}

void virtualDevice::present(const viewModel&) {
    ++presents;
}

void virtualDevice::exit(int status, const ending& how) {
    endedAs = how.name;
    throw exitCalled{status};
}

void virtualDevice::scriptKey(std::int32_t at, int code) {
    const auto later =
        std::upper_bound(script.begin() + static_cast<std::ptrdiff_t>(nextKey), script.end(), at,
                         [](std::int32_t t, const scripted& k) { return t < k.at; });
    script.insert(later, scripted{at, code});
}

void virtualDevice::scriptKeys(std::int32_t at, const std::string& codes) {
    for (const char c : codes) {
        scriptKey(at, static_cast<unsigned char>(c));
    }
}

std::string virtualDevice::row(int r) const {
    std::string text(VIEW_COLS, ' ');
    for (int c = 0; c < VIEW_COLS; ++c) {
        text[c] = static_cast<char>(view().cell(c, r - 1));
    }
    return text;
}

std::vector<std::string> virtualDevice::screen() const {
    std::vector<std::string> rows;
    for (int r = 1; r <= VIEW_ROWS; ++r) {
        std::string text = row(r);
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(text);
    }
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

} // namespace console
