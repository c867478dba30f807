// How the game asks the kernel to run it promptly when a rest ends.
#pragma once

namespace term {

// A game sleeps between moves, and each move must come on time even while a
// build keeps every core busy: ask for short time slices, so that the kernel
// lets the game in as soon as it wakes rather than at the end of another
// program's slice. Asked only under the normal policy: any other was chosen for
// the game, and is never changed. Kernels that know no such request ignore it;
// so does the game.
void askForShortSlices();

} // namespace term
