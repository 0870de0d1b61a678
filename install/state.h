// The installer's state shared by all its components: the mode, the source
// and destination drives and directories, the destination's density level and
// the disk identities the copy engine checks. One instance per run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace install {

// Drive-and-directory strings are 144-byte buffers.
inline constexpr size_t PathSize = 144;

struct InstallerState {
  bool FirstInstall = false;  // true first installation, false adding printers

  char StartupDir[PathSize] = {};  // current at start, with drive and colon
  // The installation disk's drive and directory; "?:\" while adding
  // printers until the printer disk's letter is put in its first character.
  char SourcePath[PathSize] = {};
  char DestPath[PathSize] = {};
  char DestLetter = 0;        // capital; 0 while adding printers
  uint16_t DestDrive = 0;     // A = 1; 0 while adding printers
  // The destination drive's own current directory when the destination was
  // accepted; empty when that drive did not become current.
  char DestSavedDir[PathSize] = {};
  bool FloppyTarget = false;
  uint16_t LevelKnown = 0;
  uint16_t TargetLevel = 0;  // 1 low density, 2 720K and 1.2M, 3 1.44M and hard disks
  bool SharedDrive = false;  // source and destination disks share one drive
  // Subdirectory of DestPath that files are written into; empty for
  // DestPath.
  char DestSubdir[PathSize] = {};
  // 'A' plus the number of floppy drives less one, from the equipment word.
  char LastFloppy = 'A';

  // The next flush must begin on a new, empty destination floppy.
  uint16_t NewDiskPending = 0;
  // The master disk expected in the source drive: its volume file (11
  // characters, blank-padded) and its name for prompts.
  const char* SourceVolume = "PROGRAM.TAG";
  const char* SourcePrompt = "Program Disk";
  // The identity file of the last new destination floppy: "QARV0" before
  // the first, its fifth character raised for each new disk.
  char CopyMarker[6] = "QARV0";
};
extern InstallerState Installer;

}  // namespace install
