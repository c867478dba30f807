// The page with its actors watched: the game on the browser device, as the
// page plays it, and at every key test the moves its actors made since the
// last, each told to the page as [kind, lateness in ms] on
// window.quorvexMoves (kind 0 the ship, 1 a bullet, 2 an alien), where the
// web bench takes them. The watching only looks at the game between passes.
#include "bench/actor_moves.h"
#include "game/commands.h"
#include "game/game.h"
#include "web/browser_device.h"
#include "web/stage_notes.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, tellMove, (int kind, int late), {
    if (!window.quorvexMoves) {
        window.quorvexMoves = [];
    }
    window.quorvexMoves.push([kind, late]);
});
// clang-format on

namespace {

class watchedDevice final : public console::device {
  public:
    explicit watchedDevice(console::device& inner) : inner(inner) {}

    void watch(const gameCls* g) {
        game = g;
        stage = g->scrn.stage;
        actors.snapshot(*g);
    }

    void open() override { inner.open(); }
    std::int32_t clock() override { return inner.clock(); }
    std::time_t calendar() override { return inner.calendar(); }
    // A key test ends a pass: the moves of the pass are made.
    void pump(console::keyQueue& keys) override {
        inner.pump(keys);
        follow();
    }
    void rest(std::optional<std::int32_t> until, console::restEnd end) override {
        inner.rest(until, end);
    }
    void present(const console::viewModel& view) override { inner.present(view); }
    void bell() override { inner.bell(); }
    [[noreturn]] void exit(int status, const console::ending& how) override {
        inner.exit(status, how);
    }

  private:
    // With no lives left the end screen is up, and play is over; a new stage
    // has new actors, which have not moved yet.
    void follow() {
        if (game == nullptr || game->s.lives == 0) {
            return;
        }
        if (game->scrn.stage != stage) {
            stage = game->scrn.stage;
            actors.snapshot(*game);
            return;
        }
        for (const bench::move& m : actors.follow(*game)) {
            tellMove(m.k, m.late);
        }
    }

    console::device& inner;
    const gameCls* game = nullptr;
    std::uint16_t stage = 0;
    bench::actorMoves actors;
};

} // namespace

int main() {
    web::tellStageFiles();
    web::showStageNotes();
    web::browserDevice browser(commandNameFor);
    static watchedDevice watched(browser);
    console::useDevice(&watched);
    gameCls game(gameCls::setUpOnly);
    watched.watch(&game);
    game.loop();
}
