// The tag file of the first master disk: one command per line, read into a
// list before anything is copied and then carried out in order.
#pragma once

#include <cstdint>

namespace install {

// From the root of the installation disk's drive.
extern const char TagFilePath[];

enum CommandKind : uint16_t {
  CopyFiles = 0,  // a file specification
  NewDisk = 1,
  NextDisk = 2,
  Subdir = 3,
  SelectPrinters = 4,
  CopyQpds = 5,
};
enum DriveCondition : uint16_t { AnyDrive = 0, Removable = 1, Fixed = 2 };
// The lowest destination density a command needs (TargetLevel).
enum LevelCondition : uint16_t { AnyLevel = 0, Low = 1, High = 2, VeryHigh = 3 };

// One line of the tag file; never freed.
struct Command {
  Command* next;
  uint16_t kind;
  uint16_t drive;
  uint16_t level;
  // CopyFiles: the file specification; NextDisk: the volume, 11 characters
  // blank-padded; Subdir: the subdirectory or none.
  char* text;
  char* prompt;  // NextDisk: the disk's name for the prompt
};

struct TagFileState {
  // The commands in the order of their lines; nullptr until one is read.
  Command* CommandList = nullptr;
};
extern TagFileState TagFile;

void ReadTagFile();
// A zeroed command linked after previous, or made the head of CommandList.
Command* NewCmd(Command* previous);
void parse(Command* command, const char* line);
// Stops early, with nothing left to write, when the sample files are declined.
void RunCommands(Command* first);
void CopyFileSpec(const Command* command);
// Makes the part of spec before its last backslash the current directory
// of the source drive, and puts that directory, from the root, into
// directory (PathSize bytes): a relative part counts once, from where the
// previous specification left the drive. "" without a backslash. 0 when
// the directory cannot be entered.
int SpecDirectory(const char* spec, char* directory);

}  // namespace install
