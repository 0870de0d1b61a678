// The terminal console's signal handling: a signal that ends the program
// restores the terminal first; a stop and a continue have the screen set up
// and drawn again.
#pragma once

#include <csignal>
#include <iterator>

namespace platform {

// Set while ncurses holds the terminal, for the handlers to restore it.
extern volatile sig_atomic_t terminalSessionOpen;
// Set by a continue after a stop; the console then redraws everything.
extern volatile sig_atomic_t terminalResumed;
// Set when the window changes its size (and after a stop, when it may have);
// the key reader then gives ncurses the new size.
extern volatile sig_atomic_t terminalResized;

// Every signal that ends a program by default and can be caught, but
// SIGXFSZ, which DOS ignores (a file-size limit is a full disk).
inline constexpr int EndingSignals[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGSEGV,  SIGBUS,
                                        SIGFPE,  SIGILL,    SIGABRT, SIGPIPE, SIGALRM,  SIGUSR1,
                                        SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGTRAP,  SIGSYS,
                                        SIGPOLL, SIGPWR,    SIGSTKFLT};

// The handlers that were there before the console's, and the signal mask.
struct SavedHandlers {
  struct sigaction ending[std::size(EndingSignals)];
  struct sigaction stop, cont, resize;
  sigset_t mask;
};

// Installs the console's handlers and unblocks their signals: a program
// started with them blocked would otherwise never see its terminal go.
// Before the terminal is opened, so that ncurses installs none of its own.
void InstallHandlers(SavedHandlers& saved);
void RestoreHandlers(const SavedHandlers& saved);

}  // namespace platform
