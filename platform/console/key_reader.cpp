// The terminal console's key reader: terminal keys become the KeyCode words
// of a PC keyboard.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <langinfo.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/console/key_reader.h"
#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"

namespace platform {

struct TerminalSession {
  SCREEN* screen = nullptr;
  // ncurses codes of the keys taught here or named by the terminal's
  // extended capabilities.
  std::map<int, KeyCode> extraKeys;
  bool utf8 = true;  // the locale's character set is UTF-8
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
    // xterm's modified keys: CSI 1;m letter and CSI n;m ~, m 5 = Ctrl.
    {"kHOM5", "\033[1;5H", key::CtrlHome},
    {"kEND5", "\033[1;5F", key::CtrlEnd},
    {"kPRV5", "\033[5;5~", key::CtrlPgUp},
    {"kNXT5", "\033[6;5~", key::CtrlPgDn},
    {"kLFT5", "\033[1;5D", key::CtrlLeft},
    {"kRIT5", "\033[1;5C", key::CtrlRight},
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
    // Home and End come in every form: VT220, xterm normal and application
    // cursor mode, rxvt.
    {nullptr, "\033[1~", key::Home},
    {nullptr, "\033[H", key::Home},
    {nullptr, "\033OH", key::Home},
    {nullptr, "\033[7~", key::Home},
    {nullptr, "\033[4~", key::End},
    {nullptr, "\033[F", key::End},
    {nullptr, "\033OF", key::End},
    {nullptr, "\033[8~", key::End},
    // Cursor keys in the mode the terminal description does not use.
    {nullptr, "\033[A", key::Up},
    {nullptr, "\033[B", key::Down},
    {nullptr, "\033[C", key::Right},
    {nullptr, "\033[D", key::Left},
    {nullptr, "\033OA", key::Up},
    {nullptr, "\033OB", key::Down},
    {nullptr, "\033OC", key::Right},
    {nullptr, "\033OD", key::Left},
    {nullptr, "\033[2~", key::Ins},
    {nullptr, "\033[3~", key::Del},
    {nullptr, "\033[5~", key::PgUp},
    {nullptr, "\033[6~", key::PgDn},
    {nullptr, "\033[Z", key::ShiftTab},
};

// The function keys in xterm's forms, plain and with modifiers (CSI 1;m P
// to S and CSI n;m ~, m - 1 the bits of Shift 1, Alt 2, Ctrl 4), whatever
// the terminal description says they are.
struct FunctionForm {
  int number;  // F1 to F12
  const char* final;  // the letter of SS3 / CSI 1;m, or nullptr
  int tilde;          // n of CSI n ~, or 0
};
constexpr FunctionForm FunctionForms[] = {
    {1, "P", 11},  {2, "Q", 12},  {3, "R", 13},  {4, "S", 14},
    {5, nullptr, 15},  {6, nullptr, 17},  {7, nullptr, 18},  {8, nullptr, 19},
    {9, nullptr, 20},  {10, nullptr, 21}, {11, nullptr, 23}, {12, nullptr, 24},
};

// A PC function key: plain, Shift, Ctrl or Alt; where several are held,
// Alt counts before Ctrl and Ctrl before Shift, as the BIOS has it.
KeyCode FunctionKey(int number, int modifiers) {
  enum { Plain, Shift, Ctrl, Alt } kind = modifiers & 2 ? Alt : modifiers & 4 ? Ctrl
                                          : modifiers & 1 ? Shift : Plain;
  if (number <= 10) {
    static constexpr uint8_t First[] = {0x3B, 0x54, 0x5E, 0x68};
    return static_cast<KeyCode>((First[kind] + number - 1) << 8);
  }
  static constexpr uint8_t Eleven[] = {0x85, 0x87, 0x89, 0x8B};
  return static_cast<KeyCode>((Eleven[kind] + number - 11) << 8);
}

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

void TeachKeys(TerminalSession& session) {
  int nextCode = FirstTaughtCode;
  for (const KeyForm& form : Forms) {
    if (form.cap) {
      const char* named = tigetstr(form.cap);
      if (named != nullptr && named != reinterpret_cast<char*>(-1)) {
        TeachKey(session, named, form.key, nextCode);
      }
    }
    TeachKey(session, form.sequence, form.key, nextCode);
  }
  for (const FunctionForm& f : FunctionForms) {
    KeyCode plain = FunctionKey(f.number, 0);
    std::string tilde = "\033[" + std::to_string(f.tilde);
    TeachKey(session, (tilde + "~").c_str(), plain, nextCode);
    if (f.final) TeachKey(session, (std::string("\033O") + f.final).c_str(), plain, nextCode);
    for (int m = 2; m <= 8; ++m) {
      KeyCode key = FunctionKey(f.number, m - 1);
      TeachKey(session, (tilde + ";" + std::to_string(m) + "~").c_str(), key, nextCode);
      if (f.final) {
        TeachKey(session, ("\033[1;" + std::to_string(m) + f.final).c_str(), key, nextCode);
      }
    }
  }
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

TerminalSession* OpenTerminalSession(const char* type, FILE* in, FILE* out,
                                     std::string& error) {
  SCREEN* screen = newterm(type, out, in);
  if (!screen) {
    const char* name = type ? type : std::getenv("TERM");
    error = std::string("unknown terminal type \"") + (name ? name : "") + "\"";
    return nullptr;
  }
  set_term(screen);
  auto* session = new TerminalSession;
  session->screen = screen;
  const char* codeset = nl_langinfo(CODESET);
  session->utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
  current = session;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  // Updates are never cut short by keys already typed: the person sees the
  // whole screen the program waits on.
  typeahead(-1);
  if (!std::getenv("ESCDELAY")) set_escdelay(25);
  TeachKeys(*session);
  return session;
}

void CloseTerminalSession(TerminalSession* session) {
  if (!session) return;
  set_term(session->screen);
  endwin();
  delscreen(session->screen);
  if (current == session) current = nullptr;
  delete session;
}

bool TerminalSessionUtf8(const TerminalSession* session) { return session->utf8; }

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

}  // namespace

TerminalInput ReadTerminalInput(int timeoutMs, KeyCode& key) {
  wtimeout(stdscr, timeoutMs);
  wint_t ch = 0;
  int got = ReadOne(ch);
  if (got == ERR) return TerminalInput::None;
  if (got == KEY_CODE_YES) {
    if (ch == KEY_RESIZE) return TerminalInput::Resize;
    key = FromCursesKey(static_cast<int>(ch));
    return key ? TerminalInput::Key : TerminalInput::Other;
  }
  if (ch == 0x1B) {
    // Alt and a letter arrive as ESC and the letter, at once.
    wtimeout(stdscr, 0);
    wint_t next = 0;
    int more = ReadOne(next);
    if (more == OK && next < 0x80 && key::AltScan(static_cast<uint8_t>(next))) {
      key = static_cast<KeyCode>(key::AltScan(static_cast<uint8_t>(next)) << 8);
      return TerminalInput::Key;
    }
    if (more == OK && (!current || current->utf8)) {
      unget_wch(static_cast<wchar_t>(next));
    } else if (more != ERR) {
      ungetch(static_cast<int>(next));
    }
    key = key::Esc;
    return TerminalInput::Key;
  }
  key = FromCharacter(ch);
  return key ? TerminalInput::Key : TerminalInput::Other;
}

}  // namespace platform
