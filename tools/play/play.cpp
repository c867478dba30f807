// quorvex-play: the way into the installed game. The game reads its stages
// from the current directory and takes no arguments, so the launcher enters
// the stages' folder and becomes the game there, leaving the terminal, the
// signals and the exit status all the game's own.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Every refusal of the launcher's own, told apart from the game's statuses.
constexpr int REFUSED = 2;

constexpr const char* HELP = "Usage: quorvex-play [FOLDER]\n"
                             "Play QUORVEX, the maze shooter for the text terminal, on the stages\n"
                             "installed with it, or on stage_1.txt, stage_2.txt, ... in FOLDER.\n"
                             "\n"
                             "  --help     show this help and exit\n"
                             "  --version  show the version and exit\n"
                             "\n"
                             "Steer with w a s d or 8 4 2 6, fire with space, quit with Escape.\n"
                             "See quorvex(6) and quorvex-play(6).\n";

int refuse(const std::string& why) {
    std::fprintf(stderr, "quorvex-play: %s\n", why.c_str());
    return REFUSED;
}

// A call on the path failed, for the reason err.
int refuse(std::string_view what, const fs::path& path, int err) {
    return refuse(std::string(what) + " " + path.string() + ": " + std::strerror(err));
}

// The game and its stages are installed relative to the launcher, so an
// installed tree works wherever it was unpacked.
fs::path gamesDir() {
    std::error_code err;
    const fs::path self = fs::read_symlink("/proc/self/exe", err);
    return err ? fs::path() : self.parent_path();
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view arg = argc > 1 ? argv[1] : "";
    if (arg == "--help") {
        std::fputs(HELP, stdout);
        return 0;
    }
    if (arg == "--version") {
        std::puts("quorvex-play " QUORVEX_VERSION);
        return 0;
    }
    // After "--", a folder whose name begins with a dash.
    const int operand = arg == "--" ? 2 : 1;
    if (operand == 1 && arg.starts_with('-')) {
        return refuse("unknown option '" + std::string(arg) + "' (try --help)");
    }
    if (argc > operand + 1) {
        return refuse("too many arguments (try --help)");
    }

    const fs::path games = gamesDir();
    if (games.empty()) {
        return refuse("cannot find where the game is installed (no /proc/self/exe)");
    }
    const fs::path folder = argc > operand ? fs::path(argv[operand])
                                           : (games / QUORVEX_STAGES_FROM_GAMES).lexically_normal();
    if (::chdir(folder.c_str()) != 0) {
        return refuse("cannot enter", folder, errno);
    }
    if (::access("stage_1.txt", R_OK) != 0) {
        return refuse("cannot read stage_1.txt in", folder, errno);
    }
    const fs::path game = games / "quorvex";
    char* const gameArgs[] = {const_cast<char*>(game.c_str()), nullptr};
    ::execv(game.c_str(), gameArgs);
    return refuse("cannot start", game, errno);
}
