// The signals the terminal device acts on. Handlers only raise flags, and
// wake a rest through a pipe; the device looks at the flags at its next key
// test or rest, where it is safe to write, restore modes and stop.
#pragma once

namespace console::signals {

// Handlers for quitting (Ctrl+C, Ctrl+\, hang-up, termination), Ctrl+Z, the
// continue after a stop and a size change; a broken pipe is ignored. The dispositions they replace
// are kept for restore().
void install();
void restore();

// Readable once a handled signal came since the last drainWakes(): a rest
// watches it, so that no signal can slip in between a look at the flags and
// the rest that follows.
int wakeFd();
void drainWakes();

bool quitRequested();
// Each of these reports whether its signal came since the last call, and forgets it.
bool takeStop();
bool takeContinued();
bool takeResized();
// Look again at the size, as after a SIGWINCH.
void noteResized();

// Stop the process as Ctrl+Z would by default; returns once it is continued.
// Returns at once when a continue came since the last takeContinued(): the
// shell already took the terminal back and gave it again, and we are resumed.
void stopSelf();

} // namespace console::signals
