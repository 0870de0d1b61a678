// The writes of a file handle gathered into whole pieces.
#include "platform/dos_write_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_state.h"
#include "platform/host_files.h"

namespace platform {

namespace {

bool DiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

off_t PieceEnd(off_t at) { return (at / WritePiece + 1) * static_cast<off_t>(WritePiece); }

// Room is reserved a megabyte at a time, so that a large file needs a
// reservation for every sixteen pieces only; what lies past the file's end
// is given back when it is closed.
constexpr off_t ReserveStep = 1 << 20;

// Makes room on the disk for the gathered bytes and count more: true when
// it is there. A full disk, or a host that cannot tell ahead, says false
// (in direct for the latter).
bool MakeRoom(OpenFile& file, size_t count) {
  WriteBuffer& b = file.pending;
  const off_t from = b.length ? b.start : file.position;
  const off_t to = file.position + static_cast<off_t>(count);
  if (from >= b.reservedFrom && to <= b.reservedTo) return true;
  HostFiles& host = Host();
  // Room for the next writes too; where the disk has not that much, room
  // for these bytes alone.
  for (off_t end : {(to + ReserveStep - 1) / ReserveStep * ReserveStep, to}) {
    if (host.Reserve(file.fd, from, end - from) == 0) {
      if (from <= b.reservedTo && end >= b.reservedFrom && b.reservedTo > b.reservedFrom) {
        b.reservedFrom = std::min(b.reservedFrom, from);
        b.reservedTo = std::max(b.reservedTo, end);
      } else {
        b.reservedFrom = from;
        b.reservedTo = end;
      }
      return true;
    }
    if (!DiskFull(errno)) {
      b.direct = true;
      return false;
    }
  }
  return false;
}

}  // namespace

int WriteThrough(OpenFile& file, const uint8_t* in, uint16_t count, uint16_t& done) {
  done = 0;
  if (int error = FlushFile(file)) return error;
  HostFiles& host = Host();
  while (done < count) {
    ssize_t n = host.WriteAt(file.fd, in + done, count - done, file.position + done);
    if (n < 0 && errno == EINTR) continue;
    // A full disk: a short write, no error.
    if (n < 0 && DiskFull(errno)) break;
    if (n < 0) {
      if (done > 0) break;
      return errno;
    }
    done = static_cast<uint16_t>(done + n);
  }
  file.position += done;
  if (done) file.factsKnown = false;
  return 0;
}

int WriteToFile(OpenFile& file, const uint8_t* in, uint16_t count, uint16_t& done) {
  WriteBuffer& b = file.pending;
  if (b.direct || !MakeRoom(file, count)) return WriteThrough(file, in, count, done);
  done = 0;
  if (!b.bytes) b.bytes.reset(new uint8_t[WritePiece]);
  while (done < count) {
    // A whole piece goes out when more follows it. A host call that fails
    // leaves it gathered: the write that met the failure tells it, and a
    // retry writes it again.
    if (b.length && b.start + static_cast<off_t>(b.length) == PieceEnd(b.start)) {
      if (int error = FlushFile(file)) return done ? 0 : error;
    }
    if (b.length == 0) b.start = file.position;
    const size_t room = static_cast<size_t>(PieceEnd(b.start) - b.start) - b.length;
    const size_t n = std::min<size_t>(room, count - done);
    std::memcpy(b.bytes.get() + b.length, in + done, n);
    b.length += n;
    done = static_cast<uint16_t>(done + n);
    file.position += static_cast<off_t>(n);
    file.factsKnown = false;
  }
  return 0;
}

int FlushFile(OpenFile& file) {
  WriteBuffer& b = file.pending;
  HostFiles& host = Host();
  size_t written = 0;
  int error = 0;
  while (written < b.length) {
    ssize_t n = host.WriteAt(file.fd, b.bytes.get() + written, b.length - written,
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

void FlushAllFiles() {
  for (OpenFile& file : Dos().files) {
    if (file.open && file.pending.length) FlushFile(file);
  }
}

int ReleaseReserve(OpenFile& file) {
  if (int error = FlushFile(file)) return error;
  int error = 0;
  WriteBuffer& b = file.pending;
  if (b.reservedTo > b.reservedFrom) {
    struct stat info;
    // Cutting the file to its own length gives back what lies past it.
    if (Host().StatOpen(file.fd, info) == 0 && info.st_size < b.reservedTo &&
        Host().Truncate(file.fd, info.st_size) != 0 && !error) {
      error = errno;
    }
    b.reservedFrom = b.reservedTo = 0;
  }
  return error;
}

}  // namespace platform
