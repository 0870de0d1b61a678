// The installer's state shared by all its components: the mode, the source
// and destination drives and directories, the destination's density level and
// the disk identities the copy engine checks. One instance per run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace install {

// Drive-and-directory strings are 144-byte buffers.
inline constexpr size_t PathSize = 144;

extern uint16_t FirstInstall;  // 1 first installation, 0 adding printers

extern char StartupDir[PathSize];  // current at start, with drive and colon
// The installation disk's drive and directory; "?:\" while adding printers
// until the printer disk's letter is put in its first character.
extern char SourcePath[PathSize];
extern char DestPath[PathSize];
extern char DestLetter;     // capital; 0 while adding printers
extern uint16_t DestDrive;  // A = 1; 0 while adding printers
// The destination drive's own current directory when the destination was
// accepted; empty when that drive did not become current.
extern char DestSavedDir[PathSize];
extern uint16_t FloppyTarget;
extern uint16_t LevelKnown;
extern uint16_t TargetLevel;  // 1 low density, 2 720K and 1.2M, 3 1.44M and hard disks
extern uint16_t SharedDrive;  // source and destination disks share one drive
// Subdirectory of DestPath that files are written into; empty for DestPath.
extern char DestSubdir[PathSize];
// 'A' plus the number of floppy drives less one, from the equipment word.
extern char LastFloppy;

// The next flush must begin on a new, empty destination floppy.
extern uint16_t NewDiskPending;
// The master disk expected in the source drive: its volume file (11
// characters, blank-padded) and its name for prompts.
extern const char* SourceVolume;
extern const char* SourcePrompt;
// The identity file of the last new destination floppy: "QARV0" before the
// first, its fifth character raised for each new disk.
extern char CopyMarker[6];

}  // namespace install
