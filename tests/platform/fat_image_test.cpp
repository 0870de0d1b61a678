// FAT12 disk images: made by mtools and dosfstools and read here, written
// here and checked by them; formats, capacity and damaged images.
#include "platform/disks/fat12.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/dos/dos.h"
#include "platform/dos/state.h"
#include "tests/platform/dos_fixture.h"
#include "tests/support/disk_tools.h"
#include "tests/support/host_faults.h"

namespace {

namespace fat = platform::fat;
using dos_test::ReadHostFile;
using dos_test::RunForExitCode;
using dos_test::TempDir;
using platform::MediaType;

using testing_support::ExpectClean;
using testing_support::MustSh;
using testing_support::Sh;

// The overload without an error code throws when path does not exist, so a test that asks the size
// of a missing image stops there instead of comparing a made-up number.
uint64_t SizeOf(const std::string& path) { return std::filesystem::file_size(path); }

// The i / 509 term keeps sectors from looking alike. 31 * 512 is a multiple of 256, so without it
// byte 512 would equal byte 0 and each sector would hold the same bytes; with it byte 0 is seed
// and byte 512 is seed + 1. A cluster read from the wrong place therefore shows up as a
// difference. The seed tells apart files made in one test.
std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed + i / 509) & 0xFF);
  return s;
}

// Stamps as DOS packs them.
constexpr fat::Stamp StampOf(int year, int month, int day, int hour, int minute, int second) {
  // The year counts from 1980 and must not be earlier, and seconds are kept in steps of two, so an
  // odd second is rounded down. For 2026-12-31 9:30:00 the time is 9 << 11 | 30 << 5 = 19392 and
  // the date is 46 << 9 | 12 << 5 | 31 = 23967.
  return {static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2),
          static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day)};
}
// One fixed stamp, not the host's clock, so that the date and time in a directory listing made by
// mdir can be compared as text.
constexpr fat::Stamp Now = StampOf(2026, 12, 31, 9, 30, 0);

// Names are joined in the order the directory gave them, so comparing the result checks order,
// count and spelling at once. No space leads or trails, and an empty directory gives an empty
// string.
std::string Names(const std::vector<fat::Entry>& entries) {
  std::string s;
  for (const auto& e : entries) s += std::string(s.empty() ? "" : " ") + e.name;
  return s;
}

// Asks for ten bytes more than the entry's size: a read that went past the file's end would come
// back longer than the file, and the comparison in the test would catch it. The buffer is then cut
// to what was really read. EXPECT is used because an ASSERT cannot return from a function that
// gives back a value.
std::string ReadAll(fat::Image& image, const std::string& path) {
  fat::File f;
  EXPECT_EQ(fat::OpenFile(image, path, false, f), fat::Status::Ok) << path;
  std::string out(f.entry.size + 10, '\0');
  uint32_t done = 0;
  EXPECT_EQ(fat::ReadFile(image, f, out.data(), static_cast<uint32_t>(out.size()), done),
            fat::Status::Ok);
  out.resize(done);
  return out;
}

// A blank disk of media formatted at img and opened for writing.
void FormatAndOpen(const std::string& img, MediaType media, fat::Image& image) {
  // A failed ASSERT leaves just this function, not the test that called it. Tests wrap the call in
  // ASSERT_NO_FATAL_FAILURE so that they do not go on with an image that was never opened.
  std::string error;
  ASSERT_TRUE(fat::FormatImage(img, media, error)) << error;
  ASSERT_TRUE(fat::OpenImage(img, media, true, image, error)) << error;
}

// Creates path holding bytes, written in pieces of piece bytes.
void WriteFile(fat::Image& image, const std::string& path, const std::string& bytes,
               size_t piece = 700) {
  // CreateFile empties a file that is already there, so this also replaces one. With empty bytes
  // the loop is skipped and the result is a file of length 0.
  fat::File f;
  ASSERT_EQ(fat::CreateFile(image, path, 0, false, Now, f), fat::Status::Ok) << path;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    // The last piece is whatever remains: 1300 bytes at the default of 700 go out as 700 and 600.
    // The default is no multiple of a 512-byte sector, so writes start and end in the middle of
    // sectors and clusters.
    uint32_t n = static_cast<uint32_t>(std::min(piece, bytes.size() - at)), done = 0;
    ASSERT_EQ(fat::WriteFile(image, f, bytes.data() + at, n, done), fat::Status::Ok);
    ASSERT_EQ(done, n);
  }
  // Content in newly taken clusters reaches the disk at this close, so it must come before
  // anything else looks at the file.
  ASSERT_EQ(fat::CloseFile(image, f, Now), fat::Status::Ok);
}

// One floppy format under the three names needed to make it: the enum for FormatImage and
// OpenImage, and the size arguments of the two command-line tools.
struct Density {
  MediaType media;
  const char* mformat;  // mformat -f
  const char* mkfs;     // mkfs.fat's size in KiB
};
const Density Densities[] = {
    {MediaType::K360, "360", "360"},
    {MediaType::K720, "720", "720"},
    {MediaType::M12, "1200", "1200"},
    {MediaType::M144, "1440", "1440"},
};

TEST(FatImage, RecognisesEveryDensityAsTheToolsAndFormatMakeIt) {
  TempDir dir;
  for (const Density& d : Densities) {
    // The same density made in three ways, by mformat, by mkfs.fat and by FormatImage. All three
    // must then give the same facts and take the same writes, so differences in how each tool
    // fills the boot sector must not matter.
    const std::string made[] = {dir / (std::string("mformat-") + d.mformat),
                                dir / (std::string("mkfs-") + d.mkfs),
                                dir / (std::string("format-") + d.mformat)};
    MustSh(std::string("mformat -C -f ") + d.mformat + " -i " + made[0] + " ::");
    MustSh("mkfs.fat -C " + made[1] + " " + d.mkfs);
    std::string error;
    ASSERT_TRUE(fat::FormatImage(made[2], d.media, error)) << error;
    ExpectClean(made[2]);
    MustSh("mdir -i " + made[2] + " ::/");
    // The expected facts come from the geometry table, not from the image, so each of the three
    // images is held against one outside measure.
    const platform::Geometry g = platform::GeometryOf(d.media);
    for (const std::string& path : made) {
      SCOPED_TRACE(path);
      fat::Image image;
      ASSERT_TRUE(fat::OpenImage(path, d.media, true, image, error)) << error;
      fat::Facts facts;
      ASSERT_EQ(fat::GetFacts(image, facts), fat::Status::Ok);
      EXPECT_EQ(facts.mediaByte, g.mediaByte);
      EXPECT_EQ(facts.sectorsPerCluster, g.sectorsPerCluster);
      EXPECT_EQ(facts.bytesPerSector, 512);
      EXPECT_EQ(facts.totalClusters, g.totalClusters);
      EXPECT_EQ(facts.freeClusters, g.totalClusters);
      std::vector<fat::Entry> entries;
      ASSERT_EQ(fat::List(image, "", entries), fat::Status::Ok);
      EXPECT_EQ(Names(entries), "");
      // Written on, each is still sound and holds what was written.
      ASSERT_EQ(fat::MakeDir(image, "DIR", Now), fat::Status::Ok);
      // Pieces of 3333 bytes match neither sectors nor clusters, so the file is built from writes
      // that begin and end inside a cluster.
      WriteFile(image, "DIR\\DATA.BIN", Pattern(10000, 9), 3333);
      ASSERT_EQ(fat::GetFacts(image, facts), fat::Status::Ok);
      // One cluster goes to DIR and the file's size is rounded up to whole clusters. On a 720K
      // disk with clusters of 1024 that is 713 - 1 - 10 = 702 free; on a 1.44M disk with clusters
      // of 512 it is 2847 - 1 - 20 = 2826.
      EXPECT_EQ(facts.freeClusters,
                g.totalClusters - 1 - (10000 + 512 * g.sectorsPerCluster - 1) /
                                          (512 * g.sectorsPerCluster));
      // The image is closed before the outside tools look, because they read the host file and not
      // the state held in the Image.
      ASSERT_EQ(fat::CloseImage(image), fat::Status::Ok);
      ExpectClean(path);
      EXPECT_EQ(MustSh("mtype -i " + path + " ::/DIR/DATA.BIN"), Pattern(10000, 9));
    }
  }
}

TEST(FatImage, RefusesWhatIsNoImageOfTheDensityAsked) {
  TempDir dir;
  std::string error;
  const std::string k720 = dir / "k720.img", m144 = dir / "m144.img";
  ASSERT_TRUE(fat::FormatImage(k720, MediaType::K720, error));
  ASSERT_TRUE(fat::FormatImage(m144, MediaType::M144, error));
  // A disk of DOS 1's kind: no BPB; its size and its FAT's media byte say
  // what it is.
  const std::string noBpb = dir / "nobpb.img";
  // Zeroing the first 512 bytes removes the boot sector with its BPB and leaves the FAT, which
  // starts at byte 512 with the media byte. That copy is saved first; then the media byte is
  // changed to 0xF0, which does not go with a 720K size, and saved as a second file.
  std::string bytes = ReadHostFile(k720);
  std::fill(bytes.begin(), bytes.begin() + 512, '\0');
  dir.Write("nobpb.img", bytes);
  bytes[512] = '\xF0';
  dir.Write("wrongfat.img", bytes);
  // 300 bytes do not make up even the boot sector, while the 100,000 zero bytes below do have one,
  // but with no BPB and a size no floppy has. The two must be refused with different messages.
  dir.Write("short.img", std::string(300, 'x'));
  dir.Write("odd.img", std::string(100000, '\0'));
  std::string longer = ReadHostFile(m144) + std::string(512, '\0');
  dir.Write("long.img", longer);

  // One image and the density asked for. MediaType::None asks for no particular density, so a
  // sound image of whatever density opens; with a density named, an image of another one is
  // refused with both named in the message.
  struct Case {
    std::string path;
    MediaType expected;
    const char* error;  // "" opens
  } cases[] = {
      {k720, MediaType::K720, ""},
      {k720, MediaType::None, ""},
      {k720, MediaType::M144, "is a 720K disk image, not 1.44M"},
      {m144, MediaType::K360, "is a 1.44M disk image, not 360K"},
      {noBpb, MediaType::K720, ""},
      {noBpb, MediaType::M12, "is a 720K disk image, not 1.2M"},
      {dir / "wrongfat.img", MediaType::None,
       "is no floppy disk image: its boot sector has no FAT12 BPB and its size (737280 bytes) "
       "and FAT are not a floppy's"},
      {dir / "short.img", MediaType::None, "is too short for a disk image (300 bytes)"},
      {dir / "odd.img", MediaType::None,
       "is no floppy disk image: its boot sector has no FAT12 BPB and its size (100000 bytes) "
       "and FAT are not a floppy's"},
      {dir / "long.img", MediaType::M144, "is 1475072 bytes, longer than a 1.44M disk"},
      {dir / "missing.img", MediaType::None, "cannot be opened: No such file or directory"},
      {dir.path(), MediaType::None, "is not a regular file"},
  };
  for (const Case& c : cases) {
    fat::Image image;
    // The message is compared for images that open as well, where it must be empty, so text left
    // by the case before must not remain.
    error.clear();
    EXPECT_EQ(fat::OpenImage(c.path, c.expected, false, image, error), c.error[0] == '\0')
        << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  // With no BPB to read, the layout must come from the size and the media byte alone. A 720K disk
  // has 1440 sectors; less 1 for boot, 6 for two FATs and 7 for the root, 1426 remain, which is
  // 713 clusters of two sectors.
  fat::Image image;
  ASSERT_TRUE(fat::OpenImage(noBpb, MediaType::None, false, image, error));
  fat::Facts facts;
  ASSERT_EQ(fat::GetFacts(image, facts), fat::Status::Ok);
  EXPECT_EQ(facts.mediaByte, 0xF9);
  EXPECT_EQ(facts.totalClusters, 713);
}

TEST(FatImage, ReadsWhatMtoolsWrote) {
  TempDir dir;
  const std::string img = dir / "disk.img";
  const std::string big = Pattern(5000, 1);
  dir.Write("hello.txt", "hello\r\n");
  dir.Write("BIG.DAT", big);
  dir.Write("EMPTY", "");
  dir.Write("Long File Name.txt", "long");
  // The second is even because a DOS stamp holds steps of two: 7:08:10 comes back unchanged. The
  // -m given to mcopy below carries this time over to the image; without it the file would get the
  // time of the copy.
  ASSERT_EQ(Sh("touch -d '2024-05-06 07:08:10' " + (dir / "hello.txt")).status, 0);
  MustSh("mformat -C -f 720 -i " + img + " ::");
  // The directories are made before the files are copied, which is why SUB comes first in the root
  // listing checked below.
  MustSh("mmd -i " + img + " ::/SUB ::/SUB/DEEP");
  MustSh("mcopy -m -i " + img + " " + (dir / "hello.txt") + " " + (dir / "BIG.DAT") + " " +
         (dir / "EMPTY") + " '" + (dir / "Long File Name.txt") + "' ::/");
  MustSh("mcopy -i " + img + " " + (dir / "BIG.DAT") + " ::/SUB/DEEP/COPY.DAT");
  MustSh("mattrib -i " + img + " +r ::/hello.txt");
  MustSh("mattrib -i " + img + " +h ::/EMPTY");

  fat::Image image;
  std::string error;
  ASSERT_TRUE(fat::OpenImage(img, MediaType::K720, true, image, error)) << error;
  std::vector<fat::Entry> root;
  ASSERT_EQ(fat::List(image, "", root), fat::Status::Ok);
  // Names as stored: the short name of a long one, no long-name pieces.
  ASSERT_EQ(Names(root), "SUB HELLO.TXT BIG.DAT EMPTY LONGFI~1.TXT");
  // The indexes are in range because the ASSERT on the names has already stopped the test if the
  // root held anything but those five entries.
  EXPECT_EQ(root[0].attributes, dos::AttrDirectory);
  EXPECT_EQ(root[1].attributes, dos::AttrArchive | dos::AttrReadOnly);
  EXPECT_EQ(root[1].size, 7u);
  EXPECT_EQ(root[1].stamp.date, StampOf(2024, 5, 6, 7, 8, 10).date);
  EXPECT_EQ(root[1].stamp.time, StampOf(2024, 5, 6, 7, 8, 10).time);
  EXPECT_EQ(root[2].size, 5000u);
  EXPECT_EQ(root[3].attributes, dos::AttrArchive | dos::AttrHidden);
  EXPECT_EQ(root[3].size, 0u);

  std::vector<fat::Entry> sub;
  ASSERT_EQ(fat::List(image, "SUB", sub), fat::Status::Ok);
  EXPECT_EQ(Names(sub), ". .. DEEP");
  EXPECT_EQ(sub[0].attributes & dos::AttrDirectory, dos::AttrDirectory);
  // A leading backslash is accepted and means the same as none: paths start at the root either
  // way.
  ASSERT_EQ(fat::List(image, "\\SUB\\DEEP", sub), fat::Status::Ok);
  EXPECT_EQ(Names(sub), ". .. COPY.DAT");
  // ".." as the disk stores it leads back up, to the root at the top.
  ASSERT_EQ(fat::List(image, "SUB\\DEEP\\..\\..", sub), fat::Status::Ok);
  // FAT writes cluster 0 in the \"..\" entry of a directory that lies in the root, and 0 is no
  // data cluster. The lookup must take it as the root, which this comparison with the first
  // listing shows.
  EXPECT_EQ(Names(sub), Names(root));

  EXPECT_EQ(ReadAll(image, "HELLO.TXT"), "hello\r\n");
  EXPECT_EQ(ReadAll(image, "BIG.DAT"), big);
  EXPECT_EQ(ReadAll(image, "EMPTY"), "");
  EXPECT_EQ(ReadAll(image, "LONGFI~1.TXT"), "long");
  EXPECT_EQ(ReadAll(image, "SUB\\DEEP\\COPY.DAT"), big);

  // The status says which part of the path failed. A missing last name is FileNotFound, while a
  // missing directory before it, or a file standing where a directory is needed, is PathNotFound.
  // SUB\BIG.DAT is looked for in SUB alone, although the root has a file of that name.
  struct Lookup {
    const char* path;
    fat::Status status;
  } lookups[] = {
      {"", fat::Status::Ok},
      {"SUB\\DEEP", fat::Status::Ok},
      {"BIG.DAT", fat::Status::Ok},
      {"NONE.DAT", fat::Status::FileNotFound},
      {"NONE\\BIG.DAT", fat::Status::PathNotFound},
      {"BIG.DAT\\X", fat::Status::PathNotFound},
      {"SUB\\BIG.DAT", fat::Status::FileNotFound},
      {"hello.txt", fat::Status::FileNotFound},  // names come in DOS form
  };
  for (const Lookup& l : lookups) {
    fat::Entry e;
    EXPECT_EQ(fat::LookUp(image, l.path, e), l.status) << l.path;
  }
  // List needs a directory, so a path that ends in a file, or in nothing, is PathNotFound even
  // though LookUp gives other answers for the same two names.
  EXPECT_EQ(fat::List(image, "BIG.DAT", sub), fat::Status::PathNotFound);
  EXPECT_EQ(fat::List(image, "NONE", sub), fat::Status::PathNotFound);
  fat::Facts facts;
  // 5000 bytes take five clusters of 1024, the files of 7 and 4 bytes one each, and EMPTY none,
  // since a file of length 0 has no chain.
  ASSERT_EQ(fat::GetFacts(image, facts), fat::Status::Ok);
  // Two directories, 5000 bytes twice, two small files in clusters of 1024.
  EXPECT_EQ(facts.freeClusters, 713 - 2 - 5 - 5 - 2);
}

TEST(FatImage, WritesWhatMtoolsAndFsckAccept) {
  TempDir dir;
  const std::string img = dir / "disk.img";
  dir.Write("OLD.TXT", Pattern(3000, 2));
  dir.Write("GONE.TXT", Pattern(2000, 3));
  dir.Write("Long Gone Name.txt", "x");
  MustSh("mformat -C -f 1440 -i " + img + " ::");
  MustSh("mcopy -i " + img + " " + (dir / "OLD.TXT") + " " + (dir / "GONE.TXT") + " '" +
         (dir / "Long Gone Name.txt") + "' ::/");
  // Kept to show later that writing changes sectors inside the image and never makes the host file
  // longer or shorter.
  const uint64_t size = SizeOf(img);

  const std::string big = Pattern(70000, 4);
  {
    fat::Image image;
    std::string error;
    ASSERT_TRUE(fat::OpenImage(img, MediaType::M144, true, image, error)) << error;
    WriteFile(image, "BIG.DAT", big);
    ASSERT_EQ(fat::MakeDir(image, "SUB", Now), fat::Status::Ok);
    ASSERT_EQ(fat::MakeDir(image, "SUB\\INNER", Now), fat::Status::Ok);
    // More entries than one cluster of the subdirectory holds.
    for (int i = 0; i < 40; ++i) {
      // With \".\", \"..\" and INNER the directory comes to 43 entries of 32 bytes, 1376 bytes in
      // all. A cluster of 512 holds 16 entries, so SUB has to grow to three clusters while the
      // files are being made.
      WriteFile(image, "SUB\\F" + std::to_string(i) + ".TXT", "file " + std::to_string(i));
    }
    ASSERT_EQ(fat::Delete(image, "GONE.TXT"), fat::Status::Ok);
    // Deleted by its short name, the file must take its long-name entries with it. If they stayed
    // behind, the search for \"Long\" in the mdir listing below would find them.
    ASSERT_EQ(fat::Delete(image, "LONGGO~1.TXT"), fat::Status::Ok);
    // An existing file written over: cut by a write of nothing, stamped by
    // hand, made read-only.
    fat::File f;
    ASSERT_EQ(fat::OpenFile(image, "OLD.TXT", true, f), fat::Status::Ok);
    uint32_t at = 0, done = 0;
    // The write of no bytes cuts the file at the current position, so the seek decides the new
    // length: 3000 bytes become 1000, and the clusters behind the cut go back to the free ones.
    ASSERT_EQ(fat::SeekFile(f, dos::SeekStart, 1000, at), fat::Status::Ok);
    ASSERT_EQ(fat::WriteFile(image, f, "", 0, done), fat::Status::Ok);
    // A stamp set by hand must outlive the close, although CloseFile is given Now. The listing
    // below looks for 1991-03-04 5:06, not for the end of 2026.
    ASSERT_EQ(fat::SetFileTime(image, f, StampOf(1991, 3, 4, 5, 6, 8)), fat::Status::Ok);
    ASSERT_EQ(fat::CloseFile(image, f, Now), fat::Status::Ok);
    ASSERT_EQ(fat::SetAttributes(image, "OLD.TXT", dos::AttrReadOnly | dos::AttrArchive),
              fat::Status::Ok);
    // The file is asked for as hidden and system, and mattrib below shows it with the archive
    // attribute too, which CreateFile adds by itself. The true asks for a new name, so an existing
    // file would be refused.
    ASSERT_EQ(fat::CreateFile(image, "SUB\\INNER\\HIDDEN.SYS", dos::AttrHidden | dos::AttrSystem,
                              true, Now, f),
              fat::Status::Ok);
    ASSERT_EQ(fat::CloseFile(image, f, Now), fat::Status::Ok);
    ASSERT_EQ(fat::CloseImage(image), fat::Status::Ok);
  }
  EXPECT_EQ(SizeOf(img), size);
  ExpectClean(img);
  const std::string out = dir / "out";
  MustSh("mcopy -n -i " + img + " ::/BIG.DAT " + out);
  EXPECT_EQ(ReadHostFile(out), big);
  EXPECT_EQ(MustSh("mtype -i " + img + " ::/SUB/F39.TXT"), "file 39");
  EXPECT_EQ(MustSh("mtype -i " + img + " ::/OLD.TXT"), Pattern(3000, 2).substr(0, 1000));
  EXPECT_EQ(MustSh("mattrib -i " + img + " ::/OLD.TXT ::/SUB/INNER/HIDDEN.SYS"),
            "  A    R     ::/OLD.TXT\n"
            "  A  SH      ::/SUB/INNER/HIDDEN.SYS\n");
  const std::string listing = MustSh("mdir -i " + img + " ::/");
  EXPECT_NE(listing.find("OLD      TXT      1000 1991-03-04   5:06"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("SUB          <DIR>     2026-12-31   9:30"), std::string::npos)
      << listing;
  EXPECT_EQ(listing.find("GONE"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Long"), std::string::npos) << listing;
  EXPECT_NE(MustSh("mdir -i " + img + " ::/SUB/INNER").find("."), std::string::npos);
}

// What a file writes into clusters it has taken from the free ones is the
// disk's at its close: before, the disk is sound and holds the file as it
// was (an old file's own clusters written in place, as DOS writes them);
// reads through the handle see it at once; writes over it, cuts and gaps
// come out as they were made.
TEST(FatImage, AFilesNewClustersReachTheDiskAtItsClose) {
  // One action on the open handle. A Cut has no bytes and runs through the same WriteFile call as
  // a Write, with a count of 0. A Seek uses at, counted from the file's start, and a ReadBack
  // holds the bytes the read must give.
  struct Step {
    enum { Write, Seek, Cut, ReadBack } what;
    std::string bytes;
    uint32_t at = 0;
  };
  const std::string data = Pattern(150000, 7);
  struct Case {
    const char* what;
    std::string old;  // the file before, opened to write; none: made anew
    std::vector<Step> steps;
    std::string expected;
    // Initialised from old, so it must stay declared after it. A case that leaves it out says that
    // the disk shows the file unchanged until the close, which for a file made anew means empty.
    std::string before = old;  // what the disk holds of it before the close
  } cases[] = {
      {"in pieces, past what one gathering holds", "",
       [&] {
         std::vector<Step> s;
         // 150,000 bytes in steps of 4096 make 36 full writes and a last one of 2544, since substr
         // stops at the end of the data by itself.
         for (size_t at = 0; at < data.size(); at += 4096) s.push_back({Step::Write, data.substr(at, 4096)});
         return s;
       }(),
       data},
      {"written over where it was gathered", "",
       {{Step::Write, data.substr(0, 3000)}, {Step::Seek, "", 1000}, {Step::Write, "xyz"},
        {Step::Seek, "", 3000}, {Step::Write, "end"}},
       data.substr(0, 1000) + "xyz" + data.substr(1003, 1997) + "end"},
      {"read back before the close", "",
       {{Step::Write, data.substr(0, 2000)}, {Step::Seek, "", 0},
        {Step::ReadBack, data.substr(0, 2000)}, {Step::Write, "more"}},
       data.substr(0, 2000) + "more"},
      {"cut and written on", "",
       {{Step::Write, data.substr(0, 5000)}, {Step::Seek, "", 1500}, {Step::Cut},
        {Step::Write, "on"}},
       data.substr(0, 1500) + "on"},
      {"a gap past the end", "",
       {{Step::Write, "start"}, {Step::Seek, "", 3000}, {Step::Write, "end"}},
       "start" + std::string(2995, '\0') + "end"},
      {"an old file written over and past its end", data.substr(0, 700),
       {{Step::Seek, "", 600}, {Step::Write, data.substr(50000, 2000)}},
       data.substr(0, 600) + data.substr(50000, 2000), data.substr(0, 600) + data.substr(50000, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string img = dir / "disk.img";
    fat::Image image;
    ASSERT_NO_FATAL_FAILURE(FormatAndOpen(img, MediaType::M144, image));
    fat::File f;
    if (c.old.empty()) {
      ASSERT_EQ(fat::CreateFile(image, "F.DAT", 0, false, Now, f), fat::Status::Ok);
    } else {
      // WriteFile closes the file, so the old content is on the disk with its own clusters before
      // the handle under test is opened.
      WriteFile(image, "F.DAT", c.old);
      ASSERT_EQ(fat::OpenFile(image, "F.DAT", true, f), fat::Status::Ok);
    }
    uint32_t done = 0, at = 0;
    for (const Step& step : c.steps) {
      const auto n = static_cast<uint32_t>(step.bytes.size());
      if (step.what == Step::Write || step.what == Step::Cut) {
        ASSERT_EQ(fat::WriteFile(image, f, step.bytes.data(), n, done), fat::Status::Ok);
        ASSERT_EQ(done, n);
      } else if (step.what == Step::Seek) {
        ASSERT_EQ(fat::SeekFile(f, dos::SeekStart, static_cast<int32_t>(step.at), at), fat::Status::Ok);
      } else {
        std::string back(n, '\0');
        ASSERT_EQ(fat::ReadFile(image, f, back.data(), n, done), fat::Status::Ok);
        // Comparing inside EXPECT_TRUE reports a mismatch without printing both strings, which may
        // be many thousands of bytes long.
        EXPECT_TRUE(back == step.bytes);
      }
    }
    // As a run killed now leaves it.
    ExpectClean(img);
    // In the last case the old file of 700 bytes owns two clusters, 1024 bytes. A write of 2000
    // bytes at 600 changes bytes 600 to 1023 in place, while the rest waits in new clusters. The
    // entry still says 700, so mtype gives 600 old bytes and the first 100 new ones.
    EXPECT_TRUE(MustSh("mtype -i " + img + " ::/F.DAT") == c.before);
    ASSERT_EQ(fat::CloseFile(image, f, Now), fat::Status::Ok);
    EXPECT_TRUE(ReadAll(image, "F.DAT") == c.expected);
    ASSERT_EQ(fat::CloseImage(image), fat::Status::Ok);
    ExpectClean(img);
    EXPECT_TRUE(MustSh("mtype -i " + img + " ::/F.DAT") == c.expected);
  }
}

// A close whose data or FAT the host does not take fails, leaving a sound
// disk with the file as it was; the same close again writes it all.
TEST(FatImage, ACloseTheHostRefusesFailsAndCanBeRepeated) {
  const std::string data = Pattern(3000, 8);
  struct Case {
    const char* what;
    // Sets up the host's failure just before the close. An error on the write meets the file's
    // data; a disk with room for exactly the 3000 bytes of data lets those out and fails on what
    // the close writes after them.
    std::function<void(testing_support::HostFaults&)> fail;
  } cases[] = {
      {"the data", [](testing_support::HostFaults& h) { h.Fail(testing_support::HostCall::Write, EIO, 1); }},
      {"the FAT and the entry", [&](testing_support::HostFaults& h) { h.FillAfter(data.size()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string img = dir / "disk.img";
    fat::Image image;
    ASSERT_NO_FATAL_FAILURE(FormatAndOpen(img, MediaType::M144, image));
    fat::File f;
    ASSERT_EQ(fat::CreateFile(image, "F.DAT", 0, false, Now, f), fat::Status::Ok);
    uint32_t done = 0;
    ASSERT_EQ(fat::WriteFile(image, f, data.data(), 3000, done), fat::Status::Ok);
    {
      // The faults last as long as this object. The block ends before the tools run and before the
      // second close, which must find the host working again.
      testing_support::HostFaults faults;
      c.fail(faults);
      EXPECT_EQ(fat::CloseFile(image, f, Now), fat::Status::WriteFault);
    }
    ExpectClean(img);
    // The entry has been on the disk since CreateFile, with length 0. The failed close must not
    // have changed it to a length whose clusters are not linked, so mtype finds the file and
    // prints nothing.
    EXPECT_EQ(MustSh("mtype -i " + img + " ::/F.DAT"), "");
    // The File must still hold its data and position after the failure, since nothing is written
    // to it again before this close.
    ASSERT_EQ(fat::CloseFile(image, f, Now), fat::Status::Ok);
    ASSERT_EQ(fat::CloseImage(image), fat::Status::Ok);
    ExpectClean(img);
    EXPECT_TRUE(MustSh("mtype -i " + img + " ::/F.DAT") == data);
  }
}

TEST(FatImage, FillsTheDiskExactlyAndThenWritesShort) {
  TempDir dir;
  const std::string img = dir / "disk.img";
  fat::Image image;
  ASSERT_NO_FATAL_FAILURE(FormatAndOpen(img, MediaType::K360, image));
  fat::Facts facts;
  ASSERT_EQ(fat::GetFacts(image, facts), fat::Status::Ok);
  // 354 clusters of 1024 are 362,496 bytes. The pattern is 5000 bytes longer, so the write that
  // runs out of room still has 4000 real bytes to read from.
  const uint32_t capacity = facts.freeClusters * 1024u;
  ASSERT_EQ(capacity, 354u * 1024u);

  const std::string bytes = Pattern(capacity + 5000, 5);
  fat::File f;
  ASSERT_EQ(fat::CreateFile(image, "FULL.DAT", 0, false, Now, f), fat::Status::Ok);
  uint32_t written = 0;
  for (;;) {
    uint32_t done = 0;
    // A full disk is no error here: the status stays Ok and the count tells. Ninety writes of 4000
    // make 360,000 bytes, and the next one takes the 2496 that still fit, which ends the loop.
    ASSERT_EQ(fat::WriteFile(image, f, bytes.data() + written, 4000, done), fat::Status::Ok);
    written += done;
    if (done < 4000) break;
  }
  EXPECT_EQ(written, capacity);
  // Set to 1 beforehand, so that the 0 checked below must have come from the call.
  uint32_t done = 1;
  EXPECT_EQ(fat::WriteFile(image, f, "x", 1, done), fat::Status::Ok);
  EXPECT_EQ(done, 0u);
  ASSERT_EQ(fat::CloseFile(image, f, Now), fat::Status::Ok);
  ASSERT_EQ(fat::GetFacts(image, facts), fat::Status::Ok);
  EXPECT_EQ(facts.freeClusters, 0);
  // A full disk has no cluster for a directory.
  EXPECT_EQ(fat::MakeDir(image, "SUB", Now), fat::Status::AccessDenied);
  EXPECT_EQ(ReadAll(image, "FULL.DAT"), bytes.substr(0, capacity));
  ASSERT_EQ(fat::CloseImage(image), fat::Status::Ok);
  ExpectClean(img);

  std::string error;
  // Opened anew, so the delete works from the FAT as it was written to the disk and must find the
  // whole chain of 354 clusters there.
  ASSERT_TRUE(fat::OpenImage(img, MediaType::K360, true, image, error));
  ASSERT_EQ(fat::Delete(image, "FULL.DAT"), fat::Status::Ok);
  ASSERT_EQ(fat::GetFacts(image, facts), fat::Status::Ok);
  EXPECT_EQ(facts.freeClusters, 354);
  // The root of a 360K disk holds 112 entries, and does not grow.
  for (int i = 0; i < 112; ++i) {
    std::string name = "N";  // appends: GCC 12 warns wrongly of "N" + std::string
    name += std::to_string(i);
    // Files of length 0 take no clusters. All 354 stay free, so the refusal that follows can only
    // come from the root having no entry left.
    ASSERT_EQ(fat::CreateFile(image, name, 0, false, Now, f), fat::Status::Ok);
  }
  EXPECT_EQ(fat::CreateFile(image, "ONEMORE", 0, false, Now, f), fat::Status::AccessDenied);
  EXPECT_EQ(fat::MakeDir(image, "ONEMORE", Now), fat::Status::AccessDenied);
  ASSERT_EQ(fat::CloseImage(image), fat::Status::Ok);
  ExpectClean(img);
}

TEST(FatImage, FilesFollowDosRules) {
  TempDir dir;
  const std::string img = dir / "disk.img";
  fat::Image image;
  ASSERT_NO_FATAL_FAILURE(FormatAndOpen(img, MediaType::K720, image));
  WriteFile(image, "PLAIN.TXT", "plain");
  ASSERT_EQ(fat::MakeDir(image, "DIR", Now), fat::Status::Ok);
  fat::File f;
  // A file made read-only can be written through the handle that made it.
  ASSERT_EQ(fat::CreateFile(image, "RO.TXT", dos::AttrReadOnly, false, Now, f), fat::Status::Ok);
  uint32_t done = 0;
  ASSERT_EQ(fat::WriteFile(image, f, "ro", 2, done), fat::Status::Ok);
  ASSERT_EQ(fat::CloseFile(image, f, Now), fat::Status::Ok);
  EXPECT_EQ(ReadAll(image, "RO.TXT"), "ro");

  // The calls run while the table is being built, from the first row to the last, on one image and
  // one File. A row that changed the disk would change what the later rows see, so the only call
  // expected to succeed is an open for reading.
  struct Case {
    const char* what;
    fat::Status status;
    fat::Status expected;
  } cases[] = {
      {"open a directory", fat::OpenFile(image, "DIR", false, f), fat::Status::AccessDenied},
      {"open read-only to write", fat::OpenFile(image, "RO.TXT", true, f),
       fat::Status::AccessDenied},
      {"open read-only to read", fat::OpenFile(image, "RO.TXT", false, f), fat::Status::Ok},
      {"open missing", fat::OpenFile(image, "NONE", false, f), fat::Status::FileNotFound},
      {"open in a missing dir", fat::OpenFile(image, "NONE\\X", false, f),
       fat::Status::PathNotFound},
      {"create over read-only", fat::CreateFile(image, "RO.TXT", 0, false, Now, f),
       fat::Status::AccessDenied},
      {"create over a directory", fat::CreateFile(image, "DIR", 0, false, Now, f),
       fat::Status::AccessDenied},
      {"create-new on a name", fat::CreateFile(image, "PLAIN.TXT", 0, true, Now, f),
       fat::Status::FileExists},
      {"create in a missing dir", fat::CreateFile(image, "NONE\\X", 0, false, Now, f),
       fat::Status::PathNotFound},
      {"delete read-only", fat::Delete(image, "RO.TXT"), fat::Status::AccessDenied},
      {"delete a directory", fat::Delete(image, "DIR"), fat::Status::AccessDenied},
      {"delete missing", fat::Delete(image, "NONE"), fat::Status::FileNotFound},
      {"make a dir that exists", fat::MakeDir(image, "DIR", Now), fat::Status::AccessDenied},
      {"make a dir on a file", fat::MakeDir(image, "PLAIN.TXT", Now), fat::Status::AccessDenied},
      {"make a dir in a missing dir", fat::MakeDir(image, "NONE\\X", Now),
       fat::Status::PathNotFound},
      {"attributes of a dir", fat::SetAttributes(image, "DIR", 0), fat::Status::AccessDenied},
      {"attribute directory", fat::SetAttributes(image, "PLAIN.TXT", dos::AttrDirectory),
       fat::Status::AccessDenied},
      {"attributes of missing", fat::SetAttributes(image, "NONE", 0), fat::Status::FileNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;

  // Creating over a file starts it empty, while the disk keeps the old
  // content until the close; a seek past the end and a write leave a gap
  // of zeros.
  WriteFile(image, "PLAIN.TXT", Pattern(3000, 6));
  fat::Facts before, after;
  // Starts as 1 so that the 0 expected after the seek to the end is known to have been set by
  // SeekFile.
  uint32_t at0 = 1;
  ASSERT_EQ(fat::GetFacts(image, before), fat::Status::Ok);
  ASSERT_EQ(fat::CreateFile(image, "PLAIN.TXT", 0, false, Now, f), fat::Status::Ok);
  ASSERT_EQ(fat::SeekFile(f, dos::SeekEnd, 0, at0), fat::Status::Ok);
  EXPECT_EQ(at0, 0u);
  EXPECT_EQ(ReadAll(image, "PLAIN.TXT"), Pattern(3000, 6));
  ASSERT_EQ(fat::GetFacts(image, after), fat::Status::Ok);
  // The emptied file's old clusters are not yet free, because the disk still holds the old content
  // in them. They are given up at the close.
  EXPECT_EQ(after.freeClusters, before.freeClusters);
  uint32_t at = 0;
  ASSERT_EQ(fat::SeekFile(f, dos::SeekStart, 2050, at), fat::Status::Ok);
  ASSERT_EQ(fat::WriteFile(image, f, "end", 3, done), fat::Status::Ok);
  // The position is 2053 after the write, and 3000 back would be before the start of the file. The
  // seek is refused; the next one counts from the end and so does not depend on where this left
  // the handle.
  EXPECT_EQ(fat::SeekFile(f, dos::SeekCurrent, -3000, at), fat::Status::InvalidFunction);
  ASSERT_EQ(fat::SeekFile(f, dos::SeekEnd, -1, at), fat::Status::Ok);
  EXPECT_EQ(at, 2052u);
  char c = 0;
  ASSERT_EQ(fat::ReadFile(image, f, &c, 1, done), fat::Status::Ok);
  EXPECT_EQ(c, 'd');
  ASSERT_EQ(fat::CloseFile(image, f, Now), fat::Status::Ok);
  EXPECT_EQ(ReadAll(image, "PLAIN.TXT"), std::string(2050, '\0') + "end");
  ASSERT_EQ(fat::GetFacts(image, after), fat::Status::Ok);
  // On this disk a cluster is 1024 bytes: the old 3000 bytes took three, and the new 2053 reach
  // just past the second, so they take three as well.
  EXPECT_EQ(after.freeClusters, before.freeClusters);  // three clusters, then three
  // A write of nothing past the end makes the file that long.
  ASSERT_EQ(fat::OpenFile(image, "PLAIN.TXT", true, f), fat::Status::Ok);
  // The gap from 2053 to 5000 must read as 2947 zeros, even where the clusters taken for it held
  // data of a deleted or emptied file.
  ASSERT_EQ(fat::SeekFile(f, dos::SeekStart, 5000, at), fat::Status::Ok);
  ASSERT_EQ(fat::WriteFile(image, f, "", 0, done), fat::Status::Ok);
  ASSERT_EQ(fat::CloseFile(image, f, Now), fat::Status::Ok);
  EXPECT_EQ(ReadAll(image, "PLAIN.TXT"), std::string(2050, '\0') + "end" + std::string(2947, '\0'));
  // A handle opened for reading does not write.
  ASSERT_EQ(fat::OpenFile(image, "PLAIN.TXT", false, f), fat::Status::Ok);
  EXPECT_EQ(fat::WriteFile(image, f, "x", 1, done), fat::Status::AccessDenied);
  ASSERT_EQ(fat::CloseImage(image), fat::Status::Ok);
  ExpectClean(img);

  // An image opened for reading only is write-protected.
  const std::string bytes = ReadHostFile(img);
  std::string error;
  // The image is now opened without write access, and the host file's bytes taken above are
  // compared at the end: not only must each change be refused, nothing may have been written on
  // the way.
  ASSERT_TRUE(fat::OpenImage(img, MediaType::K720, false, image, error));
  EXPECT_EQ(fat::OpenFile(image, "PLAIN.TXT", true, f), fat::Status::WriteProtected);
  EXPECT_EQ(fat::CreateFile(image, "NEW", 0, false, Now, f), fat::Status::WriteProtected);
  EXPECT_EQ(fat::MakeDir(image, "NEW", Now), fat::Status::WriteProtected);
  EXPECT_EQ(fat::Delete(image, "PLAIN.TXT"), fat::Status::WriteProtected);
  EXPECT_EQ(fat::SetAttributes(image, "PLAIN.TXT", 0), fat::Status::WriteProtected);
  EXPECT_EQ(ReadAll(image, "RO.TXT"), "ro");
  ASSERT_EQ(fat::CloseImage(image), fat::Status::Ok);
  EXPECT_EQ(ReadHostFile(img), bytes);
}

// --- Damaged images ---

// A 1.44M disk (one sector a cluster, data from sector 33) that holds
// FILE.DAT in clusters 2-4 and SUB in cluster 5, made here, and spoilt by
// each case.
class Damaged : public ::testing::Test {
 public:
  // 1300 bytes need three clusters of 512, so on an empty disk FILE.DAT gets 2, 3 and 4 and SUB
  // gets 5, the numbers the tests rely on. The disk is checked before the copy is taken, so that
  // later errors come from the damage a test adds. Tests change the copy in bytes_ and must write
  // it back to disk.img for it to count.
  void SetUp() override {
    fat::Image image;
    ASSERT_NO_FATAL_FAILURE(FormatAndOpen(img_, MediaType::M144, image));
    WriteFile(image, "FILE.DAT", Pattern(1300, 7));
    ASSERT_EQ(fat::MakeDir(image, "SUB", Now), fat::Status::Ok);
    ASSERT_EQ(fat::CloseImage(image), fat::Status::Ok);
    ExpectClean(img_);
    bytes_ = ReadHostFile(img_);
  }

  // Sets a FAT entry in both FATs.
  void SetFat(uint16_t cluster, uint16_t value) {
    // The first FAT starts at sector 1 and the second, nine sectors later, at sector 10. Both are
    // changed alike, so the damage is in the chain itself and not in a difference between the
    // copies.
    for (size_t fatStart : {512u, 512u * 10}) {
      // Entries are 12 bits, two in three bytes, so entry n starts at byte n + n / 2. Cluster 4 is
      // at offset 6 and cluster 5 at offset 7, in the middle of which it shares a byte with 4.
      size_t at = fatStart + cluster + cluster / 2;
      uint16_t pair = static_cast<uint8_t>(bytes_[at]) | static_cast<uint8_t>(bytes_[at + 1]) << 8;
      // An odd cluster owns the upper 12 bits of the pair and an even one the lower 12; the other
      // four bits belong to its neighbour and are kept. The value must fit in 12 bits, or for an
      // even cluster it would spill into the next entry.
      pair = (cluster & 1) ? static_cast<uint16_t>((pair & 0xF) | value << 4)
                           : static_cast<uint16_t>((pair & 0xF000) | value);
      bytes_[at] = static_cast<char>(pair);
      bytes_[at + 1] = static_cast<char>(pair >> 8);
    }
  }
  // Root entry 0 is FILE.DAT, entry 1 SUB.
  void SetEntry16(int entry, int field, uint16_t value) {
    // The root follows the boot sector and two FATs of nine sectors, so it starts at sector 19.
    // Field 26 of an entry is its first cluster and field 28 the low half of its size; for SUB's
    // first cluster that gives 9728 + 32 + 26 = 9786. Values are stored low byte first.
    size_t at = 19 * 512 + entry * 32 + field;
    bytes_[at] = static_cast<char>(value);
    bytes_[at + 1] = static_cast<char>(value >> 8);
  }

  // dir_ must be declared before img_, which is built from it. The members are public because the
  // table of the DOS services test spoils the disk through functions outside the class.
  TempDir dir_;
  std::string img_ = dir_ / "disk.img";
  std::string bytes_;
};

// Every operation on the spoilt part gives status; nothing is written past
// the image's end or into its file's length.
void ExpectEveryUse(const std::string& img, fat::Status file, fat::Status sub) {
  // The uses that succeed do change the disk: with file given as Ok, FILE.DAT is deleted and made
  // again. A test that calls this twice must therefore write its image afresh in between.
  const uint64_t size = SizeOf(img);
  fat::Image image;
  std::string error;
  ASSERT_TRUE(fat::OpenImage(img, MediaType::M144, true, image, error)) << error;
  fat::File f;
  std::vector<fat::Entry> entries;
  EXPECT_EQ(fat::OpenFile(image, "FILE.DAT", false, f), file);
  EXPECT_EQ(fat::OpenFile(image, "FILE.DAT", true, f), file);
  EXPECT_EQ(fat::Delete(image, "FILE.DAT"), file);
  EXPECT_EQ(fat::CreateFile(image, "FILE.DAT", 0, false, Now, f), file);
  EXPECT_EQ(fat::List(image, "SUB", entries), sub);
  EXPECT_EQ(fat::CreateFile(image, "SUB\\NEW", 0, false, Now, f), sub);
  EXPECT_EQ(fat::MakeDir(image, "SUB\\NEWDIR", Now), sub);
  // X does not exist, so on a sound SUB the search reaches the end and says FileNotFound. On a
  // spoilt one the damage must be reported instead, since a directory that cannot be read through
  // says nothing about X.
  EXPECT_EQ(fat::LookUp(image, "SUB\\X", f.entry),
            sub == fat::Status::Ok ? fat::Status::FileNotFound : sub);
  EXPECT_EQ(fat::CloseImage(image), fat::Status::Ok);
  EXPECT_EQ(SizeOf(img), size);
}

TEST_F(Damaged, FatChainThatLoops) {
  // The chain becomes 2, 3, 4, 2 and so on without an end. Each use must notice this and stop, not
  // follow it for ever.
  SetFat(4, 2);
  dir_.Write("disk.img", bytes_);
  ExpectEveryUse(img_, fat::Status::Damaged, fat::Status::Ok);
  // 0xFFF marks the end of a chain, which mends FILE.DAT. Then cluster 5 is made to point to
  // itself, the shortest loop, so the damage moves from the file to the directory.
  SetFat(4, 0xFFF);
  SetFat(5, 5);
  dir_.Write("disk.img", bytes_);
  ExpectEveryUse(img_, fat::Status::Ok, fat::Status::Damaged);
}

TEST_F(Damaged, FatChainThatLeavesTheDisk) {
  SetFat(3, 2900);  // the disk's last cluster is 2848
  // 0xFF0 is below the marks for bad and last clusters, which begin at 0xFF7, so it counts as a
  // link. It names cluster 4080, far beyond 2848, and so fails as the file's link to 2900 does.
  SetFat(5, 0xFF0);
  dir_.Write("disk.img", bytes_);
  ExpectEveryUse(img_, fat::Status::SectorNotFound, fat::Status::SectorNotFound);
}

TEST_F(Damaged, FatChainThatRunsIntoAFreeOrBadCluster) {
  // The chain now goes from 2 to 3 and then to 0, the mark of a free cluster. A chain in use
  // cannot lead there, so this is Damaged and not taken as the file's end.
  SetFat(3, 0);
  // SUB ends in a bad cluster: its chain is cut, not its first cluster.
  SetFat(5, 6);
  // 0xFF7 is the mark of a bad cluster. It is above the last cluster too, yet it must be reported
  // as Damaged and not as a link that leaves the disk.
  SetFat(6, 0xFF7);
  dir_.Write("disk.img", bytes_);
  ExpectEveryUse(img_, fat::Status::Damaged, fat::Status::Damaged);
}

TEST_F(Damaged, FileLongerThanItsChain) {
  // 5000 bytes would need ten clusters and the chain has three, 1536 bytes. Only the low half of
  // the size is set; the high half is already 0 for a file this small.
  SetEntry16(0, 28, 5000);
  dir_.Write("disk.img", bytes_);
  fat::Image image;
  std::string error;
  ASSERT_TRUE(fat::OpenImage(img_, MediaType::M144, true, image, error));
  fat::File f;
  EXPECT_EQ(fat::OpenFile(image, "FILE.DAT", false, f), fat::Status::Damaged);
  EXPECT_EQ(fat::OpenFile(image, "FILE.DAT", true, f), fat::Status::Damaged);
  // Its clusters are a sound chain: deleting it mends the disk.
  EXPECT_EQ(fat::Delete(image, "FILE.DAT"), fat::Status::Ok);
  ASSERT_EQ(fat::CloseImage(image), fat::Status::Ok);
  ExpectClean(img_);
}

TEST_F(Damaged, EntryThatPointsPastTheEnd) {
  // Here the first cluster itself is wrong, so the FAT is never reached through a valid number:
  // 3000 and 0xFF5 both lie above 2848 and must be refused before they are used to look anything
  // up.
  SetEntry16(0, 26, 3000);
  SetEntry16(1, 26, 0xFF5);
  dir_.Write("disk.img", bytes_);
  ExpectEveryUse(img_, fat::Status::SectorNotFound, fat::Status::SectorNotFound);
  // A subdirectory entry of cluster 0 is no directory a disk can hold.
  SetEntry16(1, 26, 0);
  // Cluster 0 means the root in a \"..\" entry. In SUB's own entry it must not be read that way,
  // or listing SUB would show the root as its content.
  dir_.Write("disk.img", bytes_);
  fat::Image image;
  std::string error;
  ASSERT_TRUE(fat::OpenImage(img_, MediaType::M144, true, image, error));
  std::vector<fat::Entry> entries;
  EXPECT_EQ(fat::List(image, "SUB", entries), fat::Status::Damaged);
}

TEST_F(Damaged, TruncatedImageFile) {
  // Cut inside FILE.DAT's second cluster (sector 34): the FAT, the root and
  // the first cluster are there.
  dir_.Write("disk.img", bytes_.substr(0, 34 * 512 + 100));
  const uint64_t size = SizeOf(img_);
  fat::Image image;
  std::string error;
  ASSERT_TRUE(fat::OpenImage(img_, MediaType::M144, true, image, error)) << error;
  fat::File f;
  // Opening succeeds even for writing, because it needs the entry and the chain in the FAT, and
  // both lie before the cut. The loss is met by the read or write that touches a missing sector.
  ASSERT_EQ(fat::OpenFile(image, "FILE.DAT", true, f), fat::Status::Ok);
  std::string buffer(1300, '\0');
  uint32_t done = 0;
  ASSERT_EQ(fat::ReadFile(image, f, buffer.data(), 512, done), fat::Status::Ok);
  EXPECT_EQ(buffer.substr(0, 512), Pattern(1300, 7).substr(0, 512));
  // The position is now 512, in cluster 3. Of its sector just 100 bytes remain, and a sector that
  // is partly there counts as not found. The failed read does not move the position, so the write
  // below meets the same sector.
  EXPECT_EQ(fat::ReadFile(image, f, buffer.data(), 512, done), fat::Status::SectorNotFound);
  EXPECT_EQ(fat::WriteFile(image, f, buffer.data(), 512, done), fat::Status::SectorNotFound);
  EXPECT_EQ(done, 0u);
  // A read that runs into the missing end is no short read: nothing moves.
  uint32_t at = 0;
  ASSERT_EQ(fat::SeekFile(f, dos::SeekStart, 0, at), fat::Status::Ok);
  EXPECT_EQ(fat::ReadFile(image, f, buffer.data(), 1300, done), fat::Status::SectorNotFound);
  EXPECT_EQ(done, 0u);
  // A seek of 0 from the current position reports where the handle stands. It is still at the
  // start, although the first of the three clusters could have been read.
  ASSERT_EQ(fat::SeekFile(f, dos::SeekCurrent, 0, at), fat::Status::Ok);
  EXPECT_EQ(at, 0u);
  // The next free cluster lies past the end: a new file gets none of it.
  fat::Facts before, after;
  ASSERT_EQ(fat::GetFacts(image, before), fat::Status::Ok);
  fat::File grown;
  ASSERT_EQ(fat::CreateFile(image, "GROWN", 0, false, Now, grown), fat::Status::Ok);
  EXPECT_EQ(fat::WriteFile(image, grown, buffer.data(), 700, done), fat::Status::SectorNotFound);
  EXPECT_EQ(done, 0u);
  // The cluster tried for the write must not stay with the file. An empty chain and an unchanged
  // free count together show that it was given back.
  EXPECT_TRUE(grown.chain.empty());
  ASSERT_EQ(fat::CloseFile(image, grown, Now), fat::Status::Ok);
  ASSERT_EQ(fat::GetFacts(image, after), fat::Status::Ok);
  EXPECT_EQ(after.freeClusters, before.freeClusters);
  std::vector<fat::Entry> entries;
  // SUB's cluster 5 is sector 36, beyond the cut in sector 34, so its entry is found in the root
  // but its content is not.
  EXPECT_EQ(fat::List(image, "SUB", entries), fat::Status::SectorNotFound);
  EXPECT_EQ(fat::MakeDir(image, "NEW", Now), fat::Status::SectorNotFound);
  ASSERT_EQ(fat::CloseImage(image), fat::Status::Ok);
  EXPECT_EQ(SizeOf(img_), size);

  // Cut inside the FAT: nothing on the disk can be used.
  dir_.Write("disk.img", bytes_.substr(0, 5 * 512));
  // 2560 bytes hold the boot sector and four of the FAT's nine sectors. The boot sector is enough
  // to recognise the disk, so opening works and the error comes from each use after it.
  ASSERT_TRUE(fat::OpenImage(img_, MediaType::M144, true, image, error)) << error;
  fat::Facts facts;
  EXPECT_EQ(fat::GetFacts(image, facts), fat::Status::SectorNotFound);
  EXPECT_EQ(fat::List(image, "", entries), fat::Status::SectorNotFound);
  EXPECT_EQ(fat::CreateFile(image, "NEW", 0, false, Now, f), fat::Status::SectorNotFound);
  ASSERT_EQ(fat::CloseImage(image), fat::Status::Ok);
  EXPECT_EQ(SizeOf(img_), 5u * 512);
}

}  // namespace

namespace {

// The critical errors a run met, answered with Fail.
struct Met {
  // The arguments of one call to the critical error handler, in the order it gets them.
  uint8_t errorClass, drive, code;
};
// The handler is a plain function with no argument for the test's own data, so it leaves its
// record here. It must be emptied before each run.
std::vector<Met> met;
uint8_t FailEach(uint8_t errorClass, uint8_t drive, uint8_t code) {
  met.push_back({errorClass, drive, code});
  // 3 is the answer Fail in DOS's critical error interface: the service gives up and returns an
  // error to its caller.
  return 3;
}

// Stops at the first error and returns it, or Success when all reads went through; a short read
// counts as one. The number of pieces decides how far into FILE.DAT it gets: with two, the second
// read meets cluster 3, which is the one cut in the truncated image. The handle is left open.
uint16_t ReadFile(const char* path, int pieces) {
  uint16_t handle, done;
  uint16_t error = dos::Open(path, dos::OpenRead, handle);
  char buffer[512];
  for (int i = 0; i < pieces && error == dos::Success; ++i) {
    error = dos::Read(handle, buffer, 512, done);
  }
  return error;
}

}  // namespace

// Through the DOS services a damaged disk is the critical error a drive
// gives, for the program's handler: no crash, no hang, nothing written
// past the image.
TEST_F(Damaged, ThroughTheDosServicesIsACriticalError) {
  // One kind of damage and one service that meets it. spoil changes just the copy in bytes_,
  // before the run; service is called inside the run; code and write are what the handler must be
  // told.
  const struct {
    const char* what;
    std::function<void(Damaged&)> spoil;
    std::function<uint16_t()> service;
    uint8_t code;
    bool write;
  } rows[] = {
      {"a chain that loops", [](Damaged& d) { d.SetFat(4, 2); },
       [] { return ReadFile("A:\\FILE.DAT", 1); }, dos::CriticalGeneralFailure, false},
      {"a file longer than its chain", [](Damaged& d) { d.SetEntry16(0, 28, 5000); },
       [] { return ReadFile("A:\\FILE.DAT", 1); }, dos::CriticalGeneralFailure, false},
      {"a chain that leaves the disk", [](Damaged& d) { d.SetFat(5, 2900); },
       [] {
         dos::SearchRecord record;
         return dos::FindFirst("A:\\SUB\\*.*", dos::AttrDirectory, record);
       },
       dos::CriticalSectorNotFound, false},
      {"an entry past the end", [](Damaged& d) { d.SetEntry16(1, 26, 3000); },
       [] {
         uint16_t handle;
         return dos::Create("A:\\SUB\\NEW.TXT", 0, handle);
       },
       dos::CriticalSectorNotFound, false},
      {"a directory on a free cluster", [](Damaged& d) { d.SetFat(5, 0); },
       [] { return dos::MakeDir("A:\\SUB\\NEW"); }, dos::CriticalGeneralFailure, false},
      {"a truncated image", [](Damaged& d) { d.bytes_.resize(34 * 512 + 100); },
       [] { return ReadFile("A:\\FILE.DAT", 2); }, dos::CriticalSectorNotFound, false},
      {"a write into a truncated image",
       [](Damaged& d) { d.bytes_.resize(34 * 512 + 100); },
       [] {
         uint16_t handle, done;
         uint32_t position;
         uint16_t error = dos::Open("A:\\FILE.DAT", dos::OpenReadWrite, handle);
         // Each step runs only if the one before succeeded, so the value returned is the first
         // error. Position 1000 is in the file's second cluster, the one cut off, so the error
         // comes from the write itself.
         if (error == dos::Success) error = dos::Seek(handle, dos::SeekStart, 1000, position);
         if (error == dos::Success) error = dos::Write(handle, "xy", 2, done);
         return error;
       },
       dos::CriticalSectorNotFound, true},
  };
  // Each row starts from the unspoilt bytes. Some rows shorten bytes_, so undoing single changes
  // would not be enough.
  const std::string whole = bytes_;
  for (const auto& row : rows) {
    bytes_ = whole;
    row.spoil(*this);
    dir_.Write("disk.img", bytes_);
    met.clear();
    RunForExitCode(
        [&] {
          dos::SetCriticalErrorHandler(FailEach);
          // The service must report that the handler answered Fail, a code of its own, and not the
          // disk's error, which the handler alone gets to see.
          EXPECT_EQ(row.service(), dos::FailOnInt24) << row.what;
        },
        dos_test::Config(dir_.path(), {{"QARV_DRIVE_A", img_}}));
    // Exactly one call: the error was raised, and after Fail it was not raised again for the same
    // service. This is an ASSERT because met[0] is read below.
    ASSERT_EQ(met.size(), 1u) << row.what;
    EXPECT_EQ(met[0].code, row.code) << row.what;
    EXPECT_EQ(met[0].drive, 0) << row.what;
    // Bit 0 of the error class is 1 for a write and 0 for a read. Creating a file in SUB counts as
    // a read here, because it already fails while the directory is being looked through.
    EXPECT_EQ(met[0].errorClass & 1, row.write ? 1 : 0) << row.what;
    EXPECT_EQ(ReadHostFile(img_).size(), bytes_.size()) << row.what;
  }
  // Without a handler the service fails with 19 + the code.
  bytes_ = whole;
  SetFat(4, 2);
  dir_.Write("disk.img", bytes_);
  // With no handler set, the looped chain's general failure, code 12, comes back as 19 + 12 = 31
  // and not as FailOnInt24.
  RunForExitCode([] { EXPECT_EQ(ReadFile("A:\\FILE.DAT", 1), dos::WriteProtect + 12); },
                 dos_test::Config(dir_.path(), {{"QARV_DRIVE_A", img_}}));
}
