// Floppy disk images as disks: paths on them, files, listings and the
// disk's facts, through the FAT12 engine.
#include "platform/disks/image_disk.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/disks/folder_disk.h"
#include "platform/disks/host_files.h"
#include "platform/disks/stamps.h"
#include "platform/dos/dos.h"
#include "platform/pc/ascii.h"

namespace platform {

namespace {

bool HasBlankImageName(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = AsciiUpper(c);
  return ext == ".IMG" || ext == ".IMA";
}

Stamp Now() {
  Stamp s;
  ToDosStamp(std::time(nullptr), s.time, s.date);
  return s;
}

// An empty disk of media in memory: what a blank image that is not made yet
// reads as.
bool OpenBlankInMemory(MediaType media, fat::Image& image) {
  int fd = memfd_create("blank disk", MFD_CLOEXEC);
  if (fd < 0) return false;
  std::string error;
  if (!fat::FormatImage(fd, media, error)) {
    close(fd);
    return false;
  }
  return fat::OpenImage(fd, media, false, image, error);
}

bool SameFacts(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_nlink == b.st_nlink &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The image file as stated after started, and what the disk in memory
// holds of it then: its facts, while they stay the same, prove it
// unchanged only where a change after the stat would show in them.
void Seen(ImageDisk::Mounted& disk, const struct stat& info, struct timespec started) {
  disk.seen = info;
  disk.seenTells = LaterChangesShow(info, started, disk.fineStamps);
}

struct timespec CoarseNow() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

// After an operation: the disk's own writes, if it made any, are in the
// image file's facts, found again at once so that the next service tells
// them from another program's. As for a folder the disk has just changed,
// a change made by another program meanwhile is not told from its own.
void AfterOwnWrites(ImageDisk::Mounted& disk) {
  if (disk.image.writes == disk.writesSeen) return;
  disk.writesSeen = disk.image.writes;
  const struct timespec started = CoarseNow();
  struct stat info;
  if (disk.image.fd >= 0 && Host().StatOpen(disk.image.fd, info) == 0 &&
      info.st_dev == disk.seen.st_dev && info.st_ino == disk.seen.st_ino &&
      info.st_size == disk.seen.st_size) {
    Seen(disk, info, started);
  } else {
    disk.seenTells = false;
  }
}

std::string JoinDir(const DiskPlace& parts) {
  std::string dir;
  for (const auto& p : parts) dir += (dir.empty() ? "" : "\\") + p;
  return dir;
}

std::string FullName(const Located& at) {
  return at.dosDir.empty() ? at.dosName : at.dosDir + "\\" + at.dosName;
}

// dir is a directory of the disk: PathNotFound when it is not.
DiskStatus CheckDir(fat::Image& image, const std::string& dir) {
  fat::Entry e;
  DiskStatus st = fat::LookUp(image, dir, e);
  if (st == DiskStatus::FileNotFound) return DiskStatus::PathNotFound;
  if (st != DiskStatus::Ok) return st;
  return (e.attributes & dos::AttrDirectory) ? DiskStatus::Ok : DiskStatus::PathNotFound;
}

DiskEntry EntryOf(const fat::Entry& e) {
  DiskEntry out;
  out.diskName = e.name;
  std::memcpy(out.dosName, e.name, sizeof out.dosName);
  out.attributes = e.attributes;
  out.size = (e.attributes & dos::AttrDirectory) ? 0 : e.size;
  out.stamp = e.stamp;
  return out;
}

// What a read or write of n bytes answers: what moved before a bad sector
// is the program's.
DiskStatus Moved(DiskStatus st, uint32_t n, uint16_t& done) {
  done = static_cast<uint16_t>(n);
  if (st != DiskStatus::Ok && n > 0) return DiskStatus::Ok;
  return st;
}

class ImageFile : public DiskFile {
 public:
  ImageFile(std::shared_ptr<ImageDisk::Mounted> disk, fat::File&& file)
      : disk_(std::move(disk)), file_(std::move(file)) {
    disk_->files.push_back(&file_);
  }
  ~ImageFile() override {
    auto& files = disk_->files;
    files.erase(std::find(files.begin(), files.end(), &file_));
  }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  DiskStatus Read(void* buffer, uint16_t count, uint16_t& done) override {
    uint32_t n = 0;
    DiskStatus st = fat::ReadFile(disk_->image, file_, buffer, count, n);
    return Moved(st, n, done);
  }
  DiskStatus Write(const void* buffer, uint16_t count, uint16_t& done) override {
    done = 0;
    if (!file_.write) return DiskStatus::WriteProtected;
    uint32_t n = 0;
    DiskStatus st = fat::WriteFile(disk_->image, file_, buffer, count, n);
    AfterOwnWrites(*disk_);
    return Moved(st, n, done);
  }
  DiskStatus Seek(uint8_t origin, int32_t offset, uint32_t& position) override {
    return fat::SeekFile(file_, origin, offset, position);
  }
  DiskStatus GetStamp(Stamp& stamp) override {
    stamp = file_.stampSet ? file_.stamp : file_.entry.stamp;
    return DiskStatus::Ok;
  }
  DiskStatus SetStamp(Stamp stamp) override {
    return fat::SetFileTime(disk_->image, file_, stamp);
  }
  // Its entry and the FAT are on the disk when it returns.
  DiskStatus Close(bool& released) override {
    DiskStatus st = fat::CloseFile(disk_->image, file_, Now());
    AfterOwnWrites(*disk_);
    // A file the disk lost under it has nothing left to repeat.
    released = st == DiskStatus::Ok || file_.lost;
    return st;
  }
  // A file written anew and never closed keeps its old content: its new
  // chain never reaches the disk's FAT.
  void CloseAtEnd() override {
    if (!file_.replacing) fat::CloseFile(disk_->image, file_, Now());
    AfterOwnWrites(*disk_);
  }

 private:
  std::shared_ptr<ImageDisk::Mounted> disk_;
  fat::File file_;
};

class ImageListing : public DiskListing {
 public:
  explicit ImageListing(std::vector<fat::Entry>&& entries) : entries_(std::move(entries)) {}
  size_t Count() const override { return entries_.size(); }
  const char* DosName(size_t i) const override { return entries_[i].name; }
  uint8_t Kind(size_t i) const override { return entries_[i].attributes; }
  DiskStatus Facts(size_t i, DiskEntry& entry) const override {
    entry = EntryOf(entries_[i]);
    return DiskStatus::Ok;
  }

 private:
  std::vector<fat::Entry> entries_;
};

}  // namespace

bool IsImagePath(const std::string& hostPath) {
  struct stat info;
  if (Host().Stat("/", hostPath, info) == 0) return S_ISREG(info.st_mode);
  return errno == ENOENT && HasBlankImageName(hostPath);
}

bool CheckImage(const std::string& hostPath, MediaType media, std::string& error) {
  struct stat info;
  if (Host().Stat("/", hostPath, info) != 0 || !S_ISREG(info.st_mode)) return true;
  fat::Image image;
  std::string why;
  if (!fat::OpenImage(hostPath, media, false, image, why)) {
    error = "'" + hostPath + "' " + why;
    return false;
  }
  return true;
}

ImageDisk::ImageDisk(std::string hostPath, MediaType media, bool writable)
    : hostPath_(std::move(hostPath)), media_(media), writable_(writable) {
  size_t slash = hostPath_.rfind('/');
  folder_ = slash == 0 || slash == std::string::npos ? "/" : hostPath_.substr(0, slash);
}

ImageDisk::~ImageDisk() = default;

void ImageDisk::Eject() {
  // The image closes, its FAT written, once no file holds it.
  if (mounted_) ejected_ = mounted_;
  mounted_.reset();
}

int ImageDisk::OpenHostFile(bool& writable) {
  // Not blocking in the open of anything but a regular file, which the
  // image's own check then refuses.
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  writable = writable_;
  int fd = Host().Open(folder_, hostPath_, (writable ? O_RDWR : O_RDONLY) | flags, 0);
  // A file the host does not let us write is a write-protected disk.
  if (fd < 0 && writable && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    writable = false;
    fd = Host().Open(folder_, hostPath_, O_RDONLY | flags, 0);
  }
  return fd;
}

DiskStatus ImageDisk::BlankFolder() {
  struct stat info;
  if (Host().Stat("/", folder_, info) != 0 || !S_ISDIR(info.st_mode)) return DiskStatus::NotReady;
  if (writable_ && Host().Access("/", folder_, W_OK) != 0) return DiskStatus::NotReady;
  return DiskStatus::Ok;
}

DiskStatus ImageDisk::Mount(bool write) {
  if (!mounted_) mounted_ = ejected_.lock();
  if (mounted_ && (mounted_->made || !write)) return DiskStatus::Ok;
  mounted_.reset();
  auto disk = std::make_shared<Mounted>();
  bool writable;
  int fd = OpenHostFile(writable);
  if (fd < 0) {
    // A link where the image should be is not followed: no disk.
    if (errno == ELOOP) return DiskStatus::NotReady;
    if (errno != ENOENT) return StatusOfErrno(errno, write);
    DiskStatus st = BlankFolder();
    if (st != DiskStatus::Ok) return st;
    if (!write) {
      if (!OpenBlankInMemory(media_, disk->image)) return DiskStatus::ReadFault;
      disk->made = false;
      mounted_ = disk;
      return DiskStatus::Ok;
    }
    // Made only where nothing is: never through a link planted meanwhile.
    fd = Host().Open(folder_, hostPath_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
    if (fd < 0) {
      if (errno == EEXIST) return DiskStatus::NotReady;
      return errno == EIO || errno == ENOSPC || errno == EDQUOT ? DiskStatus::WriteFault
                                                               : DiskStatus::NotReady;
    }
    std::string error;
    if (!fat::FormatImage(fd, media_, error)) {
      // No half-made disk is left behind.
      Host().Close(fd);
      Host().Unlink(folder_, hostPath_);
      return DiskStatus::WriteFault;
    }
    writable = true;
  }
  // Stated before it is read: a change after the stat shows at the next
  // service.
  const struct timespec started = CoarseNow();
  struct stat info;
  const bool stated = Host().StatOpen(fd, info) == 0;
  std::string error;
  if (!fat::OpenImage(fd, media_, writable, disk->image, error)) {
    // It was checked at the start: changed since into no disk of this drive.
    return DiskStatus::Damaged;
  }
  disk->fineStamps = FineStampsAfterAStat(fd);
  if (stated) Seen(*disk, info, started);
  mounted_ = disk;
  return DiskStatus::Ok;
}

void ImageDisk::BeginService(uint64_t) {
  if (!mounted_) return;
  Mounted& disk = *mounted_;
  const struct timespec started = CoarseNow();
  struct stat now;
  // Where renaming or removing a file changes its change time and its link
  // count, as on the file systems of fine stamps, the image file's own
  // facts, unchanged, prove that its path still names it as well.
  if (disk.made && disk.seenTells && disk.fineStamps && disk.image.fd >= 0 &&
      Host().StatOpen(disk.image.fd, now) == 0 && SameFacts(now, disk.seen)) {
    return;
  }
  if (Host().Stat(folder_, hostPath_, now) != 0) {
    // Gone, or a link in its place: the next look finds what is there.
    if ((errno == ENOENT || errno == ELOOP) && disk.files.empty()) mounted_.reset();
    return;
  }
  if (!disk.made) {
    mounted_.reset();  // another program has made the blank disk: read it
    return;
  }
  // Unchanged since it was last found as the disk in memory holds it.
  if (SameFacts(now, disk.seen) && disk.seenTells) return;
  // Changed, by this disk's own writes or maybe by another program: the
  // FAT and the directories say which.
  bool changed = now.st_dev != disk.seen.st_dev || now.st_ino != disk.seen.st_ino ||
                 now.st_size != disk.seen.st_size;
  if (!changed && fat::CheckAgainstDisk(disk.image, changed) != DiskStatus::Ok) return;
  if (changed) {
    ReadAgain();
  } else {
    Seen(disk, now, started);
  }
}

void ImageDisk::ReadAgain() {
  Mounted& disk = *mounted_;
  bool writable;
  int fd = OpenHostFile(writable);
  fat::Image fresh;
  std::string error;
  const struct timespec started = CoarseNow();
  struct stat info;
  const bool stated = fd >= 0 && Host().StatOpen(fd, info) == 0;
  if (fd < 0 || !fat::OpenImage(fd, media_, writable, fresh, error)) {
    // No disk of this drive any more: what is open on it goes, and nothing
    // of it is written over what is there now.
    fat::TakeOver(disk.image, fat::Image{}, disk.files);
    mounted_.reset();
    ejected_.reset();
    return;
  }
  fat::TakeOver(disk.image, std::move(fresh), disk.files);
  disk.writesSeen = disk.image.writes;
  disk.fineStamps = FineStampsAfterAStat(disk.image.fd);
  if (stated) {
    Seen(disk, info, started);
  } else {
    disk.seenTells = false;
  }
}

DiskStatus ImageDisk::ForWriting() {
  if (mounted_ && mounted_->made) return DiskStatus::Ok;
  return Mount(true);
}

DiskStatus ImageDisk::Locate(const DosPath& path, Located& out) {
  out = Located{};
  out.drive = path.drive;
  out.name = path.name;
  out.dosName = path.dosName;
  DiskStatus st = Mount(false);
  if (st != DiskStatus::Ok) return st;
  fat::Image& image = mounted_->image;
  DiskPlace parts = path.from ? *path.from : DiskPlace{};
  for (const std::string& step : path.steps) {
    if (step != "..") {
      parts.push_back(step);
      continue;
    }
    // The directory left must be there; at the root ".." stays there.
    if (parts.empty()) continue;
    if ((st = CheckDir(image, JoinDir(parts))) != DiskStatus::Ok) return st;
    parts.pop_back();
  }
  if (path.brokenStep) return DiskStatus::PathNotFound;
  out.dosDir = JoinDir(parts);
  out.dir = std::move(parts);
  if (!out.dosDir.empty() && (st = CheckDir(image, out.dosDir)) != DiskStatus::Ok) return st;
  if (path.dosName.empty() || path.wildcards) return DiskStatus::Ok;
  fat::Entry e;
  st = fat::LookUp(image, FullName(out), e);
  if (st == DiskStatus::FileNotFound) return DiskStatus::Ok;
  if (st != DiskStatus::Ok) return st;
  out.found = true;
  out.entry = EntryOf(e);
  return DiskStatus::Ok;
}

DiskStatus ImageDisk::Enter(const Located& at, DiskPlace& place) {
  place = at.dir;
  if (!at.name.empty()) place.push_back(at.entry.diskName);
  return DiskStatus::Ok;
}

DiskStatus ImageDisk::List(const Located& at, bool, std::shared_ptr<const DiskListing>& listing) {
  DiskStatus st = Mount(false);
  if (st != DiskStatus::Ok) return st;
  std::vector<fat::Entry> entries;
  st = fat::List(mounted_->image, at.dosDir, entries);
  if (st != DiskStatus::Ok) return st;
  listing = std::make_shared<ImageListing>(std::move(entries));
  return DiskStatus::Ok;
}

DiskStatus ImageDisk::Open(const Located& at, uint8_t access, std::unique_ptr<DiskFile>& file) {
  // Opening for writing writes nothing: on a write-protected disk it is the
  // first write that DOS refuses.
  fat::File opened;
  const bool write = access != dos::OpenRead && mounted_->image.writable;
  DiskStatus st = fat::OpenFile(mounted_->image, FullName(at), write, opened);
  if (st != DiskStatus::Ok) return st;
  file = std::make_unique<ImageFile>(mounted_, std::move(opened));
  return DiskStatus::Ok;
}

DiskStatus ImageDisk::Create(const Located& at, uint8_t attributes,
                             std::unique_ptr<DiskFile>& file) {
  DiskStatus st = ForWriting();
  if (st != DiskStatus::Ok) return st;
  fat::File created;
  const uint8_t kept = dos::AttrReadOnly | dos::AttrHidden | dos::AttrSystem;
  st = fat::CreateFile(mounted_->image, FullName(at), attributes & kept, false, Now(), created);
  AfterOwnWrites(*mounted_);
  if (st != DiskStatus::Ok) return st;
  file = std::make_unique<ImageFile>(mounted_, std::move(created));
  return DiskStatus::Ok;
}

DiskStatus ImageDisk::Delete(const Located& at) {
  DiskStatus st = ForWriting();
  if (st != DiskStatus::Ok) return st;
  st = fat::Delete(mounted_->image, FullName(at));
  AfterOwnWrites(*mounted_);
  return st;
}

DiskStatus ImageDisk::SetAttributes(const Located& at, uint8_t attributes) {
  DiskStatus st = ForWriting();
  if (st != DiskStatus::Ok) return st;
  st = fat::SetAttributes(mounted_->image, FullName(at), attributes);
  AfterOwnWrites(*mounted_);
  return st;
}

DiskStatus ImageDisk::MakeDir(const Located& at) {
  DiskStatus st = ForWriting();
  if (st != DiskStatus::Ok) return st;
  st = fat::MakeDir(mounted_->image, FullName(at), Now());
  AfterOwnWrites(*mounted_);
  return st;
}

DiskStatus ImageDisk::Facts(DiskFacts& facts) {
  DiskStatus st = Mount(false);
  if (st != DiskStatus::Ok) return st;
  fat::Facts f;
  st = fat::GetFacts(mounted_->image, f);
  if (st != DiskStatus::Ok) return st;
  facts.mediaByte = f.mediaByte;
  facts.sectorsPerCluster = f.sectorsPerCluster;
  facts.bytesPerSector = f.bytesPerSector;
  facts.totalClusters = f.totalClusters;
  facts.freeClusters = f.freeClusters;
  return DiskStatus::Ok;
}

DiskStatus ImageDisk::TrueLocation(const Located& at, TruePlace& place) {
  place = TruePlace{};
  place.disk = this;
  place.dosDir = at.dosDir;
  place.name = at.dosName;
  return DiskStatus::Ok;
}

bool ImageDisk::Holds(const TruePlace& place, size_t& depth) {
  if (place.disk != this) return false;
  depth = 1;
  return true;
}

std::string ImageDisk::DosNamesOf(const TruePlace& place) { return place.dosDir; }

}  // namespace platform
