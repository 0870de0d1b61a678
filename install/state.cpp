#include "install/state.h"

#include <cstring>

#include "platform/machine.h"

namespace install {

uint16_t FirstInstall;
char StartupDir[PathSize];
char SourcePath[PathSize];
char DestPath[PathSize];
char DestLetter;
uint16_t DestDrive;
char DestSavedDir[PathSize];
uint16_t FloppyTarget;
uint16_t LevelKnown;
uint16_t TargetLevel;
uint16_t SharedDrive;
char DestSubdir[PathSize];
char LastFloppy;
uint16_t NewDiskPending;
const char* SourceVolume;
const char* SourcePrompt;
char CopyMarker[6];

namespace {

const platform::RunReset reset([] {
  FirstInstall = 0;
  StartupDir[0] = SourcePath[0] = DestPath[0] = DestSavedDir[0] = DestSubdir[0] = 0;
  DestLetter = 0;
  DestDrive = 0;
  FloppyTarget = LevelKnown = TargetLevel = SharedDrive = NewDiskPending = 0;
  LastFloppy = 'A';
  SourceVolume = "PROGRAM.TAG";
  SourcePrompt = "Program Disk";
  std::strcpy(CopyMarker, "QARV0");
});

}  // namespace

}  // namespace install
