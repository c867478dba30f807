#include "run_program.h"

#include <cstdlib>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

ran runProgram(const std::vector<std::string>& args, const std::function<void()>& before,
               bool terminal) {
    int out[2] = {-1, -1};
    pid_t child = -1;
    if (terminal) {
        child = forkpty(&out[0], nullptr, nullptr, nullptr);
    } else if (pipe(out) == 0) {
        child = fork();
    }
    if (child < 0) {
        return {};
    }
    if (child == 0) {
        if (!terminal) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
        }
        if (before) {
            before();
        }
        std::vector<char*> argv{const_cast<char*>(QUORVEX_CHECK)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (!terminal) {
        close(out[1]);
    }
    ran r;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(out[0], chunk, sizeof chunk);
        // A pseudo-terminal whose other end has closed reads as an error.
        if (got <= 0) {
            break;
        }
        r.out.append(chunk, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        r.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
    return r;
}

} // namespace support
