/*
 * Checks how the image writer turns cells into 16-bit words and how those words reach the disk.
 * PutCell gathers a row, EndRow closes it into the output buffer, and FlushImage sends out what
 * still waits there. The buffers and counts sit in the global ImageWriter, so each test has to
 * flush before it reads the finished file or starts on fresh data. The open and close tests look
 * at return codes, message boxes and what is left on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/dos/dos.h"
#include "screen/screen.h"
#include "tests/support/screen_expect.h"
#include "tests/textimg/textimg_fixture.h"
#include "textimg/image.h"

namespace {

using namespace textimg;
using testing_support::Rows;
using testing_support::RunOnMachine;
using testing_support::TestConfig;
using textimg_test::Box;
using textimg_test::GetFile;
using textimg_test::PutFile;
using textimg_test::RunClosingBoxes;
using textimg_test::Words;
using Cells = std::vector<uint16_t>;

Cells OutputWords() {
  Cells words;
  // outCount counts words while out holds bytes, low byte first: the bytes 02 80 are read as
  // 0x8002.
  for (int i = 0; i < ImageWriter.outCount; ++i) {
    words.push_back(static_cast<uint16_t>(ImageWriter.out[2 * i] | ImageWriter.out[2 * i + 1] << 8));
  }
  return words;
}

// A run of blanks becomes one word, 0x8000 plus its length, so six blanks give 0x8006. Other cells
// take a word each even when they repeat, and a run ends with its row.
TEST(ImageWriter, RowsCompressRunsOfBlanksOnly) {
  const uint16_t _ = BlankCell;
  struct Case {
    const char* what;
    std::vector<Cells> rows;
    Cells words;
  } cases[] = {
      {"letters and runs", {{'A', _, _, 'B', _, _}}, {0x41, 0x8002, 0x42, 0x8002}},
      {"blanks only", {{_, _, _, _, _, _}}, {0x8006}},
      {"a single blank", {{'A', _, 'B'}}, {0x41, 0x8001, 0x42}},
      {"repeated letters", {{'=', '=', '=', '='}}, {0x3D, 0x3D, 0x3D, 0x3D}},
      {"styled cells", {{0x0141, _, 0x0141, 0x1141, 0x1241}}, {0x0141, 0x8001, 0x0141, 0x1141, 0x1241}},
      {"no run across rows", {{_, _}, {_, 'A'}}, {0x8002, 0x8001, 0x41}},
      {"an empty row", {{}}, {}},
  };
  RunOnMachine([&] {
    for (const Case& c : cases) {
      for (const Cells& row : c.rows) {
        for (uint16_t cell : row) PutCell(cell);
        EndRow();
      }
      EXPECT_EQ(OutputWords(), c.words) << c.what;
      EXPECT_EQ(ImageWriter.rowCount, 0) << c.what;
      // Empties the shared output buffer; otherwise the next case would also see this case's
      // words.
      FlushImage();
    }
  });
}

TEST(ImageWriter, OutputGoesOutInPiecesOf1024Bytes) {
  RunOnMachine([] {
    ASSERT_EQ(OpenImageFile("OUT.IMG"), 0);
    Cells words;
    for (uint16_t i = 0; i < 513; ++i) {
      PutWord(i);
      words.push_back(i);
    }
    // The 513th word made the first write; it waits alone in the buffer.
    EXPECT_EQ(GetFile("OUT.IMG").size(), 1024u);
    EXPECT_EQ(ImageWriter.outCount, 1);
    FlushImage();
    EXPECT_EQ(GetFile("OUT.IMG").size(), 1026u);
    EXPECT_EQ(CloseImageFile(), 0);
    EXPECT_EQ(Words(GetFile("OUT.IMG")), words);
  });
}

TEST(ImageWriter, RowLongerThanItsBufferIsWrittenWhole) {
  RunOnMachine([] {
    // 510 letters, a run of 10 blanks across the 512th cell, 80 letters.
    ASSERT_EQ(OpenImageFile("OUT.IMG"), 0);
    for (int i = 0; i < 510; ++i) PutCell('X');
    for (int i = 0; i < 10; ++i) PutCell(BlankCell);
    // 510 + 10 cells make 520; 512 have already left the row buffer and 8 blanks wait for EndRow.
    EXPECT_EQ(ImageWriter.rowCount, 8);
    for (int i = 0; i < 80; ++i) PutCell('Y');
    EndRow();
    Cells expected(510, 'X');
    // The split run comes out as two words, 2 + 8 blanks, which still add up to the 10 put in.
    expected.push_back(0x8002);
    expected.push_back(0x8008);
    expected.insert(expected.end(), 80, 'Y');
    FlushImage();
    EXPECT_EQ(CloseImageFile(), 0);
    EXPECT_EQ(Words(GetFile("OUT.IMG")), expected);
  });
}

TEST(OpenImageFile, ReplacesOrCreatesTheFile) {
  RunOnMachine([] {
    // Longer than the new image, so any old bytes left behind would show up as extra words after
    // the two expected.
    PutFile("OLD.IMG", std::string(5000, 'o'));
    for (const char* name : {"OLD.IMG", "NEW.IMG"}) {
      ASSERT_EQ(OpenImageFile(name), 0) << name;
      PutWord(1);
      PutWord(0);
      FlushImage();
      EXPECT_EQ(CloseImageFile(), 0) << name;
      EXPECT_EQ(Words(GetFile(name)), (Cells{1, 0})) << name;
    }
  });
}

TEST(OpenImageFile, FailureShowsMessage4) {
  std::vector<Box> boxes = RunClosingBoxes(
      [] {
        screen::InitVideo();
        PutFile("LOCKED.IMG", "x");
        ASSERT_EQ(dos::SetAttributes("LOCKED.IMG", dos::AttrReadOnly), dos::Success);
        EXPECT_EQ(OpenImageFile("NODIR\\OUT.IMG"), 1);
        EXPECT_EQ(OpenImageFile("LOCKED.IMG"), 1);
        // The refused open must leave the old contents alone.
        EXPECT_EQ(GetFile("LOCKED.IMG"), "x");
      },
      TestConfig());
  ASSERT_EQ(boxes.size(), 2u);
  for (const Box& box : boxes) {
    EXPECT_EQ(box.title, "Error #4");
    EXPECT_EQ(box.line, "We could not open this file, it was invalid.");
  }
}

TEST(CloseImageFile, ShortWriteIsReportedAndTheFileRemoved) {
  // A 360K floppy with one free cluster (1,024 bytes) for an image of 2,000.
  platform::MachineConfig config = TestConfig();
  const std::filesystem::path floppy = std::filesystem::path(config.hostWorkingDir) / "floppy";
  std::filesystem::create_directories(floppy);
  std::ofstream(floppy / "FILLER.DAT").close();
  // A 360K disk has 354 data clusters of 1,024 bytes, so a filler of 353 leaves one.
  std::filesystem::resize_file(floppy / "FILLER.DAT", 353 * 1024);
  config.environment["QARV_DRIVE_A"] = "floppy,360k:" + floppy.string();

  std::string before, after;
  std::vector<Box> boxes = RunClosingBoxes(
      [&] {
        screen::InitVideo();
        screen::PrintMsg("%c%p%r%g", 0x1E, 0, 12, 80, '#');
        before = Rows(0, 25);
        ASSERT_EQ(OpenImageFile("A:\\OUT.IMG"), 0);
        // The first 512 words fill the free cluster; the other 488, 976 bytes, go out with
        // FlushImage and find no room. The failure is then read from CloseImageFile.
        for (int i = 0; i < 1000; ++i) PutWord('W');
        FlushImage();
        EXPECT_EQ(CloseImageFile(), 1);
        after = Rows(0, 25);
        dos::SearchRecord record;
        // The part that did fit must not stay behind as a cut-off image.
        EXPECT_EQ(dos::FindFirst("A:\\OUT.IMG", 0, record), dos::NoMoreFiles);
      },
      config);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].line, "The Image file could not be written, the disk may be full.");
  EXPECT_ROWS(before, after);
}

}  // namespace
