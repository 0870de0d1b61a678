#include "install/abort.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "install/state.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"
#include "screen/screen.h"

namespace install {

namespace {

// The pool is a budget over the host heap: every live block is known, so the
// blocks a run leaves (the command list is never freed) go at the next run.
// Each block carries its links and its cost in front of it: a block is
// taken and given back without a search.
struct alignas(std::max_align_t) PoolBlock {
  PoolBlock* previous;
  PoolBlock* next;
  size_t cost;
};
struct PoolState {
  PoolBlock* blocks = nullptr;  // the live ones, the newest first
  size_t size = DefaultPoolSize;
  size_t used = 0;
};
PoolState Pool;

void ReleasePool() {
  for (PoolBlock* block = Pool.blocks; block;) {
    PoolBlock* next = block->next;
    std::free(block);
    block = next;
  }
  Pool = {};
}

const platform::RunReset reset(ReleasePool);

// The last run's blocks go when the process ends, before Pool (defined
// above, so destroyed after this) forgets them.
struct ReleaseAtExit {
  ~ReleaseAtExit() { ReleasePool(); }
} releaseAtExit;

void IgnoreBreak() {}

// The way back touches drives whose disks may be gone (the master drive
// left empty at a prompt): each such step fails quietly instead of asking
// Retry or Abort over the cleared screen.
uint8_t FailQuietly(uint8_t, uint8_t, uint8_t) { return 3; }

const char* const Messages[] = {
    nullptr,
    nullptr,
    nullptr,  // code 2 carries a number as well
    "Cannot copy file (%s) -- access denied.",
    "Cannot copy file (%s) -- out of disk space.",
    "Cannot find file (%s).",
    "Cannot open (%s) -- too many files are open.",
};

}  // namespace

size_t PoolCost(size_t bytes) { return (bytes + 7) / 8 * 8 + 8; }

void* PoolAlloc(size_t bytes) {
  size_t cost = PoolCost(bytes);
  if (Pool.used > Pool.size || cost > Pool.size - Pool.used) return nullptr;
  auto* block = static_cast<PoolBlock*>(std::calloc(1, sizeof(PoolBlock) + (bytes ? bytes : 1)));
  if (!block) return nullptr;
  block->next = Pool.blocks;
  block->cost = cost;
  if (Pool.blocks) Pool.blocks->previous = block;
  Pool.blocks = block;
  Pool.used += cost;
  return block + 1;
}

char* PoolCopy(const char* text) {
  size_t length = std::strlen(text);
  char* copy = static_cast<char*>(PoolAlloc(length + 1));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

void PoolFree(void* data) {
  if (!data) return;
  PoolBlock* block = static_cast<PoolBlock*>(data) - 1;
  if (block->previous) {
    block->previous->next = block->next;
  } else {
    Pool.blocks = block->next;
  }
  if (block->next) block->next->previous = block->previous;
  Pool.used -= block->cost;
  std::free(block);
}

size_t PoolFreeBytes() { return Pool.used < Pool.size ? Pool.size - Pool.used : 0; }

void SetPoolSize(size_t bytes) { Pool.size = bytes; }

void BreakAbort() { AbortInstall(0, nullptr); }

void AbortInstall(int code, const char* text) {
  using screen::PrintMsg;
  // The closing DOS calls notice a break still pending from the Ctrl-C that
  // brought us here; it must not start a second abort.
  dos::SetBreakHandler(IgnoreBreak);
  dos::SetCriticalErrorHandler(FailQuietly);
  if (!text) text = "";

  screen::ScrollWindow(0);
  PrintMsg("%c%p%l", 7, 0, 0);
  if (code == 2) {
    // The pool can hold more than a 16-bit %d shows.
    char number[24];
    std::snprintf(number, sizeof number, "%zu", PoolFreeBytes());
    PrintMsg("Not enough memory to complete installation! \n(%s free) (%s)", number, text);
  } else if (code >= 3 && code <= 6) {
    PrintMsg(Messages[code], text);
  }

  if (Installer.StartupDir[1] == ':') {
    uint8_t drive = static_cast<uint8_t>(Installer.StartupDir[0] - 'A');
    dos::SetDrive(drive);
    if (dos::GetDrive() != drive) {
      PrintMsg("\r\r%c--- We could not return to your Startup drive/directory. ---\r%z", 12);
    } else {
      dos::ChangeDir(Installer.StartupDir);
    }
  } else {
    dos::ChangeDir(Installer.StartupDir);
  }
  if (Installer.DestSavedDir[0]) dos::ChangeDir(Installer.DestSavedDir);
  if (Installer.SourcePath[0]) dos::ChangeDir(Installer.SourcePath);

  PrintMsg("\r\r%c--- Installation aborted. ---\r%z", 12);
  screen::ShowCursor();
  dos::Exit(static_cast<uint8_t>(code));
}

}  // namespace install
