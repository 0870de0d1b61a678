// The message formatter over any format and arguments, and the line editor
// over any field and any keys. The first byte picks which.
#include <cstring>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

void FuzzPrintMsg(fuzz::Input& in) {
  // Strings live as long as the call; arguments point into them.
  std::vector<std::string> strings;
  std::vector<screen::MsgArg> args;
  const int count = in.Byte() % 10;
  strings.reserve(count);
  for (int i = 0; i < count; ++i) {
    const uint8_t kind = in.Byte();
    if (kind & 1) {
      std::string s = in.Bytes(kind >> 4);
      strings.push_back(s.substr(0, s.find('\0')));
      args.emplace_back(strings.back().c_str());
    } else {
      // Positions, sizes and counts inside the screen and below 256: what
      // the formatter's callers keep to.
      args.emplace_back(1 + in.Byte() % 79);
    }
  }
  args.emplace_back(0);
  std::string format = in.Rest();
  format = format.substr(0, format.find('\0'));
  screen::PrintMsgList(format.c_str(), args.data(), count);
}

void FuzzEditField(fuzz::Input& in) {
  const int width = 3 + in.Byte() % 78;
  const int size = 1 + in.Byte() % 140;
  screen::Editor.EditEndsOnControlKey = in.Byte() & 1;
  const int column = in.Byte() % 80;
  const int row = in.Byte() % 25;
  std::string text = in.Bytes(in.Byte() % size);
  text = text.substr(0, text.find('\0'));
  std::string filter = in.Bytes(in.Byte() % 12);
  filter = filter.substr(0, filter.find('\0'));
  // Guard bytes after the buffer show a write past size.
  std::vector<char> buffer(static_cast<size_t>(size) + 8, '\x5A');
  std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
  screen::PrintMsg("%c%p%z", 0x70, column, row);
  screen::EditField(buffer.data(), width, size, filter.c_str());
  fuzz::Check(std::strlen(buffer.data()) < static_cast<size_t>(size),
              "the text outgrew its buffer");
  for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i) {
    fuzz::Check(buffer[i] == '\x5A', "the editor wrote past the buffer");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const bool editor = in.Byte() & 1;
  const std::vector<platform::KeyCode> keys = fuzz::KeysFor(in.Bytes(in.Byte() % 64));
  fuzz::RunFuzzed(
      [&] {
        screen::InitVideo();
        if (editor) {
          FuzzEditField(in);
        } else {
          FuzzPrintMsg(in);
        }
      },
      keys);
  return 0;
}
