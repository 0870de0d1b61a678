// qarvconvert run as a user runs it, its outputs held against what Cht2Qcd
// and QARVTXT write for the same charts and blocks in whole in-process runs.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chartconv/driver.h"
#include "platform/pc/keys.h"
#include "tests/support/program_run.h"
#include "textimg/driver.h"
#include "tools/chartmake.h"
#include "tools/host_tree.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Bytes = std::vector<uint8_t>;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct ToolRun {
  int rc = -1;
  std::string out, err;
};

// qarvconvert with args in folder, input on its standard input; with
// unprivileged, as nobody where the test runs as root.
ToolRun Convert(const std::vector<std::string>& args, const fs::path& folder,
                const std::string& input = "", bool unprivileged = false) {
  const fs::path out = folder / ".run-out", err = folder / ".run-err", in = folder / ".run-in";
  Write(in, input);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(120);
    if (unprivileged && geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
          setuid(nobody->pw_uid) != 0) {
        _exit(121);
      }
    }
    if (!freopen(in.c_str(), "rb", stdin) || !freopen(out.c_str(), "wb", stdout) ||
        !freopen(err.c_str(), "wb", stderr)) {
      _exit(122);
    }
    std::vector<char*> argv{const_cast<char*>(QARV_QARVCONVERT)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QARV_QARVCONVERT, argv.data());
    _exit(123);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ToolRun r;
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Read(out);
  r.err = Read(err);
  fs::remove(out);
  fs::remove(err);
  fs::remove(in);
  return r;
}

// The files of a folder tree below root, relative, sorted, with no run files.
std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    if (rel.rfind(".run-", 0) != 0) names.push_back(rel + (e.is_directory() ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A legacy chart of random size and cells: run words and cells mixed, some
// cut short, some with words or an odd byte after the last cell.
Bytes RandomChart(std::mt19937& rng) {
  std::uniform_int_distribution<int> columns(1, 80), glyph(0, 5), runLength(0, 40), coin(0, 9);
  const int c = columns(rng);
  const int r = std::uniform_int_distribution<int>(1, std::min(300, 24000 / c))(rng);
  const uint16_t glyphs[] = {0x20, 0xC4, 0xB3, 'A', 0x0720, 0x7FFF};
  std::vector<uint16_t> words{static_cast<uint16_t>(c), static_cast<uint16_t>(r)};
  int left = c * r;
  if (coin(rng) == 0) left /= 2;  // a short chart
  while (left > 0) {
    if (coin(rng) < 3) {
      const int n = runLength(rng);
      words.push_back(static_cast<uint16_t>(0x8000 | n));
      left -= n;
    } else {
      words.push_back(glyphs[glyph(rng)]);
      --left;
    }
  }
  if (coin(rng) == 0) words.push_back('Z');
  Bytes bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  if (coin(rng) == 0) bytes.push_back(7);
  return bytes;
}

// Cht2Qcd on its folder: every chart selected and converted, each warning
// and error box closed.
void RunCht2Qcd(testing_support::ConverterRun& run) {
  run.Start(chartconv::Cht2QcdMain);
  run.Press(key::ForChar('+'));
  run.Press(key::ForChar('y'));
  run.Press(key::Enter);
  for (int guard = 0; guard < 1000 && (run.Shows("more to go") || run.Shows("Error #")); ++guard) {
    run.Press(key::Enter);
  }
  run.Press(key::F10);
  run.ExpectEnd(0);
}

TEST(QarvConvertChart, WritesWhatCht2QcdWritesForTheSamplesAndRandomCharts) {
  testing_support::ConverterRun program("CHT2QCD.EXE"), other("X.EXE");
  const fs::path tool = other.dir;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(QARV_SAMPLE_CHARTS)) {
    if (e.path().extension() != ".cht") continue;
    names.push_back(e.path().filename().string());
    fs::copy_file(e.path(), program.dir / names.back());
  }
  std::mt19937 rng(31);
  for (int i = 0; i < 40; ++i) {
    names.push_back("r" + std::to_string(i) + ".cht");
    Write(program.dir / names.back(), Str(RandomChart(rng)));
  }
  fs::create_directories(tool);
  for (const std::string& n : names) fs::copy_file(program.dir / n, tool / n);
  RunCht2Qcd(program);

  const ToolRun r = Convert({"chart", "-j", "4", "."}, tool);
  EXPECT_EQ(r.rc, 1) << r.err;  // broken.cht
  int compared = 0;
  for (const std::string& n : names) {
    const std::string qcd = n.substr(0, n.size() - 4) + ".qcd";
    SCOPED_TRACE(qcd);
    EXPECT_EQ(fs::exists(program.dir / qcd), fs::exists(tool / qcd));
    if (!fs::exists(program.dir / qcd)) continue;
    EXPECT_EQ(Read(program.dir / qcd), Read(tool / qcd));
    ++compared;
  }
  EXPECT_GE(compared, 40);
  EXPECT_NE(r.err.find("qarvconvert: broken.cht: Invalid flow chart, not converted"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("qarvconvert: partial.cht: warning: The chart was not as big as it should "
                       "have been: 240 cells missing, written blank\n"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("qarvconvert: empty.cht: passed over: the file is empty\n"),
            std::string::npos) << r.err;
}

// QARVTXT on a folder holding text alone: lines first to last (from 1) in
// the style of letter, written as name.img.
std::string QarvtxtImage(const std::string& name, const std::string& text, char letter, int first,
                         int last) {
  testing_support::ConverterRun run("QARVTXT.EXE");
  Write(run.dir / name, text);
  run.Start(textimg::QarvTxtMain);
  run.Press(key::Enter);
  run.Press(letter);
  EXPECT_TRUE(run.Shows("Move the cursor to starting line")) << run.Screen();
  run.Repeat(key::Down, first - 1);
  run.Press(key::Enter);
  run.Repeat(key::Down, last - first);
  run.Press(key::Enter);
  EXPECT_TRUE(run.Shows("Press  Enter  to accept this output filename")) << run.Screen();
  run.Press(key::Enter);
  EXPECT_TRUE(run.Shows("The Image file has been created")) << run.Screen();
  run.Press('n');
  run.Press(key::F10);
  run.ExpectEnd(0);
  const fs::path image = run.dir / (name.substr(0, name.find('.')) + ".img");
  return Read(image);
}

int LineCount(const std::string& text) {
  int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return text.empty() || text.back() == '\n' ? lines : lines + 1;
}

TEST(QarvConvertText, WritesWhatQarvtxtWritesForTheSamplesAndRandomTexts) {
  struct Case {
    std::string name, text;
    char letter;
    int first, last;
  };
  std::vector<Case> cases;
  const char letters[] = "nbhwft";
  int k = 0;
  for (const char* sample : {"note.txt", "wordfreq.c", "accents.txt", "accents.dos"}) {
    const std::string text = Read(fs::path(QARV_SAMPLE_TEXTS) / sample);
    cases.push_back({sample, text, letters[k++ % 6], 1, LineCount(text)});
  }
  std::mt19937 rng(7);
  const std::string pieces[] = {"a", "Zz ", "\t", "\r", "\x82", "\xC4\xC4", "\x1A", "\xE2\x86\x92", " "};
  std::uniform_int_distribution<int> piece(0, std::size(pieces) - 1), count(1, 30), lines(2, 25);
  for (int i = 0; i < 12; ++i) {
    std::string text;
    const int n = lines(rng);
    for (int l = 0; l < n; ++l) {
      // Every line begins with a letter: an empty start line is refused.
      text += "x";
      for (int p = count(rng); p > 0; --p) text += pieces[piece(rng)];
      text += l % 3 == 0 ? "\r\n" : "\n";
    }
    const int first = std::uniform_int_distribution<int>(1, n)(rng);
    const int last = std::uniform_int_distribution<int>(first, n)(rng);
    cases.push_back({i % 2 ? "r" + std::to_string(i) + ".c" : "r" + std::to_string(i) + ".txt",
                     text, letters[i % 6], first, last});
  }
  testing_support::ConverterRun scratch("QARVTXT.EXE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " style " + c.letter + " lines " + std::to_string(c.first) + "-" +
                 std::to_string(c.last));
    const std::string program = QarvtxtImage(c.name, c.text, c.letter, c.first, c.last);
    Write(scratch.dir / c.name, c.text);
    const ToolRun r = Convert({"text", "-q", "-f", "--style", std::string(1, c.letter), "--lines",
                               std::to_string(c.first) + "-" + std::to_string(c.last), "-o",
                               "out.img", c.name},
                              scratch.dir);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_FALSE(program.empty());
    EXPECT_EQ(program, Read(scratch.dir / "out.img"));
  }
}

// The limits QARVTXT keeps, as one line each; --tab and style names.
TEST(QarvConvertText, KeepsQarvtxtsLimitsWithAClearMessage) {
  testing_support::ConverterRun scratch("QARVTXT.EXE");
  std::string tall;
  for (int i = 0; i < 410; ++i) tall += std::string(80, 'x') + "\n";
  Write(scratch.dir / "tall.txt", tall);
  Write(scratch.dir / "wide.txt", "a\n" + std::string(8192, 'w') + "\n");
  Write(scratch.dir / "empty.txt", "");
  struct Case {
    std::vector<std::string> args;
    int rc;
    std::string err;
  };
  const Case cases[] = {
      {{"text", "tall.txt"}, 1,
       "qarvconvert: tall.txt: not converted: lines 1-410: You have attempted to exceed Qarvel 3's "
       "maximum buffer size: 410 lines of 80 columns in the Normal style; You can translate 409 "
       "lines\n"},
      {{"text", "--lines", "2-409", "tall.txt"}, 0, ""},
      {{"text", "--style", "title", "wide.txt"}, 1,
       "qarvconvert: wide.txt: not converted: line 2 is 8192 columns wide, too wide for one image "
       "line in the Title style (at most 8191 columns)\n"},
      {{"text", "--style", "F", "--lines", "1", "wide.txt"}, 0, ""},
      {{"text", "--lines", "3-", "wide.txt"}, 1,
       "qarvconvert: wide.txt: not converted: line 3 is past the end: the text has 2 lines\n"},
      {{"text", "empty.txt"}, 1,
       "qarvconvert: empty.txt: not converted: the file is empty (This file is of an illegal file "
       "size)\n"},
      {{"text", "--style", "italic", "wide.txt"}, 2,
       "qarvconvert: unknown style 'italic' (normal, bold, high, wide, fat, title or N, B, H, W, F, "
       "T)\nTry 'qarvconvert --help'.\n"},
      {{"text", "--tab", "10", "wide.txt"}, 2,
       "qarvconvert: --tab takes a width of 2 to 9: '10'\nTry 'qarvconvert --help'.\n"},
      {{"text", "-o", "one.img", "wide.txt", "tall.txt"}, 2,
       "qarvconvert: with several texts -o names a folder, and one.img is none\n"
       "Try 'qarvconvert --help'.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {"-q", "-f"});
    SCOPED_TRACE(args[args.size() - 1] + " " + args[3]);
    const ToolRun r = Convert(args, scratch.dir);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.err, c.err);
  }
  // A tab width of 2 in place of the 4 of a C source: the image is narrower.
  Write(scratch.dir / "t.c", "\tx\n");
  ASSERT_EQ(Convert({"text", "-q", "-o", "four.img", "t.c"}, scratch.dir).rc, 0);
  ASSERT_EQ(Convert({"text", "-q", "--tab", "2", "-o", "two.img", "t.c"}, scratch.dir).rc, 0);
  EXPECT_EQ(Read(scratch.dir / "four.img").substr(0, 2), std::string("\x05\x00", 2));
  EXPECT_EQ(Read(scratch.dir / "two.img").substr(0, 2), std::string("\x03\x00", 2));
}

std::string ChartBytes(const char* drawing) {
  tools::DrawnChart chart;
  std::string error;
  EXPECT_TRUE(tools::ChartFromText(drawing, 0, chart, error)) << error;
  return Str(tools::EncodeLegacyChart(chart.columns, chart.rows, chart.cells));
}

const char Box[] = "┌──┐\n│A │\n└──┘\n";

// Exit codes, existing outputs and the command line, one case a row.
TEST(QarvConvertChart, ExitCodesSayWhetherEveryFileWasConverted) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int rc;
    std::string err;  // "" for anything
  };
  const Case cases[] = {
      {"all converted", {"chart", "good"}, 0, "qarvconvert: 2 converted, 0 skipped, 0 failed\n"},
      {"an output exists", {"chart", "-q", "good", "done"}, 1,
       "qarvconvert: done/a.cht: not converted: done/a.qcd exists (--force replaces it, "
       "--skip-existing passes over it)\n"},
      {"skipped is no failure", {"chart", "-n", "done"}, 0,
       "qarvconvert: done/a.cht: skipped: done/a.qcd exists\n"
       "qarvconvert: 0 converted, 1 skipped, 0 failed\n"},
      {"forced", {"chart", "-f", "-q", "done", "good"}, 0, ""},
      {"an output under -o exists", {"chart", "-q", "-o", "outs", "done"}, 1,
       "qarvconvert: done/a.cht: not converted: outs/a.qcd exists (--force replaces it, "
       "--skip-existing passes over it)\n"},
      {"no such path", {"chart", "-q", "none.cht", "good"}, 1,
       "qarvconvert: none.cht: No such file or directory\n"},
      {"no chart", {"chart", "-q", "bad"}, 1,
       "qarvconvert: bad/x.cht: Invalid flow chart, not converted: its header gives 25928 columns "
       "x 27756 rows; a chart holds 1 to 24000 cells in at most 300 rows\n"},
      {"a folder given to text", {"text", "-q", "good"}, 1,
       "qarvconvert: good: a folder (qarvconvert text converts files)\n"},
      {"no path", {"chart"}, 2, "qarvconvert: no chart or folder given\nTry 'qarvconvert --help'.\n"},
      {"unknown option", {"chart", "-x", "good"}, 2,
       "qarvconvert: unknown option '-x'\nTry 'qarvconvert --help'.\n"},
      {"a text option", {"chart", "--style", "bold", "good"}, 2,
       "qarvconvert: option '--style' is for qarvconvert text only\nTry 'qarvconvert --help'.\n"},
      {"no value", {"chart", "good", "--jobs"}, 2,
       "qarvconvert: option '--jobs' needs a value\nTry 'qarvconvert --help'.\n"},
      {"bad jobs", {"chart", "-j", "0", "good"}, 2,
       "qarvconvert: --jobs takes a number of 1 to 1024: '0'\nTry 'qarvconvert --help'.\n"},
      {"unknown command", {"charts", "good"}, 2,
       "qarvconvert: unknown command 'charts' (chart or text)\nTry 'qarvconvert --help'.\n"},
      {"force and skip", {"chart", "-f", "-n", "good"}, 2,
       "qarvconvert: --force and --skip-existing exclude each other\nTry 'qarvconvert --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::ConverterRun scratch("X.EXE");
    Write(scratch.dir / "good/a.cht", ChartBytes(Box));
    Write(scratch.dir / "good/b.CHT", ChartBytes(Box));
    Write(scratch.dir / "good/notes.txt", "not a chart by its name\n");
    Write(scratch.dir / "done/a.cht", ChartBytes(Box));
    Write(scratch.dir / "done/a.qcd", "old");
    Write(scratch.dir / "outs/a.qcd", "old");
    Write(scratch.dir / "bad/x.cht", "Hello, world\n");
    const ToolRun r = Convert(c.args, scratch.dir);
    EXPECT_EQ(r.rc, c.rc) << r.err;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(r.out, "");
    // Replaced only when forced, and then by the whole chart.
    const std::string done = Read(scratch.dir / "done/a.qcd");
    const bool forced = std::string(c.what) == "forced";
    EXPECT_EQ(done == "old", !forced);
    if (forced) {
      EXPECT_EQ(done, Read(scratch.dir / "good/a.qcd"));
    }
    EXPECT_EQ(Read(scratch.dir / "outs/a.qcd"), "old");
  }
}

// Names with blanks, newlines and letters beyond ASCII through --null, and
// the tree's shape under -o; links beneath a folder only with --follow.
TEST(QarvConvertChart, TakesNulSeparatedNamesAndKeepsTheTreeUnderOutput) {
  testing_support::ConverterRun scratch("X.EXE");
  const std::string chart = ChartBytes(Box);
  Write(scratch.dir / "in/Ünïcødé chart.cht", chart);
  Write(scratch.dir / "in/sub/line\nbreak.cht", chart);
  Write(scratch.dir / "in/sub/deeper/plain.cht", chart);
  Write(scratch.dir / "elsewhere/outside.cht", chart);
  fs::create_symlink("../elsewhere/outside.cht", scratch.dir / "in/link.cht");
  fs::create_symlink("../elsewhere", scratch.dir / "in/linked");

  const ToolRun listed = Convert({"chart", "--null", "--files-from", "-", "-o", "out"}, scratch.dir,
                                 "in/Ünïcødé chart.cht\0in/sub/line\nbreak.cht\0"s);
  EXPECT_EQ(listed.rc, 0) << listed.err;
  EXPECT_EQ(Tree(scratch.dir / "out"),
            (std::vector<std::string>{"in/", "in/sub/", "in/sub/line\nbreak.qcd",
                                      "in/Ünïcødé chart.qcd"}));
  EXPECT_EQ(Read(scratch.dir / "out/in/Ünïcødé chart.qcd").substr(4, 7), "QARCHT3");

  const ToolRun walked = Convert({"chart", "-r", "-o", "tree", "in"}, scratch.dir);
  EXPECT_EQ(walked.rc, 0) << walked.err;
  EXPECT_EQ(Tree(scratch.dir / "tree"),
            (std::vector<std::string>{"sub/", "sub/deeper/", "sub/deeper/plain.qcd",
                                      "sub/line\nbreak.qcd", "Ünïcødé chart.qcd"}));
  const ToolRun followed = Convert({"chart", "-r", "-L", "-q", "-o", "followed", "in"}, scratch.dir);
  EXPECT_EQ(followed.rc, 0) << followed.err;
  EXPECT_TRUE(fs::exists(scratch.dir / "followed/link.qcd"));
  EXPECT_TRUE(fs::exists(scratch.dir / "followed/linked/outside.qcd"));
  // Given as a file, a link beneath nothing is the user's own: followed.
  EXPECT_EQ(Convert({"chart", "-q", "in/link.cht"}, scratch.dir).rc, 0);
}

// Things that are no chart: text named .cht, a FIFO (read neither blocks nor
// hangs the run), a folder named .cht.
TEST(QarvConvertChart, PassesOverWhatIsNoRegularFileAndRefusesWhatIsNoChart) {
  testing_support::ConverterRun scratch("X.EXE");
  Write(scratch.dir / "in/a.cht", ChartBytes(Box));
  Write(scratch.dir / "in/text.cht", "x");
  ASSERT_EQ(mkfifo((scratch.dir / "in/pipe.cht").c_str(), 0644), 0);
  const ToolRun r = Convert({"chart", "-q", "in", "in/pipe.cht"}, scratch.dir);
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err,
            "qarvconvert: in/text.cht: Invalid flow chart, not converted: the file is too short for "
            "a header\n"
            "qarvconvert: in/pipe.cht: not converted: not a regular file\n");
  EXPECT_EQ(Tree(scratch.dir / "in"),
            (std::vector<std::string>{"a.cht", "a.qcd", "pipe.cht", "text.cht"}));
}

// An output made by someone else after the run listed its folder: the run
// is held between the two by its own messages (-v) filling a pipe nobody
// reads yet. Without --force the new file stays; with it, it is replaced
// by the whole chart.
TEST(QarvConvertChart, AnOutputThatAppearsAfterTheListingIsLeftAloneUnlessForced) {
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "forced" : "not forced");
    testing_support::ConverterRun scratch("X.EXE");
    const std::string chart = ChartBytes(Box);
    for (int i = 0; i < 300; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "c%03d.cht", i);
      Write(scratch.dir / "in" / name, chart);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(scratch.dir.c_str()) != 0 || dup2(fds[1], STDERR_FILENO) < 0) _exit(120);
      close(fds[0]);
      std::vector<const char*> argv{QARV_QARVCONVERT, "chart", "-v", "-j", "1", "in"};
      if (force) argv.insert(argv.begin() + 2, "-f");
      argv.push_back(nullptr);
      execv(QARV_QARVCONVERT, const_cast<char**>(argv.data()));
      _exit(123);
    }
    close(fds[1]);
    // A line is about 40 bytes: the pipe is full after about 100 files.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int queued = 0; queued < 4096 - 100;) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run never filled the pipe";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_EQ(ioctl(fds[0], FIONREAD, &queued), 0);
    }
    const fs::path last = scratch.dir / "in/c299.qcd";
    ASSERT_FALSE(fs::exists(last));
    Write(last, "theirs");
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
      seen.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), force ? 0 : 1) << seen;
    const std::string refused =
        "qarvconvert: in/c299.cht: not converted: in/c299.qcd exists (--force replaces it, "
        "--skip-existing passes over it)\n";
    EXPECT_EQ(seen.find(refused) != std::string::npos, !force) << seen;
    EXPECT_NE(seen.find(force ? "qarvconvert: 300 converted, 0 skipped, 0 failed\n"
                              : "qarvconvert: 299 converted, 0 skipped, 1 failed\n"),
              std::string::npos)
        << seen;
    EXPECT_EQ(Read(last), force ? Read(scratch.dir / "in/c000.qcd") : "theirs");
    EXPECT_EQ(Tree(scratch.dir / "in").size(), 600u);
  }
}

// Nothing half-written and nothing left behind where the folder refuses.
TEST(QarvConvertChart, AReadOnlyOutputFolderFailsEveryFileAndLeavesNothing) {
  testing_support::ConverterRun scratch("X.EXE");
  fs::permissions(scratch.dir, fs::perms::all);
  Write(scratch.dir / "in/a.cht", ChartBytes(Box));
  Write(scratch.dir / "in/b.cht", ChartBytes(Box));
  fs::create_directories(scratch.dir / "ro");
  fs::permissions(scratch.dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                          fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  const ToolRun r = Convert({"chart", "-o", "ro", "in"}, scratch.dir, "", true);
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err,
            "qarvconvert: in/a.cht: not converted: cannot write a.qcd: Permission denied\n"
            "qarvconvert: in/b.cht: not converted: cannot write b.qcd: Permission denied\n"
            "qarvconvert: 0 converted, 0 skipped, 2 failed\n");
  EXPECT_TRUE(fs::is_empty(scratch.dir / "ro"));
}

// Messages in the files' order whatever finished first; the same outputs.
TEST(QarvConvertChart, JobsKeepTheMessagesInTheFilesOrder) {
  testing_support::ConverterRun scratch("X.EXE");
  std::mt19937 rng(5);
  // Enough files that each worker takes runs of several.
  for (int i = 0; i < 600; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "c%03d.cht", i);
    Write(scratch.dir / "one" / name, i % 7 == 3 ? "bad" : Str(RandomChart(rng)));
  }
  fs::copy(scratch.dir / "one", scratch.dir / "eight");
  const ToolRun one = Convert({"chart", "-v", "-j", "1", "one"}, scratch.dir);
  const ToolRun eight = Convert({"chart", "-v", "-j", "8", "eight"}, scratch.dir);
  EXPECT_EQ(one.rc, 1);
  EXPECT_EQ(eight.rc, 1);
  std::string expected = one.err;
  for (size_t at; (at = expected.find("one/")) != std::string::npos;) expected.replace(at, 4, "eight/");
  EXPECT_EQ(eight.err, expected);
  EXPECT_NE(eight.err.find("qarvconvert: eight/c003.cht: Invalid flow chart"), std::string::npos);
  for (const auto& e : fs::directory_iterator(scratch.dir / "one")) {
    EXPECT_EQ(Read(e.path()), Read(scratch.dir / "eight" / e.path().filename()));
  }
}

// On a terminal the progress bar counts the files done of all and gives
// way to each message line; the summary stands alone after it.
TEST(QarvConvertChart, DrawsTheProgressBarOnlyOnATerminal) {
  testing_support::ConverterRun scratch("X.EXE");
  for (int i = 0; i < 30; ++i) Write(scratch.dir / ("c" + std::to_string(i) + ".cht"), ChartBytes(Box));
  Write(scratch.dir / "c5x.cht", "bad");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    if (chdir(scratch.dir.c_str()) != 0 || dup2(slave, STDERR_FILENO) < 0) _exit(120);
    const char* argv[] = {QARV_QARVCONVERT, "chart", "-j", "2", ".", nullptr};
    execv(QARV_QARVCONVERT, const_cast<char**>(argv));
    _exit(123);
  }
  close(slave);
  std::string seen;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(n));
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_NE(seen.find("\r\033[K[##############################] 31/31 files, "), std::string::npos)
      << seen;
  // The message stands at the start of a line: the bar, where one was
  // drawn before it, is cleared first.
  const size_t message = seen.find("qarvconvert: c5x.cht: Invalid flow chart");
  ASSERT_NE(message, std::string::npos) << seen;
  EXPECT_TRUE(message == 0 || seen[message - 1] == '\n' ||
              (message >= 4 && seen.compare(message - 4, 4, "\r\033[K") == 0))
      << seen;
  const std::string summary = "\r\033[Kqarvconvert: 30 converted, 0 skipped, 1 failed\r\n";
  ASSERT_GE(seen.size(), summary.size());
  EXPECT_EQ(seen.substr(seen.size() - summary.size()), summary);
}

// ---- Writing an output whole, in the host's way and in the named way a
// host without unnamed files takes.

struct Naming {
  std::string seen;  // what stood at the name just before the new file took it
  std::vector<std::string> entries;  // the folder at that moment, sorted
  std::string beside;                // the content of the other entry then, if one
  const char* appear = nullptr;      // made at the name at that moment
};
Naming TheNaming;

// The content of name beneath folder; "-" where nothing can be read there.
std::string ReadAt(int folder, const std::string& name) {
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return "-";
  char buffer[64];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  return std::string(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
}

void LookBeforeNaming(int folder, const std::string& name) {
  TheNaming.seen = ReadAt(folder, name);
  TheNaming.entries.clear();
  DIR* dir = fdopendir(openat(folder, ".", O_RDONLY | O_DIRECTORY));
  ASSERT_NE(dir, nullptr);
  while (const dirent* d = readdir(dir)) {
    const std::string entry = d->d_name;
    if (entry == "." || entry == "..") continue;
    TheNaming.entries.push_back(entry);
    if (entry != name) TheNaming.beside = ReadAt(folder, entry);
  }
  closedir(dir);
  std::sort(TheNaming.entries.begin(), TheNaming.entries.end());
  if (TheNaming.appear) {
    const int made = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(made, 0);
    ASSERT_EQ(write(made, TheNaming.appear, std::strlen(TheNaming.appear)),
              static_cast<ssize_t>(std::strlen(TheNaming.appear)));
    close(made);
  }
}

// An existing name stays unless replace, even one made while the new file
// is written; replaced, it holds the old content up to the moment the whole
// new one takes its place; nothing is left beside it. The unnamed way shows
// no file in the folder before it is whole, the named way its temporary.
TEST(HostTreeWrite, AnOutputIsItsOldContentOrTheWholeNewOne) {
  struct Case {
    const char* what;
    const char* before;  // at the name first; nullptr for nothing, "->" for a dangling link
    const char* appear;  // made at the name just before the new file is named
    bool replace;
    tools::WriteResult result;
    std::string after;
  };
  const Case cases[] = {
      {"new", nullptr, nullptr, false, tools::Written, "new"},
      {"exists", "old", nullptr, false, tools::WriteExists, "old"},
      {"a dangling link exists", "->", nullptr, false, tools::WriteExists, "->"},
      {"appears meanwhile", nullptr, "theirs", false, tools::WriteExists, "theirs"},
      {"replaced", "old", nullptr, true, tools::Written, "new"},
      {"appears meanwhile, replaced", nullptr, "theirs", true, tools::Written, "new"},
      {"new, replace", nullptr, nullptr, true, tools::Written, "new"},
  };
  for (const bool namedOnly : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (namedOnly ? ", named way" : ", unnamed way"));
      testing_support::ConverterRun scratch("X.EXE");
      const fs::path dir = scratch.dir / "out";
      fs::create_directories(dir);
      const std::string before = c.before ? c.before : "-";
      if (before == "->") {
        fs::create_symlink("nowhere", dir / "a.qcd");
      } else if (c.before) {
        Write(dir / "a.qcd", c.before);
      }
      const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_GE(folder, 0);
      TheNaming = Naming{};
      TheNaming.appear = c.appear;
      tools::TheWriteSeam.namedOnly = namedOnly;
      tools::TheWriteSeam.beforeNaming = LookBeforeNaming;
      std::string error;
      const std::string bytes = "new";
      const tools::WriteResult r =
          tools::WriteWholeFile(folder, "a.qcd", reinterpret_cast<const uint8_t*>(bytes.data()),
                                bytes.size(), c.replace, error);
      tools::TheWriteSeam = tools::WriteSeam{};
      close(folder);
      EXPECT_EQ(r, c.result) << error;
      EXPECT_EQ(TheNaming.seen, before == "->" ? "-" : before);
      // At that moment the folder held what it held before, and in the
      // named way the whole new content under a hidden name beside it.
      std::vector<std::string> expected;
      if (c.before) expected.push_back("a.qcd");
      if (namedOnly) {
        ASSERT_EQ(TheNaming.entries.size(), expected.size() + 1);
        const std::string& temporary = TheNaming.entries[0];
        EXPECT_EQ(temporary.rfind(".a.qcd.", 0), 0u) << temporary;
        EXPECT_EQ(TheNaming.beside, "new");
      } else {
        EXPECT_EQ(TheNaming.entries, expected);
      }
      EXPECT_EQ(Tree(dir), std::vector<std::string>{"a.qcd"});
      EXPECT_EQ(before == "->" && c.result == tools::WriteExists ? "->" : Read(dir / "a.qcd"),
                c.after);
    }
  }
}

}  // namespace
