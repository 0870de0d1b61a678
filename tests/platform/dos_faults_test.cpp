// Host calls that fail, and the DOS errors the services make of them.
#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/dos/dos.h"
#include "tests/platform/dos_fixture.h"
#include "tests/support/host_faults.h"

namespace {

using dos_test::TempDir;
using testing_support::HostCall;
using testing_support::HostFaults;
using testing_support::RunOnMachine;

struct Fault {
  const char* what;
  HostCall call;
  int error;
  bool floppy;  // the file on a floppy drive (A:), else on a fixed one (D:)
  // Runs on the open file FILE.TXT ("0123456789", position 0) once the
  // call fails: the error of the service that met it.
  std::function<uint16_t(uint16_t handle)> service;
  uint16_t expected;
};

uint16_t ReadFour(uint16_t handle) {
  char buffer[4];
  uint16_t done;
  return dos::Read(handle, buffer, 4, done);
}

uint16_t WriteTwo(uint16_t handle) {
  uint16_t done;
  return dos::Write(handle, "ab", 2, done);
}

uint16_t WriteTwoAndClose(uint16_t handle) {
  uint16_t error = WriteTwo(handle);
  return error != dos::Success ? error : dos::Close(handle);
}

uint16_t SetLength(uint16_t handle) {
  uint16_t done;
  return dos::Write(handle, "", 0, done);
}

// Cut at 3: at 0 the file would be written anew, and nothing is cut.
uint16_t CutAtThree(uint16_t handle) {
  uint32_t at;
  dos::Seek(handle, dos::SeekStart, 3, at);
  return SetLength(handle);
}

uint16_t CloseStamped(uint16_t handle) {
  dos::SetFileTime(handle, 0, (20 << 9) | (1 << 5) | 1);
  return dos::Close(handle);
}

// Each row runs on a fresh machine without a critical-error handler, so a
// critical error comes back as 19 + its code.
template <size_t N>
void ExpectFaultsMapped(const Fault (&rows)[N]) {
  for (const Fault& f : rows) {
    TempDir dir;
    dir.Write("FILE.TXT", "0123456789");
    auto config = dos_test::Config(
        dir.path(), {{f.floppy ? "QARV_DRIVE_A" : "QARV_DRIVE_D", dir.path()}});
    RunOnMachine([&] {
      uint16_t handle;
      ASSERT_EQ(dos::Open(f.floppy ? "A:\\FILE.TXT" : "D:\\FILE.TXT", dos::OpenReadWrite, handle),
                dos::Success) << f.what;
      HostFaults faults;
      faults.Fail(f.call, f.error);
      EXPECT_EQ(f.service(handle), f.expected) << f.what;
    }, config);
  }
}

TEST(DosFaults, HostFailuresOnAnOpenFileAreDosErrors) {
  const Fault faults[] = {
      {"read fault", HostCall::Read, EIO, false, ReadFour, dos::ReadFault},
      // Writes reach the host together, at the latest when the file is
      // closed: the service that takes them there meets the fault.
      {"write fault", HostCall::Write, EIO, false, WriteTwoAndClose, dos::WriteFault},
      {"write fault on a floppy", HostCall::Write, EIO, true, WriteTwo, dos::WriteFault},
      {"length not set", HostCall::Truncate, EIO, false, CutAtThree, dos::WriteFault},
      {"length unknown on a floppy", HostCall::StatOpen, EIO, true, WriteTwo, dos::WriteFault},
      // The handle knows its position; its end the host tells.
      {"seek refused", HostCall::Seek, EOVERFLOW, false,
       [](uint16_t h) {
         uint32_t at;
         return dos::Seek(h, dos::SeekEnd, 3, at);
       },
       dos::AccessDenied},
      {"seek before the start", HostCall::Seek, EINVAL, false,
       [](uint16_t h) {
         uint32_t at;
         return dos::Seek(h, dos::SeekEnd, -30, at);
       },
       dos::InvalidFunction},
      {"seek before the start, told by the handle", HostCall::Seek, EIO, false,
       [](uint16_t h) {
         uint32_t at;
         return dos::Seek(h, dos::SeekCurrent, -1, at);
       },
       dos::InvalidFunction},
      // The time of a file written to since it was opened.
      {"stamp unknown", HostCall::StatOpen, EIO, false,
       [](uint16_t h) {
         uint16_t time, date;
         WriteTwo(h);
         return dos::GetFileTime(h, time, date);
       },
       dos::ReadFault},
      {"stamp refused at the close", HostCall::SetTimes, EPERM, false, CloseStamped,
       dos::AccessDenied},
      {"stamp not written at the close", HostCall::SetTimes, EIO, false, CloseStamped,
       dos::WriteFault},
      {"close fails", HostCall::Close, EIO, false, dos::Close, dos::WriteFault},
  };
  ExpectFaultsMapped(faults);
}

// A disk image is read and written through the same host calls: their
// failures are the image drive's critical errors.
TEST(DosFaults, HostFailuresOnAnImageAreDosErrors) {
  struct Row {
    const char* what;
    HostCall call;
    std::function<uint16_t(uint16_t handle)> service;
    uint16_t expected;
  };
  const Row rows[] = {
      {"read fault", HostCall::Read, ReadFour, dos::ReadFault},
      {"write fault", HostCall::Write, WriteTwo, dos::WriteFault},
      // A file cut goes on the disk with the FAT, at the close.
      {"write fault as the FAT goes out", HostCall::Write,
       [](uint16_t h) {
         EXPECT_EQ(SetLength(h), dos::Success);
         return dos::Close(h);
       },
       dos::WriteFault},
  };
  for (const Row& row : rows) {
    TempDir dir;
    auto config = dos_test::Config(
        dir.path(), {{"QARV_DRIVE_A", "floppy,1.44m:" + dir / "disk.img"}});
    RunOnMachine([&] {
      uint16_t handle, done;
      ASSERT_EQ(dos::Create("A:\\FILE.TXT", 0, handle), dos::Success) << row.what;
      ASSERT_EQ(dos::Write(handle, "0123456789", 10, done), dos::Success);
      ASSERT_EQ(dos::Close(handle), dos::Success);
      ASSERT_EQ(dos::Open("A:\\FILE.TXT", dos::OpenReadWrite, handle), dos::Success);
      HostFaults faults;
      faults.Fail(row.call, EIO);
      EXPECT_EQ(row.service(handle), row.expected) << row.what;
    }, config);
  }
}

// A disk that fills in the middle of a write takes what fits: a short
// write, no error, the file holding what was written.
TEST(DosFaults, AFullDiskMidFileIsAShortWrite) {
  TempDir dir;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    uint16_t handle, done;
    ASSERT_EQ(dos::Create("D:\\NEW.DAT", 0, handle), dos::Success);
    HostFaults faults;
    faults.FillAfter(1500);
    std::string data(1000, 'x');
    ASSERT_EQ(dos::Write(handle, data.data(), 1000, done), dos::Success);
    EXPECT_EQ(done, 1000);
    ASSERT_EQ(dos::Write(handle, data.data(), 1000, done), dos::Success);
    EXPECT_EQ(done, 500);
    ASSERT_EQ(dos::Write(handle, data.data(), 1000, done), dos::Success);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(dos::Close(handle), dos::Success);
  }, config);
  EXPECT_EQ(std::filesystem::file_size(dir / "NEW.DAT"), 1500u);
}

// A close that fails lets the handle go, whatever failed: the host's close,
// the stamp or the read-only attribute. What can still be given is given
// as it goes.
TEST(DosFaults, WhatAFailedCloseLeaves) {
  TempDir dir;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    uint16_t handle;
    ASSERT_EQ(dos::Create("D:\\A.TXT", 0, handle), dos::Success);
    {
      HostFaults faults;
      faults.Fail(HostCall::Close, EIO);
      EXPECT_EQ(dos::Close(handle), dos::WriteFault);
    }
    EXPECT_EQ(dos::Close(handle), dos::InvalidHandle);

    ASSERT_EQ(dos::Create("D:\\B.TXT", dos::AttrReadOnly, handle), dos::Success);
    {
      HostFaults faults;
      faults.Fail(HostCall::SetMode, EPERM, 1);
      EXPECT_EQ(dos::Close(handle), dos::AccessDenied);
    }
    EXPECT_EQ(dos::Close(handle), dos::InvalidHandle);
    uint8_t attributes = 0;
    ASSERT_EQ(dos::GetAttributes("D:\\B.TXT", attributes), dos::Success);
    EXPECT_EQ(attributes & dos::AttrReadOnly, dos::AttrReadOnly);

    ASSERT_EQ(dos::Create("D:\\C.TXT", dos::AttrReadOnly, handle), dos::Success);
    {
      HostFaults faults;
      faults.Fail(HostCall::StatOpen, EIO, 1);
      EXPECT_EQ(dos::Close(handle), dos::WriteFault);
    }
    EXPECT_EQ(dos::Close(handle), dos::InvalidHandle);
  }, config);
}

// The facts of "." and ".." in a search of a subdirectory come from the
// host too.
TEST(DosFaults, ASearchWhoseDotEntriesCannotBeStated) {
  TempDir dir;
  dir.Write("SUB/FILE.TXT");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    dos::SearchRecord record;
    ASSERT_EQ(dos::FindFirst("D:\\SUB\\*.*", dos::AttrDirectory, record), dos::Success);
    EXPECT_STREQ(record.name, ".");
    HostFaults faults;
    faults.Fail(HostCall::Stat, EACCES, -1, dir.path());
    EXPECT_EQ(dos::FindFirst("D:\\SUB\\*.*", dos::AttrDirectory, record), dos::AccessDenied);
  }, config);
}

}  // namespace
