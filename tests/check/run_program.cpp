/*
 * Starts the checker in a session, waits for it to end and splits the wait status into an exit
 * status or a signal number; when the wait gives no status, both keep their defaults, -1 and 0.
 */
#include "run_program.h"

#include "support/pty_session.h"

#include <sys/wait.h>

namespace support {

ran runProgram(const std::vector<std::string>& args, const std::function<void()>& before,
               bool terminal) {
    launch how;
    how.argv = {QUORVEX_CHECK};
    how.argv.insert(how.argv.end(), args.begin(), args.end());
    how.how = launch::start::leader;
    how.beforeExec = before;
    how.outputOnTerminal = terminal;
    how.errorsOnTerminal = terminal;
    session s(how);
    const std::optional<int> status = s.waitExit();
    ran r;
    r.out = s.output();
    if (status && WIFEXITED(*status)) {
        r.status = WEXITSTATUS(*status);
    } else if (status && WIFSIGNALED(*status)) {
        r.signal = WTERMSIG(*status);
    }
    return r;
}

} // namespace support
