// Cht2Qcd, the chart converter: the converters' frame (common/converter.h)
// with this program's title, keys and help.
#pragma once

namespace chartconv {

// The program: returns its exit code, always 0.
int Cht2QcdMain();

}  // namespace chartconv
