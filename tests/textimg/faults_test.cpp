// Bad texts and failing disks against the whole QARVTXT, one table: what the
// user sees, and what holds on disk afterwards. The text is never changed,
// an existing image is replaced only after Y, an image left on disk is
// whole, and "The Image file has been created" only follows a whole image.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/keys.h"
#include "tests/support/host_faults.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_expect.h"
#include "textimg/driver.h"
#include "tools/inspect_image.h"

namespace {

namespace fs = std::filesystem;
using platform::KeyCode;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

const char Created[] = "The Image file has been created";

// QARVTXT in D:\ with the text t.txt; drive A: over a folder of its own.
struct TextRun : testing_support::ConverterRun {
  fs::path floppy = testing_support::TestConfig().hostWorkingDir;  // A:

  TextRun() : ConverterRun("QARVTXT.EXE") { keepScreens = true; }
  void Floppy(const std::string& options) {
    config.environment["QARV_DRIVE_A"] = options + floppy.string();
  }
  // Every message box closed with Enter.
  void CloseMessages() {
    while (!console.Ended() && Shows("to continue.")) Press(key::Enter);
  }
  // Enter on t.txt, style n, the first line as the block, up to the name.
  void Block() {
    Press(key::Enter);
    CloseMessages();
    Press('n');
    Press(key::Enter);
    Press(key::Enter);
  }
  // The proposed name replaced by path.
  void Name(const std::string& path) {
    for (int i = 0; i < 4; ++i) Press(key::Backspace);
    for (char c : path) Press(c);
  }
  // Back to the browser from wherever the work on the file stands, and F10.
  void Leave() {
    for (int i = 0; i < 8 && !console.Ended(); ++i) {
      if (Shows("to continue.")) {
        Press(key::Enter);
      } else if (Shows("Process another block (y/n)")) {
        Press('n');
      } else if (Shows("F10  to quit QARVTXT")) {
        Press(key::F10);
      } else {
        Press(key::Esc);
      }
    }
  }
};

// What an image file must be after the run.
enum Output { Absent, Whole, Kept };

struct Case {
  const char* what;
  std::string text;                     // t.txt
  std::function<void(TextRun&)> prepare;  // before the start; may be empty
  std::function<void(TextRun&)> session;  // the keys, up to the end
  std::vector<const char*> shown;       // in this order
  const char* image;                    // the host path of the image, in its folder
  Output output;
  const char* rows = "";  // a whole image's rows as text
  int exitCode = 0;
};

void IntoD(TextRun& run) {
  run.Block();
  run.Press(key::Enter);
  run.Leave();
}
std::function<void(TextRun&)> Into(const std::string& path) {
  return [path](TextRun& run) {
    run.Block();
    run.Name(path);
    run.Press(key::Enter);
    run.Leave();
  };
}
// The name accepted, the file exists; answer is the reply to the question.
std::function<void(TextRun&)> Overwrite(KeyCode answer) {
  return [answer](TextRun& run) {
    run.Block();
    run.Press(key::Enter);
    EXPECT_TRUE(run.Shows("This File Exists OverWrite (y/n)"));
    run.Press(answer);
    run.Leave();
  };
}
void OldImage(TextRun& run) { WriteFile(run.dir / "t.img", "old"); }
// Room for one cluster of 1 KB on a 360K floppy.
void NearlyFull(TextRun& run) {
  run.Floppy("360k:");
  WriteFile(run.floppy / "fill.dat", std::string(353 * 1024, 'f'));
}
// A: has its disk at the start, and none by the time the name is given.
void DiskTakenOut(TextRun& run) {
  run.Block();
  run.Name("a:\\x");
  fs::remove_all(run.floppy);
  run.Press(key::Enter);
}

std::string Lines(size_t bytes) {
  std::string text = "ab\n";
  while (text.size() + 8 <= bytes) text += "0123456\n";
  text += std::string(bytes - text.size() - 1, 'z') + "\n";
  return text;
}

// The image as the row says it must be, and no other image in either
// folder.
void ExpectImage(const Case& c, const TextRun& run, const fs::path& image,
                 const std::string& before) {
  switch (c.output) {
    case Absent: EXPECT_FALSE(fs::exists(image)); break;
    case Kept: EXPECT_EQ(ReadFile(image), before); break;
    case Whole: {
      EXPECT_TRUE(fs::exists(image));
      const std::string bytes = ReadFile(image);
      const tools::ImageInspection got =
          tools::InspectImage(std::vector<uint8_t>(bytes.begin(), bytes.end()));
      EXPECT_TRUE(got.wellFormed) << got.fault;
      EXPECT_EQ(tools::ImageText(got), c.rows);
      break;
    }
  }
  for (const fs::path& folder : {run.dir, run.floppy}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      if (e.path().extension() == ".img" || e.path().extension() == ".IMG") {
        EXPECT_EQ(e.path(), image);
      }
    }
  }
}

// One row: prepared, run, and checked against what it says and against
// what always holds (the text and the floppy's filler unchanged).
void RunAndCheck(const Case& c) {
  TextRun run;
  WriteFile(run.dir / "t.txt", c.text);
  if (c.prepare) c.prepare(run);
  const fs::path image = (std::string(c.image) == "X.img" ? run.floppy : run.dir) / c.image;
  const std::string before = fs::exists(image) ? ReadFile(image) : "";
  const std::string fill = ReadFile(run.floppy / "fill.dat");
  run.console.Start(run.config, textimg::QarvTxtMain);
  c.session(run);
  EXPECT_TRUE(run.console.Ended()) << run.Screen();
  EXPECT_EQ(run.console.ExitCode(), c.exitCode);

  run.ExpectShownInOrder(c.shown);
  if (c.output != Whole) {
    EXPECT_EQ(run.seen.find(Created), std::string::npos);
  }
  EXPECT_EQ(ReadFile(run.dir / "t.txt"), c.text) << "the text changed";
  EXPECT_EQ(ReadFile(run.floppy / "fill.dat"), fill);
  ExpectImage(c, run, image, before);
}

TEST(QarvtxtFaults, BadTextsAndFailingDisks) {
  // A blank row 3 wide and more, so that its image does not fit 1 KB.
  const std::string wide = std::string(600, 'w') + "\n";
  const Case cases[] = {
      {"a text", "ab\n", nullptr, IntoD, {Created}, "t.img", Whole, "ab\n"},
      {"an empty text", "", nullptr, IntoD,
       {" Error #6 ", "This file is of an illegal file size, command canceled."}, "t.img", Absent},
      {"65,520 bytes, at the limit", Lines(65520), nullptr, IntoD, {Created}, "t.img", Whole,
       "ab\n"},
      {"65,521 bytes: cut, with a warning", Lines(65521), nullptr, IntoD,
       {"This file exceeds the buffer, data will be truncated.", Created}, "t.img", Whole, "ab\n"},
      {"the last line without its line end loses its last byte", "ab", nullptr, IntoD, {Created},
       "t.img", Whole, "a\n"},
      {"bytes above 0x9E are taken", "\xFE\xB0\n", nullptr, IntoD, {Created}, "t.img", Whole,
       "??\n"},
      {"a floppy with no room for the image", wide, NearlyFull, Into("a:\\x"),
       {"The Image file could not be written, the disk may be full.",
        "The incomplete file has been removed."},
       "X.img", Absent},
      {"a path to no folder", "ab\n", nullptr, Into("d:\\nowhere\\x"),
       {"We could not open this file, it was invalid."}, "nowhere", Absent},
      {"a write-protected floppy: Retry asks again, Abort ends the program", "ab\n",
       [](TextRun& run) { run.Floppy("ro:"); },
       [](TextRun& run) {
         run.Block();
         run.Name("a:\\x");
         run.Press(key::Enter);
         run.Press('r');
         run.Press('a');
       },
       {"Write-protected disk. Drive A:", "Write-protected disk. Drive A:"}, "X.img", Absent, "",
       dos::AbortExitCode},
      {"no disk in A:, Retry once it is in", "ab\n", [](TextRun& run) { run.Floppy(""); },
       [](TextRun& run) {
         DiskTakenOut(run);
         fs::create_directories(run.floppy);
         run.Press('R');
         run.Leave();
       },
       {"Drive not ready. Drive A:", Created}, "X.img", Whole, "ab\n"},
      {"no disk in A:, Abort", "ab\n", [](TextRun& run) { run.Floppy(""); },
       [](TextRun& run) {
         DiskTakenOut(run);
         run.Press('A');
       },
       {"Drive not ready. Drive A:"}, "X.img", Absent, "", dos::AbortExitCode},
      {"an existing image and N: it is kept", "ab\n", OldImage, Overwrite(key::ForChar('n')),
       {"This File Exists OverWrite (y/n)"}, "t.img", Kept},
      {"an existing image and Esc: it is kept", "ab\n", OldImage, Overwrite(key::Esc),
       {"This File Exists OverWrite (y/n)"}, "t.img", Kept},
      {"an existing image and Y: it is replaced", "ab\n", OldImage, Overwrite(key::ForChar('y')),
       {"This File Exists OverWrite (y/n)", Created}, "t.img", Whole, "ab\n"},
      // The image written anew does not reach the disk whole: the old one
      // stays as it was, and the incomplete one is gone.
      {"an existing image and Y on a disk that fills: the old one stays", wide, OldImage,
       [](TextRun& run) {
         testing_support::HostFaults faults;
         faults.FillAfter(100);
         run.Block();
         run.Press(key::Enter);
         run.Press(key::ForChar('y'));
         EXPECT_TRUE(run.Shows("The incomplete file has been removed.")) << run.Screen();
         run.Press(key::Enter);
         run.Leave();
       },
       {"This File Exists OverWrite (y/n)",
        "The Image file could not be written, the disk may be full."},
       "t.img", Kept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunAndCheck(c);
  }
}

}  // namespace
