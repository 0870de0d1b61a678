// Files copied onto or off a 1.44M floppy image through the DOS services,
// in one process, as a program copies them: each file read whole from one
// drive and written in one write to the other. The benchmark times it from
// its spawn to its end against mcopy doing the same.
//
//   image_copy to IMAGE FOLDER     every file of FOLDER onto the image
//   image_copy from IMAGE FOLDER   every file of the image into FOLDER
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/scripted.h"
#include "platform/dos/dos.h"

namespace {

// Every file of from (a DOS folder, "A:\" or "D:\") copied into to.
int CopyAll(const std::string& from, const std::string& to) {
  static std::vector<uint8_t> bytes(65535);
  std::vector<std::string> names;
  dos::SearchRecord found;
  for (uint16_t r = dos::FindFirst(from + "*.*", 0, found); r == dos::Success; r = dos::FindNext(found)) {
    names.push_back(found.name);
  }
  for (const std::string& name : names) {
    uint16_t in, out, done = 0, wrote = 0;
    if (dos::Open(from + name, dos::OpenRead, in) != dos::Success) return 3;
    if (dos::Read(in, bytes.data(), static_cast<uint16_t>(bytes.size()), done) != dos::Success) return 4;
    dos::Close(in);
    if (dos::Create(to + name, 0, out) != dos::Success) return 5;
    if (dos::Write(out, bytes.data(), done, wrote) != dos::Success || wrote != done) return 6;
    if (dos::Close(out) != dos::Success) return 7;
  }
  return names.empty() ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "to") != 0 && std::strcmp(argv[1], "from") != 0)) {
    std::fprintf(stderr, "usage: image_copy to|from IMAGE FOLDER\n");
    return 2;
  }
  const bool onto = std::strcmp(argv[1], "to") == 0;
  platform::MachineConfig config;
  config.hostWorkingDir = argv[3];
  config.programName = "COPY.EXE";
  config.environment = {{"QARV_DRIVE_A", std::string("floppy,1.44m:") + argv[2]},
                        {"QARV_DRIVE_D", argv[3]}};
  int code = 1;
  platform::ScriptedConsole console;
  console.Start(config, [&] {
    code = onto ? CopyAll("D:\\", "A:\\") : CopyAll("A:\\", "D:\\");
    return code;
  });
  if (!console.Ended()) return 8;
  return code;
}
