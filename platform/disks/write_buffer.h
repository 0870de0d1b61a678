// The writes of an open host file gathered into whole pieces: consecutive DOS
// writes reach the host as few large writes, each ending on a piece
// boundary of the file. Private to the platform.
//
// A write is taken only once the disk is known to have room for it (its
// free space well beyond what is gathered, or, close to full, the space
// reserved for it), so a full disk is still told by the DOS write that ran
// out of space, and nothing is reported written that cannot be. What is
// gathered goes out before its file reads, seeks from its end, sets the
// length or tells its size or time, before a write elsewhere in the file
// (one back into what is gathered changes it there), when it is closed,
// and before its disk looks up, lists or opens a file by name. A host failure met on the way out is told by the
// call that met it (a write, a close), and a retry tries again.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

inline constexpr size_t WritePiece = 64 * 1024;

// Room a look at the disk found for writes to come, beyond the margin kept
// free, shared by the files written in one folder one after another: each
// takes its pieces from it, and only once it is spent, or a moment has
// passed since the look, does a file look at the disk again.
struct KnownRoom {
  uint64_t bytes = 0;
  int64_t lookedAt = 0;  // the coarse monotonic clock's milliseconds at the look
};

struct WriteBuffer {
  std::unique_ptr<uint8_t[]> bytes;  // WritePiece of them, once needed
  off_t start = 0;     // the file offset of bytes[0]
  size_t length = 0;   // bytes gathered
  // The part of the file the disk is known to have room for.
  off_t reservedFrom = 0;
  off_t reservedTo = 0;
  bool direct = false;  // the host cannot reserve: each write goes out at once
  // The room known in the file's folder; nullptr: the file looks alone.
  std::shared_ptr<KnownRoom> room;
};

// Writes count bytes of the host file fd at position (which moves on by
// what was written), gathered in b where the disk has room for them, else
// straight to the host. done is what was written (short on a full disk);
// the answer is 0, or the errno of a host call that failed before
// anything was written.
int WriteGathered(int fd, WriteBuffer& b, off_t& position, const uint8_t* in, uint16_t count,
                  uint16_t& done);
// The same, each byte straight to the host: no gathering.
int WriteThrough(int fd, WriteBuffer& b, off_t& position, const uint8_t* in, uint16_t count,
                 uint16_t& done);
// Writes out what b has gathered: 0, or the errno of the call that failed,
// with what did not go out still gathered.
int FlushGathered(int fd, WriteBuffer& b);
}  // namespace platform
