// QARVINST, the installer: its start-up, the choice of mode, the destination
// dialogue and the two sequences of screens, and its successful end.
#pragma once

namespace install {

// The program; it ends through FinishInstall or AbortInstall.
int QarvInstMain();

void DecideMode(const char* programPath);
// 1 when the current directory holds no installed QARV.EXE, 0 when it does.
int CheckInstalledProgram();
void AskProgramDrive();
// The number of fixed disks, 0 for none.
int HardDiskPresent();
void AskDestination();
void ShowDisksNeeded();
void SaveDestDir();
[[noreturn]] void FinishInstall();

}  // namespace install
