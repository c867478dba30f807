// The program's console device: the terminal on standard input and output.
#pragma once

#include "console.h"

namespace console {

device& terminalDevice();

} // namespace console
