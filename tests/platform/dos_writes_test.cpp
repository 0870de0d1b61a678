// DOS writes gathered into whole pieces: what reaches the host, and that
// every other way of looking at the file sees what was written.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/disks/host_files.h"
#include "tests/platform/dos_fixture.h"
#include "tests/support/host_faults.h"

namespace {

using dos_test::ReadHostFile;
using dos_test::TempDir;
using testing_support::HostCall;
using testing_support::HostFaults;
using testing_support::RunOnMachine;

// The host's own calls, noting each write as its offset and size, and the
// time stamps set.
class WriteLog : public platform::PosixFiles {
 public:
  WriteLog() : previous_(platform::SetHostFiles(this)) {}
  ~WriteLog() override { platform::SetHostFiles(previous_); }
  ssize_t Write(int fd, const void* buffer, size_t count) override {
    writes.emplace_back(-1, count);
    return PosixFiles::Write(fd, buffer, count);
  }
  ssize_t WriteAt(int fd, const void* buffer, size_t count, off_t offset) override {
    writes.emplace_back(offset, count);
    return PosixFiles::WriteAt(fd, buffer, count, offset);
  }
  ssize_t WriteTwoAt(int fd, const void* first, size_t firstCount, const void* second,
                     size_t secondCount, off_t offset) override {
    writes.emplace_back(offset, firstCount + secondCount);
    return PosixFiles::WriteTwoAt(fd, first, firstCount, second, secondCount, offset);
  }
  ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset) override {
    ++reads;
    return PosixFiles::ReadAt(fd, buffer, count, offset);
  }
  int SetTimes(int fd, const struct timespec times[2]) override {
    ++stamps;
    return PosixFiles::SetTimes(fd, times);
  }
  std::vector<std::pair<off_t, size_t>> writes;
  int reads = 0;
  int stamps = 0;

 private:
  platform::HostFiles* previous_;
};

std::string Pattern(size_t size) {
  std::string data(size, 0);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7) % 26);
  return data;
}

// 200,000 bytes in DOS writes of 65,000 and one of 5,000, after a header
// of 100: the host sees pieces ending on 64 KiB boundaries.
TEST(DosWrites, ConsecutiveWritesReachTheHostAsWholePieces) {
  TempDir dir;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  const std::string data = Pattern(200100);
  RunOnMachine([&] {
    WriteLog log;
    uint16_t handle, done;
    ASSERT_EQ(dos::Create("D:\\BIG.DAT", 0, handle), dos::Success);
    size_t at = 0;
    for (size_t n : {100, 65000, 65000, 65000, 5000}) {
      ASSERT_EQ(dos::Write(handle, data.data() + at, static_cast<uint16_t>(n), done), dos::Success);
      EXPECT_EQ(done, n);
      at += n;
    }
    ASSERT_EQ(dos::SetFileTime(handle, 0, (20 << 9) | (1 << 5) | 1), dos::Success);
    ASSERT_EQ(dos::Close(handle), dos::Success);
    const std::vector<std::pair<off_t, size_t>> expected = {
        {0, 65536}, {65536, 65536}, {131072, 65536}, {196608, 3492}};
    EXPECT_EQ(log.writes, expected);
    EXPECT_EQ(log.stamps, 1);
  }, config);
  EXPECT_EQ(ReadHostFile(dir / "BIG.DAT"), data);
}

// A header written again at the start once the rest is known changes the
// bytes gathered: the file reaches the host in one write. A write beyond
// what is gathered, or before it, sends that out first, and the file holds
// every write where it went.
TEST(DosWrites, AWriteBackIntoWhatIsGatheredChangesItThere) {
  TempDir dir;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    WriteLog log;
    uint16_t handle, done;
    uint32_t position;
    ASSERT_EQ(dos::Create("D:\\CHART.QCD", 0, handle), dos::Success);
    ASSERT_EQ(dos::Write(handle, "hdr0", 4, done), dos::Success);
    ASSERT_EQ(dos::Write(handle, "rows-rows", 9, done), dos::Success);
    ASSERT_EQ(dos::Seek(handle, dos::SeekStart, 0, position), dos::Success);
    ASSERT_EQ(dos::Write(handle, "HDR9", 4, done), dos::Success);
    ASSERT_EQ(dos::Close(handle), dos::Success);
    EXPECT_EQ(log.writes, (std::vector<std::pair<off_t, size_t>>{{0, 13}}));
    EXPECT_EQ(ReadHostFile(dir / "CHART.QCD"), "HDR9rows-rows");

    log.writes.clear();
    ASSERT_EQ(dos::Create("D:\\MIXED.DAT", 0, handle), dos::Success);
    ASSERT_EQ(dos::Write(handle, "0123456789", 10, done), dos::Success);
    // Over the gathered end: the part inside changes there, the rest follows.
    ASSERT_EQ(dos::Seek(handle, dos::SeekCurrent, -2, position), dos::Success);
    ASSERT_EQ(dos::Write(handle, "abcd", 4, done), dos::Success);
    EXPECT_EQ(done, 4);
    ASSERT_EQ(dos::Seek(handle, dos::SeekStart, 20, position), dos::Success);
    ASSERT_EQ(dos::Write(handle, "Z", 1, done), dos::Success);
    ASSERT_EQ(dos::Seek(handle, dos::SeekStart, 1, position), dos::Success);
    ASSERT_EQ(dos::Write(handle, "Y", 1, done), dos::Success);
    ASSERT_EQ(dos::Close(handle), dos::Success);
    EXPECT_EQ(log.writes, (std::vector<std::pair<off_t, size_t>>{{0, 12}, {20, 1}, {1, 1}}));
  }, config);
  EXPECT_EQ(ReadHostFile(dir / "MIXED.DAT"),
            std::string("0Y234567abcd") + std::string(8, '\0') + "Z");
}

// A read that meets the end takes one host call, and the end is where the
// file ends at that read: bytes another program adds meanwhile are read
// by the next.
TEST(DosWrites, AReadStopsAtTheEndAsItIsNow) {
  TempDir dir;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  dir.Write("GROWS.DAT", "abc");
  RunOnMachine([&] {
    WriteLog log;
    uint16_t handle, done;
    char buffer[64] = {};
    ASSERT_EQ(dos::Open("D:\\GROWS.DAT", dos::OpenRead, handle), dos::Success);
    ASSERT_EQ(dos::Read(handle, buffer, sizeof buffer, done), dos::Success);
    EXPECT_EQ(std::string(buffer, done), "abc");
    EXPECT_EQ(log.reads, 1);
    ASSERT_EQ(dos::Read(handle, buffer, sizeof buffer, done), dos::Success);
    EXPECT_EQ(done, 0);
    std::FILE* outside = std::fopen((dir / "GROWS.DAT").c_str(), "ab");
    ASSERT_NE(outside, nullptr);
    std::fputs("defg", outside);
    std::fclose(outside);
    ASSERT_EQ(dos::Read(handle, buffer, 2, done), dos::Success);
    EXPECT_EQ(std::string(buffer, done), "de");
    ASSERT_EQ(dos::Read(handle, buffer, sizeof buffer, done), dos::Success);
    EXPECT_EQ(std::string(buffer, done), "fg");
    ASSERT_EQ(dos::Close(handle), dos::Success);
  }, config);
}

// Whatever looks at the file next sees the bytes written so far: a read,
// a seek from the end, the length set, its time, another handle, a search,
// and the program's end.
TEST(DosWrites, WhatIsGatheredIsSeenByEveryOtherLook) {
  TempDir dir;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    uint16_t handle, other, done;
    uint32_t position;
    char buffer[16] = {};
    ASSERT_EQ(dos::Create("D:\\A.TXT", 0, handle), dos::Success);
    ASSERT_EQ(dos::Write(handle, "0123456789", 10, done), dos::Success);
    ASSERT_EQ(dos::Open("D:\\A.TXT", dos::OpenRead, other), dos::Success);
    ASSERT_EQ(dos::Read(other, buffer, sizeof buffer, done), dos::Success);
    EXPECT_EQ(std::string(buffer, done), "0123456789");
    dos::SearchRecord record;
    ASSERT_EQ(dos::Write(handle, "abc", 3, done), dos::Success);
    ASSERT_EQ(dos::FindFirst("D:\\A.TXT", 0, record), dos::Success);
    EXPECT_EQ(record.size, 13u);
    ASSERT_EQ(dos::Write(handle, "de", 2, done), dos::Success);
    ASSERT_EQ(dos::Seek(handle, dos::SeekEnd, 0, position), dos::Success);
    EXPECT_EQ(position, 15u);
    ASSERT_EQ(dos::Seek(handle, dos::SeekStart, 2, position), dos::Success);
    ASSERT_EQ(dos::Write(handle, "XY", 2, done), dos::Success);
    ASSERT_EQ(dos::Read(handle, buffer, 3, done), dos::Success);
    EXPECT_EQ(std::string(buffer, done), "456");
    ASSERT_EQ(dos::Seek(handle, dos::SeekCurrent, -1, position), dos::Success);
    EXPECT_EQ(position, 6u);
    ASSERT_EQ(dos::Write(handle, "Z", 1, done), dos::Success);
    ASSERT_EQ(dos::Write(handle, "", 0, done), dos::Success);  // the length: 7
    ASSERT_EQ(dos::Seek(handle, dos::SeekEnd, 0, position), dos::Success);
    EXPECT_EQ(position, 7u);
    ASSERT_EQ(dos::Write(handle, "!", 1, done), dos::Success);
    uint16_t time, date;
    ASSERT_EQ(dos::GetFileTime(handle, time, date), dos::Success);
    EXPECT_EQ(std::filesystem::file_size(dir / "A.TXT"), 8u);
    ASSERT_EQ(dos::Write(handle, "?", 1, done), dos::Success);
    // Left open: the program's end writes it out.
  }, config);
  EXPECT_EQ(ReadHostFile(dir / "A.TXT"), "01XY45Z!?");
}

// A host failure met when the gathered writes go out is told by the
// service that met it, and nothing gathered is lost: a second write takes
// it all out, and a close that fails still lets the handle go, writing out
// what it can as it does.
TEST(DosWrites, AFailureOnTheWayOutLeavesTheBytesGathered) {
  TempDir dir;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  const std::string data = Pattern(70000);
  RunOnMachine([&] {
    uint16_t handle, done;
    ASSERT_EQ(dos::Create("D:\\A.DAT", 0, handle), dos::Success);
    ASSERT_EQ(dos::Write(handle, data.data(), 60000, done), dos::Success);
    ASSERT_EQ(dos::Write(handle, data.data() + 60000, 5536, done), dos::Success);
    {
      HostFaults faults;
      faults.Fail(HostCall::Write, EIO, 1);
      // No handler: the critical error comes back as 19 + its code.
      EXPECT_EQ(dos::Write(handle, data.data() + 65536, 4464, done), dos::WriteFault);
      EXPECT_EQ(done, 0);
    }
    ASSERT_EQ(dos::Write(handle, data.data() + 65536, 4464, done), dos::Success);
    {
      HostFaults faults;
      faults.Fail(HostCall::Write, EIO, 1);
      EXPECT_EQ(dos::Close(handle), dos::WriteFault);
    }
    EXPECT_EQ(dos::Close(handle), dos::InvalidHandle);
  }, config);
  EXPECT_EQ(ReadHostFile(dir / "A.DAT"), data);
}

// Close to full, room is reserved for the very bytes of each write; past
// the disk's room the write is short, and is the one that says so.
TEST(DosWrites, ADiskWithoutRoomForAPieceTakesWhatFits) {
  TempDir dir;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  const std::string data = Pattern(3000);
  RunOnMachine([&] {
    uint16_t handle, done;
    ASSERT_EQ(dos::Create("D:\\NEW.DAT", 0, handle), dos::Success);
    HostFaults faults;
    faults.FillAfter(2500);
    for (uint16_t expected : {1000, 1000, 500, 0}) {
      ASSERT_EQ(dos::Write(handle, data.data(), 1000, done), dos::Success);
      EXPECT_EQ(done, expected);
    }
    EXPECT_EQ(dos::Close(handle), dos::Success);
  }, config);
  EXPECT_EQ(std::filesystem::file_size(dir / "NEW.DAT"), 2500u);
}

// The room one file's look at the disk found serves the next file of the
// same folder: a disk filled by someone else meanwhile is met at the close,
// a critical error, never success. A file of another folder looks again,
// and its write is short.
TEST(DosWrites, RoomKnownInAFolderNeverHidesADiskFilledSince) {
  struct Case {
    const char* second;
    uint16_t written;
    uint16_t closed;
  };
  for (const Case& c : {Case{"D:\\B.DAT", 3000, dos::WriteFault},
                        Case{"D:\\SUB\\B.DAT", 500, dos::Success}}) {
    TempDir dir;
    dir.MakeDir("SUB");
    auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
    const std::string data = Pattern(3000);
    RunOnMachine([&] {
      uint16_t handle, done;
      ASSERT_EQ(dos::Create("D:\\A.DAT", 0, handle), dos::Success);
      ASSERT_EQ(dos::Write(handle, data.data(), 1000, done), dos::Success);
      ASSERT_EQ(dos::Close(handle), dos::Success);
      HostFaults faults;
      faults.FillAfter(500);
      ASSERT_EQ(dos::Create(c.second, 0, handle), dos::Success) << c.second;
      ASSERT_EQ(dos::Write(handle, data.data(), 3000, done), dos::Success) << c.second;
      EXPECT_EQ(done, c.written) << c.second;
      // No handler: the critical error comes back as 19 + its code.
      EXPECT_EQ(dos::Close(handle), c.closed) << c.second;
    }, config);
  }
}

// The disk fills in the middle of a gathered piece, after the write that
// took it: the close that takes it out meets the full disk as a critical
// error, and the handler makes room and answers Retry. The rest of the
// piece goes out after what did, each byte once and in its place.
HostFaults* filledDisk = nullptr;
int fullDiskCalls = 0;
uint8_t fullDiskCode = 0xFF;

uint8_t MakeRoomAndRetry(uint8_t, uint8_t, uint8_t code) {
  ++fullDiskCalls;
  fullDiskCode = code;
  filledDisk->FillAfter(size_t{1} << 30);
  return 1;
}

TEST(DosWrites, ARetryAfterTheDiskFilledMidPieceWritesTheRestInPlace) {
  TempDir dir;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  const std::string data = Pattern(100000);
  fullDiskCalls = 0;
  RunOnMachine([&] {
    HostFaults faults;
    filledDisk = &faults;
    faults.FillAfter(size_t{1} << 30);
    uint16_t handle, done;
    ASSERT_EQ(dos::Create("D:\\A.DAT", 0, handle), dos::Success);
    for (size_t at = 0; at < data.size(); at += 20000) {
      ASSERT_EQ(dos::Write(handle, data.data() + at, 20000, done), dos::Success);
      ASSERT_EQ(done, 20000);
    }
    // The first piece is out; of the second, 34,464 bytes are gathered, and
    // another program leaves room for 10,000 of them.
    faults.FillAfter(10000);
    dos::SetCriticalErrorHandler(MakeRoomAndRetry);
    EXPECT_EQ(dos::Close(handle), dos::Success);
    EXPECT_EQ(fullDiskCalls, 1);
    EXPECT_EQ(fullDiskCode, dos::CriticalWriteFault);
    filledDisk = nullptr;
  }, config);
  EXPECT_TRUE(ReadHostFile(dir / "A.DAT") == data);
  EXPECT_EQ(std::filesystem::file_size(dir / "A.DAT"), data.size());
}

}  // namespace
