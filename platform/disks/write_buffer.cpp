// The writes of a file handle gathered into whole pieces.
#include "platform/disks/write_buffer.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/disks/host_files.h"
#include "platform/pc/machine.h"

namespace platform {

namespace {

// A file-size limit is a full disk too.
bool DiskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// The largest size the host lets this process give a file (RLIMIT_FSIZE),
// asked once a run: a DOS program cannot change it.
off_t KnownLimit = -1;
const RunReset forgetLimit([] { KnownLimit = -1; });

off_t SizeLimit() {
  if (KnownLimit >= 0) return KnownLimit;
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    KnownLimit = std::numeric_limits<off_t>::max();
  } else {
    KnownLimit =
        static_cast<off_t>(std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<off_t>::max()));
  }
  return KnownLimit;
}

off_t PieceEnd(off_t at) { return (at / WritePiece + 1) * static_cast<off_t>(WritePiece); }

// Gathered bytes are taken on the disk's free space while it exceeds them
// by this much: more than every handle's gathering together, so that only
// another program filling the disk in the moment before they go out could
// still make them fail. Closer to full, room is reserved on the disk for
// the very bytes (fallocate; a reservation costs the later write about
// half its time again, so only there).
constexpr uint64_t FreeMargin = 32 << 20;
// With that much free beyond the margin, the room is known for this much
// of the file ahead: one look at the disk for a megabyte of writes.
constexpr off_t RoomAhead = 1 << 20;
// What one look finds for the files of a folder together, and how long it
// stands: writes gathered in that moment could only fail for another
// program filling the margin in it.
constexpr uint64_t SharedAhead = 8 << 20;
constexpr int64_t SharedMillis = 1000;

int64_t CoarseMillis() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The pieces up to the end of the one that holds to - 1, taken from the
// room known in the folder: true where it has them.
bool TakeKnownRoom(WriteBuffer& b, off_t from, off_t to, off_t limit) {
  if (!b.room || b.room->bytes == 0) return false;
  if (CoarseMillis() - b.room->lookedAt > SharedMillis) {
    b.room->bytes = 0;
    return false;
  }
  const off_t end = std::min(PieceEnd(to - 1), limit);
  // Only what lies beyond the file's own reservation is new.
  const bool follows = from >= b.reservedFrom && from <= b.reservedTo;
  const off_t start = follows ? b.reservedTo : from;
  const auto wanted = static_cast<uint64_t>(std::max<off_t>(0, end - start));
  if (wanted > b.room->bytes) return false;
  b.room->bytes -= wanted;
  b.reservedFrom = follows ? b.reservedFrom : from;
  b.reservedTo = std::max(end, to);
  return true;
}

// Makes room on the disk for the gathered bytes and count more: true when
// it is there. A full disk, or a host that can tell neither way, says
// false (in direct for the latter).
bool MakeRoom(int fd, WriteBuffer& b, off_t position, size_t count) {
  const off_t from = b.length ? b.start : position;
  const off_t to = position + static_cast<off_t>(count);
  if (from >= b.reservedFrom && to <= b.reservedTo) return true;
  // Bytes past the file-size limit could never go out: such a write goes
  // straight to the host, which takes what the limit allows.
  const off_t limit = SizeLimit();
  if (to > limit) return false;
  if (TakeKnownRoom(b, from, to, limit)) return true;
  HostFiles& host = Host();
  struct statvfs space;
  if (host.DiskSpaceOpen(fd, space) == 0) {
    const uint64_t free = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    // Room for the rest of the piece too, or further ahead: the next
    // writes need no look.
    for (off_t end : {std::max(PieceEnd(to - 1), from + RoomAhead), PieceEnd(to - 1)}) {
      const uint64_t taken = FreeMargin + static_cast<uint64_t>(end - from);
      if (free >= taken) {
        b.reservedFrom = from;
        b.reservedTo = std::min(std::max(end, to), limit);
        // What is left beyond it serves the folder's next files.
        if (b.room) *b.room = {std::min(free - taken, SharedAhead), CoarseMillis()};
        return true;
      }
    }
  }
  if (host.Reserve(fd, from, to - from) == 0) {
    b.reservedFrom = from;
    b.reservedTo = to;
    return true;
  }
  if (!DiskFull(errno)) b.direct = true;
  return false;
}

}  // namespace

int WriteThrough(int fd, WriteBuffer& b, off_t& position, const uint8_t* in, uint16_t count,
                 uint16_t& done) {
  done = 0;
  if (int error = FlushGathered(fd, b)) return error;
  HostFiles& host = Host();
  while (done < count) {
    ssize_t n = host.WriteAt(fd, in + done, count - done, position + done);
    if (n < 0 && errno == EINTR) continue;
    // A full disk: a short write, no error.
    if (n < 0 && DiskFull(errno)) break;
    if (n < 0) {
      if (done > 0) break;
      return errno;
    }
    done = static_cast<uint16_t>(done + n);
  }
  position += done;
  return 0;
}

namespace {

// The gathered bytes and the count bytes of in that follow them, which end
// a piece, written in one host call: the bytes of in written (what went
// out of the gathered ones is let go), or -1 with errno.
ssize_t WritePieceOut(int fd, WriteBuffer& b, off_t position, const uint8_t* in, size_t count) {
  HostFiles& host = Host();
  for (;;) {
    ssize_t n = b.length ? host.WriteTwoAt(fd, b.bytes.get(), b.length, in, count, b.start)
                         : host.WriteAt(fd, in, count, position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return -1;
    }
    const auto written = static_cast<size_t>(n);
    if (written >= b.length) {
      const size_t taken = written - b.length;
      b.length = 0;
      return static_cast<ssize_t>(taken);
    }
    std::memmove(b.bytes.get(), b.bytes.get() + written, b.length - written);
    b.start += n;
    b.length -= written;
  }
}

}  // namespace

int WriteGathered(int fd, WriteBuffer& b, off_t& position, const uint8_t* in, uint16_t count,
                  uint16_t& done) {
  if (b.direct || !MakeRoom(fd, b, position, count)) {
    return WriteThrough(fd, b, position, in, count, done);
  }
  done = 0;
  if (b.length) {
    const off_t end = b.start + static_cast<off_t>(b.length);
    if (position < b.start || position > end) {
      // Elsewhere in the file: what is gathered goes out first.
      if (int error = FlushGathered(fd, b)) return error;
    } else if (position < end) {
      // Back into what is gathered (a header written again once the
      // lengths are known): changed where it waits, never written twice.
      const auto at = static_cast<size_t>(position - b.start);
      const auto over = static_cast<uint16_t>(std::min<size_t>(count, b.length - at));
      std::memcpy(b.bytes.get() + at, in, over);
      done = over;
      position += over;
    }
  }
  while (done < count) {
    const size_t left = count - done;
    const off_t start = b.length ? b.start : position;
    const size_t toPieceEnd = static_cast<size_t>(PieceEnd(start) - start) - b.length;
    if (left <= toPieceEnd) {
      // A piece goes out once more follows it: till then it waits.
      if (!b.bytes) b.bytes.reset(new uint8_t[WritePiece]);
      if (b.length == 0) b.start = position;
      std::memcpy(b.bytes.get() + b.length, in + done, left);
      b.length += left;
      done = static_cast<uint16_t>(done + left);
      position += static_cast<off_t>(left);
      break;
    }
    // A piece is whole and more follows: it goes out at once, the bytes
    // gathered before it and the caller's own after them, never copied. A host call that fails
    // leaves the gathered ones gathered: the write that met the failure
    // tells it, and a retry writes them again.
    ssize_t n = WritePieceOut(fd, b, position, in + done, toPieceEnd);
    if (n < 0) return done ? 0 : errno;
    done = static_cast<uint16_t>(done + n);
    position += n;
  }
  return 0;
}

int FlushGathered(int fd, WriteBuffer& b) {
  HostFiles& host = Host();
  size_t written = 0;
  int error = 0;
  while (written < b.length) {
    ssize_t n = host.WriteAt(fd, b.bytes.get() + written, b.length - written,
                             b.start + static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<size_t>(n);
  }
  // What did not go out stays gathered, for the next try.
  if (written) {
    std::memmove(b.bytes.get(), b.bytes.get() + written, b.length - written);
    b.start += static_cast<off_t>(written);
    b.length -= written;
  }
  return error;
}

}  // namespace platform
