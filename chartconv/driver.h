// Cht2Qcd, the chart converter: its start-up, main loop, help and exit.
#pragma once

namespace chartconv {

// The program: returns its exit code, always 0.
int Cht2QcdMain();

}  // namespace chartconv
