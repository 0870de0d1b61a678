// The process's side of DOS: start-up from the machine's configuration, the
// version, the environment and the program's path, the bell and the input
// status, Ctrl-C and Ctrl-Break, critical errors, and the exit.
#include <cerrno>
#include <csignal>
#include <string>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/disks/folder_disk.h"
#include "platform/disks/host_files.h"
#include "platform/dos/state.h"
#include "platform/pc/keys.h"

namespace platform {

namespace {

bool ParseVersion(const std::string& text, dos::Version& version) {
  size_t dot = text.find('.');
  std::string major = text.substr(0, dot);
  std::string minor = dot == std::string::npos ? "0" : text.substr(dot + 1);
  auto digits = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (major.size() != 1 || !digits(major) || minor.size() > 2 || !digits(minor)) return false;
  if (major[0] < '2') return false;
  version.major = static_cast<uint8_t>(major[0] - '0');
  // "3.3" is DOS 3.30, as DOS writes its minor version in two digits.
  int m = std::stoi(minor);
  version.minor = static_cast<uint8_t>(minor.size() == 1 ? m * 10 : m);
  return true;
}

}  // namespace

DosState::DosState() = default;

DosState::~DosState() {
  for (auto& file : files) {
    if (file.open) file.file->CloseAtEnd();
  }
  for (auto& drive : drives) {
    for (auto& disk : drive.diskSet) disk->Eject();
  }
  Host().ForgetRoots();
}

DosState& Dos() { return *pc().dos; }

bool InitDos(Machine& machine, std::string& error) {
  // A file-size limit makes a write fail with EFBIG, which the disks take
  // as a full disk, instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // A signal that ends the run leaves no new content of a file half-written.
  SetAtEndingSignal(RemoveUnfinishedFiles);
  auto state = std::make_unique<DosState>();
  const auto& env = machine.config.environment;
  if (auto it = env.find("QARV_DOS_VERSION"); it != env.end()) {
    if (!ParseVersion(it->second, state->version)) {
      error = "QARV_DOS_VERSION: '" + it->second +
              "' is not a DOS version from 2.0 to 9.99, such as 3.30 or 5.0";
      return false;
    }
  }
  if (!InitMemory(*state, machine.config, error)) return false;
  if (!InitDrives(*state, machine.config, error)) return false;
  machine.dos = std::move(state);
  DosState& dos = *machine.dos;
  if (!EnterStartPath(machine.config, error)) {
    machine.dos.reset();
    return false;
  }
  // Argument 0: the program as if started from the directory the user
  // stands in. DOS 2 does not pass it.
  if (dos.version.major >= 3) {
    std::string dir = dos.drives[dos.currentDrive].currentDir;
    dos.programPath = std::string(1, static_cast<char>('A' + dos.currentDrive)) + ":\\" + dir +
                      (dir.empty() ? "" : "\\") + machine.config.programName;
  }
  dos.startDir = CurrentDosDir(dos);
  return true;
}

void EndDos(Machine& machine) {
  if (machine.dos) RemoveSpareFiles();
}

std::string CurrentDosDir(const DosState& dos) {
  return std::string(1, static_cast<char>('A' + dos.currentDrive)) + ":\\" +
         dos.drives[dos.currentDrive].currentDir;
}

std::string CurrentHostDir(const DosState& dos) {
  const DriveState& drive = dos.drives[dos.currentDrive];
  const DriveState& disks = drive.sharesWith >= 0 ? dos.drives[drive.sharesWith] : drive;
  if (!drive.present || disks.diskSet.empty()) return "";
  // A directory inside an image is no folder.
  return disks.diskSet[disks.disk]->HostPathOf(drive.currentPlace);
}

std::vector<std::string> ClosingNotes(const Machine& machine) {
  if (!machine.dos) return {};
  const DosState& dos = *machine.dos;
  if (dos.endedByAbort) {
    return {"The run was ended by Abort in a disk error box (exit code " +
            std::to_string(dos::AbortExitCode) + ")."};
  }
  const std::string dir = CurrentDosDir(dos);
  const std::string host = CurrentHostDir(dos);
  if (host.empty() || dir == dos.startDir) return {};
  // The folder on a line of its own, where a long one can be copied whole.
  return {"The current directory " + dir + " is this machine's folder", host};
}

void CheckBreak() {
  Machine& m = pc();
  bool pending = m.keyboard.breakPending;
  if (!m.keyboard.buffer.empty() && m.keyboard.buffer.front() == key::CtrlC) {
    m.keyboard.buffer.pop_front();
    pending = true;
  }
  if (!pending) return;
  m.keyboard.breakPending = false;
  if (m.dos->breakHandler) {
    m.dos->breakHandler();  // when it returns, the DOS call goes on
  } else {
    EndProgram(0);
  }
}

void LookForBreak(uint32_t count) {
  // A turn per quarter megabyte: a few hundred a second from a fast disk,
  // and a copy's 65000-byte pieces are looked at every fourth piece.
  constexpr uint32_t TurnEvery = 256 * 1024;
  Machine& m = pc();
  DosState& dos = *m.dos;
  if (!dos.breakChecking) return;
  dos.movedSinceTurn += count;
  if (dos.movedSinceTurn < TurnEvery) return;
  dos.movedSinceTurn = 0;
  NoteConsoleTurn(m);
  m.console->Poll(m);
}

uint16_t RaiseCritical(uint8_t drive, uint8_t code, bool write) {
  CriticalError& c = Dos().pendingCritical;
  // Retry and Fail allowed; bit 0 marks a write.
  c.errorClass = static_cast<uint8_t>(0x18 | (write ? 0x01 : 0x00));
  c.drive = drive;
  c.code = code;
  return CriticalPending;
}

uint16_t AnswerCritical() {
  DosState& dos = Dos();
  CriticalError c = dos.pendingCritical;
  if (!dos.criticalHandler) return static_cast<uint16_t>(dos::WriteProtect + c.code);
  uint8_t answer = dos.criticalHandler(c.errorClass, c.drive, c.code);
  if (answer == 1) return dos::Success;
  if (answer == 2) {
    dos.endedByAbort = true;
    EndProgram(dos::AbortExitCode);
  }
  return dos::FailOnInt24;
}

bool CriticalCodeOf(DiskStatus status, uint8_t& code) {
  switch (status) {
    case DiskStatus::WriteProtected: code = dos::CriticalWriteProtected; return true;
    case DiskStatus::NotReady: code = dos::CriticalNotReady; return true;
    case DiskStatus::SectorNotFound: code = dos::CriticalSectorNotFound; return true;
    case DiskStatus::Damaged: code = dos::CriticalGeneralFailure; return true;
    case DiskStatus::ReadFault: code = dos::CriticalReadFault; return true;
    case DiskStatus::WriteFault: code = dos::CriticalWriteFault; return true;
    default: return false;
  }
}

uint16_t Answer(DiskStatus status, uint8_t drive, bool write) {
  switch (status) {
    case DiskStatus::Ok: return dos::Success;
    case DiskStatus::FileNotFound: return dos::FileNotFound;
    case DiskStatus::PathNotFound: return dos::PathNotFound;
    case DiskStatus::AccessDenied: return dos::AccessDenied;
    case DiskStatus::FileExists: return dos::FileExists;
    case DiskStatus::InvalidFunction: return dos::InvalidFunction;
    case DiskStatus::TooManyOpenFiles: return dos::TooManyOpenFiles;
    case DiskStatus::WriteProtected:
    case DiskStatus::WriteFault: write = true; break;
    case DiskStatus::NotReady:
    case DiskStatus::ReadFault: write = false; break;
    case DiskStatus::SectorNotFound:
    case DiskStatus::Damaged: break;
  }
  uint8_t code = 0;
  CriticalCodeOf(status, code);
  return RaiseCritical(drive, code, write);
}

}  // namespace platform

namespace dos {

Version GetVersion() {
  platform::CheckBreak();
  return platform::Dos().version;
}

const char* GetEnv(std::string_view name) {
  const auto& env = platform::pc().config.environment;
  auto it = env.find(std::string(name));
  return it == env.end() ? nullptr : it->second.c_str();
}

const char* ProgramPath() { return platform::Dos().programPath.c_str(); }

void PutChar(uint8_t character) {
  platform::CheckBreak();
  auto& m = platform::pc();
  if (character == 7) {
    ++m.beeps;
    platform::NoteConsoleTurn(m);
    m.console->Bell(m);
  }
}

bool InputStatus() {
  auto& m = platform::pc();
  platform::NoteConsoleTurn(m);
  m.console->Poll(m);
  platform::CheckBreak();
  return !m.keyboard.buffer.empty();
}

void SetBreakHandler(BreakHandler handler) { platform::Dos().breakHandler = handler; }

void SetBreakChecking(bool on) { platform::Dos().breakChecking = on; }

void SetCriticalErrorHandler(CriticalErrorHandler handler) {
  platform::Dos().criticalHandler = handler;
}

void Exit(uint8_t code) { platform::EndProgram(code); }

}  // namespace dos
