// Permissions the host refuses are DOS error 5, for files and for folders
// without read or search permission. Run in a child process as an
// unprivileged user: root would be let through.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos/dos.h"
#include "tests/platform/dos_fixture.h"

namespace {

namespace fs = std::filesystem;
using dos_test::TempDir;
using testing_support::RunOnMachine;

// Runs body in a child process that is no longer root; what body returns
// comes back through a pipe. "" when the child could not be run so.
std::string RunUnprivileged(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
          setuid(nobody->pw_uid) != 0) {
        _exit(2);
      }
    }
    std::string out = body();
    ssize_t ignored = write(fds[1], out.data(), out.size());
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not drop to nobody";
  return out;
}

TEST(DosPermissions, ARefusedPermissionIsError5) {
  TempDir dir;
  const std::string drive = dir / "drive";
  dir.Write("drive/OK.TXT", "ok");
  dir.Write("drive/SECRET.TXT", "secret");
  dir.Write("drive/NOX/FILE.TXT", "in nox");
  dir.Write("drive/NOR/FILE.TXT", "in nor");
  dir.Write("drive/NOR/lower.txt", "in nor");
  dir.Write("drive/NONE/SUB/X.TXT", "in none");
  fs::permissions(dir.path(), fs::perms(0755));
  fs::permissions(drive, fs::perms(0755));
  fs::permissions(drive + "/SECRET.TXT", fs::perms::none);
  fs::permissions(drive + "/NOX", fs::perms(0666));  // read, no search
  fs::permissions(drive + "/NOR", fs::perms(0111));  // search, no read
  fs::permissions(drive + "/NONE", fs::perms::none);

  std::string answers = RunUnprivileged([&] {
    std::string out;
    RunOnMachine([&] {
      uint16_t handle;
      dos::SearchRecord record;
      auto note = [&](const char* what, uint16_t error) {
        out += std::string(what) + " " + std::to_string(error) + "\n";
        if (error == dos::Success && std::string(what).rfind("open", 0) == 0) dos::Close(handle);
      };
      note("open OK.TXT", dos::Open("D:\\OK.TXT", dos::OpenRead, handle));
      note("open SECRET.TXT", dos::Open("D:\\SECRET.TXT", dos::OpenRead, handle));
      note("open NOX\\FILE.TXT", dos::Open("D:\\NOX\\FILE.TXT", dos::OpenRead, handle));
      note("find NOX\\*.*", dos::FindFirst("D:\\NOX\\*.*", 0, record));
      note("cd NOX", dos::ChangeDir("D:\\NOX"));
      note("open NOR\\FILE.TXT", dos::Open("D:\\NOR\\FILE.TXT", dos::OpenRead, handle));
      note("open NOR\\LOWER.TXT", dos::Open("D:\\NOR\\LOWER.TXT", dos::OpenRead, handle));
      note("find NOR\\*.*", dos::FindFirst("D:\\NOR\\*.*", 0, record));
      note("open NONE\\SUB\\X.TXT", dos::Open("D:\\NONE\\SUB\\X.TXT", dos::OpenRead, handle));
      note("find NONE\\X.TXT", dos::FindFirst("D:\\NONE\\X.TXT", 0, record));
      note("cd NONE", dos::ChangeDir("D:\\NONE"));
      note("create NONE\\NEW.TXT", dos::Create("D:\\NONE\\NEW.TXT", 0, handle));
      note("mkdir NONE\\NEW", dos::MakeDir("D:\\NONE\\NEW"));
    }, dos_test::Config(drive, {{"QARV_DRIVE_D", drive}}));
    return out;
  });
  EXPECT_EQ(answers,
            "open OK.TXT 0\n"
            "open SECRET.TXT 5\n"
            "open NOX\\FILE.TXT 5\n"
            "find NOX\\*.* 5\n"
            "cd NOX 5\n"
            "open NOR\\FILE.TXT 0\n"
            // Found by the stat of its spelling in small letters.
            "open NOR\\LOWER.TXT 0\n"
            "find NOR\\*.* 5\n"
            "open NONE\\SUB\\X.TXT 5\n"
            "find NONE\\X.TXT 5\n"
            "cd NONE 5\n"
            "create NONE\\NEW.TXT 5\n"
            "mkdir NONE\\NEW 5\n");
  for (const char* folder : {"NOX", "NOR", "NONE"}) fs::permissions(drive + "/" + folder, fs::perms(0755));
}

// Under a folder that may be searched but not read (0711, as /home and /srv
// often are), the program starts in the folder the user stands in, and a
// path through it reaches names in any case. Where only the listing could
// give a folder its DOS name (an alias), one line says which folder cannot
// be read.
TEST(DosPermissions, AStartDirectoryUnderAFolderThatCannotBeReadIsTheOneStoodIn) {
  TempDir dir;
  const std::string drive = dir / "drive";
  dir.Write("drive/srv/team/charts/chart.txt", "a chart");
  dir.Write("drive/srv/Mixed/Old/FILE.TXT", "mixed");
  dir.MakeDir("drive/srv/a long name");
  dir.MakeDir("drive/srv/Dup");
  dir.MakeDir("drive/srv/dup");
  for (const char* folder : {"", "/drive", "/drive/srv/team", "/drive/srv/team/charts",
                             "/drive/srv/Mixed", "/drive/srv/Mixed/Old", "/drive/srv/a long name",
                             "/drive/srv/Dup", "/drive/srv/dup"}) {
    fs::permissions(dir.path() + folder, fs::perms(0755));
  }
  fs::permissions(drive + "/srv", fs::perms(0711));

  std::string answers = RunUnprivileged([&] {
    std::string out;
    RunOnMachine([&] {
      char current[dos::CurrentDirSize];
      dos::GetCurrentDir(0, current);
      out += std::string("start ") + current + "\n";
      out += "find " + dos_test::FindAll("*.*", 0) + "\n";
      uint16_t handle;
      uint16_t error = dos::Open("chart.txt", dos::OpenRead, handle);
      out += "open " + std::to_string(error) + "\n";
      if (error == dos::Success) dos::Close(handle);
      for (const char* path : {"D:\\srv\\TEAM", "d:\\SRV\\mixed\\old", "D:\\SRV\\DUP", "D:\\SRV\\NONE"}) {
        out += std::string("cd ") + path + " " + std::to_string(dos::ChangeDir(path));
        dos::GetCurrentDir(0, current);
        out += std::string(" ") + current + "\n";
      }
    }, dos_test::Config(drive + "/srv/team/charts", {{"QARV_DRIVE_D", drive}}));
    for (const char* folder : {"a long name", "dup"}) {
      platform::ScriptedConsole console;
      console.Start(dos_test::Config(drive + "/srv/" + folder, {{"QARV_DRIVE_D", drive}}),
                    [] { return 0; });
      out += console.StartError() + "\n";
    }
    return out;
  });
  const std::string cannot = "' cannot be read; give the start directory a drive of its own "
                             "(QARV_DRIVE_D=.)\n";
  EXPECT_EQ(answers,
            "start SRV\\TEAM\\CHARTS\n"
            "find CHART.TXT\n"
            "open 0\n"
            "cd D:\\srv\\TEAM 0 SRV\\TEAM\n"
            "cd d:\\SRV\\mixed\\old 0 SRV\\MIXED\\OLD\n"
            // Dup sorts before dup and keeps the name.
            "cd D:\\SRV\\DUP 0 SRV\\DUP\n"
            "cd D:\\SRV\\NONE 3 SRV\\DUP\n"
            "start directory '" + drive + "/srv/a long name': the folder '" + drive + "/srv" + cannot +
            "start directory '" + drive + "/srv/dup': the folder '" + drive + "/srv" + cannot);
  fs::permissions(drive + "/srv", fs::perms(0755));
}

}  // namespace

// A disk image the host lets us read but not write is a write-protected
// disk; one it does not let us read at all is refused at the start.
TEST(DosPermissions, AnImageTheHostDoesNotLetUsWriteIsWriteProtected) {
  TempDir dir;
  const std::string image = dir / "disk.img", secret = dir / "secret.img";
  RunOnMachine([] {
    uint16_t handle, done;
    ASSERT_EQ(dos::Create("A:\\FILE.TXT", 0, handle), dos::Success);
    ASSERT_EQ(dos::Write(handle, "on the disk", 11, done), dos::Success);
    ASSERT_EQ(dos::Close(handle), dos::Success);
  }, dos_test::Config(dir.path(), {{"QARV_DRIVE_A", image}}));
  fs::copy_file(image, secret);
  fs::permissions(dir.path(), fs::perms(0755));
  fs::permissions(image, fs::perms(0444));
  fs::permissions(secret, fs::perms::none);

  std::string answers = RunUnprivileged([&] {
    std::string out;
    RunOnMachine([&] {
      uint16_t handle, done;
      char text[16] = {};
      out += "open " + std::to_string(dos::Open("A:\\FILE.TXT", dos::OpenRead, handle)) + "\n";
      out += "read " + std::to_string(dos::Read(handle, text, 15, done)) + " " + text + "\n";
      dos::Close(handle);
      out += "create " + std::to_string(dos::Create("A:\\NEW.TXT", 0, handle)) + "\n";
      out += "mkdir " + std::to_string(dos::MakeDir("A:\\NEW")) + "\n";
    }, dos_test::Config(dir.path(), {{"QARV_DRIVE_A", image}}));
    platform::ScriptedConsole console;
    console.Start(dos_test::Config(dir.path(), {{"QARV_DRIVE_A", secret}}), [] { return 0; });
    return out + console.StartError() + "\n";
  });
  EXPECT_EQ(answers,
            "open 0\n"
            "read 0 on the disk\n"
            "create 19\n"
            "mkdir 19\n"
            "QARV_DRIVE_A: '" + secret + "' cannot be opened: Permission denied\n");
}
