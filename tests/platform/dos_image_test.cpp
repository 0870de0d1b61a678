// The DOS services on drives whose disks are image files: images made by
// mtools read through the services, written through them and checked by
// mtools and fsck.fat; capacity, blank images, sets that mix folders and
// images, the start-up checks and QARV_START.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/disks/host_files.h"
#include "platform/dos/dos.h"
#include "platform/dos/state.h"
#include "platform/pc/keys.h"
#include "tests/platform/dos_fixture.h"
#include "tests/support/disk_tools.h"

namespace {

namespace fs = std::filesystem;
using dos_test::Config;
using dos_test::FindAll;
using dos_test::Pattern;
using dos_test::ReadHostFile;
using dos_test::RunForExitCode;
using dos_test::TempDir;
using testing_support::ExpectClean;
using testing_support::MustSh;

// Reads in pieces of 4096 bytes until one comes back short. A file whose size is an exact
// multiple, say 8192, takes a third read that gives 0 bytes and ends the loop. The checks are
// EXPECT because ASSERT does not compile in a function that returns a value.
std::string ReadDos(const std::string& path) {
  uint16_t handle;
  EXPECT_EQ(dos::Open(path, dos::OpenRead, handle), dos::Success) << path;
  std::string out;
  char buffer[4096];
  uint16_t done = 0;
  do {
    EXPECT_EQ(dos::Read(handle, buffer, sizeof buffer, done), dos::Success);
    // Appends done bytes, not the buffer's size: after a short last read the rest of the buffer
    // still holds bytes of the piece before.
    out.append(buffer, done);
  } while (done == sizeof buffer);
  EXPECT_EQ(dos::Close(handle), dos::Success);
  return out;
}

// Writes bytes as a new file, in pieces as the programs write.
void WriteDos(const std::string& path, const std::string& bytes) {
  // A failed ASSERT leaves this function, not the test that called it, so a caller goes on after a
  // failed write.
  uint16_t handle, done;
  ASSERT_EQ(dos::Create(path, 0, handle), dos::Success) << path;
  // 70000 bytes go out as 17 pieces of 4096 and one of 368. For an empty string the loop does not
  // run, which leaves a new file of length 0 without a write call.
  for (size_t at = 0; at < bytes.size(); at += 4096) {
    uint16_t n = static_cast<uint16_t>(std::min<size_t>(4096, bytes.size() - at));
    ASSERT_EQ(dos::Write(handle, bytes.data() + at, n, done), dos::Success);
    ASSERT_EQ(done, n);
  }
  ASSERT_EQ(dos::Close(handle), dos::Success);
}

// The free bytes mdir reports ("1 300 992 bytes free").
uint64_t MdirFreeBytes(const std::string& image) {
  std::string out = MustSh("mdir -i " + image + " ::");
  size_t end = out.find(" bytes free");
  // The number starts after the last line break before the words. Were there no line break, rfind
  // would give npos, and adding 1 wraps it to 0, the start of the output.
  size_t start = out.rfind('\n', end) + 1;
  std::string digits;
  // mdir groups the digits with blanks, so the digits are picked out one by one: "1 300 992"
  // becomes "1300992" before it is converted.
  for (size_t i = start; i < end; ++i) {
    if (out[i] >= '0' && out[i] <= '9') digits += out[i];
  }
  return std::stoull(digits);
}

// The directory entry's packed date: years since 1980 from bit 9, the month from bit 5, the day
// below. 14 June 1991 is 11 << 9 | 6 << 5 | 14 = 5632 + 192 + 14 = 5838. Years before 1980 do not
// fit.
constexpr uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// The packed time: hours from bit 11, minutes from bit 5, then seconds halved. 14:30:10 is 28672 +
// 960 + 5 = 29637. An odd second loses one, so the tests use even ones.
constexpr uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// A 720K disk as mtools leaves it: a label, files of every attribute, a long
// name, a file two directories down, stamps of 1991.
std::string MtoolsDisk(const TempDir& dir) {
  const std::string img = dir / "mtools.img";
  dir.Write("in/HELLO.TXT", "hello\r\n");
  dir.Write("in/BIG.DAT", Pattern(3000, 3));
  dir.Write("in/HID.TXT", "hidden");
  dir.Write("in/RO.TXT", "read only");
  // Too long for 8.3, so mtools also gives it a short name. The tests find it as LONGNA~1.TEX.
  dir.Write("in/Long name.text", "long");
  // The stamp is set on the host file first. It reaches the image through the -m of the mcopy
  // below, which keeps the file's time in place of the time of copying.
  MustSh("touch -d '1991-06-14 03:00:00' " + dir / "in/HELLO.TXT");
  MustSh("mformat -C -f 720 -v QARVDISK -i " + img + " ::");
  MustSh("mcopy -m -i " + img + " " + dir / "in/HELLO.TXT" + " ::/");
  // Made between the copies on purpose of order: the root then lists HELLO.TXT, SUB, HID.TXT,
  // RO.TXT and the long name, which the searches below expect one after the other.
  MustSh("mmd -i " + img + " ::/SUB ::/SUB/DEEP");
  MustSh("mcopy -i " + img + " " + dir / "in/BIG.DAT" + " ::/SUB/DEEP/");
  MustSh("mcopy -i " + img + " " + dir / "in/HID.TXT" + " " + dir / "in/RO.TXT" + " '" +
         dir / "in/Long name.text" + "' ::/");
  MustSh("mattrib -i " + img + " +h ::/HID.TXT");
  MustSh("mattrib -i " + img + " +r ::/RO.TXT");
  return img;
}

TEST(DosImage, ReadsWhatMtoolsWrote) {
  TempDir dir;
  const std::string img = MtoolsDisk(dir);
  // Taken from mtools before the services run, as a figure to hold GetDiskFree against that does
  // not come from the code under test.
  const uint64_t freeBytes = MdirFreeBytes(img);
  // Starting on A: makes names without a drive, such as the "*.*" of the first search, refer to
  // the image.
  auto config = Config(dir.path(), {{"QARV_DRIVE_A", "720k:" + img}, {"QARV_START", "A:\\"}});
  RunForExitCode(
      [&] {
        // The label, the long name's pieces and the hidden file stay out of
        // a plain search; entries come in the disk's order.
        EXPECT_EQ(FindAll("*.*", 0), "HELLO.TXT RO.TXT LONGNA~1.TEX");
        EXPECT_EQ(FindAll("A:\\*.*", dos::AttrHidden | dos::AttrDirectory),
                  "HELLO.TXT SUB HID.TXT RO.TXT LONGNA~1.TEX");
        EXPECT_EQ(FindAll("A:\\*.*", dos::AttrVolume), "QARVDISK");
        // A subdirectory holds entries for itself and its parent. They carry the directory
        // attribute, so the plain search that follows does not list them.
        EXPECT_EQ(FindAll("A:\\SUB\\DEEP\\*.*", dos::AttrDirectory), ". .. BIG.DAT");
        EXPECT_EQ(FindAll("A:\\SUB\\DEEP\\*.*", 0), "BIG.DAT");
        EXPECT_EQ(FindAll("A:\\?ELLO.*", 0), "HELLO.TXT");
        dos::SearchRecord record;
        ASSERT_EQ(dos::FindFirst("A:\\hello.txt", 0, record), dos::Success);
        EXPECT_EQ(record.size, 7u);
        EXPECT_EQ(record.date, DosDate(1991, 6, 14));
        EXPECT_EQ(record.time, DosTime(3, 0, 0));
        EXPECT_EQ(record.attribute, dos::AttrArchive);
        // Two different failures: a directory on the way that is missing gives PathNotFound, while
        // a directory that is there but holds no match gives NoMoreFiles.
        EXPECT_EQ(dos::FindFirst("A:\\NONE\\*.*", 0, record), dos::PathNotFound);
        EXPECT_EQ(dos::FindFirst("A:\\*.XYZ", 0, record), dos::NoMoreFiles);

        EXPECT_EQ(ReadDos("A:\\HELLO.TXT"), "hello\r\n");
        EXPECT_EQ(ReadDos("A:\\LONGNA~1.TEX"), "long");
        uint8_t attributes = 0;
        ASSERT_EQ(dos::GetAttributes("A:\\HID.TXT", attributes), dos::Success);
        EXPECT_EQ(attributes, dos::AttrHidden | dos::AttrArchive);
        ASSERT_EQ(dos::GetAttributes("A:\\SUB", attributes), dos::Success);
        EXPECT_EQ(attributes, dos::AttrDirectory);
        uint16_t handle;
        // A read-only file refuses opening for writing, and a directory refuses opening at all,
        // both with AccessDenied. The next two lines keep a missing file apart from a missing
        // directory.
        EXPECT_EQ(dos::Open("A:\\RO.TXT", dos::OpenWrite, handle), dos::AccessDenied);
        EXPECT_EQ(dos::Open("A:\\SUB", dos::OpenRead, handle), dos::AccessDenied);
        EXPECT_EQ(dos::Open("A:\\NONE.TXT", dos::OpenRead, handle), dos::FileNotFound);
        EXPECT_EQ(dos::Open("A:\\NONE\\X.TXT", dos::OpenRead, handle), dos::PathNotFound);

        // Seek and read in the middle of a file of three clusters.
        ASSERT_EQ(dos::Open("A:\\SUB\\DEEP\\BIG.DAT", dos::OpenRead, handle), dos::Success);
        // The steps add up: 1020 from the start and 1020 more give 2040; one before the end of
        // 3000 bytes gives 2999.
        uint32_t position = 0;
        ASSERT_EQ(dos::Seek(handle, dos::SeekStart, 1020, position), dos::Success);
        ASSERT_EQ(dos::Seek(handle, dos::SeekCurrent, 1020, position), dos::Success);
        EXPECT_EQ(position, 2040u);
        EXPECT_EQ(dos::Seek(handle, dos::SeekEnd, -1, position), dos::Success);
        EXPECT_EQ(position, 2999u);
        // Clusters are 1024 bytes here, so 8 bytes from 1020 take four from the first cluster and
        // four from the second. The read must follow the file's chain in the middle of a piece.
        ASSERT_EQ(dos::Seek(handle, dos::SeekStart, 1020, position), dos::Success);
        char piece[8];
        uint16_t done;
        ASSERT_EQ(dos::Read(handle, piece, 8, done), dos::Success);
        EXPECT_EQ(std::string(piece, done), Pattern(3000, 3).substr(1020, 8));
        // A place before the start of the file is an error; it is not moved up to 0.
        EXPECT_EQ(dos::Seek(handle, dos::SeekStart, -1, position), dos::InvalidFunction);
        EXPECT_EQ(dos::Close(handle), dos::Success);

        // Directories: relative paths, "..", the root's "..", and B: as A:.
        EXPECT_EQ(dos::ChangeDir("A:sub\\deep"), dos::Success);
        char cwd[dos::CurrentDirSize];
        // Drives are numbered from 1 for A: here, and 0 stands for the current drive, as used
        // below. The answer has neither drive letter nor leading backslash, so the root is an
        // empty string.
        ASSERT_EQ(dos::GetCurrentDir(1, cwd), dos::Success);
        EXPECT_STREQ(cwd, "SUB\\DEEP");
        EXPECT_EQ(ReadDos("BIG.DAT"), Pattern(3000, 3));
        EXPECT_EQ(ReadDos("..\\..\\HELLO.TXT"), "hello\r\n");
        EXPECT_EQ(dos::ChangeDir("HELLO.TXT"), dos::PathNotFound);
        // Four steps up from a directory two levels deep: the ones too many stay at the root and
        // are no error.
        EXPECT_EQ(dos::ChangeDir("..\\..\\..\\.."), dos::Success);
        ASSERT_EQ(dos::GetCurrentDir(0, cwd), dos::Success);
        EXPECT_STREQ(cwd, "");
        char full[dos::CurrentDirSize];
        ASSERT_EQ(dos::TrueName("B:\\sub\\deep\\big.dat", full), dos::Success);
        EXPECT_STREQ(full, "A:\\SUB\\DEEP\\BIG.DAT");

        // The disk's facts are the image's own.
        dos::DiskFree free{};
        ASSERT_EQ(dos::GetDiskFree(1, free), dos::Success);
        EXPECT_EQ(free.sectorsPerCluster, 2);
        EXPECT_EQ(free.bytesPerSector, 512);
        // A 720K disk has 1440 sectors. The boot sector, two FATs of 3 and a root directory of 7
        // take 14, which leaves 1426, or 713 clusters of two sectors.
        EXPECT_EQ(free.totalClusters, 713);
        // Widened to 64 bits before the multiplication, to compare with what mdir reported; 1024
        // is the two sectors of 512 bytes in a cluster.
        EXPECT_EQ(uint64_t{free.freeClusters} * 1024, freeBytes);
        dos::AllocationInfo info{};
        ASSERT_EQ(dos::GetAllocationInfo(1, info), dos::Success);
        EXPECT_EQ(info.mediaByte, 0xF9);
        // Starts at 9 so that the 0 expected below, which means removable, must have been written
        // by the call.
        uint16_t removable = 9;
        ASSERT_EQ(dos::IsRemovable(1, removable), dos::Success);
        EXPECT_EQ(removable, 0);
      },
      config);
  ExpectClean(img);
}

// The files one search of every name with the directory attribute finds
// whose names match a pattern are those, in the same order, that a search
// of the pattern with the read-only attribute finds: on an image with files
// of every attribute, a label and a directory named like the files, and on
// a folder.
TEST(DosImage, OneSearchOfEveryNameHoldsAPatternsFiles) {
  // Names are compared as an FCB holds them: 8 characters and 3, padded with blanks, whatever the
  // pattern's case. So "?" also matches a missing character ("ab?" fits AB), "chart" does not fit
  // CHART1, and ABCDEFGHIJ.X is cut to ABCDEFGH.X. The extension starts at the first dot: A.B.C
  // has the extension "B.C", which "*.b?c" fits and "*.b" does not.
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.cht", "A.CHT", true},  {"*.CHT", "A.TXT", false},   {"*.*", "README", true},
      {"*.cht", "CHT", false},   {"?.*", "AB.CHT", false},    {"c*.c?t", "CHART.CXT", true},
      {"*.", "README", true},    {"*.", "A.CHT", false},      {"bad|.*", "BAD.X", false},
      // Parts past 8.3 count as far as an FCB holds them.
      {"*.cht", "A.CHTX", true}, {"abcdefgh.x", "ABCDEFGHIJ.X", true}, {"*.b?c", "A.B.C", true},
      {"*.b", "A.B.C", false},   {"chart.*", "CHART1.CHT", false}, {"c?art*.*", "CHART1.CHT", true},
      // Every length of base and extension, a byte past ASCII.
      {"abcdefgh.x", "ABCDEFGH.X", true}, {"abcdefg?.xy?", "ABCDEFGH.XYZ", true},
      {"abcdefg?.xy?", "ABCDEFGH.XY", true}, {"abcdefgh.xyz", "ABCDEFGH.XY", false},
      {"*.", "ABCDEFGH", true}, {"????????", "ABCDEFGH", true}, {"???????", "ABCDEFGH", false},
      {"?bc.*", "\x80" "BC.TXT", true}, {"a.*", "A", true}, {"*.c?t", "AB.CXT", true},
      {"*.c?t", "AB.CX", false}, {"ab?.*", "AB", true}, {"ab?.*", "ABCD", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::MatchesName(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }

  TempDir dir;
  const std::string img = dir / "kinds.img";
  for (const char* name : {"A.CHT", "HID.CHT", "SYS.CHT", "RO.CHT", "B.TXT", "C.CHT"}) {
    dir.Write(std::string("in/") + name, name);
  }
  MustSh("mformat -C -f 720 -v CHARTS -i " + img + " ::");
  // Two copies with the directories made between them, so that OLD.CHT stands among the files in
  // the disk's order. A search that lost its place at a directory would show in the list.
  MustSh("cd " + dir / "in" + " && mcopy -i " + img + " A.CHT HID.CHT ::/ && mmd -i " + img +
         " ::/OLD.CHT ::/SUB && mcopy -i " + img + " SYS.CHT RO.CHT B.TXT C.CHT ::/");
  MustSh("mattrib -i " + img + " +h ::/HID.CHT");
  MustSh("mattrib -i " + img + " +s ::/SYS.CHT");
  MustSh("mattrib -i " + img + " +r ::/RO.CHT");
  // Gives the directory a second attribute bit. Whether an entry is a directory must then be asked
  // with a mask, as the loop below does, not by comparing the whole byte.
  MustSh("mattrib -i " + img + " +a ::/OLD.CHT");
  // The folder's files are made with b.cht first, yet the list expected at the end is A.CHT B.CHT:
  // the order does not follow the order of making.
  dir.Write("folder/b.cht");
  dir.Write("folder/.hidden.cht");
  dir.Write("folder/a.cht");
  dir.Write("folder/notes.txt");
  dir.MakeDir("folder/old.cht");
  dir.MakeDir("folder/sub");
  auto config = Config(dir.path(), {{"QARV_DRIVE_A", "720k:" + img},
                                    {"QARV_DRIVE_D", dir / "folder"},
                                    {"QARV_START", "A:\\"}});
  RunForExitCode(
      [&] {
        for (const char* drive : {"A:\\", "D:\\"}) {
          std::string files;
          dos::SearchRecord record;
          // The record carries the search from FindFirst to FindNext, so it must be the same one
          // throughout. Whatever code is not Success ends the loop.
          for (uint16_t e = dos::FindFirst(std::string(drive) + "*.*", dos::AttrDirectory, record);
               e == dos::Success; e = dos::FindNext(record)) {
            // The wide search asks for directories too, so they are dropped here along with names
            // that do not fit. Hidden and system files were not asked for and do not come.
            if ((record.attribute & dos::AttrDirectory) || !dos::MatchesName("*.cht", record.name)) {
              continue;
            }
            files += (files.empty() ? "" : " ") + std::string(record.name);
          }
          EXPECT_EQ(files, FindAll(std::string(drive) + "*.cht", dos::AttrReadOnly)) << drive;
          // Also held against a fixed list, since two searches that both found nothing would agree
          // with each other. RO.CHT is in it: the read-only bit does not keep a file out of a
          // search.
          EXPECT_EQ(files, drive[0] == 'A' ? "A.CHT RO.CHT C.CHT" : "A.CHT B.CHT") << drive;
        }
      },
      config);
}

TEST(DosImage, WritesWhatMtoolsAndFsckAccept) {
  TempDir dir;
  const std::string img = dir / "disk.img";
  dir.Write("in/OLD.TXT", "old text");
  dir.Write("in/GONE.TXT", "to be deleted");
  MustSh("mformat -C -f 1440 -i " + img + " ::");
  MustSh("mcopy -i " + img + " " + dir / "in/OLD.TXT" + " " + dir / "in/GONE.TXT" + " ::/");
  // Noted before the run: writing into an image must change its content and not its length, which
  // is compared at the end.
  const uint64_t size = fs::file_size(img);
  // More than one 16-bit write count can hold, and no multiple of 4096, so the file takes several
  // writes and ends in a short one.
  const std::string data = Pattern(70000, 5);
  auto config = Config(dir.path(), {{"QARV_DRIVE_A", img}});
  RunForExitCode(
      [&] {
        ASSERT_EQ(dos::MakeDir("A:\\NEW"), dos::Success);
        // A name that is taken gives AccessDenied, a parent that is missing PathNotFound.
        EXPECT_EQ(dos::MakeDir("A:\\NEW"), dos::AccessDenied);
        EXPECT_EQ(dos::MakeDir("A:\\NONE\\NEW"), dos::PathNotFound);
        uint16_t handle, done;
        ASSERT_EQ(dos::Create("A:\\NEW\\Data.bin", 0, handle), dos::Success);
        for (size_t at = 0; at < data.size(); at += 4096) {
          uint16_t n = static_cast<uint16_t>(std::min<size_t>(4096, data.size() - at));
          ASSERT_EQ(dos::Write(handle, data.data() + at, n, done), dos::Success);
        }
        // Set after the last write and before the close. The listing by mdir below shows that
        // closing the written file does not put the current time in its place.
        ASSERT_EQ(dos::SetFileTime(handle, DosTime(14, 30, 10), DosDate(1991, 6, 12)),
                  dos::Success);
        ASSERT_EQ(dos::Close(handle), dos::Success);
        EXPECT_EQ(dos::SetAttributes("A:\\NEW\\DATA.BIN", dos::AttrReadOnly), dos::Success);
        // The attribute set just before protects the file: deleting fails until read-only is taken
        // off, and the file is still there for mtools to copy out below.
        EXPECT_EQ(dos::Delete("A:\\NEW\\DATA.BIN"), dos::AccessDenied);

        // Create empties an existing file; create-new refuses it.
        WriteDos("A:\\OLD.TXT", "new");
        EXPECT_EQ(dos::CreateNew("A:\\OLD.TXT", 0, handle), dos::FileExists);
        EXPECT_EQ(dos::Delete("A:\\GONE.TXT"), dos::Success);
        EXPECT_EQ(dos::Delete("A:\\GONE.TXT"), dos::FileNotFound);

        // A gap left by a seek reads as zeros; a write of nothing cuts.
        ASSERT_EQ(dos::Create("A:\\GAP.DAT", 0, handle), dos::Success);
        uint32_t position;
        // Seeking past the end is allowed and writes nothing yet. The one byte written at 5000
        // makes the file 5001 bytes long, of which mtype later shows 5000 zeros and the "x".
        ASSERT_EQ(dos::Seek(handle, dos::SeekStart, 5000, position), dos::Success);
        ASSERT_EQ(dos::Write(handle, "x", 1, done), dos::Success);
        ASSERT_EQ(dos::Close(handle), dos::Success);
        ASSERT_EQ(dos::Create("A:\\CUT.DAT", 0, handle), dos::Success);
        ASSERT_EQ(dos::Write(handle, "0123456789", 10, done), dos::Success);
        // With ten bytes written, the position goes back to 4; the write of length 0 makes that
        // the file's end, so "0123" stays.
        ASSERT_EQ(dos::Seek(handle, dos::SeekStart, 4, position), dos::Success);
        ASSERT_EQ(dos::Write(handle, "", 0, done), dos::Success);
        ASSERT_EQ(dos::Close(handle), dos::Success);
        EXPECT_EQ(ReadDos("A:\\CUT.DAT"), "0123");
        // GAP.DAT took the entry GONE.TXT left, as DOS reuses the first free one.
        EXPECT_EQ(FindAll("A:\\*.*", dos::AttrDirectory), "OLD.TXT GAP.DAT NEW CUT.DAT");
      },
      config);

  EXPECT_EQ(fs::file_size(img), size);
  ExpectClean(img);
  EXPECT_EQ(MustSh("mtype -i " + img + " ::/OLD.TXT"), "new");
  EXPECT_EQ(MustSh("mtype -i " + img + " ::/CUT.DAT"), "0123");
  EXPECT_EQ(MustSh("mtype -i " + img + " ::/GAP.DAT"), std::string(5000, '\0') + "x");
  // Copied out by mtools and compared as a host file, so that the 70000 bytes are checked by
  // another reader than the one that wrote them. -n keeps mcopy from asking a question.
  MustSh("mcopy -n -i " + img + " ::/NEW/DATA.BIN " + dir / "out.bin");
  EXPECT_EQ(ReadHostFile(dir / "out.bin"), data);
  // The stamp set on the handle, the name in capitals, read-only.
  EXPECT_NE(MustSh("mdir -i " + img + " ::/NEW").find("DATA     BIN     70000 1991-06-12  14:30"),
            std::string::npos);
  // Neither NEW nor DATA.BIN contains an R, so the letter does not come from the name.
  EXPECT_NE(MustSh("mattrib -i " + img + " ::/NEW/DATA.BIN").find("R"), std::string::npos);
  EXPECT_EQ(MustSh("mdir -b -i " + img + " ::/").find("GONE"), std::string::npos);
}

// Writing past the disk's last free cluster writes what fits, as on a full
// floppy; the disk then reports no space and stays sound.
TEST(DosImage, FillsTheDiskExactly) {
  TempDir dir;
  const std::string img = dir / "disk.img";
  MustSh("mformat -C -f 360 -i " + img + " ::");
  auto config = Config(dir.path(), {{"QARV_DRIVE_A", "360k:" + img}});
  RunForExitCode(
      [&] {
        dos::DiskFree free{};
        ASSERT_EQ(dos::GetDiskFree(1, free), dos::Success);
        const uint32_t room = uint32_t{free.freeClusters} * 1024;
        // A 360K disk has 720 sectors; the boot sector, two FATs of 2 and a root directory of 7
        // leave 708, or 354 clusters of 1024 bytes. The number is fixed here so that a wrong free
        // count cannot agree with itself below.
        ASSERT_EQ(room, 354u * 1024);
        uint16_t handle, done = 0;
        ASSERT_EQ(dos::Create("A:\\FULL.DAT", 0, handle), dos::Success);
        const std::string piece = Pattern(60000, 2);
        uint32_t written = 0;
        // The room is 362496 bytes: six writes of 60000 go in whole, the seventh gets 2496. That
        // short count ends the loop, and the call still reports Success.
        do {
          ASSERT_EQ(dos::Write(handle, piece.data(), 60000, done), dos::Success);
          written += done;
        } while (done == 60000);
        EXPECT_EQ(written, room);
        // With no cluster left a write is no error either: the count of 0 is what tells the
        // program that the disk is full.
        ASSERT_EQ(dos::Write(handle, "x", 1, done), dos::Success);
        EXPECT_EQ(done, 0);
        ASSERT_EQ(dos::Close(handle), dos::Success);
        ASSERT_EQ(dos::GetDiskFree(1, free), dos::Success);
        EXPECT_EQ(free.freeClusters, 0);
        // A new directory needs a cluster of its own, so it fails although the root still has free
        // entries.
        EXPECT_EQ(dos::MakeDir("A:\\MORE"), dos::AccessDenied);
      },
      config);
  ExpectClean(img);
  EXPECT_EQ(MdirFreeBytes(img), 0u);
}

// A blank disk of a set that does not exist yet reads as an empty disk of
// the drive's density, and is made when it is first written.
// TRUENAME looks at the disks that may hold the place only: no image for a
// folder's place, no folder for an image's.
TEST(DosImage, TrueNameLooksOnlyAtDisksThatMayHoldThePlace) {
  // Puts itself in place of the host's file calls when built and puts the previous ones back when
  // destroyed. It notes which paths are looked at and passes the calls on unchanged, so the
  // services see the real answers.
  struct StatRecorder : platform::PosixFiles {
    StatRecorder() : previous(platform::SetHostFiles(this)) {}
    ~StatRecorder() override { platform::SetHostFiles(previous); }
    int Stat(const std::string& root, const std::string& path, struct stat& info) override {
      stated.push_back(path);
      return PosixFiles::Stat(root, path, info);
    }
    // The image disk looks at its file through its descriptor where that
    // is proof enough.
    int StatOpen(int fd, struct stat& info) override {
      // A descriptor has no path to note, so the open file is matched with imagePath by inode and
      // device. info serves as scratch space for that and is filled anew by the last call.
      struct stat mine;
      if (PosixFiles::StatOpen(fd, mine) == 0 && ::stat(imagePath.c_str(), &info) == 0 &&
          mine.st_ino == info.st_ino && mine.st_dev == info.st_dev) {
        stated.push_back(imagePath);
      }
      return PosixFiles::StatOpen(fd, info);
    }
    bool Stated(const std::string& path) const {
      return std::find(stated.begin(), stated.end(), path) != stated.end();
    }
    std::string imagePath;
    platform::HostFiles* previous;
    std::vector<std::string> stated;
  };
  TempDir dir;
  const std::string img = MtoolsDisk(dir);
  dir.MakeDir("c");
  // The recorder compares paths as text. Resolving links here makes the expected paths the real
  // ones, even where the temporary directory is itself reached through a link.
  const std::string c = fs::canonical(dir / "c");
  const std::string image = fs::canonical(img);
  RunForExitCode(
      [&] {
        char full[dos::CurrentDirSize];
        ASSERT_EQ(FindAll("A:\\*.*", 0), "HELLO.TXT RO.TXT LONGNA~1.TEX");  // the image read
        // Built only after the search above has read the image, so that the first reading of the
        // disk is not among the noted paths.
        StatRecorder host;
        host.imagePath = image;
        // NEW.DAT does not exist: TRUENAME resolves the name of a file still to be made without
        // failing.
        ASSERT_EQ(dos::TrueName("C:\\NEW.DAT", full), dos::Success);
        EXPECT_STREQ(full, "C:\\NEW.DAT");
        EXPECT_TRUE(host.Stated(c));
        EXPECT_FALSE(host.Stated(image));
        // Without this the look at C: from the first call would still be in the list and fail the
        // last check.
        host.stated.clear();
        ASSERT_EQ(dos::TrueName("A:\\hello.txt", full), dos::Success);
        EXPECT_STREQ(full, "A:\\HELLO.TXT");
        EXPECT_TRUE(host.Stated(image));
        EXPECT_FALSE(host.Stated(c));
      },
      Config(c, {{"QARV_DRIVE_A", "720k:" + img}, {"QARV_DRIVE_C", "fixed:" + c}}));
}

// Free space, a search and a failed open are answered as on an empty formatted disk while the host
// has no file. The first change, MakeDir, makes the image at its full size at once: 1440 sectors
// of 512 bytes are 737280.
TEST(DosImage, BlankImageIsMadeOnTheFirstWrite) {
  TempDir dir;
  const std::string img = dir / "blank.img";
  RunForExitCode(
      [&] {
        dos::DiskFree free{};
        ASSERT_EQ(dos::GetDiskFree(1, free), dos::Success);
        EXPECT_EQ(free.totalClusters, 713);
        EXPECT_EQ(free.freeClusters, 713);
        EXPECT_EQ(FindAll("A:\\*.*", dos::AttrDirectory), "");
        uint16_t handle;
        EXPECT_EQ(dos::Open("A:\\X", dos::OpenRead, handle), dos::FileNotFound);
        // Must come before MakeDir: it shows that the calls above, which only read, left nothing
        // on the host.
        EXPECT_FALSE(fs::exists(img));
        ASSERT_EQ(dos::MakeDir("A:\\DIR"), dos::Success);
        EXPECT_EQ(fs::file_size(img), 737280u);
        WriteDos("A:\\DIR\\FILE.TXT", "on the new disk");
      },
      Config(dir.path(), {{"QARV_DRIVE_A", "720k:" + img}}));
  ExpectClean(img);
  EXPECT_EQ(MustSh("mtype -i " + img + " ::/DIR/FILE.TXT"), "on the new disk");

  // On a write-protected drive it is not made: the write is refused.
  const std::string other = dir / "other.IMA";
  // A second machine, as the drive's settings are read from its own Config.
  RunForExitCode(
      [&] {
        uint16_t handle;
        EXPECT_EQ(dos::Create("A:\\FILE.TXT", 0, handle), dos::WriteProtect);
        EXPECT_EQ(dos::MakeDir("A:\\DIR"), dos::WriteProtect);
      },
      Config(dir.path(), {{"QARV_DRIVE_A", "ro:" + other}}));
  EXPECT_FALSE(fs::exists(other));
}

// A set may hold folders and images; F12 changes between them, and a file
// left open when its disk is taken out is still written to that disk.
TEST(DosImage, SetsMixFoldersAndImages) {
  TempDir dir;
  dir.Write("folder/F.TXT", "on the folder");
  const std::string img = dir / "disk.img";
  dir.Write("in/I.TXT", "on the image");
  MustSh("mformat -C -f 1440 -i " + img + " ::");
  MustSh("mcopy -i " + img + " " + dir / "in/I.TXT" + " ::/");
  const std::string blank = dir / "blank.img";
  // The disks of a set are divided by "|", and the first is in the drive at the start. F12 puts in
  // the next one and goes round after the last: folder, image, blank, folder, image.
  auto config = Config(dir.path(), {{"QARV_DRIVE_A", dir / "folder" + "|" + img + "|" + blank}});
  RunForExitCode(
      [&] {
        auto nextDisk = [] { platform::pc().TypeKey(key::F12); };
        EXPECT_EQ(FindAll("A:\\*.*", 0), "F.TXT");
        nextDisk();
        EXPECT_EQ(FindAll("A:\\*.*", 0), "I.TXT");
        EXPECT_EQ(ReadDos("A:\\I.TXT"), "on the image");
        ASSERT_EQ(dos::ChangeDir("A:\\"), dos::Success);
        uint16_t handle, done;
        ASSERT_EQ(dos::Create("A:\\OPEN.TXT", 0, handle), dos::Success);
        ASSERT_EQ(dos::Write(handle, "first ", 6, done), dos::Success);
        // The handle stays open on the image while the blank disk goes in. The write through it
        // must go to the image, and NEW.TXT, made by name in the meantime, to the blank.
        nextDisk();
        EXPECT_EQ(FindAll("A:\\*.*", 0), "");
        ASSERT_EQ(dos::Write(handle, "second", 6, done), dos::Success);
        WriteDos("A:\\NEW.TXT", "on the blank");
        // Closed while the blank is still in the drive, so the size and the last data must also
        // find their way to the disk the file was opened on.
        ASSERT_EQ(dos::Close(handle), dos::Success);
        nextDisk();
        EXPECT_EQ(FindAll("A:\\*.*", 0), "F.TXT");
        nextDisk();
        EXPECT_EQ(FindAll("A:\\*.*", 0), "I.TXT OPEN.TXT");
        EXPECT_EQ(ReadDos("A:\\OPEN.TXT"), "first second");
      },
      config);
  ExpectClean(img);
  ExpectClean(blank);
  EXPECT_EQ(MustSh("mtype -i " + img + " ::/OPEN.TXT"), "first second");
  EXPECT_EQ(MustSh("mtype -i " + blank + " ::/NEW.TXT"), "on the blank");
  // The folder was in the drive after the close and must not have received the file.
  EXPECT_FALSE(fs::exists(dir / "folder/OPEN.TXT"));
}

// A write-protected image of a set refuses every change with the critical
// error, and is left as it was; the next disk of the set is written, also
// by a handle when the protected disk is back in the drive.
TEST(DosImage, WriteProtectedImageOfASetIsNotWritten) {
  TempDir dir;
  const std::string img = dir / "master.img", blank = dir / "blank.img";
  dir.Write("in/FILE.TXT", "master file");
  MustSh("mformat -C -f 1440 -i " + img + " ::");
  MustSh("mcopy -i " + img + " " + dir / "in/FILE.TXT" + " ::/");
  // The whole image as it was before the run, for the comparison at the end.
  const std::string bytes = ReadHostFile(img);
  RunForExitCode(
      [&] {
        uint16_t handle, done;
        EXPECT_EQ(dos::Create("A:\\NEW.TXT", 0, handle), dos::WriteProtect);
        EXPECT_EQ(dos::MakeDir("A:\\NEW"), dos::WriteProtect);
        EXPECT_EQ(dos::Delete("A:\\FILE.TXT"), dos::WriteProtect);
        EXPECT_EQ(dos::SetAttributes("A:\\FILE.TXT", dos::AttrReadOnly), dos::WriteProtect);
        // Opening for writing succeeds on the protected disk; the refusal comes at the change
        // itself, in Write and SetFileTime. Nothing was changed, so the close succeeds.
        ASSERT_EQ(dos::Open("A:\\FILE.TXT", dos::OpenReadWrite, handle), dos::Success);
        EXPECT_EQ(dos::Write(handle, "x", 1, done), dos::WriteProtect);
        EXPECT_EQ(dos::SetFileTime(handle, 0, DosDate(1990, 1, 1)), dos::WriteProtect);
        EXPECT_EQ(dos::Close(handle), dos::Success);
        EXPECT_EQ(ReadDos("A:\\FILE.TXT"), "master file");
        platform::pc().TypeKey(key::F12);
        WriteDos("A:\\NEW.TXT", "on the blank");
        // A file open on the blank is still written with the master back in.
        ASSERT_EQ(dos::Open("A:\\NEW.TXT", dos::OpenWrite, handle), dos::Success);
        // The set has two disks, so this second F12 brings the protected one back. Protection goes
        // by the disk the handle belongs to, not the one in the drive.
        platform::pc().TypeKey(key::F12);
        // Overwrites the first two bytes of "on the blank"; the rest stays, which gives the "ON
        // the blank" that mtype reads below.
        EXPECT_EQ(dos::Write(handle, "ON", 2, done), dos::Success);
        EXPECT_EQ(dos::Close(handle), dos::Success);
      },
      Config(dir.path(), {{"QARV_DRIVE_A", "1.44m:ro:" + img + "|" + blank}}));
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both images, 1.44M each, on a
  // failure.
  EXPECT_TRUE(ReadHostFile(img) == bytes);
  ExpectClean(blank);
  EXPECT_EQ(MustSh("mtype -i " + blank + " ::/NEW.TXT"), "ON the blank");
}

TEST(DosImage, StartUpRefusesWhatIsNoDiskOfTheDrive) {
  TempDir dir;
  const std::string small = dir / "small.img", text = dir / "text.img";
  MustSh("mformat -C -f 720 -i " + small + " ::");
  dir.Write("text.img", "hello");
  dir.MakeDir("folder");
  // Each row gives the drive's setting, the start directory and the exact message. In the first
  // row the image is the second disk of its set: the whole set is checked at the start, not just
  // the disk in the drive.
  const struct {
    std::string drive, start, error;
  } rows[] = {
      {"1.44m:" + dir / "folder" + "|" + small, "",
       "QARV_DRIVE_A: '" + small + "' is a 720K disk image, not 1.44M"},
      {text, "", "QARV_DRIVE_A: '" + text + "' is too short for a disk image (5 bytes)"},
      {"720k:" + small, "A:\\NONE", "QARV_START: 'A:\\NONE' is no directory on its drive"},
      {"720k:" + small, "NONE", "QARV_START: 'NONE' is no DOS path with its drive, such as A:\\"},
      {"720k:" + small, "Q:\\", "QARV_START: 'Q:\\' names a drive that does not exist"},
  };
  for (const auto& row : rows) {
    std::map<std::string, std::string> env{{"QARV_DRIVE_A", row.drive}};
    // Rows about the drive leave QARV_START out of the environment altogether.
    if (!row.start.empty()) env["QARV_START"] = row.start;
    platform::ScriptedConsole console;
    // The program would return 0 at once; what counts is the message that the start leaves behind.
    console.Start(Config(dir.path(), env), [] { return 0; });
    EXPECT_EQ(console.StartError(), row.error) << row.drive;
  }
}

TEST(DosImage, StartsWhereQarvStartSays) {
  TempDir dir;
  const std::string img = dir / "disk.img";
  MustSh("mformat -C -f 1440 -i " + img + " ::");
  MustSh("mmd -i " + img + " ::/SUB");
  dir.MakeDir("d/X");
  // The second row is given in small letters and comes back in capitals. The program's path is the
  // start directory with TEST.EXE, and the root must not get a second backslash.
  const struct {
    std::string start;
    uint8_t drive;
    const char* dir;
    const char* programPath;
  } rows[] = {
      {"A:\\", 0, "", "A:\\TEST.EXE"},
      {"a:\\sub", 0, "SUB", "A:\\SUB\\TEST.EXE"},
      {"D:\\X", 3, "X", "D:\\X\\TEST.EXE"},
  };
  for (const auto& row : rows) {
    auto config = Config(dir.path(), {{"QARV_DRIVE_A", img},
                                      {"QARV_DRIVE_D", dir / "d"},
                                      {"QARV_START", row.start}});
    RunForExitCode(
        [&] {
          // GetDrive counts from 0 for A:, so D: is 3, while the 0 given to GetCurrentDir below
          // means the current drive.
          EXPECT_EQ(dos::GetDrive(), row.drive) << row.start;
          char cwd[dos::CurrentDirSize];
          ASSERT_EQ(dos::GetCurrentDir(0, cwd), dos::Success);
          EXPECT_STREQ(cwd, row.dir);
          EXPECT_STREQ(dos::ProgramPath(), row.programPath);
        },
        config);
  }
}

}  // namespace
