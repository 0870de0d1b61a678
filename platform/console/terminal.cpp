// The terminal console: video memory drawn on the terminal through ncursesw,
// the terminal's keys handed to the machine as a PC keyboard's.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
// term.h names every terminfo capability as a macro; these two are also
// names of the machine's.
#undef columns
#undef bell

#include "platform/console/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/key_reader.h"
#include "platform/console/licence.h"
#include "platform/console/settings.h"
#include "platform/console/signals.h"
#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"

extern char** environ;

namespace platform {

namespace {

constexpr int Rows = 25;
constexpr int Columns = 80;

// ---- Glyphs without UTF-8 -----------------------------------------------

// ncurses' line-drawing set where it has the glyph, else ASCII.
chtype AcsGlyph(uint8_t b) {
  switch (b) {
    case 0x04: return ACS_DIAMOND;
    case 0x07: case 0xF9: return ACS_BULLET;
    case 0x10: case 0x1A: return ACS_RARROW;
    case 0x11: case 0x1B: return ACS_LARROW;
    case 0x18: case 0x1E: return ACS_UARROW;
    case 0x19: case 0x1F: return ACS_DARROW;
    case 0x9C: return ACS_STERLING;
    case 0xE3: return ACS_PI;
    case 0xF1: return ACS_PLMINUS;
    case 0xF2: return ACS_GEQUAL;
    case 0xF3: return ACS_LEQUAL;
    case 0xF8: return ACS_DEGREE;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return ACS_BLOCK;
    // Double and mixed lines become single ones of the same shape.
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB7: case 0xB8: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return ACS_PLUS;
    default: break;
  }
  return static_cast<unsigned char>(Cp437ToAscii(b));
}

// ---- Colours ------------------------------------------------------------

// BIOS colours run blue-green-red from bit 0, ANSI's red-green-blue.
int AnsiColour(int bios) { return (bios & 0x0A) | ((bios & 1) << 2) | ((bios >> 2) & 1); }

// 16 foregrounds on 8 backgrounds where the terminal has them, else bright
// foregrounds as bold on 8 colours.
enum class Palette { Mono, Eight, Sixteen };

}  // namespace

class TerminalConsole final : public Console {
 public:
  explicit TerminalConsole(const char* self) : self_(self) {}

  // Takes the terminal: the console's signal handlers first, so that ncurses
  // installs none of its own. False, with the reason, where ncurses does
  // not know the terminal's type.
  bool Open(std::string& error) {
    InstallHandlers(savedHandlers_);
    handlersInstalled_ = true;
    session_ = OpenTerminalSession(nullptr, stdin, stdout, error);
    if (!session_) return false;
    terminalSessionOpen = 1;
    return true;
  }

  // Whether the screen is drawn in colour (else as on a monochrome
  // adapter): after Open, before Begin.
  void WantColour(bool colour) { wantColour_ = colour; }

  void Begin(Machine&) override {
    if (!session_) return;
    begun_ = true;
    // Until a screen has once been left and taken up again, ncurses writes
    // out its buffer after every cursor movement: an update in a write per
    // line. Left and resumed at once, an update goes out in as few writes
    // as the buffer allows. Before anything is drawn, and before the colours
    // are set up: a resume with colours resets the terminal's palette.
    endwin();
    doupdate();
    utf8_ = TerminalSessionUtf8(session_);
    if (wantColour_ && has_colors() && start_color() == OK && COLORS >= 8 &&
        COLOR_PAIRS >= 64) {
      SetUpPairs();
    }
    werase(stdscr);
  }

  void WaitForKey(Machine& m) override {
    if (!session_) EndProgram(1);
    Show(m);
    while (m.keyboard.buffer.empty()) {
      KeyCode key = 0;
      TerminalInput in = ReadTerminalInput(200, key);
      if (in == TerminalInput::None) CheckHangup();
      Handle(m, in, key);
      Show(m);
    }
  }

  // Input the ring has no room for stays in the terminal's queue, to be
  // read once the program has taken keys: a paste arrives whole.
  void Poll(Machine& m) override {
    if (!session_) EndProgram(1);
    Show(m, Moment::Poll);
    // The terminal is looked at once per LookInterval at most: a program
    // that checks for a key between small pieces of work (a batch, once a
    // file) pays a host call a millisecond, not one a check, and a key is
    // seen at the first check after it.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook_ < LookInterval) return;
    lastLook_ = now;
    while (m.keyboard.buffer.size() < KeyBufferSize) {
      KeyCode key = 0;
      TerminalInput in = ReadTerminalInput(0, key);
      if (in == TerminalInput::None) break;
      Handle(m, in, key);
    }
    Show(m, Moment::Poll);
  }

  void Bell(Machine& m) override {
    if (!session_) return;
    Show(m);
    beep();
  }

  void End(Machine& m, int) override {
    lastScreen_.clear();
    for (int r = 0; r < Rows; ++r) {
      std::string row;
      size_t used = 0;
      for (int c = 0; c < m.video.columns; ++c) {
        uint8_t ch = m.ScreenChar(c, r);
        if (utf8_) {
          AppendUtf8(row, Cp437ToUnicode(ch));
        } else {
          row += ch ? Cp437ToAscii(ch) : ' ';
        }
        if (ch != ' ' && ch != 0) used = row.size();
      }
      row.resize(used);
      lastScreen_.push_back(row);
    }
    while (!lastScreen_.empty() && lastScreen_.back().empty()) lastScreen_.pop_back();
    const std::vector<std::string> notes = ClosingNotes(m);
    if (!notes.empty() && !lastScreen_.empty()) lastScreen_.emplace_back();
    lastScreen_.insert(lastScreen_.end(), notes.begin(), notes.end());
  }

  // Restores the terminal; the program's last screen then goes to the
  // normal screen, where it stays readable.
  void Close() {
    if (session_) {
      // A terminal without an alternate screen keeps what ncurses drew:
      // blank it, so that the closing lines printed below stand alone.
      if (begun_) {
        werase(stdscr);
        SetCursor(1);
        wnoutrefresh(stdscr);
        doupdate();
      }
      RestoreTitle();
      terminalSessionOpen = 0;
      CloseTerminalSession(session_);
      session_ = nullptr;
      if (quitAtNotice_.empty()) {
        for (const std::string& row : lastScreen_) std::printf("%s\n", row.c_str());
      }
      std::fflush(stdout);
    }
    if (!quitAtNotice_.empty()) {
      std::fprintf(stderr, "%s: %s\n", self_.c_str(), quitAtNotice_.c_str());
    }
    if (handlersInstalled_) RestoreHandlers(savedHandlers_);
    handlersInstalled_ = false;
  }

 private:
  // A pair is set up the first time a cell needs it: setting up all 128 at
  // the start took longer than drawing the first screen.
  void SetUpPairs() {
    // Where no cell is drawn in pair 0, it can be the terminal's own
    // colours: ncurses returns to pair 0 at the end of every update, and
    // that return is then a reset alone, not a reset and two colours.
    if (COLOR_PAIRS > (COLORS >= 16 && COLOR_PAIRS > 128 ? 128 : 64)) use_default_colors();
    palette_ = COLORS >= 16 && COLOR_PAIRS > 128 ? Palette::Sixteen : Palette::Eight;
  }

  void NeedPair(short pair, int fg, int bg) {
    if (pair == 0 || pairsSetUp_[pair]) return;
    init_pair(pair, AnsiColour(fg), AnsiColour(bg));
    pairsSetUp_[pair] = true;
  }

  // Pair 0 is the terminal's own colours. It is used only for grey on black,
  // and only where the terminal has no pair to spare.
  short Pair(int fg, int bg) const {
    int index = fg * 8 + bg;
    if (COLOR_PAIRS > (palette_ == Palette::Sixteen ? 128 : 64)) return static_cast<short>(index + 1);
    constexpr int GreyOnBlack = 7 * 8;
    if (index == GreyOnBlack) return 0;
    if (index == 0) return GreyOnBlack;
    return static_cast<short>(index);
  }

  void CellLook(const Machine& m, uint8_t attr, attr_t& look, short& pair) {
    look = A_NORMAL;
    pair = 0;
    if (palette_ == Palette::Mono || m.video.mode == 7) {
      // As on a monochrome adapter: normal, bright, and reverse for anything
      // with a background or blink bit.
      if (attr >= 0x10) {
        look = A_REVERSE;
      } else if (attr & 0x08) {
        look = A_BOLD;
      }
      return;
    }
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    if (attr & 0x80) look |= A_BLINK;
    if (palette_ == Palette::Eight) {
      if (fg & 0x08) look |= A_BOLD;
      fg &= 0x07;
    }
    pair = Pair(fg, bg);
    NeedPair(pair, fg, bg);
  }

  // The look of a cell of attribute attr, worked out once for each mode: a
  // blank of that look, into which a cell puts its glyph, and the
  // attributes and pair of a narrow cell.
  struct Looks {
    uint8_t mode = 0xFF;
    std::array<bool, 256> ready{};
    std::array<cchar_t, 256> blank{};
    std::array<chtype, 256> narrow{};
  };

  void ReadyLook(const Machine& m, uint8_t attr) {
    if (looks_.mode != m.video.mode) {
      looks_.ready.fill(false);
      looks_.mode = m.video.mode;
    }
    if (!looks_.ready[attr]) {
      attr_t look;
      short pair;
      CellLook(m, attr, look, pair);
      const wchar_t blank[2] = {L' ', 0};
      setcchar(&looks_.blank[attr], blank, look, pair, nullptr);
      looks_.narrow[attr] = look | COLOR_PAIR(pair);
      looks_.ready[attr] = true;
    }
  }

  bool TooSmall() const { return LINES < Rows || COLS < Columns; }

  // A poll redraws only what has changed since the last update, and not
  // sooner than PollInterval after it: a program that polls in a loop
  // spends its time on its work, not on the terminal. A wait or a bell
  // always shows the screen as it is.
  enum class Moment { Wait, Poll };
  static constexpr std::chrono::milliseconds PollInterval{20};
  static constexpr std::chrono::milliseconds LookInterval{1};

  void Show(const Machine& m, Moment moment = Moment::Wait) {
    if (terminalResumed) {
      terminalResumed = 0;
      clearok(curscr, TRUE);
      redraw_ = true;
    }
    if (TooSmall()) {
      ShowNotice();
      redraw_ = true;
      return;
    }
    noticeShown_ = false;
    auto now = std::chrono::steady_clock::now();
    // Asked first: a poll in a copy's loop then costs a clock read, not a
    // comparison of the whole screen.
    if (!redraw_ && moment == Moment::Poll && now - lastUpdate_ < PollInterval) return;
    std::string status = DiskSetStatus(m);
    bool overlay = now < overlayUntil_;
    if (!redraw_ && status == shownStatus_ && overlay == overlayShown_ && SameAsShown(m)) return;
    const VideoState& v = m.video;
    // Only the cells that changed since the last update are handed to
    // ncurses, which then compares only their lines; everything is drawn
    // again after a resize or a resume, a change of mode or width, and
    // around the disk status over the bottom row.
    const bool whole = redraw_ || overlay || overlayShown_ || v.mode != shown_.mode ||
                       v.columns != shown_.columns;
    redraw_ = false;
    lastUpdate_ = now;
    // A row's changed cells go to ncurses a run at a time, as they are:
    // the glyphs are all one column wide and none is a control character.
    cchar_t wide[Columns];
    chtype narrow[Columns];
    for (int r = 0; r < Rows; ++r) {
      for (int c = 0; c < Columns;) {
        const int start = c;
        for (; c < Columns; ++c) {
          uint8_t ch = ' ', attr = 0x07;
          if (c < v.columns) {
            const uint8_t* cell = m.ScreenCell(c, r);
            ch = cell[0];
            attr = cell[1];
            const size_t at = (static_cast<size_t>(r) * v.columns + c) * 2;
            if (!whole && at + 1 < shown_.cells.size() && shown_.cells[at] == ch &&
                shown_.cells[at + 1] == attr) {
              break;
            }
          } else if (!whole) {
            break;
          }
          ReadyLook(m, attr);
          if (utf8_) {
            wide[c - start] = looks_.blank[attr];
            wide[c - start].chars[0] = static_cast<wchar_t>(ch ? Cp437ToUnicode(ch) : U' ');
          } else {
            narrow[c - start] = AcsGlyph(ch) | looks_.narrow[attr];
          }
        }
        if (c > start) {
          if (utf8_) {
            mvwadd_wchnstr(stdscr, r, start, wide, c - start);
          } else {
            mvwaddchnstr(stdscr, r, start, narrow, c - start);
          }
        } else {
          ++c;  // an unchanged cell
        }
      }
    }
    Remember(m);
    ShowDiskSets(status);
    shownStatus_ = status;
    overlayShown_ = std::chrono::steady_clock::now() < overlayUntil_;
    bool hidden = m.CursorHidden() || v.cursorRow >= Rows || v.cursorColumn >= v.columns;
    // A block when it starts at the top line or covers several lines.
    bool block = v.cursorStart == 0 || v.cursorStart + 2 < v.cursorEnd ||
                 v.cursorStart > v.cursorEnd;
    SetCursor(hidden ? 0 : block ? 2 : 1);
    // A hidden cursor stays where the update left it, not sent to the last
    // cell drawn after every key.
    leaveok(stdscr, hidden ? TRUE : FALSE);
    if (!hidden) wmove(stdscr, v.cursorRow, v.cursorColumn);
    wnoutrefresh(stdscr);
    doupdate();
  }

  // Which disk each set's drive holds, without covering the PC screen: on
  // the line below it where the terminal has one, else in the terminal's
  // title, else over the bottom row for a moment after each change.
  void ShowDiskSets(const std::string& status) {
    auto now = std::chrono::steady_clock::now();
    if (LINES > Rows) {
      wmove(stdscr, Rows, 0);
      wclrtoeol(stdscr);
      if (!status.empty()) mvwaddnstr(stdscr, Rows, 0, status.c_str(), COLS);
      announced_ = status;
      overlayUntil_ = {};
      return;
    }
    if (status != announced_) {
      announced_ = status;
      if (!status.empty() && !SetTitle(status)) overlayUntil_ = now + OverlayTime;
    }
    if (now < overlayUntil_) {
      std::string line = status.substr(0, Columns);
      line.resize(Columns, ' ');
      wattrset(stdscr, A_REVERSE);
      mvwaddnstr(stdscr, Rows - 1, 0, line.c_str(), Columns);
      wattrset(stdscr, A_NORMAL);
    }
  }

  // Through the terminal description's status line, else as xterm-like
  // terminals take a title, the person's own title saved first to be put
  // back by RestoreTitle; false where the terminal has neither.
  bool SetTitle(const std::string& text) {
    if (title_ == Title::None) {
      const char* to = tigetstr("tsl");
      const char* from = tigetstr("fsl");
      bool hasStatusLine = to && to != reinterpret_cast<char*>(-1) && from &&
                           from != reinterpret_cast<char*>(-1);
      if (hasStatusLine) {
        title_ = Title::StatusLine;
      } else if (tigetflag("XT") > 0) {
        title_ = Title::Xterm;
        putp("\033[22;0t");
      } else {
        title_ = Title::Lacking;
      }
    }
    if (title_ == Title::Lacking) return false;
    WriteTitle(text);
    return true;
  }

  // A title set for the disk status does not outlive the program: it is
  // emptied, then the saved one is put back where the terminal keeps one.
  void RestoreTitle() {
    if (title_ != Title::StatusLine && title_ != Title::Xterm) return;
    WriteTitle("");
    if (title_ == Title::Xterm) putp("\033[23;0t");
    std::fflush(stdout);
    title_ = Title::None;
  }

  void WriteTitle(const std::string& text) const {
    putp(title_ == Title::StatusLine ? tiparm(tigetstr("tsl"), 0) : "\033]0;");
    // Byte by byte, so that no "$<" in a folder's name reads as padding.
    for (char c : text) {
      if (static_cast<unsigned char>(c) < 0x20) continue;
      char one[2] = {c, 0};
      putp(one);
    }
    putp(title_ == Title::StatusLine ? tigetstr("fsl") : "\007");
    // putp goes through stdio; what ncurses draws next goes straight out.
    std::fflush(stdout);
  }

  // What the last update showed: the screen's cells and the cursor.
  struct Shown {
    std::array<uint8_t, Rows * Columns * 2> cells{};
    uint8_t mode = 0xFF, columns = 0, cursorRow = 0, cursorColumn = 0, cursorStart = 0,
            cursorEnd = 0;
  };

  bool SameAsShown(const Machine& m) const {
    const VideoState& v = m.video;
    return v.mode == shown_.mode && v.columns == shown_.columns &&
           v.cursorRow == shown_.cursorRow && v.cursorColumn == shown_.cursorColumn &&
           v.cursorStart == shown_.cursorStart && v.cursorEnd == shown_.cursorEnd &&
           std::memcmp(v.memory.data(), shown_.cells.data(), ScreenBytes(v)) == 0;
  }

  void Remember(const Machine& m) {
    const VideoState& v = m.video;
    std::memcpy(shown_.cells.data(), v.memory.data(), ScreenBytes(v));
    shown_.mode = v.mode;
    shown_.columns = v.columns;
    shown_.cursorRow = v.cursorRow;
    shown_.cursorColumn = v.cursorColumn;
    shown_.cursorStart = v.cursorStart;
    shown_.cursorEnd = v.cursorEnd;
  }

  static size_t ScreenBytes(const VideoState& v) {
    return std::min<size_t>(static_cast<size_t>(Rows) * v.columns * 2, Rows * Columns * 2);
  }

  void ShowNotice() {
    if (!noticeShown_) {
      werase(stdscr);
      SetCursor(0);
      std::string text = "This program needs a terminal of at least 80 x 25 characters; this one has " +
                         WindowSize() + ". Please make it larger, or press Ctrl-C or F10 to quit.";
      // Word by word, so that no word is split at the right edge.
      int row = 0, column = 0;
      size_t start = 0;
      while (start < text.size() && row < LINES) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        int length = static_cast<int>(end - start);
        if (column > 0 && column + 1 + length > COLS) {
          ++row;
          column = 0;
        } else if (column > 0) {
          ++column;
        }
        mvwaddnstr(stdscr, row, column, text.c_str() + start, std::min(length, COLS));
        column += length;
        start = end + 1;
      }
      noticeShown_ = true;
    }
    wnoutrefresh(stdscr);
    doupdate();
  }

  // The window's size as the terminal has it, columns first.
  std::string WindowSize() const {
    int rows = 0, cols = 0;
    TerminalSessionSize(session_, rows, cols);
    return std::to_string(cols) + " x " + std::to_string(rows);
  }

  void SetCursor(int visibility) {
    if (visibility == cursor_) return;
    // A terminal that cannot show a block shows its normal cursor.
    if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
    cursor_ = visibility;
  }

  void Handle(Machine& m, TerminalInput in, KeyCode key) {
    if (in == TerminalInput::Resize) {
      werase(stdscr);
      clearok(curscr, TRUE);
      noticeShown_ = false;
      redraw_ = true;
      cursor_ = -1;
    } else if (in == TerminalInput::Key && !TooSmall()) {
      m.TypeKey(key);
    } else if (in == TerminalInput::Key && (key == key::CtrlC || key == key::F10)) {
      // The console's own way out of a terminal that cannot be made larger;
      // the program never sees the key.
      quitAtNotice_ = "quit at the size notice: the terminal has " + WindowSize() +
                      " characters, fewer than 80 x 25";
      EndProgram(1);
    }
    // Other keys typed at the notice are dropped: the person cannot see what
    // they would do.
  }

  // A terminal that has gone away ends the program as its hangup signal does.
  static void CheckHangup() {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL))) raise(SIGHUP);
  }

  // The disk sets' status as the title or the moment's overlay last showed
  // it, and when that overlay goes.
  static constexpr std::chrono::milliseconds OverlayTime{1500};
  std::string announced_;
  std::chrono::steady_clock::time_point overlayUntil_{};
  // How the terminal takes a title: not yet asked, through its status line,
  // as xterm does, or not at all.
  enum class Title { None, StatusLine, Xterm, Lacking };
  Title title_ = Title::None;
  // The last update, and what it showed.
  bool redraw_ = true;
  std::chrono::steady_clock::time_point lastUpdate_{};
  std::chrono::steady_clock::time_point lastLook_{};  // the terminal's input, at a poll
  Shown shown_;
  std::string shownStatus_;
  bool overlayShown_ = false;
  bool wantColour_ = false;
  std::string self_;  // the command, for the line printed after quitting
  // Why the person quit at the size notice; empty unless they did.
  std::string quitAtNotice_;
  bool utf8_ = false;
  bool handlersInstalled_ = false;
  bool begun_ = false;  // the machine has started: the screen has been drawn on
  bool noticeShown_ = false;
  int cursor_ = -1;
  Palette palette_ = Palette::Mono;
  std::array<bool, 16 * 8 + 1> pairsSetUp_{};
  Looks looks_;
  TerminalSession* session_ = nullptr;
  SavedHandlers savedHandlers_{};
  std::vector<std::string> lastScreen_;
};

int RunOnTerminal(int argc, char** argv, const char* programName, ProgramEntry entry) {
  const std::string name = InvokedName(argc > 0 ? argv[0] : nullptr, programName);
  const char* self = name.c_str();
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: needs a terminal: standard input and output must be one\n", self);
    return 1;
  }
  const char* type = std::getenv("TERM");
  if (!type || !*type) {
    std::fprintf(stderr, "%s: TERM is not set: it names the terminal's type (xterm-256color)\n",
                 self);
    return 1;
  }
  std::setlocale(LC_CTYPE, "");

  // The settings files fill in what the environment leaves unset.
  MachineConfig config;
  config.environment = ProcessEnvironment(environ);
  SettingOrigins origins;
  std::string error;
  if (!ReadSettingsFiles(SettingsFiles(config.environment), config.environment, origins, error)) {
    std::fprintf(stderr, "%s: %s\n", self, error.c_str());
    return 1;
  }
  std::vector<char> cwd(4096);
  while (!getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE) {
      std::fprintf(stderr, "%s: cannot read the working directory: %s\n", self,
                   std::strerror(errno));
      return 1;
    }
    cwd.resize(cwd.size() * 2);
  }
  config.hostWorkingDir = cwd.data();
  config.programName = programName;

  // The terminal is opened before the machine starts, and its description
  // read once: whether it can be drawn on, and in colour, comes from the
  // session's own.
  TerminalConsole console(self);
  if (!console.Open(error)) {
    console.Close();
    std::fprintf(stderr, "%s: %s\n", self, error.c_str());
    return 1;
  }
  const char* cup = tigetstr("cup");
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    console.Close();
    std::fprintf(stderr, "%s: terminal type \"%s\" cannot move the cursor\n", self, type);
    return 1;
  }
  bool colour = tigetnum("colors") >= 8 && tigetnum("pairs") >= 64;
  const char* noColor = std::getenv("NO_COLOR");
  if (noColor && *noColor) colour = false;
  console.WantColour(colour);
  config.startMode = colour ? 3 : 7;

  std::string startError;
  int code = RunProgram(config, console, entry, &startError);
  console.Close();
  if (!startError.empty()) {
    std::fprintf(stderr, "%s: %s\n", self, WithOrigin(startError, origins).c_str());
  }
  return code;
}

}  // namespace platform
