#include "web/browser_device.h"

#include "parts/glyphs.h"

#include <cstring>
#include <string>

#include <emscripten.h>

// The page's side of each call; `Module.page` is the page's object for this game.
// clang-format off
EM_JS(void, pageFacts, (int cols, int rows, int keysHeld), {
    Module.page.facts(cols, rows, keysHeld);
});
EM_JS(void, pageGlyph, (int b, const char* text, int size), {
    Module.page.glyph(b, UTF8ToString(text, size));
});
EM_JS(void, pageKey, (const char* name, int size, int code, const char* command), {
    Module.page.key(UTF8ToString(name, size), code, UTF8ToString(command));
});
EM_JS(int, pageHidden, (), { return Module.page.hidden() ? 1 : 0; });
EM_JS(int, pageTakeKeys, (unsigned char* into, int room), {
    const keys = Module.page.takeKeys(room);
    HEAPU8.set(keys, into);
    return keys.length;
});
EM_JS(int, pageKeysWaiting, (), { return Module.page.keysWaiting() ? 1 : 0; });
EM_JS(void, pageDraw, (const std::uint16_t* changes, int count), {
    Module.page.draw(HEAPU16.subarray(changes >> 1, (changes >> 1) + 2 * count));
});
EM_JS(void, pageBell, (), { Module.page.bell(); });
EM_JS(void, pageExit, (int status, const char* name, const char* said), {
    Module.page.exit(status, UTF8ToString(name), UTF8ToString(said));
});
// Resolves once the page's clock, performance.now(), reads `at` (never when
// `at` is negative), at a key when keys end the rest, or when the page is
// hidden or shown.
EM_ASYNC_JS(void, pageRest, (double at, int keys), { await Module.page.rest(at, keys !== 0); });
// The program has ended: nothing is left to run, and the page drops it.
EM_ASYNC_JS(void, pageEnded, (), { await new Promise(() => {}); });
// clang-format on

namespace web {
namespace {

// The keys whose code the browser gives by a name of their own.
struct namedKey {
    int code;
    const char* name;
};
constexpr namedKey NAMED_KEYS[] = {
    {9, "Tab"},
    {13, "Enter"},
    {27, "Escape"},
};

// The browser's name for the key that gives the code, or empty when no key gives it alone.
std::string keyName(int code) {
    if (code >= ' ' && code <= '~') {
        return std::string(1, static_cast<char>(code));
    }
    for (const namedKey& key : NAMED_KEYS) {
        if (key.code == code) {
            return key.name;
        }
    }
    return "";
}

} // namespace

// The page starts each game knowing nothing: it learns here, before the game
// draws or ends, what it must know to show the view and take keys for it.
browserDevice::browserDevice(const char* (*commandOf)(int code)) {
    pageFacts(console::VIEW_COLS, console::VIEW_ROWS, console::KEY_QUEUE_LEN);
    for (int b = 0; b < 256; ++b) {
        const std::string_view g = parts::glyphUtf8(static_cast<unsigned char>(b));
        pageGlyph(b, g.data(), static_cast<int>(g.size()));
        const std::string name = keyName(b);
        const char* command = commandOf(b);
        if (!name.empty() && command != nullptr) {
            pageKey(name.data(), static_cast<int>(name.size()), b, command);
        }
    }
}

void browserDevice::open() {
    std::memset(shown, ' ', sizeof shown);
    followVisibility();
}

void browserDevice::followVisibility() {
    const bool now = pageHidden() != 0;
    if (now == hidden) {
        return;
    }
    hidden = now;
    if (hidden) {
        time.hold();
    } else {
        time.release();
    }
}

void browserDevice::pump(console::keyQueue& keys) {
    followVisibility();
    unsigned char taken[console::KEY_QUEUE_LEN];
    const int n = pageTakeKeys(taken, console::KEY_QUEUE_LEN - keys.size());
    for (int i = 0; i < n; ++i) {
        keys.push(taken[i]);
    }
}

void browserDevice::rest(std::optional<std::int32_t> until, console::restEnd end) {
    const bool keys = end == console::restEnd::deadlineOrKey;
    followVisibility();
    if (keys && pageKeysWaiting() != 0) {
        return;
    }
    // The game's clock reads the page's, so the moment is one of the page's
    // clock; read before the game's, so that it is never later than the
    // deadline, at worst a tick early, and then the game rests again.
    const double now = emscripten_get_now();
    const std::optional<std::int64_t> ns = until ? time.untilReading(*until) : std::nullopt;
    if (ns && *ns <= 0) {
        return;
    }
    pageRest(ns ? now + static_cast<double>(*ns) / 1e6 : -1.0, keys ? 1 : 0);
    followVisibility();
}

void browserDevice::present(const console::viewModel& view) {
    int count = 0;
    for (int r = 0; r < console::VIEW_ROWS; ++r) {
        for (int c = 0; c < console::VIEW_COLS; ++c) {
            const unsigned char b = view.cell(c, r);
            if (shown[r][c] != b) {
                shown[r][c] = b;
                changes[count][0] = static_cast<std::uint16_t>(r * console::VIEW_COLS + c);
                changes[count][1] = b;
                ++count;
            }
        }
    }
    if (count > 0) {
        pageDraw(&changes[0][0], count);
    }
}

void browserDevice::bell() {
    pageBell();
}

void browserDevice::exit(int status, const console::ending& how) {
    pageExit(status & 0xFF, how.name, how.said);
    pageEnded();
    // pageEnded never comes back.
    __builtin_unreachable();
}

} // namespace web
