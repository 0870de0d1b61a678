// The image writer: cells in, compressed rows out through a 1,024-byte
// buffer, so an image of any size is streamed.
#include "textimg/image.h"

#include <cstring>

#include "common/colours.h"
#include "common/errors.h"
#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "screen/screen.h"

namespace textimg {

ImageWriterState ImageWriter;

namespace {

const platform::RunReset reset([] { ImageWriter = {}; });

// Message 4.
constexpr int OpenFailed = 4;

void CompressRow() {
  const uint16_t* row = ImageWriter.row;
  const uint16_t* const end = row + ImageWriter.rowCount;
  // The output buffer through a local cursor, as PutWord fills it.
  uint8_t* out = ImageWriter.out + 2 * ImageWriter.outCount;
  uint8_t* const full = ImageWriter.out + sizeof ImageWriter.out;
  auto put = [&out, full](uint16_t word) {
    if (out == full) [[unlikely]] {
      ImageWriter.outCount = OutputWords;
      FlushImage();
      out = ImageWriter.out;
    }
    out[0] = static_cast<uint8_t>(word);
    out[1] = static_cast<uint8_t>(word >> 8);
    out += 2;
  };
  while (row < end) {
    if (*row != BlankCell) {
      put(*row++);
      continue;
    }
    const uint16_t* run = row;
    while (row < end && *row == BlankCell) ++row;
    put(static_cast<uint16_t>(RunWord | (row - run)));
  }
  ImageWriter.outCount = static_cast<uint16_t>((out - ImageWriter.out) / 2);
  // Runs are looked for below rowCount only, so nothing of this row can
  // join a run of the next.
  ImageWriter.rowCount = 0;
}

// The same frame and place as the numbered error messages.
void ReportWriteFailure(bool removed) {
  using screen::PrintMsg;
  static uint8_t saved[1424];
  const screen::Rect area{5, 10, 75, 19};
  screen::SaveRect(area, saved);
  PrintMsg("%c%wd%p Error %p%l", common::Colours.ColourScheme[10], 7, 11, 66, 5, 10, 11, 10, 12);
  PrintMsg("The Image file could not be written, the disk may be full.\r");
  PrintMsg(removed ? "The incomplete file has been removed."
                   : "The incomplete file could not be removed.");
  PrintMsg("\rPress %[ Enter ] to continue.", common::Colours.ColourScheme[9]);
  screen::Beep();
  while (screen::GetKey() != key::Enter) screen::Beep();
  screen::RestoreRect(saved);
}

}  // namespace

int OpenImageFile(const char* path) {
  ImageWriter = {};
  std::strncpy(ImageWriter.path, path, sizeof ImageWriter.path - 1);
  uint16_t handle = 0;
  bool opened = dos::Open(path, dos::OpenReadWrite, handle) == dos::Success;
  if (opened) {
    ImageWriter.older = common::NoteOlderOutput(path);
    // A write of nothing sets the length: the old contents go.
    uint16_t done = 0;
    if (dos::Write(handle, ImageWriter.out, 0, done) != dos::Success) {
      dos::Close(handle);
      opened = false;
    }
  }
  if (!opened) opened = dos::Create(path, 0, handle) == dos::Success;
  if (!opened) {
    common::ShowError(OpenFailed);
    return 1;
  }
  ImageWriter.handle = handle;
  ImageWriter.open = true;
  return 0;
}

void OpenImageMemory(std::vector<uint8_t>& out) {
  ImageWriter = {};
  out.clear();
  ImageWriter.memory = &out;
  ImageWriter.open = true;
}

void PutWord(uint16_t word) {
  if (ImageWriter.outCount == OutputWords) FlushImage();
  uint8_t* at = ImageWriter.out + 2 * ImageWriter.outCount++;
  at[0] = static_cast<uint8_t>(word);
  at[1] = static_cast<uint8_t>(word >> 8);
}

void PutCell(uint16_t cell) {
  if (ImageWriter.rowCount == RowCells) CompressRow();
  ImageWriter.row[ImageWriter.rowCount++] = cell;
}

void EndRow() { CompressRow(); }

void FlushImage() {
  const auto bytes = static_cast<uint16_t>(ImageWriter.outCount * 2);
  if (bytes > 0 && ImageWriter.memory) {
    ImageWriter.memory->insert(ImageWriter.memory->end(), ImageWriter.out,
                               ImageWriter.out + bytes);
  } else if (bytes > 0 && ImageWriter.open && !ImageWriter.failed) {
    uint16_t done = 0;
    if (dos::Write(ImageWriter.handle, ImageWriter.out, bytes, done) != dos::Success ||
        done != bytes) {
      ImageWriter.failed = true;
    }
  }
  std::memset(ImageWriter.out, 0, sizeof ImageWriter.out);
  ImageWriter.outCount = 0;
}

int CloseImageFile() {
  if (!ImageWriter.open) return 1;
  ImageWriter.open = false;
  if (dos::Close(ImageWriter.handle) != dos::Success) ImageWriter.failed = true;
  if (!ImageWriter.failed) return 0;
  // An image written over an older one that did not reach the disk whole
  // leaves the older one as it was: the incomplete one is gone all the same.
  ReportWriteFailure(common::OlderOutputStands(ImageWriter.path, ImageWriter.older) ||
                     dos::Delete(ImageWriter.path) == dos::Success);
  return 1;
}

}  // namespace textimg
