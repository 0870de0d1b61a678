// Master disk sets from readable text: a manifest names each disk and its
// files (copied text, empty identity files, filler, the main program's
// stand-in and printer drivers described as text), and the stamp each file
// carries. For the sample disks in examples/ and for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// A printer driver (.qpd) as the installer reads it: the 23-byte header
// block at offset 160 with the signature at 164 and the model list's offset
// at 175, the model list (length with the zero, name, zero, number; a zero
// length ends it), then body bytes standing for the driver's code.
struct DriverSpec {
  std::string signature = "QPD.0001";  // 8 characters
  std::vector<std::string> models;      // numbered from 0
  size_t body = 0;
};
std::vector<uint8_t> MakeDriver(const DriverSpec& spec);

// A driver description: "#" comments, "signature TEXT", "model NAME" (the
// rest of the line), "body BYTES". False with error naming the line.
bool ReadDriverSpec(const std::string& text, DriverSpec& spec, std::string& error);

// n bytes of filler that differ from file to file (seeded by the name).
std::vector<uint8_t> Filler(size_t n, const std::string& name);

// Makes every disk of the manifest (a file) as a folder below outDir. Lines:
//   disk NAME                     the following files go into outDir/NAME
//   stamp YYYY-MM-DD HH:MM:SS     the local date and time of the following files
//   empty PATH                    an empty file (a disk's volume file)
//   text PATH SOURCE              a text file, its lines ended with CR LF
//   bytes PATH COUNT              filler bytes
//   program PATH                  a stand-in for qarv.exe with its colour block
//   driver PATH SOURCE            a printer driver from its description
//   made PATH SOURCE              a file made by another tool, as it is
// PATH is a DOS path on the disk ("FONTS\ROMAN.FNT"); SOURCE a file next
// to the manifest, or for made one in madeDir. Each disk folder is emptied
// first; disks, when given, gets each one's folder.
bool MakeDisks(const std::string& manifest, const std::string& outDir, std::string& error,
               const std::string& madeDir = "", std::vector<std::string>* disks = nullptr);

// Makes the folder a disk image of density ("360k", "720k", "1.2m",
// "1.44m"), as a floppy formatted and then filled by a copy of the folder:
// every file and subdirectory, in the order of their names, with their
// stamps. Names must be 8.3 names. False with error when the density is
// unknown, a name is no DOS name or the files do not fit.
bool MakeImage(const std::string& folder, const std::string& image, const std::string& density,
               std::string& error);

}  // namespace tools
