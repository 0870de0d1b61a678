// The terminal console's key reader: terminal keys become the KeyCode words
// of a PC keyboard.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/console/key_reader.h"
#include "platform/console/signals.h"
#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"

namespace platform {

constexpr size_t ModeStringSize = 32;

struct TerminalSession {
  SCREEN* screen = nullptr;
  // ncurses codes of the keys taught here or named by the terminal's
  // extended capabilities.
  std::map<int, KeyCode> extraKeys;
  bool utf8 = true;  // the locale's character set is UTF-8
  int fd = -1;       // the terminal, as the session writes to it
  // The window's size, which ncurses may have clamped.
  int lines = 0, columns = 0;
  // LINES and COLUMNS as they were before the session.
  std::optional<std::string> userLines, userColumns;
  // What turns bracketed paste on and off.
  char pasteOn[ModeStringSize] = "", pasteOff[ModeStringSize] = "";
  // Whether the keypad is on, the key forms are taught and bracketed paste
  // is on: done at the first read, after the first screen has gone out.
  bool reading = false;
};

namespace {

TerminalSession* current = nullptr;

// Key forms that terminals send and their descriptions may not name, or name
// as other keys. cap is the extended capability that names the key where
// terminfo has one.
struct KeyForm {
  const char* cap;
  const char* sequence;
  KeyCode key;
};
constexpr KeyForm Forms[] = {
    // rxvt's Ctrl forms.
    {nullptr, "\033[7^", key::CtrlHome},
    {nullptr, "\033[8^", key::CtrlEnd},
    {nullptr, "\033[5^", key::CtrlPgUp},
    {nullptr, "\033[6^", key::CtrlPgDn},
    // The keypad in application mode, as a PC keypad with NumLock on types.
    {"kpADD", "\033Ok", key::GreyPlus},
    {"kpSUB", "\033Om", key::GreyMinus},
    {"kpMUL", "\033Oj", 0x372A},
    {"kpDIV", "\033Oo", 0x352F},
    {"kpDOT", "\033On", 0x532E},
    {"kpCMA", "\033Ol", 0x332C},
    {nullptr, "\033OX", 0x0D3D},
    {nullptr, "\033OM", key::Enter},
    {"kpZRO", "\033Op", 0x5230},
    {nullptr, "\033Oq", 0x4F31},
    {nullptr, "\033Or", 0x5032},
    {nullptr, "\033Os", 0x5133},
    {nullptr, "\033Ot", 0x4B34},
    {nullptr, "\033Ou", 0x4C35},
    {nullptr, "\033Ov", 0x4D36},
    {nullptr, "\033Ow", 0x4737},
    {nullptr, "\033Ox", 0x4838},
    {nullptr, "\033Oy", 0x4939},
    // The Linux console's F1-F5.
    {nullptr, "\033[[A", key::F1},
    {nullptr, "\033[[B", key::F2},
    {nullptr, "\033[[C", key::F3},
    {nullptr, "\033[[D", key::F4},
    {nullptr, "\033[[E", key::F5},
    {nullptr, "\033[Z", key::ShiftTab},
};

// The grey keys and the function keys in xterm's forms, plain and with
// Shift, Alt and Ctrl (CSI 1;m letter and CSI n;m ~, m - 1 holding the bits
// of key::ShiftHeld, AltHeld and CtrlHeld), whatever the terminal
// description says they are: terminals such as tmux send them whatever TERM
// says. Home and End come in every form: VT220, xterm normal and application
// cursor mode, rxvt.
struct XtermForm {
  KeyCode key;
  char final;  // the letter of CSI letter, SS3 letter and CSI 1;m letter, or 0
  int tilde;   // n of CSI n ~, or 0
  const char* cap;  // terminfo's extended name of the Shift form, or nullptr
};
constexpr XtermForm XtermForms[] = {
    {key::Up, 'A', 0, "kUP"},       {key::Down, 'B', 0, "kDN"},
    {key::Right, 'C', 0, "kRIT"},   {key::Left, 'D', 0, "kLFT"},
    {key::Home, 'H', 1, "kHOM"},    {key::End, 'F', 4, "kEND"},
    {key::Home, 0, 7, nullptr},     {key::End, 0, 8, nullptr},
    {key::Ins, 0, 2, "kIC"},        {key::Del, 0, 3, "kDC"},
    {key::PgUp, 0, 5, "kPRV"},      {key::PgDn, 0, 6, "kNXT"},
    {key::F1, 'P', 11, nullptr},    {key::F2, 'Q', 12, nullptr},
    {key::F3, 'R', 13, nullptr},    {key::F4, 'S', 14, nullptr},
    {key::F5, 0, 15, nullptr},      {key::F6, 0, 17, nullptr},
    {key::F7, 0, 18, nullptr},      {key::F8, 0, 19, nullptr},
    {key::F9, 0, 20, nullptr},      {key::F10, 0, 21, nullptr},
    {key::F11, 0, 23, nullptr},     {key::F12, 0, 24, nullptr},
};

// Codes for the forms taught with define_key: far above the ones ncurses
// gives the extended capabilities (KEY_MAX + 1 on).
constexpr int FirstTaughtCode = 0x1000;

// The form's meaning goes before what the terminal description makes of the
// same sequence (TERM=vt100 calls the keypad's ESC O t F5).
void TeachKey(TerminalSession& session, const char* sequence, KeyCode key, int& nextCode) {
  int code = key_defined(sequence);
  if (code < 0) return;  // a prefix of another key's sequence
  if (code == 0) {
    code = nextCode++;
    if (define_key(sequence, code) != OK) return;
  }
  session.extraKeys.emplace(code, key);
}

// A string capability of the terminal description, or null.
const char* Capability(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

void TeachKeys(TerminalSession& session) {
  int nextCode = FirstTaughtCode;
  for (const KeyForm& form : Forms) {
    if (form.cap) {
      if (const char* named = Capability(form.cap)) TeachKey(session, named, form.key, nextCode);
    }
    TeachKey(session, form.sequence, form.key, nextCode);
  }
  for (const XtermForm& f : XtermForms) {
    const std::string tilde = "\033[" + std::to_string(f.tilde);
    if (f.tilde) TeachKey(session, (tilde + "~").c_str(), f.key, nextCode);
    if (f.final) {
      // The function keys have no plain CSI letter form.
      if (f.final < 'P') {
        TeachKey(session, (std::string("\033[") + f.final).c_str(), f.key, nextCode);
      }
      TeachKey(session, (std::string("\033O") + f.final).c_str(), f.key, nextCode);
    }
    for (int m = 2; m <= 8; ++m) {
      const KeyCode held = key::WithHeld(f.key, m - 1);
      // terminfo names the Shift form kUP, the others kUP3 to kUP8
      if (f.cap) {
        std::string name = f.cap + (m == 2 ? std::string() : std::to_string(m));
        if (const char* named = Capability(name.c_str())) {
          TeachKey(session, named, held, nextCode);
        }
      }
      const std::string mod = std::to_string(m);
      if (f.tilde) TeachKey(session, (tilde + ";" + mod + "~").c_str(), held, nextCode);
      if (f.final) TeachKey(session, ("\033[1;" + mod + f.final).c_str(), held, nextCode);
    }
  }
  // A mouse report is no key: read as a sequence of its own, it is
  // swallowed whole (ncurses would hand on its coordinates as typed keys).
  if (const char* mouse = Capability("kmous")) define_key(mouse, 0);
}

KeyCode FromCursesKey(int code) {
  if (current) {
    auto it = current->extraKeys.find(code);
    if (it != current->extraKeys.end()) return it->second;
  }
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    return static_cast<KeyCode>(key::F1 + ((code - KEY_F(1)) << 8));
  }
  switch (code) {
    case KEY_F(11): return key::F11;
    case KEY_F(12): return key::F12;
    // The PC gives a shifted grey key the code of the key itself.
    case KEY_UP: case KEY_SR: return key::Up;
    case KEY_DOWN: case KEY_SF: return key::Down;
    case KEY_LEFT: case KEY_SLEFT: return key::Left;
    case KEY_RIGHT: case KEY_SRIGHT: return key::Right;
    case KEY_HOME: case KEY_SHOME: case KEY_FIND: case KEY_A1: return key::Home;
    case KEY_END: case KEY_SEND: case KEY_SELECT: case KEY_C1: return key::End;
    case KEY_PPAGE: case KEY_SPREVIOUS: case KEY_A3: return key::PgUp;
    case KEY_NPAGE: case KEY_SNEXT: case KEY_C3: return key::PgDn;
    case KEY_IC: case KEY_SIC: return key::Ins;
    case KEY_DC: case KEY_SDC: return key::Del;
    case KEY_BACKSPACE: return key::Backspace;
    case KEY_BTAB: return key::ShiftTab;
    case KEY_ENTER: return key::Enter;
    case KEY_SUSPEND: return key::ForChar(0x1A);  // the Linux console names Ctrl-Z
    default: break;
  }
  return 0;
}

KeyCode FromCharacter(wint_t ch) {
  if (ch == 0x7F) return key::Backspace;  // what most terminals send for it
  if (ch < 0x80) return key::ForChar(static_cast<uint8_t>(ch));
  int byte = UnicodeToCp437(static_cast<char32_t>(ch));
  return byte < 0 ? 0 : key::ForChar(static_cast<uint8_t>(byte));
}

}  // namespace

namespace {

// ncurses keeps a screen's size in 16 bits and holds several copies of it,
// a cell for each place: a larger window is drawn as if it had this size,
// of which the PC screen takes 80 x 25 and the line below.
constexpr int MaxLines = 512;
constexpr int MaxColumns = 1024;

// ncurses reads the window's size again whenever it takes the screen up
// (after endwin, after a stop), with LINES and COLUMNS before the window:
// while a session is open they hold its size, clamped. The person's own
// are put back at the end.
void SetSizeVariables(int rows, int cols) {
  setenv("LINES", std::to_string(std::min(rows, MaxLines)).c_str(), 1);
  setenv("COLUMNS", std::to_string(std::min(cols, MaxColumns)).c_str(), 1);
}

void SaveVariable(const char* name, std::optional<std::string>& saved) {
  const char* value = std::getenv(name);
  saved = value ? std::optional<std::string>(value) : std::nullopt;
}

void RestoreVariable(const char* name, const std::optional<std::string>& saved) {
  if (saved) {
    setenv(name, saved->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// The window's size as the terminal gives it; false where it gives none.
bool WindowSize(int fd, int& rows, int& cols) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  rows = size.ws_row;
  cols = size.ws_col;
  return true;
}

// Gives ncurses the window's size, within what it draws.
void FitToWindow(TerminalSession& session) {
  if (!WindowSize(session.fd, session.lines, session.columns)) return;
  SetSizeVariables(session.lines, session.columns);
  const int rows = std::min(session.lines, MaxLines);
  const int cols = std::min(session.columns, MaxColumns);
  if (rows != LINES || cols != COLS) resize_term(rows, cols);
}

// Safe in a signal handler.
void WriteAll(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = write(fd, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

// The terminal description's string, where it has one that fits, else the
// xterm form, which terminals without the mode ignore.
void CopyCapability(const char* name, const char* xterm, char (&to)[ModeStringSize]) {
  const char* value = Capability(name);
  if (!value || std::strlen(value) >= sizeof to) value = xterm;
  std::strcpy(to, value);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// A newterm of an unknown terminal type leaves ncurses' own set-up of the
// screen behind, to the end of the process, whatever its caller does: the
// leak checker of a sanitized build is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:new_prescr\n"; }
// Without the count of what was passed over on the terminal the program
// leaves.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

TerminalSession* OpenTerminalSession(const char* type, FILE* in, FILE* out,
                                     std::string& error) {
  auto* session = new TerminalSession;
  session->fd = fileno(out);
  SaveVariable("LINES", session->userLines);
  SaveVariable("COLUMNS", session->userColumns);
  int rows = 0, cols = 0;
  if (WindowSize(session->fd, rows, cols)) SetSizeVariables(rows, cols);
  SCREEN* screen = newterm(type, out, in);
  if (!screen) {
    RestoreVariable("LINES", session->userLines);
    RestoreVariable("COLUMNS", session->userColumns);
    delete session;
    const char* name = type ? type : std::getenv("TERM");
    error = std::string("unknown terminal type \"") + (name ? name : "") + "\"";
    return nullptr;
  }
  set_term(screen);
  session->screen = screen;
  session->lines = LINES;
  session->columns = COLS;
  const char* codeset = nl_langinfo(CODESET);
  session->utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
  current = session;
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  // Updates are never cut short by keys already typed: the person sees the
  // whole screen the program waits on.
  typeahead(-1);
  if (!std::getenv("ESCDELAY")) set_escdelay(25);
  FitToWindow(*session);
  // A paste comes between two markers, which are swallowed: the text
  // arrives as typed keys and never as keys it happens to spell.
  CopyCapability("BE", "\033[?2004h", session->pasteOn);
  CopyCapability("BD", "\033[?2004l", session->pasteOff);
  return session;
}

void CloseTerminalSession(TerminalSession* session) {
  if (!session) return;
  set_term(session->screen);
  if (session->reading) WriteAll(session->fd, session->pasteOff);
  endwin();
  delscreen(session->screen);
  RestoreVariable("LINES", session->userLines);
  RestoreVariable("COLUMNS", session->userColumns);
  if (current == session) current = nullptr;
  delete session;
}

void LeaveTerminalSession() {
  if (!current) return;
  if (current->reading) WriteAll(current->fd, current->pasteOff);
  endwin();
}

void ResumeTerminalSession() {
  if (current && current->reading) WriteAll(current->fd, current->pasteOn);
}

bool TerminalSessionUtf8(const TerminalSession* session) { return session->utf8; }

void TerminalSessionSize(const TerminalSession* session, int& rows, int& cols) {
  rows = session->lines;
  cols = session->columns;
}

namespace {

// One character or key code, as wget_wch gives them. Outside UTF-8 the
// terminal's bytes are read one by one, as Latin-1: wget_wch would stop at
// a byte the locale has no character for, and every key after it with it.
int ReadOne(wint_t& ch) {
  if (!current || current->utf8) return wget_wch(stdscr, &ch);
  int c = wgetch(stdscr);
  if (c == ERR) return ERR;
  ch = static_cast<wint_t>(c);
  return c >= KEY_MIN ? KEY_CODE_YES : OK;
}

// Hands back to ncurses what ReadOne gave, to be read again first.
void PushBack(int got, wint_t ch) {
  if (got == OK && (!current || current->utf8)) {
    unget_wch(static_cast<wchar_t>(ch));
  } else {
    ungetch(static_cast<int>(ch));
  }
}

// The bytes of one sequence arrive together: one that takes longer than
// the ESC delay to follow is not part of it.
int ReadFollowing(wint_t& ch) {
  wtimeout(stdscr, get_escdelay());
  return ReadOne(ch);
}

// The rest of a sequence after ESC [ or ESC O that ncurses knew no key for:
// a control sequence the console does not know, a report the terminal sends
// unasked (focus, mouse) or a paste's marker. It is read up to its final
// byte and swallowed, so that none of it arrives as Esc and letters. ESC O
// alone is Alt-O; ESC [ alone is Esc and the bracket.
TerminalInput FinishSequence(wint_t introducer, KeyCode& key) {
  wint_t ch = 0;
  int got = ReadFollowing(ch);
  if (got != OK) {
    if (got != ERR) PushBack(got, ch);
    if (introducer == 'O') {
      key = static_cast<KeyCode>(key::AltScan('O') << 8);
    } else {
      PushBack(OK, introducer);
      key = key::Esc;
    }
    return TerminalInput::Key;
  }
  // Parameter and intermediate bytes (0x20-0x3F), then the final byte
  // (0x40-0x7E); anything else ends the sequence and is read again.
  bool bare = true;  // nothing between the introducer and the final byte
  for (;; bare = false) {
    if (got != OK || ch < 0x20 || ch > 0x7E) {
      if (got != ERR) PushBack(got, ch);
      return TerminalInput::Other;
    }
    if (ch >= 0x40) break;
    got = ReadFollowing(ch);
  }
  if (introducer == '[' && bare && (ch == 'M' || ch == '[')) {
    // X10's mouse report: ESC [ M and three bytes, whatever they are
    // (0x7F may come as ncurses' Backspace); the Linux console's function
    // keys: ESC [ [ and a letter.
    for (int more = ch == 'M' ? 3 : 1; more > 0 && ReadFollowing(ch) != ERR; --more) {
    }
  }
  return TerminalInput::Other;
}

// After a change of the window's size, ncurses is given the new one.
bool TakeResize() {
  if (!terminalResized) return false;
  terminalResized = 0;
  if (current) FitToWindow(*current);
  return true;
}

// ncurses' table of the terminal's keys and the forms taught to it take
// longer to build than the first screen takes to draw: they are built
// before the first key is read, so that the screen is not kept waiting.
// Keys typed before wait in the terminal's queue; a paste before arrives
// as typed keys, as one after does.
void BeginReading(TerminalSession& session) {
  if (session.reading) return;
  keypad(stdscr, TRUE);
  TeachKeys(session);
  WriteAll(session.fd, session.pasteOn);
  session.reading = true;
}

}  // namespace

TerminalInput ReadTerminalInput(int timeoutMs, KeyCode& key) {
  if (current) BeginReading(*current);
  if (TakeResize()) return TerminalInput::Resize;
  wtimeout(stdscr, timeoutMs);
  wint_t ch = 0;
  int got = ReadOne(ch);
  if (got == ERR) return TakeResize() ? TerminalInput::Resize : TerminalInput::None;
  if (got == KEY_CODE_YES) {
    if (ch == KEY_RESIZE) return TerminalInput::Resize;
    key = FromCursesKey(static_cast<int>(ch));
    return key ? TerminalInput::Key : TerminalInput::Other;
  }
  if (ch == 0x1B) {
    wtimeout(stdscr, 0);
    wint_t next = 0;
    int more = ReadOne(next);
    if (more == OK && (next == '[' || next == 'O')) return FinishSequence(next, key);
    // Alt and a letter arrive as ESC and the letter, at once.
    if (more == OK && next < 0x80 && key::AltScan(static_cast<uint8_t>(next))) {
      key = static_cast<KeyCode>(key::AltScan(static_cast<uint8_t>(next)) << 8);
      return TerminalInput::Key;
    }
    if (more != ERR) PushBack(more, next);
    key = key::Esc;
    return TerminalInput::Key;
  }
  key = FromCharacter(ch);
  return key ? TerminalInput::Key : TerminalInput::Other;
}

}  // namespace platform
