// Host calls that fail on purpose: the host's own calls for files and
// folders, except those a test names, which fail with the errno it gives.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/disks/host_files.h"

namespace testing_support {

enum class HostCall {
  Open, Stat, Chmod, Unlink, MakeDir, DiskSpace, Read, Write, Seek, Truncate,
  StatOpen, SetTimes, SetMode, Close, ReadEntries, StatAt, Reserve, DiskSpaceOpen, Rename, Count
};

// In the place of the host's own calls while it lives.
class HostFaults : public platform::PosixFiles {
 public:
  HostFaults();
  ~HostFaults() override;
  HostFaults(const HostFaults&) = delete;
  HostFaults& operator=(const HostFaults&) = delete;

  // The next `times` calls of call fail with error (-1: every one); with
  // path, only the calls on that host path.
  void Fail(HostCall call, int error, int times = -1, const std::string& path = {});
  // Writes take `bytes` more in all, then the disk is full (ENOSPC).
  // Writes at an offset count as writes.
  void FillAfter(size_t bytes);
  // Time stamps in whole seconds, as a file system of coarse stamps gives
  // them (ext4 with small inodes, vfat in two).
  void CoarseStamps() { coarse_ = true; }

  int Open(const std::string& root, const std::string& path, int flags, mode_t mode) override;
  int Stat(const std::string& root, const std::string& path, struct stat& info) override;
  int Chmod(const std::string& root, const std::string& path, mode_t mode) override;
  int Unlink(const std::string& root, const std::string& path) override;
  int MakeDir(const std::string& root, const std::string& path, mode_t mode) override;
  int DiskSpace(const std::string& root, struct statvfs& info) override;
  ssize_t Read(int fd, void* buffer, size_t count) override;
  // Reads at an offset count as reads.
  ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset) override;
  ssize_t Write(int fd, const void* buffer, size_t count) override;
  ssize_t WriteAt(int fd, const void* buffer, size_t count, off_t offset) override;
  // Two writes at an offset, each counted as one.
  ssize_t WriteTwoAt(int fd, const void* first, size_t firstCount, const void* second,
                     size_t secondCount, off_t offset) override {
    return HostFiles::WriteTwoAt(fd, first, firstCount, second, secondCount, offset);
  }
  // With FillAfter, the room left is the room there is to reserve.
  int Reserve(int fd, off_t offset, off_t length) override;
  // With FillAfter, the room left is the disk's free space.
  int DiskSpaceOpen(int fd, struct statvfs& info) override;
  off_t Seek(int fd, off_t offset, int whence) override;
  int Truncate(int fd, off_t length) override;
  int StatOpen(int fd, struct stat& info) override;
  int SetTimes(int fd, const struct timespec times[2]) override;
  int SetMode(int fd, mode_t mode) override;
  int Close(int fd) override;
  int ReadEntries(int dirFd, const EntryVisitor& visit) override;
  int StatAt(int dirFd, const char* name, struct stat& info) override;
  int RenameAt(int dirFd, const char* from, const char* to) override;
  int ExchangeAt(int dirFd, const char* first, const char* second) override;

 private:
  struct Fault {
    int error = 0;
    int times = 0;
    std::string path;
  };
  // True, with errno set, when this call is to fail.
  bool Fails(HostCall call, const std::string& path = {});
  // A write of count bytes by write(count), failed or cut to the room left
  // as it must be.
  template <typename WriteFn>
  ssize_t Written(size_t count, WriteFn write);

  std::array<Fault, static_cast<size_t>(HostCall::Count)> faults_{};
  // The stamps of info made whole seconds when they are to be.
  int Stamped(int result, struct stat& info) const;

  bool filling_ = false;
  bool coarse_ = false;
  size_t room_ = 0;
  platform::HostFiles* previous_;
};

}  // namespace testing_support
