// The host's folders and files as the converter tool reaches them: by
// descriptors of the folders it was given and names beneath them, never a
// link unless asked, only regular files read, and every output written
// whole in its folder before it gets its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Opens the folder name beneath folder at (AT_FDCWD for a path as given).
// -1 with errno when it is no folder or cannot be opened; without follow a
// link is refused (ELOOP or ENOTDIR).
int OpenFolder(int at, const char* name, bool follow);

// Opens the folder name beneath at, making it first when it is missing.
// -1 and a reason in error.
int MakeFolder(int at, const std::string& name, std::string& error);

struct FolderEntry {
  std::string name;
  bool folder;  // a folder, or a link to one where links are followed
  bool file;    // a regular file, or a link to one where links are followed
  bool link;    // a link that is not followed
};

// The entries of the open folder, sorted by name (bytes), "." and ".." left
// out. false and a reason in error when it cannot be listed.
bool ListFolder(int folder, bool follow, std::vector<FolderEntry>& entries, std::string& error);

// Reads the whole of the regular file name beneath folder into bytes.
// false and a reason in error (a link not followed, not a regular file, the
// host's refusal).
bool ReadRegularFile(int folder, const std::string& name, bool follow, std::vector<uint8_t>& bytes,
                     std::string& error);

enum WriteResult { Written, WriteExists, WriteFailed };

// Writes size bytes as name beneath folder, so that name is its old content
// or the whole new one at every moment: into a file of its own in that
// folder, unnamed where the host allows (a crash leaves nothing), given its
// name only once it is whole. Without replace an existing name is left as it
// is (WriteExists), even one that appears while the file is written.
// WriteFailed with a reason in error.
WriteResult WriteWholeFile(int folder, const std::string& name, const uint8_t* bytes, size_t size,
                           bool replace, std::string& error);

// Where tests step into WriteWholeFile: the host's course, unless set.
struct WriteSeam {
  // Named temporaries only, as on a host without unnamed files.
  bool namedOnly = false;
  // Called once the new content is whole, just before it gets its name.
  void (*beforeNaming)(int folder, const std::string& name) = nullptr;
};
extern WriteSeam TheWriteSeam;

}  // namespace tools
