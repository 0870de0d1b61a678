// The legacy chart reader: a 4-byte header (columns, rows) and one stream of
// words over the whole chart, in which only blanks are run-length coded.
#include "chartconv/legacy.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "common/colours.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"
#include "screen/screen.h"

namespace chartconv {

LegacyState Legacy;

namespace {

// Columns 7-72 of rows 11-14.
const screen::Rect WarningRect{7, 11, 72, 14};

const platform::RunReset reset([] { Legacy = {}; });

uint16_t FromLittle(uint16_t word) {
  if constexpr (std::endian::native == std::endian::little) return word;
  return static_cast<uint16_t>((word >> 8) | (word << 8));
}

}  // namespace

void ShowShortChartWarning(uint16_t missing) {
  // A box of its own where the batch's error boxes stand, put back after the
  // key: the batch's key legend and frames stay as they were, and each
  // warning shows its own count alone.
  static uint8_t saved[66 * 4 * 2 + 4];
  screen::SaveRect(WarningRect, saved);
  screen::PrintMsg("%c%wd%p%l", common::Colours.ColourScheme[10], 7, 11, 66, 4, 10, 12);
  screen::PrintMsg("warning:  The chart was not as big as it should have been \r");
  screen::PrintMsg("we say there is %dd more to go", missing);
  screen::GetKey();  // any key, discarded
  screen::RestoreRect(saved);
}

namespace {

uint32_t WordAt(const uint8_t* at) {
  uint16_t little;
  std::memcpy(&little, at, 2);
  return FromLittle(little);
}

// The translation looks only at some words; every other word lengthens the
// run before it by one cell and is passed over unseen. A word is looked at
// when its cell is not the one before's, when it is a run word (its length
// counts), and after a run word of no blanks (which is no cell at all, so
// the run before it goes on unless the next word says otherwise). These
// searches give one bit per word of a block of 64, bit k for word k.
constexpr size_t BlockWords = 64;

uint32_t CellOf(uint32_t word) { return word & 0x8000 ? BlankCell : word; }

// count words (at most a block) at at; before is the word before them.
uint64_t WordsToSee(const uint8_t* at, size_t count, uint32_t before) {
  uint64_t see = 0;
  for (size_t k = 0; k < count; ++k) {
    const uint32_t word = WordAt(at + 2 * k);
    // Bitwise, not ||: no branch on any of the three.
    const uint32_t look = uint32_t{CellOf(word) != CellOf(before)} | word >> 15 | uint32_t{before == 0x8000};
    see |= uint64_t{look} << k;
    before = word;
  }
  return see;
}

#if defined(__x86_64__)
// SSE2 is part of x86-64; the words are little-endian there as in the file.

__m128i CellsOf(__m128i words) {
  const __m128i run = _mm_srai_epi16(words, 15);
  return _mm_xor_si128(words, _mm_and_si128(_mm_xor_si128(words, _mm_set1_epi16(BlankCell)), run));
}

// Lanes of all ones for the words of v passed over; before holds the word
// before v's first in its last lane.
__m128i PassedOver(__m128i v, __m128i before) {
  const __m128i previous = _mm_or_si128(_mm_slli_si128(v, 2), _mm_srli_si128(before, 14));
  const __m128i same = _mm_cmpeq_epi16(CellsOf(v), CellsOf(previous));
  const __m128i seen = _mm_or_si128(_mm_srai_epi16(v, 15),
                                    _mm_cmpeq_epi16(previous, _mm_set1_epi16(-0x8000)));
  return _mm_andnot_si128(seen, same);
}

uint64_t BlockToSeeSse2(const uint8_t* at, uint32_t before) {
  __m128i last = _mm_insert_epi16(_mm_setzero_si128(), static_cast<int>(before), 7);
  uint64_t see = 0;
  for (int j = 0; j < 8; j += 2) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * j + 16));
    const __m128i passed = _mm_packs_epi16(PassedOver(a, last), PassedOver(b, a));
    last = b;
    see |= uint64_t{~static_cast<uint32_t>(_mm_movemask_epi8(passed)) & 0xFFFF} << (8 * j);
  }
  return see;
}

uint64_t BlockToSee(const uint8_t* at, uint32_t before) { return BlockToSeeSse2(at, before); }
#else
uint64_t BlockToSee(const uint8_t* at, uint32_t before) { return WordsToSee(at, BlockWords, before); }
#endif

// A block of 64 words read ahead: for each word the position (from the
// block's first cell) where it starts and its cell, where the last ends,
// and as bits the words whose cell is not the one before's.
struct Window {
  uint16_t start[BlockWords], cell[BlockWords];
  uint32_t end;
  uint64_t changes;
};

#if defined(__x86_64__)
// One bit a lane of a and b, lanes of all ones or none. packs works within
// 128-bit lanes: the permute puts the words back in order.
__attribute__((target("avx2"))) inline uint32_t LaneBits(__m256i a, __m256i b) {
  return static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8)));
}

// Fills window for the 64 words at at; false, with window unusable, when a
// run of no blanks is among them or is the word before them (which must be
// readable). Positions are summed with saturation: a word whose end reaches
// 65535 starts, as summed, at 32768 or later, past any chart's last cell, as
// do all after it.
__attribute__((target("avx2"))) bool ReadWindowAvx2(const uint8_t* at, Window& window) {
  const __m256i blank = _mm256_set1_epi16(BlankCell), zeroRun = _mm256_set1_epi16(-0x8000);
  const __m256i one = _mm256_set1_epi16(1), lengthBits = _mm256_set1_epi16(0x7FFF);
  // Word 7 of each 128-bit lane, and word 3 of each 64-bit quarter, to all.
  const __m256i word7 = _mm256_set1_epi16(0x0F0E), word3 = _mm256_set1_epi16(0x0706);
  __m256i carried = _mm256_setzero_si256(), zeroRuns = _mm256_setzero_si256();
  __m256i same[4];
  for (int j = 0; j < 4; ++j) {
    const auto* from = reinterpret_cast<const __m256i*>(at + 32 * j);
    const __m256i v = _mm256_loadu_si256(from);
    const __m256i previous = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * j - 2));
    const __m256i run = _mm256_srai_epi16(v, 15);
    const __m256i cell = _mm256_blendv_epi8(v, blank, run);
    const __m256i previousCell = _mm256_blendv_epi8(previous, blank, _mm256_srai_epi16(previous, 15));
    zeroRuns = _mm256_or_si256(zeroRuns, _mm256_or_si256(_mm256_cmpeq_epi16(v, zeroRun),
                                                         _mm256_cmpeq_epi16(previous, zeroRun)));
    const __m256i length = _mm256_blendv_epi8(one, _mm256_and_si256(v, lengthBits), run);
    // Sums of the lengths up to each word: within each half, then the low
    // half's total added to the high half, then what the words before bring.
    __m256i sum = _mm256_adds_epu16(length, _mm256_slli_si256(length, 2));
    sum = _mm256_adds_epu16(sum, _mm256_slli_si256(sum, 4));
    sum = _mm256_adds_epu16(sum, _mm256_slli_si256(sum, 8));
    const __m256i lowTotal = _mm256_shuffle_epi8(_mm256_permute2x128_si256(sum, sum, 0x08), word7);
    const __m256i end = _mm256_adds_epu16(_mm256_adds_epu16(sum, lowTotal), carried);
    carried = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(end, 0xFF), word3);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(window.start + 16 * j), _mm256_sub_epi16(end, length));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(window.cell + 16 * j), cell);
    same[j] = _mm256_cmpeq_epi16(cell, previousCell);
  }
  if (!_mm256_testz_si256(zeroRuns, zeroRuns)) return false;
  window.end = static_cast<uint16_t>(_mm256_extract_epi16(carried, 0));
  window.changes = ~(LaneBits(same[0], same[1]) | uint64_t{LaneBits(same[2], same[3])} << 32);
  return true;
}

#endif

#if defined(__x86_64__)
// What the processor has and the system saves: asked at the first chart,
// not at every start, as a cpuid costs microseconds on a virtual machine
// and most runs of the programs translate no chart.
struct Features {
  bool avx2 = false;
  bool avx512 = false;  // F, BW, VL and VBMI2
};

Features AskFeatures() {
  Features f;
  unsigned a, b, c, d;
  const unsigned top = __get_cpuid_max(0, nullptr);
  if (top < 7) return f;
  __cpuid(1, a, b, c, d);
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return f;
  unsigned low, high;
  asm("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  const uint64_t saved = (uint64_t{high} << 32) | low;
  const bool ymm = (saved & 0x6) == 0x6, zmm = (saved & 0xE6) == 0xE6;
  __cpuid_count(7, 0, a, b, c, d);
  f.avx2 = ymm && (b & bit_AVX2);
  f.avx512 = zmm && (b & bit_AVX512F) && (b & bit_AVX512BW) && (b & bit_AVX512VL) &&
             (c & bit_AVX512VBMI2);
  return f;
}

const Features& Cpu() {
  static const Features features = AskFeatures();
  return features;
}
#endif

bool Supported(TranslationPath path) {
#if defined(__x86_64__)
  switch (path) {
    case TranslationPath::Plain:
    case TranslationPath::Sse2: return true;
    case TranslationPath::Avx2: return Cpu().avx2;
    case TranslationPath::Avx512: return Cpu().avx512;
  }
  return false;
#else
  return path == TranslationPath::Plain;
#endif
}

// The fastest path, taken at the first chart unless a test has set one.
std::optional<TranslationPath> Path;

TranslationPath PathTaken() {
  if (!Path) Path = FastestTranslationPath();
  return *Path;
}

#if defined(__x86_64__)
// The lane table of the AVX-512 listing: lane 0 from the first vector's
// last, lane k from the second's lane k - 1.
struct LaneTables {
  alignas(64) uint16_t lastThenSecond[32];
};

constexpr LaneTables MakeLaneTables() {
  LaneTables t{};
  for (int k = 0; k < 32; ++k) {
    t.lastThenSecond[k] = static_cast<uint16_t>(k == 0 ? 31 : 32 + k - 1);
  }
  return t;
}

constexpr LaneTables Lanes = MakeLaneTables();

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2"))) inline __m512i Table(const uint16_t* lanes) {
  return _mm512_load_si512(lanes);
}

// The changes listed by the AVX-512 translation: positions and cells.
struct EventLists {
  // The run not yet recorded at the start, every change, and the chart's
  // end; room after them for whole vectors.
  alignas(64) uint16_t position[MaxChartCells + ChartFileRows + 2 + 64];
  alignas(64) uint16_t cell[MaxChartCells + ChartFileRows + 2 + 64];
};
EventLists Events;

// Inclusive sums of the 32 lanes of v, with saturation, as the blocks sum
// the lengths.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2"))) inline __m512i LaneSums(__m512i v) {
  __m512i sum = _mm512_adds_epu16(v, _mm512_bslli_epi128(v, 2));
  sum = _mm512_adds_epu16(sum, _mm512_bslli_epi128(sum, 4));
  sum = _mm512_adds_epu16(sum, _mm512_bslli_epi128(sum, 8));
  const __m512i total = _mm512_shuffle_epi8(sum, _mm512_set1_epi16(0x0F0E));
  const __m512i none = _mm512_setzero_si512();
  return _mm512_adds_epu16(_mm512_adds_epu16(sum, _mm512_maskz_alignr_epi64(0xFF, total, none, 6)),
                           _mm512_adds_epu16(_mm512_maskz_alignr_epi64(0xFF, total, none, 4),
                                             _mm512_maskz_alignr_epi64(0xFF, total, none, 2)));
}

// The AVX-512 translation, over lists by rows: the first pass lists only the
// changes, and for each row start the change whose run holds it; the
// second pass goes row by row, each row's runs cut to the row by clamping
// their starts and ends. No event is inserted at a row start, so the
// listing has no expand, and a row's records need no count words among them.
struct RowLists {
  // Where the rows begun among the words start (the first at firstStart,
  // each the row before's start plus the columns), as the index of the
  // change whose run holds it; room for a vector's two stores past them.
  uint16_t change[ChartFileRows + 4];
};
RowLists Rows;

// Lane k of the pairs from the length word of event k / 2 (k even) or from
// its cell (k odd); the same events' lengths, and the least length for each.
struct PairTables {
  alignas(64) uint16_t pair[32];
  alignas(64) uint16_t event[32];
  alignas(64) uint16_t least[32];
};

constexpr PairTables MakePairTables() {
  PairTables t{};
  for (int k = 0; k < 32; ++k) {
    t.pair[k] = static_cast<uint16_t>(k % 2 ? 32 + k / 2 : k / 2);
    t.event[k] = static_cast<uint16_t>(k / 2);
    t.least[k] = static_cast<uint16_t>(k % 2 ? 1 : 2);  // a cell for any run, a length word for two or more
  }
  return t;
}

constexpr PairTables Pairs = MakePairTables();

// The changes' listing: position is where the next word starts, rowEnd the
// next row start not yet listed (never before position), lastCell the cell
// of the last change listed.
struct ChangeListing {
  uint32_t events, rows, position, rowEnd, lastCell;
  const uint32_t cells, columns;
  bool complete = false;

  void Add(uint32_t at, uint32_t cell) {
    Events.position[events] = static_cast<uint16_t>(at);
    Events.cell[events] = static_cast<uint16_t>(cell);
    ++events;
  }

  // One word, as the plain translation takes it.
  void Word(uint32_t word) {
    const uint32_t length = word & 0x8000 ? word & 0x7FFF : 1;
    if (length == 0) return;  // a run of no blanks is no cell at all
    const uint32_t cell = word & 0x8000 ? BlankCell : word;
    const uint32_t end = std::min(position + length, cells);
    if (cell != lastCell) {
      Add(position, cell);
      lastCell = cell;
    }
    for (; rowEnd < end; rowEnd += columns) Rows.change[rows++] = static_cast<uint16_t>(events - 1);
    position = end;
    complete = end == cells;
  }

  // The vectors of 32 words from word i of bytes on while they hold no run
  // of no blanks, end before the chart's last cell and hold at most two
  // row starts; returns where the first one not taken starts. The cell the
  // first word is compared with is the last change's, not the word before's
  // (which may be a run of no blanks, or in the read before).
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2"))) size_t Vectors(const uint8_t* bytes, size_t i,
                                                                                  size_t count) {
    const __m512i zeroRun = _mm512_set1_epi16(-0x8000), blank = _mm512_set1_epi16(BlankCell);
    const __m512i one = _mm512_set1_epi16(1), carry = Table(Lanes.lastThenSecond);
    // Kept in registers: the stores to the lists may alias any member.
    uint32_t at = position, next = rowEnd, listed = events, begun = rows;
    // Lane 31: the cell of the run before the words.
    __m512i cellsBefore = _mm512_set1_epi16(static_cast<int16_t>(Events.cell[listed - 1]));
    for (; count - i >= 32; i += 32) {
      const __m512i v = _mm512_loadu_si512(bytes + 2 * i);
      if (_mm512_cmpeq_epi16_mask(v, zeroRun) != 0) break;
      const __mmask32 run = _mm512_movepi16_mask(v);
      const __m512i cell = _mm512_mask_mov_epi16(v, run, blank);
      const __m512i length = _mm512_mask_sub_epi16(one, run, v, zeroRun);
      const __m512i end = LaneSums(length);
      const auto words = static_cast<uint32_t>(_mm_extract_epi16(_mm512_maskz_extracti32x4_epi32(0xF, end, 3), 7));
      const uint32_t r = next - at, second = r + columns;
      if (at + words >= cells || second + columns < words) break;
      const __m512i start = _mm512_sub_epi16(end, length);
      const __mmask32 changes = _mm512_cmpneq_epi16_mask(cell, _mm512_permutex2var_epi16(cellsBefore, carry, cell));
      cellsBefore = cell;
      const __m512i placed = _mm512_add_epi16(start, _mm512_set1_epi16(static_cast<int16_t>(at)));
      _mm512_storeu_si512(Events.position + listed, _mm512_maskz_compress_epi16(changes, placed));
      _mm512_storeu_si512(Events.cell + listed, _mm512_maskz_compress_epi16(changes, cell));
      // The run holding a row start is the last change at or before it, or
      // the last one listed before these words when none is.
      const __mmask32 upToFirst =
          changes & _mm512_cmple_epu16_mask(start, _mm512_set1_epi16(static_cast<int16_t>(r)));
      const __mmask32 upToSecond =
          changes & _mm512_cmple_epu16_mask(start, _mm512_set1_epi16(static_cast<int16_t>(second)));
      Rows.change[begun] = static_cast<uint16_t>(listed - 1 + static_cast<uint32_t>(std::popcount(upToFirst)));
      Rows.change[begun + 1] = static_cast<uint16_t>(listed - 1 + static_cast<uint32_t>(std::popcount(upToSecond)));
      const uint32_t starts = uint32_t{r < words} + uint32_t{second < words};
      begun += starts;
      next += columns * starts;
      listed += static_cast<uint32_t>(std::popcount(changes));
      at += words;
    }
    position = at;
    rowEnd = next;
    events = listed;
    rows = begun;
    return i;
  }
};

// Records the runs of events first to first + count - 1 (count 0 or more),
// their starts and ends kept within [rowStart, rowEnd]; returns where the
// words end.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2"))) inline uint16_t* RecordRowRuns(
    uint32_t first, uint32_t count, uint32_t rowStart, uint32_t rowEnd, uint16_t* out) {
  const __m256i from = _mm256_set1_epi16(static_cast<int16_t>(rowStart));
  const __m256i to = _mm256_set1_epi16(static_cast<int16_t>(rowEnd));
  const __m512i pair = Table(Pairs.pair), event = Table(Pairs.event), least = Table(Pairs.least);
  for (uint32_t k = first; k < first + count; k += 16) {
    const auto valid = static_cast<__mmask16>((1u << std::min(16u, first + count - k)) - 1);
    const __m256i at = _mm256_max_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Events.position + k)), from);
    const __m256i next =
        _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Events.position + k + 1)), to);
    const __m256i length = _mm256_maskz_sub_epi16(valid, next, at);
    const __m256i cells = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Events.cell + k));
    const __m512i lengthWord = _mm512_castsi256_si512(_mm256_or_si256(length, _mm256_set1_epi16(-0x8000)));
    const __m512i words = _mm512_permutex2var_epi16(lengthWord, pair, _mm512_castsi256_si512(cells));
    const __mmask32 keep =
        _mm512_cmpge_epu16_mask(_mm512_permutexvar_epi16(event, _mm512_castsi256_si512(length)), least);
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi16(keep, words));
    out += std::popcount(keep);
  }
  return out;
}

// TranslateBodyBytes by lists and rows (the same arguments, the same
// records).
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2"))) void TranslateByRows(ChartGridRecord& g,
                                                                                         const uint8_t* bytes,
                                                                                              size_t count) {
  const uint32_t filled = g.cellCount - g.missing, rowStart = filled - g.column;
  const uint32_t firstStart = rowStart + g.columns;  // the first row start the words may reach
  ChangeListing l{0, 0, filled, firstStart, g.runCell, g.cellCount, g.columns};
  l.Add(filled - g.runLength, g.runCell);
  for (size_t i = 0; i < count && !l.complete;) {
    i = l.Vectors(bytes, i, count);
    if (i == count) break;
    // The words of a vector the listing does not take, one at a time.
    l.lastCell = Events.cell[l.events - 1];
    for (const size_t last = std::min(count, i + 32); i < last && !l.complete; ++i) l.Word(WordAt(bytes + 2 * i));
  }
  // The run not yet recorded is the last event; when the chart is whole,
  // the chart's end closes it. A row start where the words end begins a
  // row, whose run is not yet recorded. The position after the last event
  // ends the open run where it crosses a row start.
  if (l.complete) {
    l.Add(l.cells, 0);
  } else if (l.rowEnd == l.position) {
    Rows.change[l.rows++] = static_cast<uint16_t>(l.events - 1);
    l.rowEnd += l.columns;
  }
  Events.position[l.events] = static_cast<uint16_t>(l.position);
  const uint32_t runs = l.events - 1;
  uint16_t* out = g.rowData + g.rowDataWords;
  uint16_t* rowCount = g.rowData + g.rowStart;
  uint32_t first = 0, from = rowStart;
  for (uint32_t row = 0; row < l.rows; ++row) {
    const uint32_t to = firstStart + row * l.columns, holding = Rows.change[row];
    out = RecordRowRuns(first, holding + 1 - first, from, to, out);
    *rowCount = static_cast<uint16_t>(out - rowCount - 1);
    rowCount = out++;
    first = holding;
    from = to;
  }
  // The last row begun: its runs up to the open one, or to the chart's end.
  out = RecordRowRuns(first, runs - first, from, l.cells, out);
  *rowCount = static_cast<uint16_t>(out - rowCount - 1);
  g.rowDataWords = static_cast<uint32_t>(out - g.rowData);
  g.rowStart = static_cast<uint32_t>(rowCount - g.rowData);
  if (l.complete) {
    g.column = 0;
    g.runLength = 0;
    g.missing = 0;
    g.runCell = Events.cell[runs - 1];
  } else {
    g.column = static_cast<uint16_t>(l.position - (l.rowEnd - l.columns));
    g.runLength = static_cast<uint16_t>(l.position - std::max<uint32_t>(Events.position[runs], from));
    g.missing = static_cast<uint16_t>(l.cells - l.position);
    g.runCell = Events.cell[runs];
  }
  g.fillPosition = static_cast<uint16_t>(g.cellCount - g.missing);
}
#endif

// The filling of a grid's rows. Positions are cell indexes in the chart:
// the run not yet recorded is runCell from runStart on, and the row being
// filled ends at rowEnd.
struct RowFilling {
  uint16_t* out;
  uint16_t* rowCount;
  uint64_t rowEnd, runStart;
  uint32_t runCell;
  const uint64_t cells, columns;
  bool complete = false;

  // The rows that end at or before position, each with its last run and its
  // count word, the cells up to position being runCell; sets complete when
  // the chart's last row is done.
  bool EndRows(uint64_t position) {
    do {
      const auto length = static_cast<uint32_t>(rowEnd - runStart);
      if (length > 1) *out++ = static_cast<uint16_t>(0x8000 | length);
      *out++ = static_cast<uint16_t>(runCell);
      *rowCount = static_cast<uint16_t>(out - rowCount - 1);
      if (rowEnd == cells) return complete = true;
      rowCount = out;
      *out++ = 0;
      runStart = rowEnd;
      rowEnd += columns;
    } while (position >= rowEnd);
    return false;
  }

  // The words at at whose bits are set in see (any others only lengthen the
  // run before them), the first starting at cell first; returns where the
  // block's words end, words being their number.
  uint64_t SeenWords(const uint8_t* at, size_t words, uint64_t see, uint64_t first) {
    uint64_t shift = first;  // a word at k starts at cell k + shift
    while (see != 0) {
      const auto k = static_cast<size_t>(std::countr_zero(see));
      see &= see - 1;
      // The run so far is stored whatever comes, and kept (one word or two)
      // only when the cell changes. Each choice is taken with masks: the
      // compiler would make branches of conditions, and these follow the
      // chart's cells, which no predictor knows.
      const uint32_t word = WordAt(at + 2 * k);
      const uint32_t runWord = 0u - (word >> 15);
      const uint64_t position = k + shift;
      const auto extra = static_cast<int32_t>(((word & 0x7FFF) - 1) & runWord);
      shift += static_cast<uint64_t>(int64_t{extra});
      if (position >= rowEnd && EndRows(position)) return position;
      uint32_t cell = word ^ ((word ^ BlankCell) & runWord);
      cell ^= (cell ^ runCell) & (0u - (word == 0x8000));
      const auto run = static_cast<uint32_t>(position - runStart);
      const uint32_t pair = 0u - (run > 1);
      out[0] = static_cast<uint16_t>(runCell ^ (((0x8000 | run) ^ runCell) & pair));
      out[1] = static_cast<uint16_t>(runCell);
      const uint32_t changed = 0u - (cell != runCell);
      out += ((run > 0) + (pair & 1)) & changed;
      runStart ^= (runStart ^ position) & (uint64_t{0} - (changed & 1));
      runCell = cell;
    }
    return words + shift;
  }

  // A window read ahead whose first word starts at cell first: only cell
  // changes are looked at, as a run word next to blanks changes nothing;
  // returns where its words end.
  uint64_t WindowWords(const Window& window, uint64_t first) {
    uint64_t see = window.changes;
    while (see != 0) {
      const auto k = static_cast<size_t>(std::countr_zero(see));
      see &= see - 1;
      const uint64_t position = first + window.start[k];
      if (position >= rowEnd && EndRows(position)) return position;
      const auto run = static_cast<uint32_t>(position - runStart);
      const uint32_t pair = 0u - (run > 1);
      out[0] = static_cast<uint16_t>(runCell ^ (((0x8000 | run) ^ runCell) & pair));
      out[1] = static_cast<uint16_t>(runCell);
      out += (run > 0) + (pair & 1);
      runStart = position;
      runCell = window.cell[k];
    }
    return first + window.end;
  }

};

// count little-endian words at bytes (aligned or not) into grid's rows from
// its fill position on, until its last cell.
void TranslateBodyBytes(ChartGridRecord& g, const uint8_t* bytes, size_t count) {
  if (g.missing == 0) return;
  const TranslationPath path = PathTaken();
#if defined(__x86_64__)
  if (path == TranslationPath::Avx512) {
    TranslateByRows(g, bytes, count);
    return;
  }
#endif
  const uint64_t filled = g.cellCount - g.missing;
  RowFilling f{g.rowData + g.rowDataWords,
               g.rowData + g.rowStart,
               filled - g.column + g.columns,
               filled - g.runLength,
               g.runCell,
               g.cellCount,
               g.columns};
  uint64_t position = filled;  // where word i starts
  size_t i = 0;
#if defined(__x86_64__)
  Window window;
#endif
  while (i < count) {
    if (position >= f.rowEnd && f.EndRows(position)) break;
    const uint8_t* const at = bytes + 2 * i;
    const size_t words = std::min(BlockWords, count - i);
    if (i != 0 && words == BlockWords) {
#if defined(__x86_64__)
      bool read = false;
      if (path == TranslationPath::Avx2 && ReadWindowAvx2(at, window)) {
        position = f.WindowWords(window, position);
        read = true;
      }
      if (read) {
        if (f.complete) break;
        i += words;
        continue;
      }
#endif
    }
    // The first word continues a run whose cell the searches do not know.
    const uint64_t see = i == 0 ? WordsToSee(at, words, 0) | 1
                         : words == BlockWords && path != TranslationPath::Plain
                             ? BlockToSee(at, WordAt(at - 2))
                             : WordsToSee(at, words, WordAt(at - 2));
    position = f.SeenWords(at, words, see, position);
    if (f.complete) break;
    i += words;
  }
  if (!f.complete && position >= f.rowEnd) f.EndRows(position);
  if (f.complete) {
    g.column = 0;
    g.runLength = 0;
    g.missing = 0;
  } else {
    g.column = static_cast<uint16_t>(position - (f.rowEnd - f.columns));
    g.runLength = static_cast<uint16_t>(position - f.runStart);
    g.missing = static_cast<uint16_t>(f.cells - position);
  }
  g.runCell = static_cast<uint16_t>(f.runCell);
  g.fillPosition = static_cast<uint16_t>(g.cellCount - g.missing);
  g.rowDataWords = static_cast<uint32_t>(f.out - g.rowData);
  g.rowStart = static_cast<uint32_t>(f.rowCount - g.rowData);
}

// The grid set up for columns x rows cells, its first row begun.
void BeginRows(ChartGridRecord& g, uint16_t columns, uint16_t rows) {
  g.columns = columns;
  g.rows = rows;
  g.cellCount = static_cast<uint16_t>(columns * rows);
  g.missing = g.cellCount;
  g.fillPosition = 0;
  g.column = 0;
  g.runLength = 0;
  g.rowStart = 0;
  g.rowData[0] = 0;
  g.rowDataWords = 1;
}

}  // namespace

TranslationPath FastestTranslationPath() {
  for (auto path : {TranslationPath::Avx512, TranslationPath::Avx2, TranslationPath::Sse2}) {
    if (Supported(path)) return path;
  }
  return TranslationPath::Plain;
}

bool SetTranslationPath(TranslationPath path) {
  if (!Supported(path)) return false;
  Path = path;
  return true;
}

void SetChartCells(ChartGridRecord& grid, uint16_t columns, uint16_t rows, const ChartCell* cells) {
  BeginRows(grid, columns, rows);
  std::vector<uint8_t> words(2 * size_t{grid.cellCount});
  for (size_t i = 0; i < grid.cellCount; ++i) {
    words[2 * i] = static_cast<uint8_t>(cells[i]);
    words[2 * i + 1] = static_cast<uint8_t>(cells[i] >> 8);
  }
  TranslateBodyBytes(grid, words.data(), grid.cellCount);
}

void TranslateLegacyWords(const uint16_t* words, uint16_t count) {
  TranslateBodyBytes(Legacy.ChartGrid, reinterpret_cast<const uint8_t*>(words), count);
}

namespace {

// The header's verdict: the grid set up for its cells, or why there is no
// chart. got is how many of its 4 bytes the file held; header has room for
// all 4.
LegacyResult TakeLegacyHeader(const uint8_t* header, uint16_t got) {
  if (got == 0) return LegacyEmpty;
  // A header cut short is refused, never completed with an earlier file's
  // bytes. The chart file holds 300 rows, so a taller chart cannot be
  // written whole and is refused too.
  uint32_t columns = header[0] | (header[1] << 8);
  uint32_t rows = header[2] | (header[3] << 8);
  uint32_t cells = columns * rows;
  if (got < 4 || cells == 0 || cells > MaxChartCells || rows > ChartFileRows) {
    return LegacyInvalidHeader;
  }
  BeginRows(Legacy.ChartGrid, static_cast<uint16_t>(columns), static_cast<uint16_t>(rows));
  return LegacyOk;
}

// After the body: LegacyOk, or LegacyShort with the cells the file did not
// supply made blank.
LegacyResult FinishLegacyChart() {
  ChartGridRecord& g = Legacy.ChartGrid;
  if (g.missing == 0) return LegacyOk;
  // No chart may carry cells of the one converted before it.
  // One run word of the missing blanks: they are at most 24000.
  const uint16_t missing = g.missing;
  const uint8_t run[2] = {static_cast<uint8_t>(missing), static_cast<uint8_t>(0x80 | (missing >> 8))};
  TranslateBodyBytes(g, run, 1);
  g.missing = missing;
  return LegacyShort;
}

}  // namespace

LegacyResult LoadLegacyChart(const char* path) {
  uint16_t handle;
  if (dos::Open(path, dos::OpenRead, handle) != dos::Success) return LegacyCannotOpen;

  uint8_t header[4] = {};
  uint16_t done = 0;
  if (dos::Read(handle, header, 4, done) != dos::Success) done = 0;
  const LegacyResult taken = TakeLegacyHeader(header, done);
  if (taken != LegacyOk) {
    dos::Close(handle);
    return taken;
  }

  // The whole file is read, also past the last cell it needs.
  do {
    if (dos::Read(handle, Legacy.ChartBuffer, ChartBufferBytes, done) != dos::Success) break;
    if (Legacy.ChartGrid.missing != 0) TranslateLegacyWords(Legacy.ChartBuffer, done / 2);
  } while (done == ChartBufferBytes);
  dos::Close(handle);

  const LegacyResult result = FinishLegacyChart();
  if (result == LegacyShort) ShowShortChartWarning(Legacy.ChartGrid.missing);
  return result;
}

LegacyResult DecodeLegacyChart(const uint8_t* bytes, size_t size) {
  uint8_t header[4] = {};
  const auto got = static_cast<uint16_t>(std::min<size_t>(size, 4));
  if (got != 0) std::memcpy(header, bytes, got);
  const LegacyResult taken = TakeLegacyHeader(header, got);
  if (taken != LegacyOk) return taken;
  // The reads' chunks are of whole words: the words are those LoadLegacyChart
  // takes, an odd last byte ignored as it is there.
  if (size > 4) TranslateBodyBytes(Legacy.ChartGrid, bytes + 4, (size - 4) / 2);
  return FinishLegacyChart();
}

}  // namespace chartconv
