// The writes of a file handle gathered into whole pieces: consecutive DOS
// writes reach the host as few large writes, each ending on a piece
// boundary of the file. Private to the platform.
//
// A write is taken only once the disk is known to have room for it (its
// free space well beyond what is gathered, or, close to full, the space
// reserved for it), so a full disk is still told by the DOS write that ran
// out of space, and nothing is reported written that cannot be. What is
// gathered goes out before the handle reads, seeks, sets the length or
// tells its size or time, when it is closed, and before any service looks
// up, lists or opens a file by name. A host failure met on the way out is
// told by the service that met it (a write, a close), and a retry tries
// again.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

struct OpenFile;

inline constexpr size_t WritePiece = 64 * 1024;

struct WriteBuffer {
  std::unique_ptr<uint8_t[]> bytes;  // WritePiece of them, once needed
  off_t start = 0;     // the file offset of bytes[0]
  size_t length = 0;   // bytes gathered
  // The part of the file the disk is known to have room for.
  off_t reservedFrom = 0;
  off_t reservedTo = 0;
  bool direct = false;  // the host cannot reserve: each write goes out at once
};

// Writes count bytes at the handle's position, gathered where the disk
// has room for them, else straight to the host. done is what was written
// (short on a full disk); the answer is 0, or the errno of a host call
// that failed before anything was written.
int WriteToFile(OpenFile& file, const uint8_t* in, uint16_t count, uint16_t& done);
// The same, each byte straight to the host: no gathering.
int WriteThrough(OpenFile& file, const uint8_t* in, uint16_t count, uint16_t& done);
// Writes out what the handle has gathered: 0, or the errno of the call that
// failed, with what did not go out still gathered.
int FlushFile(OpenFile& file);
// The same for every open handle.
void FlushAllFiles();
}  // namespace platform
