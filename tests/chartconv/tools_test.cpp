// chartmake's encoder and the chart inspector, on bytes made here.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chartconv/writer.h"
#include "tests/chartconv/chart_files.h"
#include "tests/support/screen_expect.h"
#include "tools/chartmake.h"
#include "tools/inspect_chart.h"

namespace {

using chart_test::Bytes;
using chart_test::Words;

// The left operand is taken by value, so the appended copy is returned and neither argument
// changes.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The middle line has seven glyphs and the others six, so the encoder has to pad the short rows
// with a blank.
const char* const Drawing =
    "┌────┐\n"
    "│ Go │→\n"
    "└────┘\n";

TEST(ChartMake, DrawnGlyphsBecomeCellsAndBlankRunsRunWords) {
  tools::DrawnChart chart;
  std::string error;
  ASSERT_TRUE(tools::ChartFromText(Drawing, 0, chart, error)) << error;
  EXPECT_EQ(chart.columns, 7);
  EXPECT_EQ(chart.rows, 3);
  // Seven columns by three rows give 21 cells; the closing 0x20 of the first and third rows is
  // padding that the drawing lacks.
  EXPECT_EQ(chart.cells, (std::vector<uint16_t>{0xDA, 0xC4, 0xC4, 0xC4, 0xC4, 0xBF, 0x20,  //
                                                0xB3, 0x20, 'G',  'o',  0x20, 0xB3, 0x1A,  //
                                                0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xD9, 0x20}));
  // A lone blank stays a cell; the blank that ends row 0 is no run.
  auto bytes = tools::EncodeLegacyChart(2, 3, {'A', 0x20, 'B', 0x20, 0x20, 0x20});
  // The last three blanks lie across rows 1 and 2 yet share one run word, 0x8000 plus the count 3:
  // runs take no notice of row ends.
  EXPECT_EQ(bytes, Words({2, 3, 'A', 0x20, 'B', 0x8003}));
}

TEST(ChartMake, RefusesGlyphsOutsideTheCodePageAndOverlongLines) {
  tools::DrawnChart chart;
  std::string error;
  // Lines and columns in the message count from 1, and columns count glyphs, not UTF-8 bytes.
  EXPECT_FALSE(tools::ChartFromText("ab\nc€d\n", 0, chart, error));
  EXPECT_EQ(error, "line 2, column 2: no code page 437 glyph for U+20AC");
  // The second argument is the column limit; the 0 passed in the other calls lets a seven-glyph
  // line through.
  EXPECT_FALSE(tools::ChartFromText("abc\nabcd\n", 3, chart, error));
  EXPECT_EQ(error, "line 2: 4 glyphs, more than 3 columns");
}

// A chart file of these row records (the rest of the 300 empty).
Bytes ChartFile(const std::vector<std::vector<uint16_t>>& records, size_t total = 300) {
  Bytes rows;
  for (size_t r = 0; r < total; ++r) {
    std::vector<uint16_t> record;
    if (r < records.size()) record = records[r];
    // The count is taken before the insertion and so leaves itself out: three words are stored as
    // 3 and then the words, an empty record as a single 0.
    record.insert(record.begin(), static_cast<uint16_t>(record.size()));
    rows = rows + Words(record);
  }
  auto t = chartconv::ChartHeaderTemplate();
  Bytes file(t.begin(), t.end());
  // Offset 202 holds the size of the row data as four bytes, lowest first; 604 becomes 5C 02 00
  // 00.
  for (int i = 0; i < 4; ++i) file[202 + i] = static_cast<uint8_t>(rows.size() >> (8 * i));
  return file + rows;
}

TEST(InspectChartFile, DecodesRowsAndCountsRecordsAndWords) {
  // 0x8003 repeats the value after it three times, so both rows decode to four cells: AAA B and C
  // DD E.
  auto c = tools::InspectChartFile(ChartFile({{0x8003, 'A', 'B'}, {'C', 0x8002, 'D', 'E'}}));
  ASSERT_TRUE(c.wellFormed) << c.fault;
  EXPECT_EQ(c.columns, 4);
  EXPECT_EQ(c.rows, 2);
  EXPECT_EQ(c.records, 300u);
  EXPECT_EQ(c.emptyRecords, 298u);
  // The 300 count words are included, beside the 3 and 4 words of the two filled records.
  EXPECT_EQ(c.words, 300u + 3 + 4);
  EXPECT_EQ(c.runWords, 2u);
  EXPECT_EQ(c.cells, (std::vector<uint16_t>{'A', 'A', 'A', 'B', 'C', 'D', 'D', 'E'}));
  EXPECT_EQ(tools::ChartText(c), "AAAB\nCDDE\n");
}

TEST(InspectChartFile, NamesTheFaultAndItsOffset) {
  // Its row data is a count and two cells, then 299 empty counts: 302 words or 604 bytes, 1176
  // with the header.
  Bytes good = ChartFile({{'A', 'B'}});
  Bytes badSignature = good;
  // The signature starts at offset 4, so this replaces its third letter, R (0x52).
  badSignature[6] = 'X';
  Bytes badLength = good;
  // Flipping bit 1 turns the low byte 0x5C into 0x5E, so the header claims 606 bytes instead of
  // 604.
  badLength[202] ^= 2;
  Bytes longer = good + Bytes{0, 0};
  // The length is brought up to date with the two added bytes; otherwise the length mismatch would
  // be reported and the check for trailing bytes not reached.
  for (int i = 0; i < 4; ++i) longer[202 + i] = static_cast<uint8_t>((longer.size() - 572) >> (8 * i));
  struct Case {
    Bytes file;
    std::string fault;
  };
  // Offsets count from the start of the file: record 0 has its count at 572 and its first word at
  // 574. After a record of two cells, which takes six bytes, record 1 starts at 578.
  const Case cases[] = {
      {Bytes(good.begin(), good.begin() + 100), "offset 100: the file ends inside the 572-byte header"},
      {badSignature, "offset 6: header byte 0x58, where every chart file has 0x52 (the signature \"QARCHT3\")"},
      {badLength, "offset 202: the header gives 606 bytes of row data, the file holds 604"},
      {ChartFile({{0x8001, 'A', 'B'}}), "offset 574: row record 0: a run of 1 cells (a run is 2 or more)"},
      {ChartFile({{'A', 0x8002}}), "offset 576: row record 0: a run word without its value"},
      {ChartFile({{0x8002, 0x8041}}), "offset 576: row record 0: the run's value 0x8041 has bit 15 set"},
      {ChartFile({{'A', 'B'}, {'C'}}), "offset 578: row record 1: 1 cells, row record 0 2"},
      {ChartFile({{'A'}, {}, {'C'}}), "offset 578: row record 2: not empty after the empty row record 1"},
      {ChartFile({}), "offset 572: row record 0 is empty: the chart has no rows"},
      {ChartFile({{'A'}}, 299), "offset 1172: the file ends before row record 299 of 300"},
      {ChartFile({{'A', 'B'}}, 301), "offset 1176: 2 bytes after the 300th row record"},
      {longer, "offset 1176: 2 bytes after the 300th row record"},
  };
  for (const auto& c : cases) {
    auto result = tools::InspectChartFile(c.file);
    EXPECT_FALSE(result.wellFormed) << c.fault;
    EXPECT_EQ(result.fault, c.fault);
  }
}

TEST(InspectLegacyChart, NamesTheFaultAndNotesWhatTheConverterIgnores) {
  struct Case {
    Bytes file;
    std::string fault;
  };
  // 40 x 600 is exactly 24000 cells, so it passes the cell limit and fails on the rows alone. In
  // the last case one cell and a run of two blanks fill 3 of 6 cells, and the four body bytes end
  // at offset 8.
  const Case cases[] = {
      {{}, "the file is empty (the converter passes over it)"},
      {{1, 0, 1}, "offset 0: the header is cut short: 3 of its 4 bytes"},
      {Words({200, 121}), "offset 0: the header gives 200 columns x 121 rows = 24200 cells; a chart holds 1 to 24000"},
      {Words({40, 600}), "offset 2: 600 rows; a chart file holds 300"},
      {Words({3, 2, 'A', 0x8002}), "offset 8: the body ends after 3 of 6 cells (3 missing)"},
  };
  for (const auto& c : cases) {
    auto result = tools::InspectLegacyChart(c.file);
    EXPECT_FALSE(result.wellFormed) << c.fault;
    EXPECT_EQ(result.fault, c.fault);
  }

  // Surplus data gives notes, not a fault. After A three cells are left, so the run of four loses
  // one blank; B at offset 8 and the odd byte at 10 come too late.
  auto ok = tools::InspectLegacyChart(Words({2, 2, 'A', 0x8004, 'B'}) + Bytes{7});
  ASSERT_TRUE(ok.wellFormed) << ok.fault;
  EXPECT_EQ(ok.cells, (std::vector<uint16_t>{'A', 0x20, 0x20, 0x20}));
  // Counting stops once the chart is full: A and the run word count, B does not.
  EXPECT_EQ(ok.words, 2u);
  EXPECT_EQ(ok.runWords, 1u);
  EXPECT_EQ(ok.notes, (std::vector<std::string>{
                          "offset 6: the run of 4 blanks passes the last cell; 1 are ignored",
                          "offset 8: 1 words after the last cell are ignored",
                          "offset 10: the odd last byte is ignored"}));
}

TEST(InspectChartPath, PrintsFactsAndTheDrawingOrTheFault) {
  auto config = testing_support::TestConfig();
  tools::DrawnChart chart;
  std::string error;
  ASSERT_TRUE(tools::ChartFromText(Drawing, 0, chart, error));
  auto good = chart_test::InFolder(config, "GO.CHT");
  chart_test::WriteHost(good, tools::EncodeLegacyChart(chart.columns, chart.rows, chart.cells));
  std::ostringstream out, err;
  EXPECT_EQ(tools::InspectChartPath(good, true, false, out, err), 0);
  // No two blanks are adjacent in this chart, even across row ends, so its 21 cells take 21 words
  // and no runs.
  EXPECT_EQ(out.str(), good + ": legacy chart (.cht)\n"
                       "  columns 7, rows 3, cells 21\n"
                       "  body 21 words, 0 of them blank runs\n"
                       "┌────┐\n"
                       "│ Go │→\n"
                       "└────┘\n");
  EXPECT_EQ(err.str(), "");

  auto bad = chart_test::InFolder(config, "BAD.QCD");
  chart_test::WriteHost(bad, Bytes(10, 0));
  std::ostringstream out2, err2;
  // A malformed chart returns 1 and its fault goes to the error stream, leaving the output stream
  // empty.
  EXPECT_EQ(tools::InspectChartPath(bad, false, false, out2, err2), 1);
  EXPECT_EQ(out2.str(), "");
  EXPECT_EQ(err2.str(), bad + ": not a well-formed chart file: offset 10: the file ends inside "
                              "the 572-byte header\n");
  std::ostringstream out3, err3;
  // Nothing was written under this path; the result 2 keeps that apart from the 1 of a malformed
  // chart.
  EXPECT_EQ(tools::InspectChartPath(bad + ".none", false, false, out3, err3), 2);
}

}  // namespace
