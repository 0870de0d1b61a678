// The settings file: which files count, what a line may say, the real
// environment winning over the user's file and the user's over the system's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/console/settings.h"

namespace {

namespace fs = std::filesystem;
using platform::Environment;
using platform::SettingOrigins;

// A scratch folder that lives as long as the test's local variable, so its files are gone at the
// end even when an ASSERT returns early.
struct Folder {
  Folder() {
    char name[] = "/tmp/qarv-settings.XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable array; path copies the
    // result before that array goes out of scope.
    path = mkdtemp(name);
  }
  ~Folder() { fs::remove_all(path); }
  // Creates the folders that name runs through, replaces what the file held, and returns the full
  // path for use in expected messages.
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string file = path + "/" + name;
    fs::create_directories(fs::path(file).parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // caller reads the file.
    std::ofstream(file) << text;
    return file;
  }
  std::string path;
};

// A missing file reads as an empty string, the same as an empty one.
std::string Read(const std::string& file) {
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  return text.str();
}

// The order of the lists matters as much as their content: ReadSettingsFiles lets the earlier file
// win, so the user's file must stand before the system's.
TEST(SettingsFile, WhichFilesCount) {
  using Files = std::vector<std::string>;
  EXPECT_EQ(platform::SettingsFiles({{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}),
            (Files{"/x/qarvel3/settings", "/etc/qarvel3/settings"}));
  EXPECT_EQ(platform::SettingsFiles({{"HOME", "/h"}}),
            (Files{"/h/.config/qarvel3/settings", "/etc/qarvel3/settings"}));
  // A relative XDG_CONFIG_HOME is not one.
  EXPECT_EQ(platform::SettingsFiles({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}}),
            (Files{"/h/.config/qarvel3/settings", "/etc/qarvel3/settings"}));
  // With neither variable set there is no user's file, and the system's is the only one left.
  EXPECT_EQ(platform::SettingsFiles({}), (Files{"/etc/qarvel3/settings"}));
}

TEST(SettingsFile, LinesAndTheirFaults) {
  struct Case {
    const char* text;
    Environment values;  // or, where error is given, what went wrong
    const char* error;
  };
  const Case cases[] = {
      {"# drives\n\nQARV_DRIVE_A=floppy:/srv/a|/srv/b\n  QARV_DOS_MEMORY = 512  \n",
       {{"QARV_DRIVE_A", "floppy:/srv/a|/srv/b"}, {"QARV_DOS_MEMORY", "512"}}, nullptr},
      {"QARV3COLORS=C,071,071,071,023,023,030,031,112,017,112,079,112\r\nQARVQCG=C:\\QARV3\n"
       "QARV_START=D:\\\nQARV_DOS_VERSION=3.30\nQARV_DRIVE_Z=/",
       {{"QARV3COLORS", "C,071,071,071,023,023,030,031,112,017,112,079,112"},
        {"QARVQCG", "C:\\QARV3"}, {"QARV_START", "D:\\"}, {"QARV_DOS_VERSION", "3.30"},
        {"QARV_DRIVE_Z", "/"}}, nullptr},
      // The first line that sets a name counts.
      {"QARV_START=A:\\\nQARV_START=B:\\\n", {{"QARV_START", "A:\\"}}, nullptr},
      {"QARV_DRIVE_a=/x\n", {}, "F line 1: unknown setting 'QARV_DRIVE_a' (QARV_DRIVE_<L>, "
                                "QARV_START, QARV_DOS_MEMORY, QARV_DOS_VERSION, QARV3COLORS, "
                                "QARVQCG)"},
      {"\nTERM=xterm\n", {}, "F line 2: unknown setting 'TERM' (QARV_DRIVE_<L>, QARV_START, "
                             "QARV_DOS_MEMORY, QARV_DOS_VERSION, QARV3COLORS, QARVQCG)"},
      {"QARV_DRIVE_A /srv\n", {}, "F line 1: not NAME=VALUE: 'QARV_DRIVE_A /srv'"},
  };
  for (const Case& c : cases) {
    Environment values;
    SettingOrigins origins;
    std::string error;
    const bool read = platform::ParseSettings(c.text, "F", values, origins, error);
    EXPECT_EQ(read, c.error == nullptr) << c.text;
    EXPECT_EQ(error, c.error ? c.error : "") << c.text;
    // What values holds after a failed parse is left open, so a row with an error doesn't check
    // it.
    if (!c.error) {
      EXPECT_EQ(values, c.values) << c.text;
    }
  }
}

// Three settings show the three outcomes: the version is in all three places and stays 5.0, the
// memory size is in both files and the user's 512 beats 256, and the start folder comes from the
// system's file alone.
TEST(SettingsFile, TheEnvironmentWinsThenTheUsersFile) {
  Folder dir;
  const std::string user = dir.Write("user", "QARV_DOS_MEMORY=512\nQARV_DOS_VERSION=3.30\n");
  const std::string system =
      dir.Write("system", "QARV_DOS_MEMORY=256\nQARV_DOS_VERSION=2.11\nQARV_START=A:\\\n");
  Environment env = {{"QARV_DOS_VERSION", "5.0"}};
  SettingOrigins origins;
  std::string error;
  // The missing file between the two is passed over without an error, and the one after it is
  // still read.
  ASSERT_TRUE(platform::ReadSettingsFiles({user, dir.path + "/missing", system}, env, origins,
                                          error))
      << error;
  EXPECT_EQ(env, (Environment{{"QARV_DOS_VERSION", "5.0"}, {"QARV_DOS_MEMORY", "512"},
                              {"QARV_START", "A:\\"}}));
  // Only settings taken from a file have an origin. The version came from the environment, so it
  // has no entry, and WithOrigin returns its message unchanged further down.
  EXPECT_EQ(origins, (SettingOrigins{{"QARV_DOS_MEMORY", user + " line 1"},
                                     {"QARV_START", system + " line 3"}}));
  // A start error names the file and line that gave its setting.
  EXPECT_EQ(platform::WithOrigin("QARV_DOS_MEMORY: '7' is not", origins),
            "QARV_DOS_MEMORY (" + user + " line 1): '7' is not");
  EXPECT_EQ(platform::WithOrigin("QARV_DOS_VERSION: bad", origins), "QARV_DOS_VERSION: bad");

  // A malformed file or one that cannot be read stops the start.
  const std::string bad = dir.Write("bad", "QARV_DOS_MEMORY=1\nNOPE=1\n");
  env.clear();
  EXPECT_FALSE(platform::ReadSettingsFiles({bad}, env, origins, error));
  EXPECT_EQ(error, bad + " line 2: unknown setting 'NOPE' (QARV_DRIVE_<L>, QARV_START, "
                         "QARV_DOS_MEMORY, QARV_DOS_VERSION, QARV3COLORS, QARVQCG)");
  // Unlike a missing file, a path that exists but is a folder is an error.
  EXPECT_FALSE(platform::ReadSettingsFiles({dir.path}, env, origins, error));
  EXPECT_EQ(error, dir.path + ": is a folder");
}

TEST(SettingsFile, WriteSettingReplacesItsLineAndKeepsTheRest) {
  Folder dir;
  const std::string file = dir.path + "/new/qarvel3/settings";
  std::string error;
  // Neither new nor qarvel3 exists yet, so this first write must create both folders as well as
  // the file.
  ASSERT_TRUE(platform::WriteSetting(file, "QARV3COLORS", "M,1", error)) << error;
  EXPECT_EQ(Read(file), "QARV3COLORS=M,1\n");
  dir.Write("new/qarvel3/settings",
            "# mine\nQARV_DRIVE_A=/a\n QARV3COLORS = old\nQARV3COLORS=older\n#QARV3COLORS=x\n");
  // Both lines that set the name, the one with blanks included, become a single line in the first
  // one's place. The line behind # is a comment and stays.
  ASSERT_TRUE(platform::WriteSetting(file, "QARV3COLORS", "C,2", error)) << error;
  EXPECT_EQ(Read(file), "# mine\nQARV_DRIVE_A=/a\nQARV3COLORS=C,2\n#QARV3COLORS=x\n");
  // No file with the added ending .new may remain beside the settings after a successful write.
  EXPECT_FALSE(fs::exists(file + ".new"));
}

}  // namespace
