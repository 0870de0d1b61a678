// QARVTXT making the largest block the image size limit allows, in each
// letter style, through the program and the scripted console, against
// writing the same number of bytes through the same DOS services in the
// image writer's pieces of 1,024, each timed from a key press to the
// program's next wait.
#include <cstdio>
#include <string>

#include "bench/figures.h"
#include "platform/bios.h"
#include "platform/console_scripted.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "textimg/driver.h"

namespace bench {

namespace {

constexpr int Runs = 15;  // a block takes well under a millisecond
constexpr int TextLines = 420;  // more than the most any style allows
struct Style {
  const char* name;
  char key;
};
const Style Styles[] = {{"Normal", 'n'}, {"Bold", 'b'}, {"High", 'h'},
                        {"Wide", 'w'},   {"Fat", 'f'},  {"Title", 't'}};

// Lines of 80 characters with words, digits and a tab.
std::string BlockText() {
  const std::string words = "The quick brown fox\tjumps over the lazy dog; 0123456789 ";
  std::string text;
  for (int line = 0; line < TextLines; ++line) {
    std::string row;
    for (size_t i = static_cast<size_t>(line); row.size() < 80; ++i) row += words[i % words.size()];
    text += row + "\r\n";
  }
  return text;
}

platform::MachineConfig TextConfig(const fs::path& folder) {
  platform::MachineConfig config;
  config.hostWorkingDir = folder.string();
  config.environment["QARV_DRIVE_D"] = folder.string();
  config.environment["QARV3COLORS"] = "C,071,071,071,023,023,030,031,112,017,112,079,112";
  config.programName = "QARVTXT.EXE";
  return config;
}

bool Shows(platform::ScriptedConsole& console, const char* text) {
  return platform::ScreenRows(console.machine(), 0, 25).find(text) != std::string::npos;
}

// The text chosen in the browser, the style's key, the block from the
// first line to as far as the limit allows, and the proposed name taken:
// the time from that Enter until the program says the image is made.
double MakeBlock(const fs::path& folder, const Style& style, uintmax_t* imageBytes = nullptr) {
  RemoveByExtension(folder, ".img");
  platform::ScriptedConsole console;
  console.Start(TextConfig(folder), textimg::QarvTxtMain);
  console.Press(key::Enter);
  console.Press(key::ForChar(static_cast<uint8_t>(style.key)));
  console.Press(key::Enter);     // the starting line
  console.Press(key::CtrlEnd);   // stops at the size limit, with a box
  console.Press(key::Enter);     // closes the box
  console.Press(key::Enter);     // the ending line
  if (!Shows(console, "Press  Enter  to accept this output filename")) return -1;
  auto t0 = Clock::now();
  console.Press(key::Enter);
  auto t1 = Clock::now();
  if (!Shows(console, "The Image file has been created")) return -1;
  console.Press(key::ForChar('n'));
  console.Press(key::F10);
  if (!console.Ended() || CountByExtension(folder, ".img") != 1) return -1;
  if (imageBytes) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const auto ext = entry.path().extension();
      if (ext == ".img" || ext == ".IMG") *imageBytes = entry.file_size();
    }
  }
  return Seconds(t0, t1);
}

// The limit, timed the same way as the block: from a key press to the
// program's next wait, writing the bytes into a new file in the image
// writer's pieces of 1,024.
double WritePlain(const fs::path& folder, uintmax_t bytes) {
  RemoveByExtension(folder, ".out");
  platform::ScriptedConsole console;
  bool written = false;
  console.Start(TextConfig(folder), [&] {
    static uint8_t piece[1024];
    bios::ReadKey();
    uint16_t handle = 0, done = 0;
    if (dos::Create("PLAIN.OUT", 0, handle) != dos::Success) return 1;
    for (uintmax_t left = bytes; left > 0; left -= done) {
      auto n = static_cast<uint16_t>(std::min<uintmax_t>(left, sizeof piece));
      if (dos::Write(handle, piece, n, done) != dos::Success || done != n) return 1;
    }
    dos::Close(handle);
    written = true;
    bios::ReadKey();
    return 0;
  });
  auto t0 = Clock::now();
  console.Press(key::Enter);
  auto t1 = Clock::now();
  if (!written) return -1;
  console.Press(key::Enter);
  if (!console.Ended() || console.ExitCode() != 0) return -1;
  return Seconds(t0, t1);
}

}  // namespace

void TextBlockFigures(Report& report) {
  ScratchFolder folder("text");
  {
    const std::string text = BlockText();
    WriteBytes(folder.path / "BLOCK.TXT", std::vector<uint8_t>(text.begin(), text.end()));
  }
  uintmax_t largest = 0;
  const Style* largestStyle = nullptr;
  for (const Style& style : Styles) {
    const std::string name = std::string("QARVTXT: largest block, ") + style.name + " / plain write";
    uintmax_t bytes = 0;
    if (MakeBlock(folder.path, style, &bytes) < 0) {
      report.Fail(name, "the image was not made");
      continue;
    }
    Comparison c = Compare(
        Runs, [&] { return MakeBlock(folder.path, style); },
        [&] { return WritePlain(folder.path, bytes); });
    if (!c.ok) {
      report.Fail(name, "a run failed");
      continue;
    }
    char detail[160];
    std::snprintf(detail, sizeof detail, "%.3f ms against %.3f ms, %ju B", c.program * 1e3,
                  c.limit * 1e3, bytes);
    report.Add({name, c.Ratio(), 2, detail});
    if (bytes > largest) {
      largest = bytes;
      largestStyle = &style;
    }
  }
  if (!largestStyle) return;
  long peak = PeakMemoryKiB("qarvtxt-block", folder.path.string() + "|" + largestStyle->key);
  if (peak < 0) {
    report.Fail("QARVTXT: peak memory, largest block", "the child failed");
    return;
  }
  report.Add({std::string("QARVTXT: peak memory, largest block (") + largestStyle->name + ")",
              static_cast<double>(peak) / 1024, 0, "MiB"});
}

void RegisterTextPeakCases() {
  RegisterPeakCase("qarvtxt-block", [](const std::string& arg) {
    size_t bar = arg.rfind('|');
    if (bar == std::string::npos || bar + 1 >= arg.size()) return 2;
    for (const Style& style : Styles) {
      if (style.key == arg[bar + 1]) return MakeBlock(arg.substr(0, bar), style) < 0 ? 1 : 0;
    }
    return 2;
  });
}

}  // namespace bench
