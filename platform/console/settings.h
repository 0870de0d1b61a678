// The settings file: what the environment variables of the machine and the
// converters hold (drives, colours, start directory, memory, DOS version),
// kept in $XDG_CONFIG_HOME/qarvel3/settings (~/.config when that is unset)
// and /etc/qarvel3/settings, so that they need not be typed again each time.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform {

using Environment = std::map<std::string, std::string>;

// Where each value of the gathered environment came from ("FILE line N"),
// for the values that a settings file gave.
using SettingOrigins = std::map<std::string, std::string>;

// The settings files in the order they count, the user's first.
std::vector<std::string> SettingsFiles(const Environment& environment);

// Whether name is one a settings file may set.
bool IsSettingName(const std::string& name);

// One file's lines "NAME=VALUE" (blanks around the name and the value
// dropped; blank lines and lines starting with '#' ignored) into values,
// where a name is not there yet. false with error "FILE line N: why".
bool ParseSettings(const std::string& text, const std::string& file, Environment& values,
                   SettingOrigins& origins, std::string& error);

// The process's environment (environ) as a map.
Environment ProcessEnvironment(char** processEnvironment);

// Each of files that exists, in order, for the names environment leaves
// unset: the real environment wins, the user's file the system's. false
// with error when a file cannot be read or is malformed.
bool ReadSettingsFiles(const std::vector<std::string>& files, Environment& environment,
                       SettingOrigins& origins, std::string& error);

// A start error, which names its setting first ("QARV_DOS_MEMORY: ..."),
// saying which file and line gave the setting where one did.
std::string WithOrigin(const std::string& error, const SettingOrigins& origins);

// A line "NAME=VALUE" set in the file at path, in place of the line that
// set NAME before (or added at the end), its folders made as needed.
bool WriteSetting(const std::string& path, const std::string& name, const std::string& value,
                  std::string& error);

}  // namespace platform
