// The legacy words turned into the chart file's row records, against a
// plain translation written here: every cell expanded, each row encoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "chartconv/legacy.h"
#include "chartconv/writer.h"
#include "platform/pc/keys.h"
#include "tests/chartconv/chart_files.h"
#include "tests/support/screen_expect.h"

namespace chartconv {

// The path by its name in test names and messages.
void PrintTo(TranslationPath path, std::ostream* os) {
  const char* const names[] = {"Plain", "Sse2", "Avx2", "Avx512"};
  *os << names[static_cast<int>(path)];
}

}  // namespace chartconv

namespace {

using chart_test::Bytes;
using Words = std::vector<uint16_t>;

struct LegacyFile {
  uint16_t columns = 0, rows = 0;
  Words body;
  bool oddByte = false;  // one byte more after the body's words
};

Bytes FileBytes(const LegacyFile& f) {
  Words all{f.columns, f.rows};
  all.insert(all.end(), f.body.begin(), f.body.end());
  Bytes bytes = chart_test::Words(all);
  if (f.oddByte) bytes.push_back(0x42);
  return bytes;
}

// The records as the format describes them, and the cells the body lacks.
struct Translation {
  Words records;
  uint32_t missing = 0;
};

Translation PlainTranslation(const LegacyFile& f) {
  const size_t total = size_t{f.columns} * f.rows;
  Words cells;
  for (uint16_t w : f.body) {
    const size_t n = w & 0x8000 ? w & 0x7FFF : 1;
    cells.insert(cells.end(), std::min(n, total - cells.size()), w & 0x8000 ? 0x20 : w);
    if (cells.size() == total) break;
  }
  Translation t;
  t.missing = static_cast<uint32_t>(total - cells.size());
  cells.resize(total, 0x20);
  for (size_t row = 0; row < f.rows; ++row) {
    const auto begin = cells.begin() + static_cast<std::ptrdiff_t>(row * f.columns);
    const auto end = begin + f.columns;
    Words record;
    for (auto at = begin; at != end;) {
      const auto run = std::find_if(at, end, [&](uint16_t c) { return c != *at; }) - at;
      if (run > 1) record.push_back(static_cast<uint16_t>(0x8000 | run));
      record.push_back(*at);
      at += run;
    }
    t.records.push_back(static_cast<uint16_t>(record.size()));
    t.records.insert(t.records.end(), record.begin(), record.end());
  }
  return t;
}

// The chart file holding those records.
Bytes PlainChartFile(const LegacyFile& f, const Translation& t) {
  const auto header = chartconv::ChartHeaderTemplate();
  Bytes file(header.begin(), header.end());
  Words rows = t.records;
  rows.resize(rows.size() + chartconv::ChartFileRows - f.rows, 0);
  const Bytes data = chart_test::Words(rows);
  file.insert(file.end(), data.begin(), data.end());
  const auto length = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) {
    file[chartconv::ChartLengthOffset + i] = static_cast<uint8_t>(length >> (8 * i));
  }
  return file;
}

Words GridRecords() {
  const auto& g = chartconv::Legacy.ChartGrid;
  return Words(g.rowData, g.rowData + g.rowDataWords);
}

// A legacy file of the kinds the format allows: charts as drawn, one row of
// 24000 cells, narrow and odd widths; runs of equal cells and run words of
// every length (none, across rows, 0x7FFF) next to raw blanks and to each
// other; short bodies, words past the last cell, an odd last byte.
LegacyFile RandomFile(std::mt19937& rng) {
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  LegacyFile f;
  switch (below(5)) {
    case 0: f.columns = 80, f.rows = 300; break;
    case 1: f.columns = 24000, f.rows = 1; break;
    case 2: f.columns = static_cast<uint16_t>(1 + below(4)); break;
    case 3: f.columns = static_cast<uint16_t>(60 + below(40)); break;
    default: f.columns = static_cast<uint16_t>(1 + below(2000)); break;
  }
  if (f.rows == 0) f.rows = static_cast<uint16_t>(1 + below(std::min<uint32_t>(300, 24000 / f.columns)));
  const uint32_t cells = uint32_t{f.columns} * f.rows;
  const uint16_t glyphs[] = {0x20, 0x20, 0x20, 0xC4, 'A', 'B', 0x0720, 0x7FFF, 0};
  // Some files have long runs of blanks, some have runs of no blanks too,
  // some few run words.
  const uint32_t runLengths = below(3) == 0 ? 0x7FFF : 0x7F;
  const uint32_t runWords = below(4);
  const bool emptyRuns = below(2) == 0;
  uint64_t filled = 0, wanted = cells;
  if (below(6) == 0) wanted = below(cells + 1);           // short
  else if (below(3) == 0) wanted = cells + below(200);  // words to spare
  while (filled < wanted) {
    const uint32_t pick = below(10);
    uint16_t w = glyphs[below(std::size(glyphs))];
    if (pick < runWords) {
      w = static_cast<uint16_t>(0x8000 | (emptyRuns ? below(runLengths + 1) : 1 + below(runLengths)));
    } else if (pick == 3) {
      w = static_cast<uint16_t>(below(0x8000));
    }
    for (uint32_t n = 1 + below(12); n != 0 && filled < wanted; --n) {
      f.body.push_back(w);
      filled += w & 0x8000 ? w & 0x7FFF : 1;
    }
  }
  f.oddByte = below(4) == 0;
  return f;
}

void ExpectPlainTranslation(const LegacyFile& f, chartconv::LegacyResult result, const std::string& what) {
  const Translation t = PlainTranslation(f);
  EXPECT_EQ(result, t.missing ? chartconv::LegacyShort : chartconv::LegacyOk) << what;
  EXPECT_EQ(chartconv::Legacy.ChartGrid.missing, t.missing) << what;
  EXPECT_EQ(GridRecords(), t.records) << what;
  Bytes file;
  chartconv::EncodeChartFile(chartconv::Legacy.ChartGrid, file);
  EXPECT_EQ(file, PlainChartFile(f, t)) << what;
}

std::string Describe(size_t i, const LegacyFile& f) {
  return "chart " + std::to_string(i) + ", " + std::to_string(f.columns) + " x " +
         std::to_string(f.rows) + ", " + std::to_string(f.body.size()) + " words";
}

// Every way the translation has, the processor allowing: each meets the
// same charts, and the fastest is put back after.
class EveryTranslationPath : public testing::TestWithParam<chartconv::TranslationPath> {
 protected:
  void SetUp() override {
    if (!chartconv::SetTranslationPath(GetParam())) GTEST_SKIP() << "the processor lacks this path";
  }
  void TearDown() override {
    chartconv::SetTranslationPath(chartconv::FastestTranslationPath());
  }
};

std::string PathName(const testing::TestParamInfo<chartconv::TranslationPath>& path) {
  return testing::PrintToString(path.param);
}

TEST_P(EveryTranslationPath, RandomChartsMatchThePlainTranslation) {
  std::mt19937 rng(30001);
  for (size_t i = 0; i < 3000 && !testing::Test::HasFailure(); ++i) {
    const LegacyFile f = RandomFile(rng);
    const Bytes bytes = FileBytes(f);
    ExpectPlainTranslation(f, chartconv::DecodeLegacyChart(bytes.data(), bytes.size()), Describe(i, f));
  }
}

TEST_P(EveryTranslationPath, ChartsReadInChunksMatchThePlainTranslation) {
  // LoadLegacyChart translates each 8000-byte read by itself: runs and rows
  // go on from one read into the next.
  std::mt19937 rng(30002);
  std::vector<LegacyFile> files;
  while (files.size() < 60) {
    LegacyFile f = RandomFile(rng);
    if (f.body.size() > 4000) files.push_back(f);
  }
  auto config = testing_support::TestConfig();
  for (size_t i = 0; i < files.size(); ++i) {
    chart_test::WriteHost(chart_test::InFolder(config, "C" + std::to_string(i) + ".CHT"), FileBytes(files[i]));
  }
  testing_support::RunOnMachine(
      [&] {
        chart_test::StartScreen();
        for (size_t i = 0; i < files.size() && !testing::Test::HasFailure(); ++i) {
          // A short chart's warning waits for a key.
          if (PlainTranslation(files[i]).missing != 0) platform::pc().TypeKey(key::Space);
          const auto result = chartconv::LoadLegacyChart(("C" + std::to_string(i) + ".CHT").c_str());
          ExpectPlainTranslation(files[i], result, Describe(i, files[i]));
        }
      },
      config);
}

TEST_P(EveryTranslationPath, EveryWordAChangeWithRowEndsInsideRuns) {
  // Each word's cell differs from the one before, and the blank runs
  // between the letters cross rows' ends: 32 changes and a row's end in
  // one vector, row ends at a vector's first word, rows of one cell.
  for (const uint16_t columns : {80, 79, 33, 7, 1}) {
    const auto rows = static_cast<uint16_t>(std::min(300, 24000 / columns));
    LegacyFile f{columns, rows, {}};
    for (uint32_t filled = 0, k = 0; filled < uint32_t{columns} * rows; ++k) {
      const uint16_t word = k % 2 ? static_cast<uint16_t>(0x8000 | (2 + k % 5)) : static_cast<uint16_t>('A' + k % 3);
      f.body.push_back(word);
      filled += word & 0x8000 ? word & 0x7FFF : 1;
    }
    const Bytes bytes = FileBytes(f);
    ExpectPlainTranslation(f, chartconv::DecodeLegacyChart(bytes.data(), bytes.size()), Describe(columns, f));
  }
}

TEST_P(EveryTranslationPath, ReadsMeetAtRunsOfNoBlanksAndRowEnds) {
  // LoadLegacyChart's reads are 4000 words: the cell a read's first word
  // continues is the run's before it, whatever the last word read was.
  struct Case {
    const char* what;
    uint16_t columns;
    std::vector<std::pair<size_t, uint16_t>> words;  // word index and word, over a body of 'A'
  };
  const Case cases[] = {
      {"a run of no blanks ends a read, between equal cells", 80, {{3999, 0x8000}}},
      {"a run of no blanks ends a read, after a blank", 80, {{3998, 0x20}, {3999, 0x8000}}},
      {"a run of no blanks begins a read", 80, {{4000, 0x8000}, {4001, 'B'}}},
      {"a row ends where a read does, the run going on", 80, {{3990, 0x20}}},
      {"a row ends where a read does, the cell changing", 80, {{4000, 'B'}}},
      {"a blank run across a read and several rows", 79, {{3995, 0x8000 | 40}, {3996, 0x20}, {4001, 0x8000 | 3}}},
  };
  auto config = testing_support::TestConfig();
  std::vector<LegacyFile> files;
  for (const auto& c : cases) {
    LegacyFile f{c.columns, static_cast<uint16_t>(std::min(300, 24000 / c.columns)), Words(24100, 'A')};
    for (const auto& [at, word] : c.words) f.body[at] = word;
    chart_test::WriteHost(chart_test::InFolder(config, "R" + std::to_string(files.size()) + ".CHT"), FileBytes(f));
    files.push_back(f);
  }
  testing_support::RunOnMachine(
      [&] {
        chart_test::StartScreen();
        for (size_t i = 0; i < files.size(); ++i) {
          const auto result = chartconv::LoadLegacyChart(("R" + std::to_string(i) + ".CHT").c_str());
          ExpectPlainTranslation(files[i], result, cases[i].what);
        }
      },
      config);
}

INSTANTIATE_TEST_SUITE_P(ChartTranslation, EveryTranslationPath,
                         testing::Values(chartconv::TranslationPath::Plain, chartconv::TranslationPath::Sse2,
                                         chartconv::TranslationPath::Avx2, chartconv::TranslationPath::Avx512),
                         PathName);

TEST(ChartTranslation, RunWordsNextToEqualCells) {
  struct Case {
    const char* what;
    LegacyFile file;
    Words records;
  };
  const Case cases[] = {
      {"a run of no blanks between equal cells joins them", {3, 1, {'A', 0x8000, 'A', 'B'}}, {3, 0x8002, 'A', 'B'}},
      {"a run of no blanks before a blank", {3, 1, {'A', 0x8000, 0x20, 0x20}}, {3, 'A', 0x8002, 0x20}},
      {"raw blanks and run words are one run", {8, 1, {0x20, 0x8003, 0x20, 0x8002, 'A'}}, {3, 0x8007, 0x20, 'A'}},
      {"a run is cut at each row's end", {3, 3, {'A', 0x8007, 'B'}}, {3, 'A', 0x8002, 0x20, 2, 0x8003, 0x20, 3, 0x8002, 0x20, 'B'}},
  };
  for (const auto& c : cases) {
    const Bytes bytes = FileBytes(c.file);
    EXPECT_EQ(chartconv::DecodeLegacyChart(bytes.data(), bytes.size()), chartconv::LegacyOk) << c.what;
    EXPECT_EQ(GridRecords(), c.records) << c.what;
    EXPECT_EQ(PlainTranslation(c.file).records, c.records) << c.what << " (the plain translation)";
  }
}

}  // namespace
