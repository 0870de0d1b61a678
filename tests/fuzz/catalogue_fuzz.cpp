// The printer driver catalogue over up to three driver files of any
// content: the models read must be those of each file's model list, in
// order of name, and the list then runs on any keys.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "install/abort.h"
#include "install/catalogue.h"
#include "install/layout.h"
#include "install/state.h"
#include "platform/dos/dos.h"
#include "screen/screen.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool NameBefore(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<uint8_t>(Fold(a[i])), y = static_cast<uint8_t>(Fold(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// The model names of a driver file, read the plain way.
std::vector<std::string> ModelsOf(const std::string& file) {
  std::vector<std::string> models;
  if (file.size() < 183 || file.compare(164, 8, "QPD.0001") != 0) return models;
  size_t at = static_cast<uint8_t>(file[175]) | static_cast<uint8_t>(file[176]) << 8;
  while (at < file.size()) {
    const size_t length = static_cast<uint8_t>(file[at++]);
    if (length == 0) break;
    const std::string name = file.substr(std::min(at, file.size()), length);
    models.push_back(name.substr(0, name.find('\0')));
    if (name.size() < length) break;
    at += length + 1;
  }
  return models;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace install;
  fuzz::Input in(data, size);
  const std::vector<platform::KeyCode> keys = fuzz::KeysFor(in.Bytes(in.Byte() % 16));
  const std::string scratch = fuzz::FreshScratch();
  std::filesystem::create_directory(scratch + "/PRN");
  std::vector<std::string> expected;
  const int files = 1 + in.Byte() % 3;
  for (int i = 0; i < files; ++i) {
    // A header with a good signature unless the flag says otherwise, the
    // model list's offset, then the bytes after the header block.
    const uint8_t flags = in.Byte();
    std::string file(183, '\0');
    if (!(flags & 1)) file.replace(164, 8, "QPD.0001");
    const uint16_t offset = in.Word();
    file[175] = static_cast<char>(offset & 0xFF);
    file[176] = static_cast<char>(offset >> 8);
    file += in.Bytes(in.Word() % 512);
    if (flags & 2) file.resize(flags % 183);  // not even a whole header
    fuzz::WriteScratch("PRN/D" + std::to_string(i) + ".QPD", file);
    for (const auto& m : ModelsOf(file)) expected.push_back(m);
  }

  fuzz::RunFuzzed(
      [&] {
        screen::InitVideo();
        screen::Video.ColourDisplay = 0;
        dos::SetBreakHandler(BreakAbort);
        std::strcpy(Installer.StartupDir, "C:\\");
        Installer.FirstInstall = 1;
        BuildCatalogue("C:\\PRN");
        std::vector<std::string> read;
        for (auto* m = Catalogue.PrinterModels; m; m = static_cast<PrinterModel*>(m->next)) {
          fuzz::Check(m->driver != nullptr, "a model without its driver");
          read.push_back(m->text);
        }
        fuzz::Check(std::is_sorted(read.begin(), read.end(), NameBefore),
                    "the models are not in order of name");
        std::vector<std::string> want = expected;
        std::sort(want.begin(), want.end());
        std::sort(read.begin(), read.end());
        fuzz::Check(read == want, "the models read are not those of the model lists");
        if (ChoosePrinter("Select a Printer")) {
          int selected = 0;
          for (auto* m = Catalogue.PrinterModels; m; m = static_cast<PrinterModel*>(m->next)) {
            selected += m->selected;
          }
          fuzz::Check(selected == 1, "one choice, but not one model selected");
        }
        FreeCatalogue();
        fuzz::Check(Catalogue.PrinterModels == nullptr && Catalogue.DriverFiles == nullptr,
                    "the catalogue is not empty");
      },
      keys);
  return 0;
}
