// The benchmark's parts; each adds its figures to the report.
#pragma once

#include "bench/bench_support.h"

namespace bench {

// The real Cht2Qcd binary on a pseudo-terminal: bytes per selector move and
// per typed character against a full redraw, start-up against ncurses alone.
void TerminalFigures(Report& report);
// A batch of 500 legacy 80 x 300 charts against copying the same bytes.
void ChartBatchFigures(Report& report);
void RegisterChartPeakCases();
// QARVTXT's largest block in each letter style against writing its bytes.
void TextBlockFigures(Report& report);
void RegisterTextPeakCases();
// QARVINST installing a 50 MB master set against cp -p of its files.
void InstallFigures(Report& report);
void RegisterInstallPeakCases();

}  // namespace bench
