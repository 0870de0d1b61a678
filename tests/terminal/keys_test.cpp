// Terminal keys, as five terminal types send them, fed through a
// pseudo-terminal into the console's key reader.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console/key_reader.h"
#include "platform/pc/keys.h"

namespace {

using platform::KeyCode;
using platform::TerminalInput;

struct KeyRow {
  const char* bytes;
  KeyCode key;
};

// What every terminal sends alike.
const std::vector<KeyRow> CommonRows = {
    {"\x1b", key::Esc},
    {"\r", key::Enter},
    {"\t", key::Tab},
    {"\x7f", key::Backspace},
    {"\x08", key::Backspace},
    {"\x03", key::CtrlC},
    {"\x14", key::CtrlT},
    {"\x1bh", key::AltH},
    {"\x1bH", key::AltH},
    {" ", key::Space},
    {"a", 0x1E61},
    {"A", 0x1E41},
    {"z", 0x2C7A},
    {"Y", 0x1559},
    {"0", 0x0B30},
    {"1", 0x0231},
    {"9", 0x0A39},
    {"+", 0x0D2B},
    {"-", 0x0C2D},
    {"\\", 0x2B5C},
    {"\x1a", 0x2C1A},  // Ctrl-Z: a key, not a stop, in raw mode
    // Typed non-ASCII characters become their code page 437 byte.
    {"\xc3\xa9", 0x0082},      // e acute
    {"\xc3\x9c", 0x009A},      // U umlaut
    {"\xc2\xbd", 0x00AB},      // one half
    {"\xe2\x94\x80", 0x00C4},  // box drawing horizontal
};

// F1-F10, F12, cursor and editing keys in xterm's forms, which tmux and
// screen send too.
const std::vector<KeyRow> XtermRows = {
    {"\x1bOP", key::F1},      {"\x1bOQ", key::F2},      {"\x1bOR", key::F3},
    {"\x1bOS", key::F4},      {"\x1b[15~", key::F5},    {"\x1b[17~", key::F6},
    {"\x1b[18~", key::F7},    {"\x1b[19~", key::F8},    {"\x1b[20~", key::F9},
    {"\x1b[21~", key::F10},   {"\x1b[24~", key::F12},   {"\x1bOA", key::Up},
    {"\x1bOB", key::Down},    {"\x1bOC", key::Right},   {"\x1bOD", key::Left},
    {"\x1b[A", key::Up},      {"\x1b[D", key::Left},    {"\x1b[5~", key::PgUp},
    {"\x1b[6~", key::PgDn},   {"\x1b[2~", key::Ins},    {"\x1b[3~", key::Del},
    {"\x1b[1~", key::Home},   {"\x1b[4~", key::End},    {"\x1b[H", key::Home},
    {"\x1b[F", key::End},     {"\x1bOH", key::Home},    {"\x1bOF", key::End},
    {"\x1b[7~", key::Home},   {"\x1b[8~", key::End},    {"\x1b[1;5H", key::CtrlHome},
    {"\x1b[1;5F", key::CtrlEnd}, {"\x1b[5;5~", key::CtrlPgUp}, {"\x1b[6;5~", key::CtrlPgDn},
    {"\x1b[1;5D", key::CtrlLeft}, {"\x1b[1;5C", key::CtrlRight}, {"\x1bOk", key::GreyPlus},
    {"\x1bOm", key::GreyMinus}, {"\x1b[Z", key::ShiftTab},
};

// The numeric keypad in application mode (ncurses asks for it), as a PC
// keypad with NumLock on types.
const std::vector<KeyRow> KeypadRows = {
    {"\x1bOM", key::Enter}, {"\x1bOj", 0x372A},    {"\x1bOk", key::GreyPlus},
    {"\x1bOm", key::GreyMinus}, {"\x1bOo", 0x352F}, {"\x1bOn", 0x532E},
    {"\x1bOp", 0x5230},     {"\x1bOq", 0x4F31},    {"\x1bOr", 0x5032},
    {"\x1bOs", 0x5133},     {"\x1bOt", 0x4B34},    {"\x1bOu", 0x4C35},
    {"\x1bOv", 0x4D36},     {"\x1bOw", 0x4737},    {"\x1bOx", 0x4838},
    {"\x1bOy", 0x4939},
};

// F1-F12 in every xterm form, with Shift, Ctrl and Alt: a terminal sends them
// whatever TERM says. Several modifiers count as the BIOS has it: Alt, then
// Ctrl, then Shift.
const std::vector<KeyRow> FunctionRows = {
    {"\x1bOP", key::F1},          {"\x1b[11~", key::F1},        {"\x1b[14~", key::F4},
    {"\x1b[15~", key::F5},        {"\x1b[19~", key::F8},        {"\x1b[21~", key::F10},
    {"\x1b[23~", key::F11},       {"\x1b[24~", key::F12},       {"\x1b[1;2P", 0x5400},
    {"\x1b[1;5Q", 0x5F00},        {"\x1b[1;3R", 0x6A00},        {"\x1b[1;8S", 0x6B00},
    {"\x1b[11;2~", 0x5400},       {"\x1b[15;2~", 0x5800},       {"\x1b[17;5~", 0x6300},
    {"\x1b[21;3~", 0x7100},       {"\x1b[21;6~", 0x6700},       {"\x1b[23;2~", 0x8700},
    {"\x1b[24;2~", key::ShiftF12}, {"\x1b[24;5~", 0x8A00},      {"\x1b[24;3~", 0x8C00},
    {"\x1b[23;7~", 0x8B00},       {"\x1b[20;4~", 0x7000},
};

// The Linux console's own forms.
const std::vector<KeyRow> LinuxRows = {
    {"\x1b[[A", key::F1},   {"\x1b[[B", key::F2},   {"\x1b[[C", key::F3},
    {"\x1b[[D", key::F4},   {"\x1b[[E", key::F5},   {"\x1b[17~", key::F6},
    {"\x1b[21~", key::F10}, {"\x1b[A", key::Up},    {"\x1b[B", key::Down},
    {"\x1b[C", key::Right}, {"\x1b[D", key::Left},  {"\x1b[1~", key::Home},
    {"\x1b[4~", key::End},  {"\x1b[5~", key::PgUp}, {"\x1b[6~", key::PgDn},
    {"\x1b[2~", key::Ins},  {"\x1b[3~", key::Del},  {"\x1b[1;5H", key::CtrlHome},
    {"\x1b[6;5~", key::CtrlPgDn},
};

std::string Hex(const std::string& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  return out;
}

std::string KeyHex(KeyCode key) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%04X", key);
  return b;
}

// A pseudo-terminal whose slave side the key reader reads; the test types
// on the master side.
class TerminalKeys : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::setlocale(LC_CTYPE, locale_));
    unsetenv("ESCDELAY");
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    in_ = fdopen(dup(slave_), "r");
    out_ = fdopen(dup(slave_), "w");
    std::string error;
    session_ = platform::OpenTerminalSession(GetParam(), in_, out_, error);
    ASSERT_NE(session_, nullptr) << error;
  }

  void TearDown() override {
    platform::CloseTerminalSession(session_);
    Drain();
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    close(slave_);
    close(master_);
  }

  // What ncurses writes to the terminal is read away so that it never blocks.
  void Drain() {
    char buffer[4096];
    while (read(master_, buffer, sizeof buffer) > 0) {
    }
  }

  // Types bytes and reads them back as keys until nothing more arrives.
  std::vector<KeyCode> Type(const std::string& bytes) {
    Drain();
    EXPECT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    std::vector<KeyCode> keys;
    int timeout = 1000;  // the first key may take a moment; the rest are there
    for (;;) {
      KeyCode key = 0;
      TerminalInput in = platform::ReadTerminalInput(timeout, key);
      if (in == TerminalInput::None) break;
      keys.push_back(in == TerminalInput::Key ? key : 0xFFFF);
      timeout = 0;
    }
    return keys;
  }

  void Check(const std::vector<KeyRow>& rows) {
    for (const KeyRow& row : rows) {
      std::vector<KeyCode> keys = Type(row.bytes);
      std::string got;
      for (KeyCode k : keys) got += KeyHex(k) + " ";
      EXPECT_TRUE(keys.size() == 1 && keys[0] == row.key)
          << GetParam() << ": bytes " << Hex(row.bytes) << "want " << KeyHex(row.key)
          << ", got " << (got.empty() ? "nothing" : got);
    }
  }

  const char* locale_ = "C.UTF-8";
  int master_ = -1, slave_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  platform::TerminalSession* session_ = nullptr;
};

TEST_P(TerminalKeys, CommonKeys) { Check(CommonRows); }

TEST_P(TerminalKeys, Keypad) { Check(KeypadRows); }

TEST_P(TerminalKeys, FunctionKeys) { Check(FunctionRows); }

TEST_P(TerminalKeys, TerminalForms) {
  Check(std::string(GetParam()) == "linux" ? LinuxRows : XtermRows);
}

// Several keys typed at once stay several keys, Alt-H among them.
TEST_P(TerminalKeys, KeysTypedTogether) {
  std::vector<KeyCode> keys = Type("a\x1bh\x1b[1;5Fb\x1b[6~");
  std::vector<KeyCode> want = {0x1E61, key::AltH, key::CtrlEnd, 0x3062, key::PgDn};
  EXPECT_EQ(keys, want);
}

// Outside UTF-8 the bytes are Latin-1: one the code page lacks is no key,
// and the keys after it still arrive.
class TerminalKeysWithoutUtf8 : public TerminalKeys {
 protected:
  TerminalKeysWithoutUtf8() { locale_ = "C"; }
};

TEST_P(TerminalKeysWithoutUtf8, BytesAsLatin1) {
  std::vector<KeyCode> keys = Type("\xe9\xa4\xc3\xa9o\x1bh\x1b[24~\r");
  // e acute; the currency sign, A tilde and the copyright sign, none in it
  std::vector<KeyCode> want = {0x0082, 0xFFFF, 0xFFFF, 0xFFFF,
                               key::ForChar('o'), key::AltH, key::F12, key::Enter};
  EXPECT_EQ(keys, want);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeysWithoutUtf8, ::testing::Values("xterm-256color"));

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeys,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "linux",
                                           "vt100"),
                         [](const ::testing::TestParamInfo<const char*>& terminal) {
                           std::string name = terminal.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
