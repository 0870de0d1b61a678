/*
 * Keeps the terminal usable when signals end, stop, continue or resize the program.
 * InstallHandlers saves the old handlers and mask, which RestoreHandlers puts back. The handlers
 * leave or resume the terminal session only while terminalSessionOpen is set. For redrawing they
 * just set flags, which the console acts on later, outside the handler.
 */
#include "platform/console/signals.h"

#include <cerrno>

#include "platform/console/key_reader.h"
#include "platform/pc/machine.h"

namespace platform {

volatile sig_atomic_t terminalSessionOpen = 0;
volatile sig_atomic_t terminalResumed = 0;
volatile sig_atomic_t terminalResized = 0;

namespace {

// The terminal is restored, then the signal does what it would have done.
// The handler is reset on entry, and the signal raised again is delivered
// once the handler returns.
void OnEndingSignal(int sig) {
  if (terminalSessionOpen) LeaveTerminalSession();
  RunAtEndingSignal();
  raise(sig);
}

void OnStop(int) {
  // The handler can interrupt code between a failed call and its look at errno.
  int saved = errno;
  if (terminalSessionOpen) LeaveTerminalSession();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  // SIGTSTP is blocked while its handler runs; without this the raise would stay pending and the
  // process would not stop here, between leaving and resuming the terminal.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // the process stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  if (terminalSessionOpen) ResumeTerminalSession();
  terminalResumed = 1;
  terminalResized = 1;
  errno = saved;
}

// Also covers a continue after SIGSTOP, which cannot be caught and so does not reach OnStop.
void OnContinue(int) {
  terminalResumed = 1;
  terminalResized = 1;
}

void OnResize(int) { terminalResized = 1; }

// The signals the console handles.
sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : EndingSignals) sigaddset(&set, sig);
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, sig);
  return set;
}

}  // namespace

void InstallHandlers(SavedHandlers& saved) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnEndingSignal;
  sa.sa_flags = SA_RESETHAND;
  for (size_t i = 0; i < std::size(EndingSignals); ++i) {
    sigaction(EndingSignals[i], &sa, &saved.ending[i]);
  }
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = OnStop;
  sigaction(SIGTSTP, &sa, &saved.stop);
  sa.sa_handler = OnContinue;
  sigaction(SIGCONT, &sa, &saved.cont);
  sa.sa_handler = OnResize;
  sigaction(SIGWINCH, &sa, &saved.resize);
  const sigset_t handled = HandledSignals();
  sigprocmask(SIG_UNBLOCK, &handled, &saved.mask);
}

void RestoreHandlers(const SavedHandlers& saved) {
  for (size_t i = 0; i < std::size(EndingSignals); ++i) {
    sigaction(EndingSignals[i], &saved.ending[i], nullptr);
  }
  sigaction(SIGTSTP, &saved.stop, nullptr);
  sigaction(SIGCONT, &saved.cont, nullptr);
  sigaction(SIGWINCH, &saved.resize, nullptr);
  // The whole old mask returns, so signals that were blocked before InstallHandlers are blocked
  // again.
  sigprocmask(SIG_SETMASK, &saved.mask, nullptr);
}

}  // namespace platform
