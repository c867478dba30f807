// The signals the terminal device acts on. Handlers only raise flags, and
// wake a rest through a pipe; the device looks at the flags at its next key
// test or rest, where it is safe to write, restore modes and stop. Only a
// fault, after which the program cannot go on, gives the terminal back from
// within its handler.
#pragma once

namespace term::signals {

// Handlers for every signal that would end the program, for Ctrl+Z, the
// continue after a stop and a size change; a broken pipe is ignored, and a game in the background
// stops when it touches the terminal (SIGTTOU, SIGTTIN) until it is in the foreground. The signals
// these rely on are unblocked. The dispositions and the mask they replace are kept for restore().
// After a fault (SIGSEGV, SIGABRT, ...) giveBack is called from the handler, so it may only make
// async-signal-safe calls. False, with errno set and nothing changed, when the pipe that wakes a
// rest cannot be made: without it a signal could not end a rest.
bool install(void (*giveBack)());
void restore();

// Readable once a handled signal came since the last drainWakes(): a rest
// watches it, so that no signal can slip in between a look at the flags and
// the rest that follows.
int wakeFd();
void drainWakes();

// The first signal that asked the program to end, or 0.
int endRequested();
// Ctrl+C, Ctrl+\, a hang-up and SIGTERM end the game with status 255; any
// other signal that ends it ends it the way that signal does by default.
bool quits(int sig);
// Ends the process by sig, as if no handler had been installed.
[[noreturn]] void endBy(int sig);

// A stop (Ctrl+Z) came that no continue has followed yet.
bool stopRequested();
// Each of these reports whether its signal came since the last call, and forgets it.
bool takeContinued();
bool takeResized();
// Look again at the size, as after a SIGWINCH.
void noteResized();

// Stop the process as Ctrl+Z would by default, unless a continue has come
// since the stop was asked for; returns once it is continued.
void stopSelf();

} // namespace term::signals
