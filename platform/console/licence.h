// What every command of the suite says the same way: the answer to
// --version (after its first line, as GNU programs do, the copyright and
// the licence of this implementation), where to report bugs, and its own
// name as it was invoked, which begins each of its error lines.
#pragma once

#include <getopt.h>

#include <cstring>
#include <string>

#ifndef QARV_VERSION
#error "QARV_VERSION is defined by the build"
#endif

namespace platform {

inline constexpr char LicenceNotice[] =
    "Copyright (C) 2026 The Qarvel 3 utilities developers\n"
    "License MIT: <https://opensource.org/license/mit>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The last lines of every --help.
inline constexpr char ReportBugs[] =
    "Report bugs to: <" QARV_BUGS ">\n"
    "Qarvel 3 utilities home page: <" QARV_HOMEPAGE ">\n";

// The answer to --version: "COMMAND (Qarvel 3 utilities) VERSION", then the
// program's own version where it has one ("2.00", as its title screen
// shows), then the copyright and the licence.
inline std::string VersionText(const char* command, const char* ownVersion = nullptr) {
  std::string text = std::string(command) + " (Qarvel 3 utilities) " QARV_VERSION "\n";
  if (ownVersion) text += std::string(command) + " " + ownVersion + " as its title screen shows\n";
  return text + LicenceNotice;
}

// The base name of argv[0], or fallback where there is none.
inline std::string InvokedName(const char* argv0, const char* fallback) {
  if (!argv0 || !*argv0) return fallback;
  const char* slash = std::strrchr(argv0, '/');
  const char* name = slash ? slash + 1 : argv0;
  return *name ? name : fallback;
}

// After getopt_long returned '?' (with opterr 0): the option as typed, a
// long one whole, a short one by the letter getopt stopped at. before is
// optind as it was before that call.
inline std::string OptionTyped(char** argv, int before) {
  std::string option = argv[optind > before ? optind - 1 : before];
  if (option.rfind("--", 0) != 0) option = std::string("-") + static_cast<char>(optopt);
  return option;
}

}  // namespace platform
