// File services on real folders: handles, create-new, read-only files, date
// and time stamps, write-protected drives and a floppy's capacity.
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/disks/stamps.h"
#include "platform/dos/dos.h"
#include "tests/platform/dos_fixture.h"

namespace {

using dos_test::TempDir;
using testing_support::RunOnMachine;

TEST(DosFiles, ReadWriteSeekAndLength) {
  TempDir dir;
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    uint16_t handle = 0, done = 0;
    uint32_t position = 0;
    ASSERT_EQ(dos::Create("D:\\Chart1.qcd", 0, handle), dos::Success);
    EXPECT_GE(handle, 5);
    ASSERT_EQ(dos::Write(handle, "hello world", 11, done), dos::Success);
    EXPECT_EQ(done, 11);
    ASSERT_EQ(dos::Seek(handle, dos::SeekStart, 0, position), dos::Success);
    char buffer[16] = {};
    ASSERT_EQ(dos::Read(handle, buffer, 5, done), dos::Success);
    EXPECT_EQ(std::string(buffer, done), "hello");
    ASSERT_EQ(dos::Seek(handle, dos::SeekEnd, 0, position), dos::Success);
    EXPECT_EQ(position, 11u);
    ASSERT_EQ(dos::Seek(handle, dos::SeekCurrent, -6, position), dos::Success);
    EXPECT_EQ(position, 5u);
    // A write of nothing sets the file's length to the position.
    ASSERT_EQ(dos::Write(handle, "", 0, done), dos::Success);
    ASSERT_EQ(dos::Close(handle), dos::Success);
    EXPECT_EQ(dos::Close(handle), dos::InvalidHandle);
    EXPECT_EQ(dos::Read(handle, buffer, 1, done), dos::InvalidHandle);
    // The host file has the name as the program gave it.
    EXPECT_EQ(dos_test::ReadHostFile(dir / "Chart1.qcd"), "hello");

    ASSERT_EQ(dos::Open("D:\\CHART1.QCD", dos::OpenRead, handle), dos::Success);
    EXPECT_EQ(dos::Write(handle, "x", 1, done), dos::AccessDenied);
    ASSERT_EQ(dos::Read(handle, buffer, sizeof buffer, done), dos::Success);
    EXPECT_EQ(done, 5) << "a read at the end of the file is short";
    dos::Close(handle);
    ASSERT_EQ(dos::Open("D:\\CHART1.QCD", dos::OpenWrite, handle), dos::Success);
    EXPECT_EQ(dos::Read(handle, buffer, 1, done), dos::AccessDenied);
    dos::Close(handle);

    // A name too long for DOS is cut to 8.3, on the host as well.
    ASSERT_EQ(dos::Create("D:\\verylongname.text", 0, handle), dos::Success);
    dos::Close(handle);
    EXPECT_TRUE(std::filesystem::exists(dir / "verylong.tex"));
    EXPECT_EQ(dos::Delete("D:\\VERYLONG.TEX"), dos::Success);
    EXPECT_EQ(dos::Delete("D:\\VERYLONG.TEX"), dos::FileNotFound);
    EXPECT_EQ(dos::Open("D:\\NOPE\\X.TXT", dos::OpenRead, handle), dos::PathNotFound);
  }, config);
}

TEST(DosFiles, HandlesRunOut) {
  TempDir dir;
  dir.Write("a.txt");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    std::vector<uint16_t> handles;
    uint16_t handle, error;
    while ((error = dos::Open("D:\\A.TXT", dos::OpenRead, handle)) == dos::Success) {
      handles.push_back(handle);
    }
    EXPECT_EQ(error, dos::TooManyOpenFiles);
    EXPECT_EQ(handles.size(), 15u);  // 20 handles, five of them the standard devices
    for (uint16_t h : handles) dos::Close(h);
  }, config);
}

TEST(DosFiles, CreateNewRefusesAnExistingName) {
  TempDir dir;
  dir.Write("qarv1", "old");
  dir.Write("Long Name.txt", "old");
  dir.MakeDir("folder");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  struct Case {
    const char* name;
    uint16_t result;
  };
  const Case cases[] = {
      {"D:\\QARV1", dos::FileExists},   {"D:\\qarv1", dos::FileExists},
      {"D:\\LONGNA~1.TXT", dos::FileExists}, {"D:\\FOLDER", dos::FileExists},
      {"D:\\QARV2", dos::Success},      {"D:\\NOPE\\QARV2", dos::PathNotFound},
      {"D:\\A*.TXT", dos::PathNotFound},
  };
  RunOnMachine([&] {
    for (const auto& c : cases) {
      uint16_t handle;
      uint16_t result = dos::CreateNew(c.name, 0, handle);
      EXPECT_EQ(result, c.result) << c.name;
      if (result == dos::Success) dos::Close(handle);
    }
    EXPECT_EQ(dos_test::ReadHostFile(dir / "qarv1"), "old");
    // Create truncates the existing file under its own host name.
    uint16_t handle, done;
    ASSERT_EQ(dos::Create("D:\\LONGNA~1.TXT", 0, handle), dos::Success);
    dos::Write(handle, "new", 3, done);
    dos::Close(handle);
    EXPECT_EQ(dos_test::ReadHostFile(dir / "Long Name.txt"), "new");
    EXPECT_EQ(dos::Create("D:\\FOLDER", 0, handle), dos::AccessDenied);
  }, config);
}

TEST(DosFiles, ReadOnlyFilesAreRefusedByDosItself) {
  TempDir dir;
  std::string locked = dir.Write("locked.txt", "keep");
  chmod(locked.c_str(), 0444);
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    uint16_t handle;
    uint8_t attributes = 0;
    ASSERT_EQ(dos::GetAttributes("D:\\LOCKED.TXT", attributes), dos::Success);
    EXPECT_EQ(attributes, dos::AttrReadOnly | dos::AttrArchive);
    EXPECT_EQ(dos::Open("D:\\LOCKED.TXT", dos::OpenWrite, handle), dos::AccessDenied);
    EXPECT_EQ(dos::Open("D:\\LOCKED.TXT", dos::OpenReadWrite, handle), dos::AccessDenied);
    EXPECT_EQ(dos::Create("D:\\LOCKED.TXT", 0, handle), dos::AccessDenied);
    EXPECT_EQ(dos::Delete("D:\\LOCKED.TXT"), dos::AccessDenied);
    ASSERT_EQ(dos::Open("D:\\LOCKED.TXT", dos::OpenRead, handle), dos::Success);
    dos::Close(handle);
    EXPECT_EQ(dos_test::ReadHostFile(locked), "keep");

    ASSERT_EQ(dos::SetAttributes("D:\\LOCKED.TXT", dos::AttrArchive), dos::Success);
    ASSERT_EQ(dos::Open("D:\\LOCKED.TXT", dos::OpenWrite, handle), dos::Success);
    dos::Close(handle);
    // A file created read-only can be written through its handle until it
    // is closed.
    uint16_t done;
    ASSERT_EQ(dos::Create("D:\\RO.TXT", dos::AttrReadOnly, handle), dos::Success);
    EXPECT_EQ(dos::Write(handle, "ab", 2, done), dos::Success);
    dos::Close(handle);
    EXPECT_EQ(dos::Open("D:\\RO.TXT", dos::OpenWrite, handle), dos::AccessDenied);
  }, config);
}

// The stamps are local time: run in a zone an hour east of UTC.
class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "XXX-1", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", savedTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string savedTz_;
  bool hadTz_ = false;
};

// 2024-03-15 12:45:30 UTC, 13:45:30 in the zone.
constexpr time_t Moment = 1710506730;
constexpr uint16_t MomentTime = (13 << 11) | (45 << 5) | (30 / 2);
constexpr uint16_t MomentDate = ((2024 - 1980) << 9) | (3 << 5) | 15;

TEST_F(LocalTime, DateAndTimeStamps) {
  TempDir dir;
  std::string old = dir.Write("old.txt", "x");
  struct utimbuf times = {Moment, Moment};
  utime(old.c_str(), &times);
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    uint16_t handle, time = 0, date = 0, done;
    ASSERT_EQ(dos::Open("D:\\OLD.TXT", dos::OpenRead, handle), dos::Success);
    ASSERT_EQ(dos::GetFileTime(handle, time, date), dos::Success);
    EXPECT_EQ(time, MomentTime);
    EXPECT_EQ(date, MomentDate);
    dos::Close(handle);
    dos::SearchRecord record;
    ASSERT_EQ(dos::FindFirst("D:\\OLD.TXT", 0, record), dos::Success);
    EXPECT_EQ(record.time, MomentTime);
    EXPECT_EQ(record.date, MomentDate);
    EXPECT_EQ(record.size, 1u);

    // Stamps set on the handle are what the file keeps, though it is
    // written after them (as a copy does).
    ASSERT_EQ(dos::Create("D:\\COPY.TXT", 0, handle), dos::Success);
    ASSERT_EQ(dos::SetFileTime(handle, MomentTime, MomentDate), dos::Success);
    dos::Write(handle, "data", 4, done);
    ASSERT_EQ(dos::Close(handle), dos::Success);
    struct stat info;
    ASSERT_EQ(stat((dir / "COPY.TXT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, Moment);

    // The same stamp in a zone an hour further east is an hour earlier.
    setenv("TZ", "XXX-2", 1);
    tzset();
    ASSERT_EQ(dos::Create("D:\\EAST.TXT", 0, handle), dos::Success);
    ASSERT_EQ(dos::SetFileTime(handle, MomentTime, MomentDate), dos::Success);
    ASSERT_EQ(dos::Close(handle), dos::Success);
    ASSERT_EQ(stat((dir / "EAST.TXT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, Moment - 3600);
    setenv("TZ", "XXX-1", 1);
    tzset();

    // Without, a file is stamped with its last write.
    ASSERT_EQ(dos::Create("D:\\NEW.TXT", 0, handle), dos::Success);
    dos::Write(handle, "data", 4, done);
    dos::Close(handle);
    ASSERT_EQ(dos::FindFirst("D:\\NEW.TXT", 0, record), dos::Success);
    uint16_t nowTime, nowDate;
    time_t now = std::time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    nowDate = static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    nowTime = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    EXPECT_EQ(record.date, nowDate);
    EXPECT_LE(nowTime - record.time, 2) << "within a few seconds";
  }, config);
}

// A search's entries are stamped in the zone TZ named when it began; the
// next search reads TZ again.
TEST_F(LocalTime, ASearchReadsTheZoneOnce) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt"}) {
    std::string path = dir.Write(name, "x");
    struct utimbuf times = {Moment, Moment};
    utime(path.c_str(), &times);
  }
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_D", dir.path()}});
  RunOnMachine([&] {
    dos::SearchRecord record;
    ASSERT_EQ(dos::FindFirst("D:\\*.TXT", 0, record), dos::Success);
    EXPECT_EQ(record.time, MomentTime);
    setenv("TZ", "XXX-3", 1);
    ASSERT_EQ(dos::FindNext(record), dos::Success);
    EXPECT_EQ(record.time, MomentTime) << record.name;
    ASSERT_EQ(dos::FindFirst("D:\\*.TXT", 0, record), dos::Success);
    EXPECT_EQ(record.time, MomentTime + (2 << 11));
    EXPECT_EQ(record.date, MomentDate);
    ASSERT_EQ(dos::FindNext(record), dos::Success);
    EXPECT_EQ(record.time, MomentTime + (2 << 11)) << record.name;
  }, config);
}

// The stamp of every second near a zone's changes of offset is localtime_r's,
// alone and among a search's stamps: an edge on a whole hour of UTC, one at
// a half hour, a zone of leap seconds, and a sweep through a year in steps
// that meet every hour.
TEST_F(LocalTime, StampsAgreeWithLocaltimeAcrossOffsetChanges) {
  auto expected = [](time_t when, uint16_t& time, uint16_t& date) {
    struct tm t {};
    localtime_r(&when, &t);
    if (t.tm_year < 80) {
      time = 0;
      date = (1 << 5) | 1;
      return;
    }
    time = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    date = static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  };
  struct Zone {
    const char* tz;
    std::vector<time_t> edges;
  } zones[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", {1711846800, 1729990800}},       // 01:00 UTC
      {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", {1712415600, 1728142200}},  // 15:00, 15:30 UTC
      {"right/Europe/London", {1483228826, 1483228827}},               // 2016's leap second
      {"XXX+5", {315532800 + 5 * 3600}},                              // 1980 begins
  };
  for (const Zone& z : zones) {
    setenv("TZ", z.tz, 1);
    tzset();
    std::vector<time_t> moments;
    for (time_t edge : z.edges) {
      for (time_t t = edge - 7300; t <= edge + 7300; ++t) moments.push_back(t);
    }
    for (time_t t = 1704067200; t < 1704067200 + 366 * 86400; t += 1799) moments.push_back(t);
    platform::LocalStamps search;
    for (time_t when : moments) {
      uint16_t time = 0, date = 0, wantTime = 0, wantDate = 0;
      platform::ToDosStamp(when, time, date);
      expected(when, wantTime, wantDate);
      ASSERT_EQ(time, wantTime) << z.tz << " at " << when;
      ASSERT_EQ(date, wantDate) << z.tz << " at " << when;
      search.ToDos(when, time, date);
      ASSERT_EQ(time, wantTime) << z.tz << " at " << when << " in a search";
      ASSERT_EQ(date, wantDate) << z.tz << " at " << when << " in a search";
    }
  }
  // TZ changed without tzset: its new zone, as FromDosStamp reads it.
  setenv("TZ", "XXX-1", 1);
  tzset();
  uint16_t time = 0, date = 0;
  platform::ToDosStamp(Moment, time, date);
  EXPECT_EQ(time, MomentTime);
  setenv("TZ", "XXX-3", 1);
  platform::ToDosStamp(Moment, time, date);
  EXPECT_EQ(time, MomentTime + (2 << 11));
  EXPECT_EQ(date, MomentDate);
  EXPECT_EQ(platform::FromDosStamp(time, date), Moment);
}

// What the critical-error handler was asked, and what it answers.
struct CriticalLog {
  int calls = 0;
  uint8_t errorClass = 0, drive = 0, code = 0xFF;
  int retries = 0;  // Retry this many times, then Abort
};
CriticalLog criticalLog;

uint8_t LoggingHandler(uint8_t errorClass, uint8_t drive, uint8_t code) {
  ++criticalLog.calls;
  criticalLog.errorClass = errorClass;
  criticalLog.drive = drive;
  criticalLog.code = code;
  return criticalLog.calls <= criticalLog.retries ? 1 : 2;
}

TEST(DosFiles, WriteProtectedDrive) {
  TempDir dir;
  dir.Write("disk.txt", "on disk");
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_E", "ro:" + dir.path()}});
  RunOnMachine([&] {
    uint16_t handle, done;
    // Reading works; every write fails, without a handler with 19 + code 0.
    ASSERT_EQ(dos::Open("E:\\DISK.TXT", dos::OpenReadWrite, handle), dos::Success);
    EXPECT_EQ(dos::Write(handle, "x", 1, done), dos::WriteProtect);
    EXPECT_EQ(done, 0);
    dos::Close(handle);
    EXPECT_EQ(dos::Create("E:\\NEW.TXT", 0, handle), dos::WriteProtect);
    EXPECT_EQ(dos::Delete("E:\\DISK.TXT"), dos::WriteProtect);
    EXPECT_EQ(dos::MakeDir("E:\\NEWDIR"), dos::WriteProtect);
    EXPECT_EQ(dos_test::ReadHostFile(dir / "disk.txt"), "on disk");
    EXPECT_FALSE(std::filesystem::exists(dir / "NEW.TXT"));
  }, config);

  criticalLog = CriticalLog{};
  criticalLog.retries = 2;
  bool returned = false;
  int code = dos_test::RunForExitCode([&] {
    dos::SetCriticalErrorHandler(LoggingHandler);
    uint16_t handle;
    dos::Create("E:\\NEW.TXT", 0, handle);
    returned = true;
  }, config);
  EXPECT_EQ(criticalLog.calls, 3) << "Retry repeats the operation";
  EXPECT_EQ(criticalLog.code, dos::CriticalWriteProtected);
  EXPECT_EQ(criticalLog.drive, 4);
  EXPECT_EQ(criticalLog.errorClass & 0x81, 0x01) << "a disk error, on a write";
  EXPECT_FALSE(returned) << "Abort ends the program at once";
  EXPECT_EQ(code, dos::AbortExitCode);
}

TEST(DosFiles, FloppyCapacityGivesAShortWrite) {
  TempDir dir;
  // A 360K disk has 354 clusters of 1,024 bytes; leave one free.
  dir.Write("big.dat", std::string(353 * 1024 - 100, 'x'));
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_A", "360k:" + dir.path()}});
  RunOnMachine([&] {
    dos::DiskFree free{};
    ASSERT_EQ(dos::GetDiskFree(1, free), dos::Success);
    EXPECT_EQ(free.freeClusters, 1);
    uint16_t handle, done;
    ASSERT_EQ(dos::Open("A:\\BIG.DAT", dos::OpenReadWrite, handle), dos::Success);
    uint32_t position;
    dos::Seek(handle, dos::SeekEnd, 0, position);
    // The rest of the last cluster is the file's own.
    ASSERT_EQ(dos::Write(handle, std::string(100, 'y').data(), 100, done), dos::Success);
    EXPECT_EQ(done, 100);
    ASSERT_EQ(dos::GetDiskFree(1, free), dos::Success);
    EXPECT_EQ(free.freeClusters, 1);
    dos::Close(handle);
    ASSERT_EQ(dos::Create("A:\\NEW.DAT", 0, handle), dos::Success);
    std::string data(3000, 'z');
    ASSERT_EQ(dos::Write(handle, data.data(), 3000, done), dos::Success);
    EXPECT_EQ(done, 1024) << "what fits: one cluster";
    ASSERT_EQ(dos::Write(handle, data.data(), 10, done), dos::Success);
    EXPECT_EQ(done, 0);
    dos::Close(handle);
    ASSERT_EQ(dos::GetDiskFree(1, free), dos::Success);
    EXPECT_EQ(free.freeClusters, 0);
    EXPECT_EQ(dos::MakeDir("A:\\SUB"), dos::AccessDenied);
  }, config);
  EXPECT_EQ(std::filesystem::file_size(dir / "NEW.DAT"), 1024u);
}

// Writes one right after another take the clusters the last one left, two
// files' alike; any other service between counts the disk again, and sees
// a change made outside meanwhile. A 360K disk has 354 clusters of 1,024
// bytes; BIG.DAT leaves four free.
TEST(DosFiles, FloppyWritesInARowCountTheirOwnClusters) {
  TempDir dir;
  dir.Write("big.dat", std::string(350 * 1024, 'x'));
  auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_A", "360k:" + dir.path()}});
  RunOnMachine([&] {
    uint16_t one, two, done;
    ASSERT_EQ(dos::Create("A:\\ONE.DAT", 0, one), dos::Success);
    ASSERT_EQ(dos::Create("A:\\TWO.DAT", 0, two), dos::Success);
    const std::string data(4096, 'y');
    ASSERT_EQ(dos::Write(one, data.data(), 700, done), dos::Success);
    EXPECT_EQ(done, 700);
    ASSERT_EQ(dos::Write(two, data.data(), 700, done), dos::Success);
    EXPECT_EQ(done, 700);
    ASSERT_EQ(dos::Write(one, data.data(), 700, done), dos::Success);
    EXPECT_EQ(done, 700) << "into its own cluster and a new one";
    ASSERT_EQ(dos::Write(two, data.data(), 2048, done), dos::Success);
    EXPECT_EQ(done, 1348) << "the rest of its own cluster and the last free one";
    std::filesystem::remove(dir / "big.dat");
    dos::DiskFree free{};
    ASSERT_EQ(dos::GetDiskFree(1, free), dos::Success);
    EXPECT_EQ(free.freeClusters, 350);
    ASSERT_EQ(dos::Write(one, data.data(), 4096, done), dos::Success);
    EXPECT_EQ(done, 4096);
    dos::Close(one);
    dos::Close(two);
  }, config);
  EXPECT_EQ(std::filesystem::file_size(dir / "ONE.DAT"), 5496u);
  EXPECT_EQ(std::filesystem::file_size(dir / "TWO.DAT"), 2048u);
}

// A file's last cluster is its own to the end: a write there takes the
// slack and, past it, only as many clusters as are free. A 360K disk has
// 354 clusters of 1,024 bytes; BIG.DAT ends 100 bytes short of a cluster.
TEST(DosFiles, AWritePastTheLastClustersSlack) {
  struct Case {
    const char* what;
    int freeClusters;  // left on the disk besides BIG.DAT's
    int32_t from;      // position relative to the end of BIG.DAT
    uint16_t count;
    uint16_t done;
  };
  const Case cases[] = {
      {"the slack exactly, disk full", 0, 0, 100, 100},
      {"one byte past the slack, disk full", 0, 0, 101, 100},
      {"from inside the slack past it, disk full", 0, 40, 100, 60},
      {"from past the slack, disk full", 0, 100, 10, 0},
      {"inside the file, disk full", 0, -500, 300, 300},
      {"past the slack into the one free cluster", 1, 0, 1200, 1124},
      {"past the slack and the free cluster", 1, 0, 3000, 1124},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const int bigClusters = 354 - c.freeClusters;
    dir.Write("big.dat", std::string(bigClusters * 1024 - 100, 'x'));
    auto config = dos_test::Config(dir.path(), {{"QARV_DRIVE_A", "360k:" + dir.path()}});
    RunOnMachine([&] {
      uint16_t handle, done;
      ASSERT_EQ(dos::Open("A:\\BIG.DAT", dos::OpenReadWrite, handle), dos::Success);
      uint32_t position;
      ASSERT_EQ(dos::Seek(handle, dos::SeekEnd, c.from, position), dos::Success);
      const std::string data(c.count, 'y');
      ASSERT_EQ(dos::Write(handle, data.data(), c.count, done), dos::Success);
      EXPECT_EQ(done, c.done);
      EXPECT_EQ(dos::Close(handle), dos::Success);
    }, config);
  }
}

}  // namespace
