// The README viewer over any file and any keys: the line splitting, the
// viewer's scrolling, and the pool given back afterwards but for the box.
#include <cstring>
#include <filesystem>

#include "install/abort.h"
#include "install/list.h"
#include "install/state.h"
#include "platform/dos/dos.h"
#include "screen/screen.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace install;
  fuzz::Input in(data, size);
  const std::vector<platform::KeyCode> keys = fuzz::KeysFor(in.Bytes(in.Byte() % 32));
  const std::string scratch = fuzz::FreshScratch();
  std::filesystem::create_directory(scratch + "/QARV3");
  fuzz::WriteScratch("QARV3/README", in.Rest());

  fuzz::RunFuzzed(
      [&] {
        screen::InitVideo();
        screen::Video.ColourDisplay = 0;
        dos::SetBreakHandler(BreakAbort);
        std::strcpy(Installer.StartupDir, "C:\\");
        std::strcpy(Installer.DestPath, "C:\\QARV3");
        Installer.DestLetter = 'C';
        Installer.DestDrive = 3;
        Installer.FirstInstall = 1;
        const size_t free = PoolFreeBytes();
        ViewReadme();
        // The list box is never freed; the lines and their text are.
        const size_t kept = free - PoolFreeBytes();
        fuzz::Check(kept == 0 || kept == PoolCost(sizeof(ListBox)), "the viewer kept pool memory");
      },
      keys);
  return 0;
}
