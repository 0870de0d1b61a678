// Files copied onto or off a 1.44M floppy image through the DOS services,
// in one process, as a program copies them: each file read whole from one
// drive and written in one write to the other. The benchmark times it from
// its spawn to its end against mcopy doing the same.
//
//   image_copy to IMAGE FOLDER     every file of FOLDER onto the image
//   image_copy from IMAGE FOLDER   every file of the image into FOLDER
//   image_copy list IMAGE FOLDER   the image's files listed, nothing copied:
//                                  what a run costs besides its copying
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/dos/dos.h"

namespace {

// The copy runs on the process's own thread, as a program on the terminal
// does, with no screen: nothing here waits for a key.
class NoScreen : public platform::Console {
 public:
  void Begin(platform::Machine&) override {}
  void WaitForKey(platform::Machine&) override { platform::EndProgram(9); }
  void Poll(platform::Machine&) override {}
  void Bell(platform::Machine&) override {}
  void End(platform::Machine&, int) override {}
};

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

int ListAll(const std::string& dir) {
  dos::SearchRecord found;
  uint16_t r = dos::FindFirst(dir + "*.*", 0, found);
  while (r == dos::Success) r = dos::FindNext(found);
  return r == dos::NoMoreFiles ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode != "to" && mode != "from" && mode != "list") {
    std::fprintf(stderr, "usage: image_copy to|from|list IMAGE FOLDER\n");
    return 2;
  }
  platform::MachineConfig config;
  config.hostWorkingDir = argv[3];
  config.programName = "COPY.EXE";
  config.environment = {{"QARV_DRIVE_A", std::string("floppy,1.44m:") + argv[2]},
                        {"QARV_DRIVE_D", argv[3]}};
  NoScreen console;
  return platform::RunProgram(config, console, [&] {
    return mode == "to"     ? CopyAll("D:\\", "A:\\")
           : mode == "from" ? CopyAll("A:\\", "D:\\")
                            : ListAll("A:\\");
  });
}
