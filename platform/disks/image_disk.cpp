// The DOS services on floppy disk images: the disk in the drive, paths on
// it, files, find, directories and the disk's facts, through the FAT12
// engine.
#include "platform/disks/image_disk.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/pc/ascii.h"
#include "platform/disks/host_files.h"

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

fat::Stamp Now() {
  fat::Stamp s;
  ToDosStamp(std::time(nullptr), s.time, s.date);
  return s;
}

// The DOS answer to an engine status: an error code, or a critical error
// raised on the drive.
uint16_t Answer(fat::Status status, uint8_t drive, bool write) {
  switch (status) {
    case fat::Status::Ok: return dos::Success;
    case fat::Status::FileNotFound: return dos::FileNotFound;
    case fat::Status::PathNotFound: return dos::PathNotFound;
    case fat::Status::AccessDenied: return dos::AccessDenied;
    case fat::Status::FileExists: return dos::FileExists;
    case fat::Status::InvalidFunction: return dos::InvalidFunction;
    case fat::Status::WriteProtected:
      return RaiseCritical(drive, dos::CriticalWriteProtected, true);
    case fat::Status::SectorNotFound:
      return RaiseCritical(drive, dos::CriticalSectorNotFound, write);
    case fat::Status::Damaged: return RaiseCritical(drive, dos::CriticalGeneralFailure, write);
    case fat::Status::ReadFault: return RaiseCritical(drive, dos::CriticalReadFault, false);
    case fat::Status::WriteFault: return RaiseCritical(drive, dos::CriticalWriteFault, true);
  }
  return dos::AccessDenied;
}

// An empty disk of media in memory: what a blank image that is not made yet
// reads as.
bool OpenBlankInMemory(MediaType media, fat::Image& image) {
  int fd = memfd_create("blank disk", MFD_CLOEXEC);
  if (fd < 0) return false;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::string error;
  bool ok = fat::FormatImage(path, media, error) &&
            fat::OpenImage(path, media, false, image, error);
  close(fd);  // the image holds a descriptor of its own
  return ok;
}

// The image of the disk in the drive of letter, opened when it is not yet:
// for a write, a blank image is made first.
uint16_t Mount(int letter, bool write, std::shared_ptr<ImageDisk>& out) {
  DriveState* d = DriveOf(letter);
  if (!d) return dos::InvalidDrive;
  const uint8_t drive = static_cast<uint8_t>(letter);
  const std::string& path = d->disks[d->disk];
  std::shared_ptr<ImageDisk>& held = d->image;
  if (held && held->hostPath != path) held.reset();
  if (!held) {
    // Put back while a file on it is still open: the same disk, one FAT.
    for (const OpenFile& f : Dos().files) {
      if (f.open && f.onImage && f.onImage->disk->hostPath == path) held = f.onImage->disk;
    }
  }
  if (held && (held->made || !write)) {
    out = held;
    return dos::Success;
  }
  held.reset();
  auto disk = std::make_shared<ImageDisk>();
  disk->hostPath = path;
  struct stat info;
  if (Host().Stat("/", path, info) != 0) {
    if (errno != ENOENT) return HostError(errno, drive, write);
    if (!write) {
      if (!OpenBlankInMemory(d->media, disk->image)) {
        return RaiseCritical(drive, dos::CriticalReadFault, false);
      }
      disk->made = false;
      out = held = disk;
      return dos::Success;
    }
    std::string error;
    if (!fat::FormatImage(path, d->media, error)) {
      return RaiseCritical(drive, dos::CriticalWriteFault, true);
    }
  }
  std::string error;
  bool writable = !WriteProtected(letter);
  // A file the host does not let us write is a write-protected disk.
  if (!fat::OpenImage(path, d->media, writable, disk->image, error) &&
      !(writable && fat::OpenImage(path, d->media, false, disk->image, error))) {
    // It was checked at the start: changed since into no disk of this drive.
    return RaiseCritical(drive, dos::CriticalGeneralFailure, write);
  }
  out = held = disk;
  return dos::Success;
}

// A DOS path on an image: its directory (checked to be there) and its last
// part.
struct ImagePath {
  uint8_t drive = 0;
  std::shared_ptr<ImageDisk> disk;
  std::string dir;   // DOS names from the root; "" the root
  std::string name;  // the last part in DOS form; empty for a directory path
  bool badName = false;  // the last part is no DOS name
  std::string Full() const { return dir.empty() ? name : dir + "\\" + name; }
  fat::Image& image() const { return disk->image; }
};

std::vector<std::string> SplitDir(const std::string& dir) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < dir.size()) {
    size_t bs = dir.find('\\', start);
    if (bs == std::string::npos) bs = dir.size();
    if (bs > start) parts.push_back(dir.substr(start, bs - start));
    start = bs + 1;
  }
  return parts;
}

std::string JoinDir(const std::vector<std::string>& parts) {
  std::string dir;
  for (const auto& p : parts) dir += (dir.empty() ? "" : "\\") + p;
  return dir;
}

// dir is a directory of the disk: 3 when it is not.
uint16_t CheckDir(const ImagePath& p, const std::string& dir) {
  fat::Entry e;
  fat::Status st = fat::LookUp(p.image(), dir, e);
  if (st == fat::Status::FileNotFound) return dos::PathNotFound;
  if (st != fat::Status::Ok) return Answer(st, p.drive, false);
  return (e.attributes & dos::AttrDirectory) ? dos::Success : dos::PathNotFound;
}

uint16_t Resolve(std::string_view path, bool wildcards, ImagePath& out) {
  DosState& dos = Dos();
  out = ImagePath{};
  int letter = TakeDrive(path);
  if (!DriveOf(letter)) return dos::InvalidDrive;
  out.drive = static_cast<uint8_t>(letter);
  uint16_t error = Mount(letter, false, out.disk);
  if (error != dos::Success) return error;

  std::vector<std::string> parts;
  if (path.empty() || !IsSeparator(path[0])) parts = SplitDir(dos.drives[letter].currentDir);
  auto pieces = SplitPath(path);
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string_view part = pieces[i];
    bool last = i + 1 == pieces.size();
    if (part.empty()) {
      if (i == 0 || last) continue;
      return dos::PathNotFound;
    }
    std::string_view trimmed = TrimName(part);
    if (last && trimmed != "." && trimmed != "..") {
      out.badName = !NormalizeName(trimmed, out.name, wildcards);
      break;
    }
    std::string dosName;
    if (!NormalizeName(part, dosName, false)) return dos::PathNotFound;
    if (dosName == ".") continue;
    if (dosName == "..") {
      // The directory left must be there; at the root ".." stays there.
      if (parts.empty()) continue;
      if ((error = CheckDir(out, JoinDir(parts))) != dos::Success) return error;
      parts.pop_back();
      continue;
    }
    parts.push_back(dosName);
  }
  out.dir = JoinDir(parts);
  if (out.dir.empty()) return dos::Success;
  return CheckDir(out, out.dir);
}

// The path resolved and the entry of its last part looked up; found false
// when there is none. noName answers a path whose last part is missing or
// no DOS name.
uint16_t LookUpPath(std::string_view path, uint16_t noName, ImagePath& p, fat::Entry& entry,
                    bool& found) {
  uint16_t error = Resolve(path, false, p);
  if (error != dos::Success) return error;
  if (p.name.empty() || p.badName) return noName;
  fat::Status st = fat::LookUp(p.image(), p.Full(), entry);
  found = st == fat::Status::Ok;
  if (st == fat::Status::FileNotFound) return dos::Success;
  return Answer(st, p.drive, false);
}

// The same for an entry that must be there.
uint16_t LookUpExisting(std::string_view path, ImagePath& p, fat::Entry& entry) {
  bool found = false;
  uint16_t error = LookUpPath(path, dos::FileNotFound, p, entry, found);
  if (error != dos::Success) return error;
  return found ? dos::Success : dos::FileNotFound;
}

// The disk made ready for a change: refused on a write-protected drive, a
// blank image made.
uint16_t ForWriting(ImagePath& p) {
  if (WriteProtected(p.drive)) return RaiseCritical(p.drive, dos::CriticalWriteProtected, true);
  if (p.disk->made) return dos::Success;
  return Mount(p.drive, true, p.disk);
}

// A change of the disk by the engine's change, on the disk made ready.
template <typename Change>
uint16_t Changed(ImagePath& p, Change change) {
  uint16_t error = ForWriting(p);
  if (error != dos::Success) return error;
  return Answer(change(p.image(), p.Full()), p.drive, true);
}

// What a read or write of n bytes answers: what moved before a bad sector
// is the program's.
uint16_t Moved(fat::Status st, uint32_t n, uint16_t& done, uint8_t drive, bool write) {
  done = static_cast<uint16_t>(n);
  if (st != fat::Status::Ok && n > 0) return dos::Success;
  return Answer(st, drive, write);
}

// The disk in the drive of letter, mounted, handed to use.
template <typename Use>
uint16_t WithDisk(int letter, Use use) {
  std::shared_ptr<ImageDisk> disk;
  uint16_t error = Mount(letter, false, disk);
  if (error != dos::Success) return error;
  return use(disk->image);
}

void Attach(OpenFile& slot, uint8_t mode, const ImagePath& p, fat::File&& file) {
  slot = OpenFile{};
  slot.open = true;
  slot.mode = mode;
  slot.drive = p.drive;
  slot.onImage = std::make_shared<ImageFile>();
  slot.onImage->disk = p.disk;
  slot.onImage->file = std::move(file);
}

constexpr uint8_t SpecialAttributes = dos::AttrHidden | dos::AttrSystem | dos::AttrDirectory;

// Carries a search on from its next entry in the directory as the disk now
// holds it.
uint16_t Continue(fat::Image& image, dos::SearchRecord& record) {
  auto& reserved = record.reserved;
  std::vector<fat::Entry> entries;
  fat::Status st = fat::List(image, reserved.directory, entries);
  if (st == fat::Status::PathNotFound) return dos::NoMoreFiles;
  if (st != fat::Status::Ok) return Answer(st, reserved.drive, false);
  for (size_t i = reserved.next; i < entries.size(); ++i) {
    const fat::Entry& e = entries[i];
    // The volume label only when asked for, and nothing else when it alone
    // is; hidden, system and directories when asked for, the rest always.
    if (e.attributes & dos::AttrVolume) {
      if (!(reserved.attributes & dos::AttrVolume)) continue;
    } else if (reserved.attributes == dos::AttrVolume ||
               ((e.attributes & SpecialAttributes) & ~reserved.attributes)) {
      continue;
    }
    if (!MatchesFcb(reserved.pattern, e.name)) continue;
    reserved.next = static_cast<uint16_t>(i + 1);
    record.attribute = e.attributes;
    record.time = e.stamp.time;
    record.date = e.stamp.date;
    record.size = (e.attributes & dos::AttrDirectory) ? 0 : e.size;
    std::snprintf(record.name, sizeof record.name, "%s", e.name);
    return dos::Success;
  }
  reserved.next = static_cast<uint16_t>(entries.size());
  return dos::NoMoreFiles;
}

}  // namespace

bool IsImagePath(const std::string& hostPath) {
  struct stat info;
  if (Host().Stat("/", hostPath, info) == 0) return S_ISREG(info.st_mode);
  return errno == ENOENT && HasBlankImageName(hostPath);
}

bool OnImage(int letter) {
  DriveState* d = DriveOf(letter);
  if (!d || !d->floppy) return false;
  const std::string& path = d->disks[d->disk];
  if (d->image && d->image->made && d->image->hostPath == path) return true;
  return IsImagePath(path);
}

int LetterOfPath(std::string_view path) { return TakeDrive(path); }

bool CheckImages(const DriveState& drive, std::string& error) {
  for (const std::string& path : drive.disks) {
    struct stat info;
    if (Host().Stat("/", path, info) != 0 || !S_ISREG(info.st_mode)) continue;
    fat::Image image;
    std::string why;
    if (!fat::OpenImage(path, drive.media, false, image, why)) {
      error = "'" + path + "' " + why;
      return false;
    }
  }
  return true;
}

uint16_t ImageOpen(std::string_view path, uint8_t access, OpenFile& slot) {
  ImagePath p;
  fat::Entry e;
  uint16_t error = LookUpExisting(path, p, e);
  if (error != dos::Success) return error;
  if (e.attributes & dos::AttrDirectory) return dos::AccessDenied;
  if (access != dos::OpenRead && (e.attributes & dos::AttrReadOnly)) return dos::AccessDenied;
  // Opening for writing writes nothing: on a write-protected disk it is the
  // first write that DOS refuses.
  fat::File file;
  const bool write = access != dos::OpenRead && p.image().writable;
  fat::Status st = fat::OpenFile(p.image(), p.Full(), write, file);
  if (st != fat::Status::Ok) return Answer(st, p.drive, false);
  Attach(slot, access, p, std::move(file));
  return dos::Success;
}

uint16_t ImageCreate(std::string_view path, uint8_t attributes, bool mustBeNew, OpenFile& slot) {
  ImagePath p;
  fat::Entry e;
  bool found = false;
  uint16_t error = LookUpPath(path, dos::PathNotFound, p, e, found);
  if (error != dos::Success) return error;
  if (found) {
    if (mustBeNew) return dos::FileExists;
    if (e.attributes & (dos::AttrDirectory | dos::AttrReadOnly | dos::AttrVolume)) {
      return dos::AccessDenied;
    }
  }
  if ((error = ForWriting(p)) != dos::Success) return error;
  fat::File file;
  const uint8_t kept = dos::AttrReadOnly | dos::AttrHidden | dos::AttrSystem;
  fat::Status st =
      fat::CreateFile(p.image(), p.Full(), attributes & kept, mustBeNew, Now(), file);
  if (st != fat::Status::Ok) return Answer(st, p.drive, true);
  Attach(slot, dos::OpenReadWrite, p, std::move(file));
  return dos::Success;
}

uint16_t ImageRead(OpenFile& file, void* buffer, uint16_t count, uint16_t& done) {
  ImageFile& f = *file.onImage;
  uint32_t n = 0;
  fat::Status st = fat::Read(f.disk->image, f.file, buffer, count, n);
  return Moved(st, n, done, file.drive, false);
}

// A handle writes to the disk it was opened on, whichever is in the drive
// now: that disk's protection counts.
uint16_t ImageWrite(OpenFile& file, const void* buffer, uint16_t count, uint16_t& done) {
  ImageFile& f = *file.onImage;
  if (!f.file.write) return RaiseCritical(file.drive, dos::CriticalWriteProtected, true);
  uint32_t n = 0;
  fat::Status st = fat::Write(f.disk->image, f.file, buffer, count, n);
  return Moved(st, n, done, file.drive, true);
}

uint16_t ImageSeek(OpenFile& file, uint8_t origin, int32_t offset, uint32_t& position) {
  return Answer(fat::Seek(file.onImage->file, origin, offset, position), file.drive, false);
}

uint16_t ImageGetFileTime(OpenFile& file, uint16_t& time, uint16_t& date) {
  const fat::File& f = file.onImage->file;
  const fat::Stamp& s = f.stampSet ? f.stamp : f.entry.stamp;
  time = s.time;
  date = s.date;
  return dos::Success;
}

uint16_t ImageSetFileTime(OpenFile& file, uint16_t time, uint16_t date) {
  ImageFile& f = *file.onImage;
  return Answer(fat::SetFileTime(f.disk->image, f.file, {time, date}), file.drive, true);
}

uint16_t ImageFinishFile(OpenFile& file) {
  ImageFile& f = *file.onImage;
  fat::Status st = fat::CloseFile(f.disk->image, f.file, Now());
  if (st != fat::Status::Ok) return Answer(st, file.drive, true);
  file = OpenFile{};
  return dos::Success;
}

void ImageCloseAtEnd(OpenFile& file) {
  ImageFile& f = *file.onImage;
  fat::CloseFile(f.disk->image, f.file, Now());
  file = OpenFile{};
}

uint16_t ImageDelete(std::string_view path) {
  ImagePath p;
  fat::Entry e;
  uint16_t error = LookUpExisting(path, p, e);
  if (error != dos::Success) return error;
  if (e.attributes & (dos::AttrDirectory | dos::AttrReadOnly)) return dos::AccessDenied;
  return Changed(p, fat::Delete);
}

uint16_t ImageGetAttributes(std::string_view path, uint8_t& attributes) {
  ImagePath p;
  fat::Entry e;
  uint16_t error = LookUpExisting(path, p, e);
  if (error != dos::Success) return error;
  attributes = e.attributes;
  return dos::Success;
}

uint16_t ImageSetAttributes(std::string_view path, uint8_t attributes) {
  ImagePath p;
  fat::Entry e;
  uint16_t error = LookUpExisting(path, p, e);
  if (error != dos::Success) return error;
  if ((attributes & (dos::AttrVolume | dos::AttrDirectory)) ||
      (e.attributes & dos::AttrDirectory)) {
    return dos::AccessDenied;
  }
  return Changed(p, [attributes](fat::Image& image, const std::string& full) {
    return fat::SetAttributes(image, full, attributes);
  });
}

uint16_t ImageFindFirst(std::string_view path, uint8_t attributes, dos::SearchRecord& record) {
  ImagePath p;
  uint16_t error = Resolve(path, true, p);
  if (error != dos::Success) return error;
  if (p.badName) return dos::PathNotFound;
  if (p.name.empty()) return dos::NoMoreFiles;
  if (p.dir.size() >= sizeof record.reserved.directory) return dos::PathNotFound;
  record = dos::SearchRecord{};
  record.reserved.drive = p.drive;
  record.reserved.attributes = attributes;
  ToFcbPattern(p.name, record.reserved.pattern);
  std::snprintf(record.reserved.directory, sizeof record.reserved.directory, "%s", p.dir.c_str());
  return Continue(p.image(), record);
}

uint16_t ImageFindNext(dos::SearchRecord& record) {
  return WithDisk(record.reserved.drive,
                  [&record](fat::Image& image) { return Continue(image, record); });
}

uint16_t ImageChangeDir(std::string_view path) {
  ImagePath p;
  uint16_t error = Resolve(path, false, p);
  if (error != dos::Success) return error;
  if (p.badName) return dos::PathNotFound;
  std::string dir = p.dir;
  if (!p.name.empty()) {
    dir = p.Full();
    if ((error = CheckDir(p, dir)) != dos::Success) return error;
  }
  if (dir.size() >= dos::CurrentDirSize) return dos::PathNotFound;
  DriveState& d = Dos().drives[p.drive];
  d.currentHost = SplitDir(dir);
  d.currentDir = std::move(dir);
  return dos::Success;
}

uint16_t ImageMakeDir(std::string_view path) {
  ImagePath p;
  fat::Entry e;
  bool found = false;
  uint16_t error = LookUpPath(path, dos::PathNotFound, p, e, found);
  if (error != dos::Success) return error;
  if (found) return dos::AccessDenied;
  return Changed(p, [](fat::Image& image, const std::string& full) {
    return fat::MakeDir(image, full, Now());
  });
}

uint16_t ImageTrueName(std::string_view path, char* buffer) {
  ImagePath p;
  uint16_t error = Resolve(path, false, p);
  if (error != dos::Success) return error;
  if (p.badName) return dos::FileNotFound;
  // B: of a single floppy drive is A:.
  int sharing = Dos().drives[p.drive].sharesWith;
  char letter = static_cast<char>('A' + (sharing >= 0 ? sharing : p.drive));
  std::string out = std::string(1, letter) + ":\\" + p.Full();
  if (out.size() >= dos::CurrentDirSize) return dos::PathNotFound;
  std::snprintf(buffer, dos::CurrentDirSize, "%s", out.c_str());
  return dos::Success;
}

uint16_t ImageDiskFacts(int letter, fat::Facts& facts) {
  return WithDisk(letter, [&facts, letter](fat::Image& image) {
    return Answer(fat::GetFacts(image, facts), static_cast<uint8_t>(letter), false);
  });
}

}  // namespace platform
