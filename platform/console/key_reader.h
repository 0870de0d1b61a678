// The terminal console's side of ncurses that the key reader needs: opening
// a terminal as the console runs it, and turning what the terminal sends into
// BIOS KeyCode words.
#pragma once

#include <cstdio>
#include <string>

#include "platform/pc/machine.h"

namespace platform {

// One ncurses screen on a terminal. Opening makes it the current screen.
struct TerminalSession;

// Opens the terminal of type (null: $TERM) behind in and out: raw, no echo,
// a short ESC delay (25 ms unless ESCDELAY is set), the window's size
// clamped to what ncurses draws; at the first read, keypad keys, the
// modified-key forms the terminal description lacks taught to ncurses and
// bracketed paste on. The locale (LC_CTYPE) must be set before. Null, with the reason in error, when
// the terminal type is unknown.
TerminalSession* OpenTerminalSession(const char* type, FILE* in, FILE* out,
                                     std::string& error);
// Restores the terminal and frees the screen.
void CloseTerminalSession(TerminalSession* session);
// Gives the terminal back as it was, for a stop or a signal that ends the
// program, the session staying open: ncurses takes the screen up again at
// its next update, and ResumeTerminalSession the rest. Safe in a signal
// handler as far as endwin is.
void LeaveTerminalSession();
void ResumeTerminalSession();
// Whether the locale's character set, as the session was opened, is UTF-8.
bool TerminalSessionUtf8(const TerminalSession* session);
// The window's size as the terminal gives it, which may be more than
// ncurses' LINES and COLS.
void TerminalSessionSize(const TerminalSession* session, int& rows, int& cols);

enum class TerminalInput {
  None,    // nothing arrived in time
  Other,   // something arrived that is no PC key
  Key,     // key holds the KeyCode
  Resize,  // the terminal changed its size (terminalResized was set)
};

// Reads the next key of the current session: waits at most timeoutMs
// milliseconds (0: only what has arrived, -1: until something arrives).
TerminalInput ReadTerminalInput(int timeoutMs, KeyCode& key);

}  // namespace platform
