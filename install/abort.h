// How the installer ends after Ctrl-C or a fatal error, and its bounded pool
// for small allocations (records and strings), whose free bytes the
// out-of-memory message reports.
#pragma once

#include <cstddef>

namespace install {

// Clears the screen, shows the message of code, returns to the start drive
// and directories and ends the program with exit code = code:
//   0  Ctrl-C or Ctrl-Break, no message
//   2  no memory; text is the tag naming the allocation ("InitCopy.fnames")
//   3  a file that cannot be opened, read, created or written; text its name
//   4  fewer bytes written than asked, or a full disk met as the file is
//      closed; text the file name
//   5  a source file that is not there; text its name
//   6  a file or folder that cannot be opened because too many are open; text
//      its name
[[noreturn]] void AbortInstall(int code, const char* text);

// DOS's break notification for the installer: Ctrl-C or Ctrl-Break ends
// the installation (dos::SetBreakHandler(BreakAbort)).
void BreakAbort();

// The pool's size at the start of every run.
inline constexpr size_t DefaultPoolSize = 131072;

// Zeroed memory from the pool; nullptr when the pool cannot give it.
void* PoolAlloc(size_t bytes);
// A copy of text from the pool; nullptr when the pool cannot give it.
char* PoolCopy(const char* text);
// nullptr is allowed.
void PoolFree(void* block);
size_t PoolFreeBytes();
// What an allocation of bytes takes from the pool: rounded up to 8 bytes,
// and 8 bytes of block header.
size_t PoolCost(size_t bytes);
// Gives the pool a size for the rest of the run (tests reach the memory
// failures with a small one). Blocks already given out still count.
void SetPoolSize(size_t bytes);

}  // namespace install
