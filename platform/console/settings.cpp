/*
 * Reads and writes small NAME=VALUE files that stand in for environment variables. SettingsFiles
 * picks the paths, ReadSettingsFiles hands each file's text to ParseSettings, and that adds only
 * names the map does not hold yet, so whatever was put in first wins. The origins noted on the way
 * let WithOrigin name the file and line behind a later start error. WriteSetting goes the other
 * direction and sets one name in a file, keeping the other settings.
 */
#include "platform/console/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Shown when a name is refused; keep it in step with IsSettingName, which decides.
constexpr char Names[] =
    "QARV_DRIVE_<L>, QARV_START, QARV_DOS_MEMORY, QARV_DOS_VERSION, QARV3COLORS, QARVQCG";

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  // For " A=1 " first is 1 and the last kept character is at 3, so 3 - 1 + 1 = 3 characters are
  // taken: "A=1".
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// false with the reason when path exists and cannot be read; missing is
// an empty, absent file.
bool ReadFile(const std::string& path, bool& exists, std::string& text, std::string& error) {
  struct stat st;
  exists = stat(path.c_str(), &st) == 0;
  if (!exists) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // Linux lets a folder be opened for reading, and it could then pass for an empty file.
  if (S_ISDIR(st.st_mode)) {
    error = path + ": is a folder";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

bool MakeFolders(const std::string& path, std::string& error) {
  // The search starts at 1 to skip the root's slash, and the part after the last slash is not
  // made: /etc/qarvel3/settings gives /etc, then /etc/qarvel3.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
      error = folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> SettingsFiles(const Environment& environment) {
  std::vector<std::string> files;
  auto config = environment.find("XDG_CONFIG_HOME");
  auto home = environment.find("HOME");
  // XDG: a relative XDG_CONFIG_HOME is invalid and ignored.
  if (config != environment.end() && !config->second.empty() && config->second[0] == '/') {
    files.push_back(config->second + "/qarvel3/settings");
  } else if (home != environment.end() && !home->second.empty()) {
    files.push_back(home->second + "/.config/qarvel3/settings");
  }
  files.push_back("/etc/qarvel3/settings");
  return files;
}

bool IsSettingName(const std::string& name) {
  if (name.size() == 12 && name.compare(0, 11, "QARV_DRIVE_") == 0) {
    return name[11] >= 'A' && name[11] <= 'Z';
  }
  return name == "QARV_START" || name == "QARV_DOS_MEMORY" || name == "QARV_DOS_VERSION" ||
         name == "QARV3COLORS" || name == "QARVQCG";
}

bool ParseSettings(const std::string& text, const std::string& file, Environment& values,
                   SettingOrigins& origins, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string where = file + " line " + std::to_string(number);
    const std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    // Cut at the first '=', so a value may hold more of them.
    const size_t eq = trimmed.find('=');
    if (eq == std::string::npos) {
      error = where + ": not NAME=VALUE: '" + trimmed + "'";
      return false;
    }
    const std::string name = Trimmed(trimmed.substr(0, eq));
    if (!IsSettingName(name)) {
      error = where + ": unknown setting '" + name + "' (" + Names + ")";
      return false;
    }
    // A name already there is kept, even with an empty value. The same rule makes the first of two
    // lines for one name in a file count.
    if (values.count(name)) continue;
    values[name] = Trimmed(trimmed.substr(eq + 1));
    origins[name] = where;
  }
  return true;
}

Environment ProcessEnvironment(char** processEnvironment) {
  Environment environment;
  for (char** e = processEnvironment; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    environment[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  return environment;
}

bool ReadSettingsFiles(const std::vector<std::string>& files, Environment& environment,
                       SettingOrigins& origins, std::string& error) {
  for (const std::string& file : files) {
    bool exists = false;
    std::string text;
    if (!ReadFile(file, exists, text, error)) return false;
    if (exists && !ParseSettings(text, file, environment, origins, error)) return false;
  }
  return true;
}

std::string WithOrigin(const std::string& error, const SettingOrigins& origins) {
  const std::string setting = error.substr(0, error.find(':'));
  auto at = origins.find(setting);
  if (at == origins.end()) return error;
  return setting + " (" + at->second + ")" + error.substr(setting.size());
}

bool WriteSetting(const std::string& path, const std::string& name, const std::string& value,
                  std::string& error) {
  bool exists = false;
  std::string text;
  if (!ReadFile(path, exists, text, error)) return false;
  std::istringstream lines(text);
  std::string line, out;
  bool replaced = false;
  while (std::getline(lines, line)) {
    const std::string trimmed = Trimmed(line);
    const size_t eq = trimmed.find('=');
    // An empty line is fine here: trimmed[0] is then the terminating null.
    if (trimmed[0] != '#' && eq != std::string::npos && Trimmed(trimmed.substr(0, eq)) == name) {
      // Later lines for the same name are dropped, so that one is left.
      if (replaced) continue;
      line = name + "=" + value;
      replaced = true;
    }
    out += line + "\n";
  }
  if (!replaced) out += name + "=" + value + "\n";
  if (!MakeFolders(path, error)) return false;
  // The new content beside the old, put in place by one rename.
  const std::string fresh = path + ".new";
  std::ofstream file(fresh, std::ios::binary | std::ios::trunc);
  file << out;
  // Closed before the check, since a full disk may show only when the buffer is written out. Until
  // the rename succeeds, the old file is untouched.
  file.close();
  if (!file.good() || std::rename(fresh.c_str(), path.c_str()) != 0) {
    // Worded before the remove, which may change errno.
    error = path + ": " + std::strerror(errno);
    std::remove(fresh.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
