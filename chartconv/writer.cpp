// The chart writer. The reader has already made the rows' records (each row
// compressed by itself, a run of any repeated cell a pair of words); the
// rows after the chart's last one are empty records.
#include "chartconv/writer.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/errors.h"
#include "common/output.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"

namespace chartconv {

namespace {

constexpr auto Template = ChartHeaderTemplate();

uint16_t ToLittle(uint16_t word) {
  if constexpr (std::endian::native == std::endian::little) return word;
  return static_cast<uint16_t>((word >> 8) | (word << 8));
}

// The file being written, the bytes in ChartBuffer, whether a write of the
// row data has failed, and the header as WriteChartFile writes it: its
// length field holds the previous file's value until the rows are written.
struct WriterState {
  uint16_t OutHandle = 0;
  uint16_t Buffered = 0;
  bool OutFailed = false;
  std::array<uint8_t, ChartHeaderSize> ChartFileHeader = Template;
};
WriterState Writer;

// The buffer's bytes that words fill: a record goes in whole while the
// buffered bytes stay below this, or the buffer is written out first.
constexpr uint16_t Room = ChartBufferBytes - 2;

const platform::RunReset reset([] { Writer = {}; });

void Flush() {
  if (Writer.Buffered == 0) return;
  uint16_t done = 0;
  if (dos::Write(Writer.OutHandle, Legacy.ChartBuffer, Writer.Buffered, done) != dos::Success ||
      done != Writer.Buffered) {
    Writer.OutFailed = true;
  }
  Writer.Buffered = 0;
}

bool WriteHeader() {
  uint16_t done = 0;
  return dos::Write(Writer.OutHandle, Writer.ChartFileHeader.data(), ChartHeaderSize, done) ==
             dos::Success &&
         done == ChartHeaderSize;
}

// Never a chart file that is not whole, nor an empty one where the user
// agreed to replace a chart: the user is told and the file goes. A chart
// written over an older one whose new content did not reach the disk
// leaves the older one as it was, and that stays.
void DiscardChartFile(const char* path, const common::OlderOutput& older) {
  common::ShowError(16);
  if (common::OlderOutputStands(path, older)) return;
  if (dos::Delete(path) != dos::Success) common::ShowError(17);
}

// The words of grid's row records, rows 0 to rows - 1, each its count word
// and the words it counts.
uint32_t RecordWords(const ChartGridRecord& grid) {
  uint32_t words = 0;
  for (uint16_t r = 0; r < grid.rows; ++r) words += grid.rowData[words] + 1u;
  return words;
}

// Every row record of grid through PutChartWords, one at a time, the empty
// ones after its last row included, and what is buffered written out;
// returns the words.
uint32_t PutChartRows(const ChartGridRecord& grid) {
  const uint16_t* record = grid.rowData;
  for (uint16_t r = 0; r < grid.rows;) {
    // The records that go in without the buffer written out, in one copy:
    // a call a record cost more than the copying.
    unsigned buffered = Writer.Buffered, words = 0;
    uint16_t taken = 0;
    while (r + taken < grid.rows) {
      const unsigned n = record[words] + 1u;
      if (buffered + 2 * n >= Room) break;
      buffered += 2 * n;
      words += n;
      ++taken;
    }
    if (taken == 0) {  // the next record writes the buffer out first
      words = record[0] + 1u;
      taken = 1;
    }
    PutChartWords(record, static_cast<uint16_t>(words));
    record += words;
    r = static_cast<uint16_t>(r + taken);
  }
  auto total = static_cast<uint32_t>(record - grid.rowData);
  static const uint16_t EmptyRecords[ChartFileRows] = {};
  if (grid.rows < ChartFileRows) {
    uint16_t empty = static_cast<uint16_t>(ChartFileRows - grid.rows);
    PutChartWords(EmptyRecords, empty);
    total += empty;
  }
  PutChartWords(nullptr, 0xFFFF);
  return total;
}

void SetRowDataLength(uint32_t words) {
  const uint32_t length = words * 2;
  for (int i = 0; i < 4; ++i) {
    Writer.ChartFileHeader[ChartLengthOffset + i] = static_cast<uint8_t>(length >> (8 * i));
  }
}

}  // namespace

void PutChartWords(const uint16_t* words, uint16_t count) {
  if (count == 0xFFFF) {
    Flush();
    return;
  }
  if (Writer.Buffered + 2u * count >= Room) Flush();
  // A record longer than the buffer (a very wide row) goes out in pieces.
  while (count != 0) {
    if (Writer.Buffered >= Room) Flush();
    auto fit = static_cast<uint16_t>(std::min<unsigned>(count, (Room - Writer.Buffered) / 2u));
    uint16_t* to = Legacy.ChartBuffer + Writer.Buffered / 2;
    // One copy where the words are little-endian already: the loop of
    // 16-bit stores took about 10 us of each chart in a batch.
    if (std::endian::native == std::endian::little) {
      std::memcpy(to, words, 2u * fit);
    } else {
      for (uint16_t i = 0; i < fit; ++i) to[i] = ToLittle(words[i]);
    }
    Writer.Buffered = static_cast<uint16_t>(Writer.Buffered + 2 * fit);
    words += fit;
    count = static_cast<uint16_t>(count - fit);
  }
}

ChartWriteResult WriteChartFile(const char* targetDir, const char* targetFileName,
                                const ChartGridRecord& grid) {
  common::Errors.ErrorTargetName = targetFileName;
  char path[dos::CurrentDirSize + 16];
  size_t dirLength = std::strlen(targetDir);
  bool slash = dirLength != 0 && targetDir[dirLength - 1] == '\\';
  std::snprintf(path, sizeof path, "%s%s%s", targetDir, slash ? "" : "\\", targetFileName);

  // Open and truncate, as the C library's open with O_TRUNC does; create the
  // file when it does not exist.
  uint16_t done = 0;
  common::OlderOutput older;
  if (dos::Open(path, dos::OpenReadWrite, Writer.OutHandle) == dos::Success) {
    older = common::NoteOlderOutput(path);
    dos::Write(Writer.OutHandle, nullptr, 0, done);
  } else if (dos::Create(path, 0, Writer.OutHandle) != dos::Success) {
    common::ShowError(18);
    return ChartCannotOpen;
  }
  Writer.Buffered = 0;
  Writer.OutFailed = false;

  if (!WriteHeader()) {
    dos::Close(Writer.OutHandle);
    DiscardChartFile(path, older);
    return ChartHeaderFailed;
  }

  SetRowDataLength(PutChartRows(grid));
  uint32_t position = 1;
  bool ok = !Writer.OutFailed &&
            dos::Seek(Writer.OutHandle, dos::SeekStart, 0, position) == dos::Success &&
            position == 0 && WriteHeader();
  dos::Close(Writer.OutHandle);
  if (ok) return ChartWritten;

  DiscardChartFile(path, older);
  return ChartDataFailed;
}

void EncodeChartFile(const ChartGridRecord& grid, std::vector<uint8_t>& out) {
  // The template, not the writer's header: that one is the programs' run's.
  // The empty records after the last row are zero words, as resize makes them.
  // A whole grid's records end where its filling ended: the walk over the
  // rows' counts, one load waiting for the one before, is for a grid still
  // being filled.
  const uint32_t records = grid.missing == 0 ? grid.rowDataWords : RecordWords(grid);
  const uint32_t length = (records + ChartFileRows - grid.rows) * 2;
  out.reserve(ChartHeaderSize + length);
  out.assign(Template.begin(), Template.end());
  // The records copied in as they are (little-endian here), not over zeros
  // written first.
  if constexpr (std::endian::native == std::endian::little) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(grid.rowData);
    out.insert(out.end(), bytes, bytes + 2 * size_t{records});
  } else {
    for (uint32_t i = 0; i < records; ++i) {
      out.push_back(static_cast<uint8_t>(grid.rowData[i]));
      out.push_back(static_cast<uint8_t>(grid.rowData[i] >> 8));
    }
  }
  out.resize(ChartHeaderSize + length);
  for (int i = 0; i < 4; ++i) out[ChartLengthOffset + i] = static_cast<uint8_t>(length >> (8 * i));
}

}  // namespace chartconv
