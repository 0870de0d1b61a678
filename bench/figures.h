// The benchmark's parts; each adds its figures to the report. Every part
// runs the real programs on a pseudo-terminal, as a person does.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace bench {

// Start-up at 50, 500 and 10,000 charts against ncurses alone, peak memory
// listing 10,000 files, and the bytes a selector move, a page change and a
// typed character write against a full redraw.
void TerminalFigures(Report& report);
// Cht2Qcd converting 500 charts: fresh, overwriting, and among 10,000 other
// files, against plain host reads and writes of the same sizes.
void ChartBatchFigures(Report& report);
// qarvconvert converting 10,000 charts: with --jobs 1 against one host read
// and write per file, and with --jobs 8 against --jobs 1.
void ConvertToolFigures(Report& report);

// QARVTXT's largest block in each letter style against writing its bytes.
void TextBlockFigures(Report& report);
// QARVINST installing 50 MB and 200 MB master sets, flat and in five
// folders, against cp -p -r.
void InstallFigures(Report& report);
// 40 files written onto and read off a 1.44M floppy image through the DOS
// services against mcopy.
void ImageFigures(Report& report);

// The keys an xterm sends in keypad mode, as ncurses sets it.
inline const std::string KeyUp = "\x1bOA", KeyDown = "\x1bOB", KeyRight = "\x1bOC",
                         KeyLeft = "\x1bOD", KeyPgUp = "\x1b[5~", KeyPgDn = "\x1b[6~",
                         KeyF5 = "\x1b[15~", KeyF6 = "\x1b[17~", KeyF10 = "\x1b[21~",
                         KeyCtrlEnd = "\x1b[1;5F", KeyEsc = "\x1b", KeyEnter = "\r";

// Quiet long enough to outlast the console's 25 ms Esc delay and any
// redraw it holds back; a smoke run, which times nothing, waits less.
inline int QuietTime() { return CurrentScale().smoke ? 40 : 100; }

// Starts one of the programs: under the command QARV_BENCH_WRAP names, if
// it is set (words separated by blanks, each {} in them the number of the
// program run, which is told on stderr), for strace -c or perf stat.
bool StartProgram(class PtySession& session, const std::string& program, const fs::path& folder,
                  const std::map<std::string, std::string>& environment, const std::string& what);

// The converters' drive D: on folder, with colours so that no colour test
// is asked.
std::map<std::string, std::string> ConverterEnvironment(const fs::path& folder);
// count small legacy charts named C0000000.CHT on.
void MakeSmallCharts(const fs::path& folder, int count);

}  // namespace bench
