// Stage files and the grid read from them. The shared stage reader reads and
// judges the file; this unit installs the grid, draws it as read and ends the
// game where a file cannot be played.
#include "game/screen.h"

#include "console/console.h"
#include "game/endings.h"
#include "stage/stage_file.h"

namespace {

[[noreturn]] void refuse(const char* name, const char* fault) {
    console::clrscr();
    // Formatted on the stack: the fault may be that memory has run out.
    console::printf("%s: %s\n", name, fault);
    console::exit(1, STAGE_REFUSED);
}

} // namespace

screenCls::screenCls() {
    stage = 1;
    if (LoadStage()) {
        console::exit(0, NO_FIRST_STAGE);
    }
}

screenCls::~screenCls() {
    stage::releaseRows(scr, scRows);
}

char* screenCls::GetStageName() {
    static char name[] = "stage_?.txt";
    name[6] = stage::nameChar(stage);
    return name;
}

int screenCls::LoadStage() {
    const char* name = GetStageName();
    stage::result file = stage::read(name);
    switch (file.what) {
    case stage::outcome::missing:
        return 1;
    case stage::outcome::unreadable:
        console::clrscr();
        console::puts(stage::TROUBLE_READING);
        console::exit(1, STAGE_UNREADABLE);
    case stage::outcome::refused:
        refuse(name, file.fault);
    case stage::outcome::loaded:
        break;
    }
    // The old grid goes with its own row count.
    stage::releaseRows(scr, scRows);
    scRows = file.grid.rows();
    scCols = file.grid.cols();
    scr = file.grid.release();
    console::clrscr();
    for (std::uint16_t i = 0; i < scRows; ++i) {
        console::printf("%s", scr[i]);
    }
    return 0;
}

void screenCls::getRndCoords(std::int16_t& x, std::int16_t& y) {
    do {
        x = static_cast<std::int16_t>(static_cast<unsigned>(console::rand()) % scCols);
        y = static_cast<std::int16_t>(static_cast<unsigned>(console::rand()) % scRows);
    } while (onWall(x, y));
}

int screenCls::DeadEnd(int x, int y, int addx, int addy) const {
    return stage::deadEnd([this](int cx, int cy) { return onWall(cx, cy); }, x, y, addx, addy);
}
