// The legacy chart reader over any file, checked against the inspector's
// own decoding; every chart it accepts is written and must come out as a
// well-formed chart file holding the same cells.
#include <cstring>
#include <vector>

#include "chartconv/legacy.h"
#include "chartconv/writer.h"
#include "common/colours.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tools/inspect_chart.h"

// The inspector judges the bytes before the run starts, so its verdict owes nothing to the reader
// under test. Inside the run each result code is held against that verdict; only a whole or a
// short chart goes on to be written, read back and compared cell by cell.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chartconv;
  fuzz::FreshScratch();
  const std::string file(reinterpret_cast<const char*>(data), size);
  fuzz::WriteScratch("CHART.CHT", file);
  // One copy of the input serves both the inspector and the decoding from memory, and it matches
  // what was written to CHART.CHT.
  const std::vector<uint8_t> bytes(data, data + size);
  const tools::ChartInspection legacy = tools::InspectLegacyChart(bytes);

  int code = fuzz::RunFuzzed(
      [&] {
        screen::InitVideo();
        common::Colours.ColourMode = 1;
        common::DefaultColours();
        const LegacyResult result = LoadLegacyChart("CHART.CHT");
        // This is a reference into the reader's global record, not a copy. Decoding from memory
        // fills the same record again, so the grid read from disk has to be copied away first, and
        // all checks further down look at the grid of the second decoding.
        const ChartGridRecord& g = Legacy.ChartGrid;
        // The same bytes from memory: the same verdict and the same grid.
        static ChartGridRecord loaded;
        loaded = g;
        fuzz::Check(DecodeLegacyChart(bytes.data(), bytes.size()) == result,
                    "the chart decoded from memory has another verdict");
        // An empty file or a refused header leaves no grid to compare. Otherwise the word counts
        // are compared before the data, so one length holds for both sides of memcmp; it counts
        // 16-bit words, so 3 words are 6 bytes.
        fuzz::Check(result == LegacyEmpty || result == LegacyInvalidHeader ||
                        (g.columns == loaded.columns && g.rows == loaded.rows &&
                         g.missing == loaded.missing && g.rowDataWords == loaded.rowDataWords &&
                         std::memcmp(g.rowData, loaded.rowData, g.rowDataWords * 2) == 0),
                    "the chart decoded from memory is another grid");
        // A return here leaves only the lambda, so the exit code is still checked after the run.
        // The two cases that break share the checks on size and output below.
        switch (result) {
          case LegacyEmpty:
            fuzz::Check(size == 0, "only an empty file is empty");
            return;
          case LegacyInvalidHeader:
            fuzz::Check(!legacy.wellFormed, "a well-formed chart refused as invalid");
            return;
          case LegacyCannotOpen:
            fuzz::Check(false, "the chart could not be opened");
            return;
          case LegacyOk:
            fuzz::Check(legacy.wellFormed, "an ill-formed chart read as whole");
            fuzz::Check(g.missing == 0, "a whole chart with cells missing");
            break;
          case LegacyShort:
            fuzz::Check(!legacy.wellFormed, "a well-formed chart read as short");
            fuzz::Check(g.missing != 0, "a short chart with no cells missing");
            break;
        }
        // The count must equal columns times rows, so 5 columns and 4 rows make 20 cells. As it
        // may not be zero, neither side of the grid can be zero.
        fuzz::Check(g.cellCount != 0 && g.cellCount <= MaxChartCells && g.rows <= ChartFileRows &&
                        g.cellCount == static_cast<uint32_t>(g.columns) * g.rows,
                    "the grid's size is outside its limits");
        // This holds for short charts too: the inspector has to report the header's size even
        // where it calls the file ill-formed.
        fuzz::Check(g.columns == legacy.columns && g.rows == legacy.rows,
                    "the grid's size is not the header's");
        fuzz::Check(WriteChartFile("C:\\", "CHART.QCD", g) == ChartWritten,
                    "the chart file was not written");
        const std::string out = fuzz::ReadScratch("CHART.QCD");
        std::vector<uint8_t> encoded;
        EncodeChartFile(g, encoded);
        fuzz::Check(std::string(encoded.begin(), encoded.end()) == out,
                    "the chart file encoded in memory is not the one written");
        const tools::ChartInspection written =
            tools::InspectChartFile(std::vector<uint8_t>(out.begin(), out.end()));
        fuzz::Check(written.wellFormed, "the chart file written is ill-formed");
        fuzz::Check(written.columns == g.columns && written.rows == g.rows,
                    "the chart file's size is not the grid's");
        // The cells the file supplies, then blanks for the ones it lacks.
        fuzz::Check(written.cells.size() == g.cellCount, "the chart file has another size");
        // The second bound keeps the index inside the decoded cells, whatever the outcome of the
        // size check above.
        for (uint32_t i = 0; i < g.cellCount && i < written.cells.size(); ++i) {
          // A 3 by 2 grid whose legacy file supplies only 4 cells is compared with those for i
          // from 0 to 3, and with BlankCell for 4 and 5.
          const uint16_t want = i < legacy.cells.size() ? legacy.cells[i] : BlankCell;
          fuzz::Check(written.cells[i] == want, "a cell of the chart file differs from the legacy file's");
        }
      },
      {key::Enter});
  fuzz::Check(code == 0, "the run did not end normally");
  return 0;
}
