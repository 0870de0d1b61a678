// What the text-to-image tests share: texts put on the emulated disk and
// loaded, images rendered and read back as words, error boxes as they were
// shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "textimg/styles.h"

namespace textimg_test {

// Within a program run: writes bytes to the DOS file name.
void PutFile(const char* name, const std::string& bytes);
// Within a program run: the whole DOS file as bytes.
std::string GetFile(const char* name);
std::vector<uint16_t> Words(const std::string& bytes);

// Within a program run: puts text on the disk as T.TXT and loads it; the
// load must succeed.
void LoadText(const std::string& text, uint16_t tabWidth = 8);

// Within a program run: renders lines text lines from first, width columns
// wide, in style into OUT.IMG, and returns the file's words.
std::vector<uint16_t> Render(uint16_t style, uint16_t first, uint16_t lines, uint16_t width);

// A box that waited for Enter: its title over the top border and its first
// line of text, both without the blanks around them.
struct Box {
  std::string title;
  std::string line;
};

// Runs body as a program; every box it waits in is recorded and closed
// with Enter. A wait without a box fails the test and ends the run.
std::vector<Box> RunClosingBoxes(const std::function<void()>& body,
                                 const platform::MachineConfig& config);

}  // namespace textimg_test
