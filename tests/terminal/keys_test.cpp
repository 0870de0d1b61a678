// Terminal keys, as six terminal types send them, fed through a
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
  KeyCode key;  // 0: swallowed whole, arriving as something that is no key
};

constexpr KeyCode NoKey = 0xFFFF;  // what Type gives for input that is no key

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
    {"\x1bo", 0x1800},  // Alt-O, and ESC O alone: the start of no sequence
    {"\x1bO", 0x1800},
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

// The grey keys and F1-F12 with Shift, Alt and Ctrl in xterm's forms (CSI
// 1;m letter, CSI n;m ~, m - 1 the bits of Shift 1, Alt 2, Ctrl 4), which
// tmux and xterm-like terminals send whatever TERM says. The PC gives a grey
// key with Shift the key's own code; several held count Alt, then Ctrl.
const std::vector<KeyRow> ModifiedRows = {
    {"\x1b[1;2A", key::Up},       {"\x1b[1;3A", key::AltUp},     {"\x1b[1;5A", key::CtrlUp},
    {"\x1b[1;2B", key::Down},     {"\x1b[1;3B", key::AltDown},   {"\x1b[1;5B", key::CtrlDown},
    {"\x1b[1;2C", key::Right},    {"\x1b[1;3C", key::AltRight},  {"\x1b[1;5C", key::CtrlRight},
    {"\x1b[1;2D", key::Left},     {"\x1b[1;3D", key::AltLeft},   {"\x1b[1;5D", key::CtrlLeft},
    {"\x1b[1;2H", key::Home},     {"\x1b[1;3H", key::AltHome},   {"\x1b[1;5H", key::CtrlHome},
    {"\x1b[1;2F", key::End},      {"\x1b[1;3F", key::AltEnd},    {"\x1b[1;5F", key::CtrlEnd},
    {"\x1b[1;2~", key::Home},     {"\x1b[1;3~", key::AltHome},   {"\x1b[1;5~", key::CtrlHome},
    {"\x1b[4;2~", key::End},      {"\x1b[4;3~", key::AltEnd},    {"\x1b[4;5~", key::CtrlEnd},
    {"\x1b[2;2~", key::Ins},      {"\x1b[2;3~", key::AltIns},    {"\x1b[2;5~", key::CtrlIns},
    {"\x1b[3;2~", key::Del},      {"\x1b[3;3~", key::AltDel},    {"\x1b[3;5~", key::CtrlDel},
    {"\x1b[5;2~", key::PgUp},     {"\x1b[5;3~", key::AltPgUp},   {"\x1b[5;5~", key::CtrlPgUp},
    {"\x1b[6;2~", key::PgDn},     {"\x1b[6;3~", key::AltPgDn},   {"\x1b[6;5~", key::CtrlPgDn},
    {"\x1b[1;4A", key::AltUp},    {"\x1b[1;6B", key::CtrlDown},  {"\x1b[1;7C", key::AltRight},
    {"\x1b[1;8D", key::AltLeft},  {"\x1b[3;6~", key::CtrlDel},   {"\x1b[2;7~", key::AltIns},
    {"\x1b[1;2P", key::ShiftF1},  {"\x1b[1;3P", key::AltF1},     {"\x1b[1;5P", key::CtrlF1},
    {"\x1b[1;2Q", key::ShiftF2},  {"\x1b[1;3Q", key::AltF2},     {"\x1b[1;5Q", key::CtrlF2},
    {"\x1b[1;2R", key::ShiftF3},  {"\x1b[1;3R", key::AltF3},     {"\x1b[1;5R", key::CtrlF3},
    {"\x1b[1;2S", key::ShiftF4},  {"\x1b[1;3S", key::AltF4},     {"\x1b[1;5S", key::CtrlF4},
    {"\x1b[15;2~", key::ShiftF5}, {"\x1b[15;3~", key::AltF5},    {"\x1b[15;5~", key::CtrlF5},
    {"\x1b[17;2~", key::ShiftF6}, {"\x1b[17;3~", key::AltF6},    {"\x1b[17;5~", key::CtrlF6},
    {"\x1b[18;2~", key::ShiftF7}, {"\x1b[18;3~", key::AltF7},    {"\x1b[18;5~", key::CtrlF7},
    {"\x1b[19;2~", key::ShiftF8}, {"\x1b[19;3~", key::AltF8},    {"\x1b[19;5~", key::CtrlF8},
    {"\x1b[20;2~", key::ShiftF9}, {"\x1b[20;3~", key::AltF9},    {"\x1b[20;5~", key::CtrlF9},
    {"\x1b[21;2~", key::ShiftF10}, {"\x1b[21;3~", key::AltF10},  {"\x1b[21;5~", key::CtrlF10},
    {"\x1b[23;2~", key::ShiftF11}, {"\x1b[23;3~", key::AltF11},  {"\x1b[23;5~", key::CtrlF11},
    {"\x1b[24;2~", key::ShiftF12}, {"\x1b[24;3~", key::AltF12},  {"\x1b[24;5~", key::CtrlF12},
    {"\x1b[11;5~", key::CtrlF1},  {"\x1b[14;3~", key::AltF4},
};

// What a terminal sends that is no key, swallowed whole: the markers of a
// bracketed paste, focus and mouse reports, answers to queries and
// sequences the console does not know.
const std::vector<KeyRow> SwallowedRows = {
    {"\x1b[200~", 0},          {"\x1b[201~", 0},         {"\x1b[I", 0},
    {"\x1b[O", 0},             {"\x1b[M !!", 0},         {"\x1b[M#\x7f\x7f", 0},
    {"\x1b[M`5(", 0},          {"\x1b[M \xa0\xa0", 0},   {"\x1b[<0;10;5M", 0},
    {"\x1b[<0;10;5m", 0},      {"\x1b[<35;200;60M", 0},  {"\x1b[99~", 0},
    {"\x1b[25~", 0},           {"\x1b[28;2~", 0},        {"\x1b[1;9A", 0},
    {"\x1b[1;2X", 0},          {"\x1b[27;5;9~", 0},      {"\x1b[12;40R", 0},
    {"\x1b[?1;2c", 0},         {"\x1b[>41;351;0c", 0},   {"\x1b[?2004;1$y", 0},
    {"\x1b[[Z", 0},            {"\x1bOz", 0},            {"\x1bO5P", 0},
    {"\x1b[G", 0},             {"\x1b[E", 0},            {"\x1b[@", 0},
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
  void Drain() { Output(); }

  // What the session has written to the terminal since the last look.
  std::string Output() {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    return out;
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
      keys.push_back(in == TerminalInput::Key ? key : NoKey);
      timeout = 0;
    }
    return keys;
  }

  void Check(const std::vector<KeyRow>& rows) {
    for (const KeyRow& row : rows) {
      std::vector<KeyCode> keys = Type(row.bytes);
      std::string got;
      for (KeyCode k : keys) got += KeyHex(k) + " ";
      const KeyCode want = row.key ? row.key : NoKey;
      EXPECT_TRUE(keys.size() == 1 && keys[0] == want)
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

// xterm's forms and the Linux console's, whatever TERM says.
TEST_P(TerminalKeys, TerminalForms) {
  Check(XtermRows);
  Check(LinuxRows);
}

TEST_P(TerminalKeys, ModifiedKeys) { Check(ModifiedRows); }

TEST_P(TerminalKeys, SwallowedSequences) { Check(SwallowedRows); }

// Several keys typed at once stay several keys, Alt-H among them.
TEST_P(TerminalKeys, KeysTypedTogether) {
  std::vector<KeyCode> keys = Type("a\x1bh\x1b[1;5Fb\x1b[6~");
  std::vector<KeyCode> want = {0x1E61, key::AltH, key::CtrlEnd, 0x3062, key::PgDn};
  EXPECT_EQ(keys, want);
}

// A swallowed sequence takes exactly its own bytes: the keys around it
// arrive, none of them eaten and none of its bytes left over as keys. ESC [
// alone is Esc and the bracket.
TEST_P(TerminalKeys, SwallowedAmongKeys) {
  std::vector<KeyCode> keys =
      Type("a\x1b[Ib\x1b[99~c\x1b[<0;10;5Md\x1b[M !!e\x1b[1;2Af\x1bOzg\x1b[?1;2c\x1b");
  std::vector<KeyCode> want = {0x1E61, NoKey, 0x3062, NoKey, 0x2E63, NoKey, 0x2064, NoKey,
                               0x1265, key::Up, 0x2166, NoKey, 0x2267, NoKey, key::Esc};
  EXPECT_EQ(keys, want);
  keys = Type("\x1b[");
  want = {key::Esc, 0x1A5B};
  EXPECT_EQ(keys, want);
}

// A bracketed paste arrives as the keys it types, without its markers, even
// where its text looks like a key's sequence.
TEST_P(TerminalKeys, PastedText) {
  std::vector<KeyCode> keys = Type("\x1b[200~Ab 1\r\x1b[201~");
  std::vector<KeyCode> want = {NoKey, 0x1E41, 0x3062, key::Space, 0x0231, key::Enter, NoKey};
  EXPECT_EQ(keys, want);
}

// Bracketed paste is on from the first read while the session is open,
// and off after it.
TEST_P(TerminalKeys, PasteModeOnAndOff) {
  EXPECT_EQ(Output().find("\x1b[?2004h"), std::string::npos);
  KeyCode key = 0;
  platform::ReadTerminalInput(0, key);
  EXPECT_NE(Output().find("\x1b[?2004h"), std::string::npos);
  platform::CloseTerminalSession(session_);
  session_ = nullptr;
  EXPECT_NE(Output().find("\x1b[?2004l"), std::string::npos);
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
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "vt220",
                                           "vt100", "linux"),
                         [](const ::testing::TestParamInfo<const char*>& terminal) {
                           std::string name = terminal.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
