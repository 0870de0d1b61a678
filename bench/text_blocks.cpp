// QARVTXT making the largest block the image size limit allows, in each
// letter style, on a pseudo-terminal: the time from the Enter that accepts
// the output name until the program says the image is made and the screen
// is quiet, against writing the same bytes into a new file in one write, as
// the program writes the image: with plain host calls, and by a small
// ncurses program on the same terminal, timed the same way.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/pty_session.h"

namespace bench {

namespace {

constexpr int TextLines = 420;  // more than the most any style allows
// The whole image in one write: more than any image takes.
constexpr long ImagePiece = 1 << 20;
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

fs::path ImageFile(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto ext = entry.path().extension();
    if (ext == ".img" || ext == ".IMG") return entry.path();
  }
  return {};
}

void RemoveImage(const fs::path& folder) {
  for (fs::path image = ImageFile(folder); !image.empty(); image = ImageFile(folder)) {
    fs::remove(image);
  }
}

// The text chosen in the browser, the style's key, the block from the
// first line to as far as the limit allows, the proposed name taken.
double MakeBlock(const fs::path& folder, const Style& style, std::string& failure) {
  RemoveImage(folder);
  PtySession s;
  if (!StartProgram(s, QARV_QARVTXT, folder, ConverterEnvironment(folder),
                    std::string("QARVTXT, ") + style.name)) {
    return -1;
  }
  auto fail = [&](const std::string& why) {
    failure = why + ":\n" + s.ScreenText();
    return -1.0;
  };
  auto waitFor = [&](const char* text) { return s.ReadUntil([&] { return s.ScreenShows(text); }); };
  if (!waitFor("block    txt")) return fail("no list with the text");
  s.Drain(QuietTime());
  s.Type(KeyEnter);
  if (!waitFor("Select a Font or press")) return fail("no letter styles");
  s.Drain(QuietTime());
  // The starting line, to the size limit (a box says so), the box closed,
  // the ending line.
  for (const std::string& key :
       {std::string(1, style.key), KeyEnter, KeyCtrlEnd, KeyEnter, KeyEnter}) {
    s.Type(key);
    s.Drain(QuietTime());
  }
  if (!waitFor("Press  Enter  to accept this output filename")) return fail("no output name");
  double seconds = s.Respond(
      KeyEnter, [&] { return s.ScreenShows("The Image file has been created"); }, QuietTime());
  if (seconds < 0) return fail("the image was not made");
  s.Type("n");
  s.Drain(QuietTime());
  s.Type(KeyF10);
  if (s.Finish() != 0) return fail("it did not end with code 0");
  if (ImageFile(folder).empty()) return fail("no image file");
  return seconds;
}

double HostWrite(const fs::path& file, uintmax_t bytes) {
  static std::vector<char> image;
  image.assign(static_cast<size_t>(bytes), 'x');
  fs::remove(file);
  auto t0 = Clock::now();
  int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return -1;
  const bool whole = write(out, image.data(), image.size()) == static_cast<ssize_t>(image.size());
  if (close(out) != 0 || !whole) return -1;
  return Seconds(t0, Clock::now());
}

}  // namespace

void TextBlockFigures(Report& report) {
  ScratchFolder folder("text");
  {
    const std::string text = BlockText();
    WriteBytes(folder.path / "BLOCK.TXT", std::vector<uint8_t>(text.begin(), text.end()));
  }
  const fs::path plain = folder.path / "PLAIN.OUT";
  const int rounds = CurrentScale().smoke ? 1 : 3 * CurrentScale().rounds;
  for (const Style& style : Styles) {
    if (CurrentScale().smoke && &style != Styles) break;  // one style shows the way
    const std::string name = std::string("QARVTXT: largest block, ") + style.name + " / host one write";
    std::string failure;
    if (MakeBlock(folder.path, style, failure) < 0) {
      report.Fail(name, failure);
      continue;
    }
    const uintmax_t bytes = fs::file_size(ImageFile(folder.path));
    PtySession reference;
    if (!reference.Start(QARV_PTY_REFERENCE, folder.path.string(), {},
                         {plain.string(), std::to_string(bytes), std::to_string(ImagePiece)}) ||
        !reference.ReadUntil([&] { return reference.ScreenShows("ready"); })) {
      report.Fail(name, "the reference program did not start");
      continue;
    }
    int written = 0;
    auto onTerminal = [&]() -> double {
      fs::remove(plain);
      const std::string wanted = "written " + std::to_string(++written) + " ";
      return reference.Respond(
          "x", [&] { return reference.ScreenShows(wanted); }, QuietTime());
    };
    std::vector<std::vector<double>> t;
    bool ran = RunRounds(rounds,
                         {[&] { return MakeBlock(folder.path, style, failure); },
                          [&] { return HostWrite(plain, bytes); }, onTerminal},
                         t);
    reference.Type("q");
    reference.Finish();
    if (!ran) {
      report.Fail(name, failure.empty() ? "a reference run failed" : failure);
      continue;
    }
    char detail[160];
    std::snprintf(detail, sizeof detail, "%s against %s, %ju B", Milliseconds(Median(t[0])).c_str(),
                  Milliseconds(Median(t[1])).c_str(), bytes);
    report.Add({name, MedianRatio(t[0], t[1]), 2, detail});
    report.Add({"  the same / an ncurses program writing it on the terminal",
                MedianRatio(t[0], t[2]), 0, Milliseconds(Median(t[2])) + " for that program"});
  }
}

}  // namespace bench
