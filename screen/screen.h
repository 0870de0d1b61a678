// The screen and keyboard library that all three programs carry: the text
// screen, windows and frames, the message formatter, the line editor and the
// critical-error handler.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/pc/machine.h"

namespace screen {

using platform::KeyCode;

// The maker's line on every program's title screen.
inline constexpr char CopyrightLine[] =
    "(C) Copyright 1991 Qarvel Software. All rights reserved.";

// ---- Video and keyboard services ----------------------------------------

// Inclusive absolute screen columns and rows.
struct Rect {
  uint8_t left, top, right, bottom;
};

// A coordinate frame over a screen rectangle. Callers own the records (as
// static data); the library only links them.
struct Window {
  Window* prev;
  uint8_t left, top, right, bottom;
  uint8_t column, row;  // output position, relative to the window
  uint16_t cellOffset;  // video cell of the output position
  uint16_t cellSegment;
  uint8_t margin;
  uint8_t tabWidth;
  uint8_t fillAttr;
  uint8_t textAttr;
  uint8_t cursorStart, cursorEnd;
  uint8_t cursorVisible;
  uint8_t cursorColumn, cursorRow;
};

// The screen found at start-up and the window output goes through; all 0
// until InitVideo.
struct VideoState {
  uint8_t VideoReady = 0, ColourDisplay = 0, AvoidSnow = 0, VideoPage = 0;
  uint16_t VideoSegment = 0;
  uint8_t ScreenColumns = 0;
  uint8_t InitCursorStart = 0, InitCursorEnd = 0;
  Window* CurrentWindow = nullptr;
  Window ScreenWindow = {};
};
extern VideoState Video;

void InitVideo();
void SetOutputPos(int column, int row);
void GetOutputPos(int& column, int& row);
void PutCharRun(int character, int count);
void SetTextAttr(int attribute);
void ScrollWindow(int lines);
void HideCursor();
void ShowCursor();
bool IsCursorVisible();
void SetCursorPos(int column, int row);
void GetCursorShape(int& start, int& end);
void SetCursorShape(int start, int end);
KeyCode GetKey();
KeyCode KeyReady();
void Beep();

// ---- Message formatter ---------------------------------------------------

// One word of PrintMsg's argument list: a 16-bit integer or a byte string.
struct MsgArg {
  MsgArg(int number) : value(static_cast<int16_t>(number)) {}
  MsgArg(const char* string) : text(string) {}
  MsgArg(const std::string& string) : text(string.c_str()) {}
  int16_t value = 0;
  const char* text = nullptr;
};

// Writes format into the current window; arguments are consumed left to
// right by the directives that take them. A directive that finds no argument,
// or one of the other kind, takes 0 or the empty string.
void PrintMsgList(const char* format, const MsgArg* args, int count);

template <typename... Args>
void PrintMsg(const char* format, const Args&... args) {
  const MsgArg list[] = {MsgArg(args)..., MsgArg(0)};
  PrintMsgList(format, list, static_cast<int>(sizeof...(Args)));
}

void PutChars(int character, int n);
void PutPadded(const char* string, int width);

// ---- Windows and frames --------------------------------------------------

enum FrameStyle { FrameBlank = 0, FrameSingle = 1, FrameDouble = 2 };

int OpenWindow(Window& window, Rect rect);
void SelectWindow(Window* window);
int RectSaveSize(Rect rect);
// The caller provides RectSaveSize(rect) bytes.
void SaveRect(Rect rect, uint8_t* buffer);
void RestoreRect(const uint8_t* buffer);
void ClearRect(Rect rect, int attribute);
void DrawFrame(int column, int row, int width, int height, int style);

// ---- Line input editor ----------------------------------------------------

struct EditorState {
  // When 1, a control key the editor does not handle ends the editing and
  // is returned; when 0 it beeps.
  uint8_t EditEndsOnControlKey = 0;
  // Ctrl-C typed into a field raises the keyboard break.
  uint8_t BreakOnCtrlC = 1;
};
extern EditorState Editor;

// Reads keys until one passes filter: a set of forbidden characters, or of
// allowed ones after '^'. Letters come back in upper case, a typed character
// as the character alone; control and extended keys as the whole KeyCode.
KeyCode GetFilteredKey(const char* filter);
void ShowFieldText(const char* string, int column, int row, int width);
// Edits text (a buffer of size bytes) in a field of width cells at the
// output position; returns the key that ended the editing, 0x011B for a null
// text and 0 when the entry copy cannot be allocated.
KeyCode EditField(char* text, int width, int size, const char* filter);

// ---- Critical-error handler -----------------------------------------------

// The window of the Retry/Abort box, over columns 21-58 of rows 19-22.
extern Window CriticalWindow;
// Hooks the handler into DOS's critical errors; once per run, after
// InitVideo (and after LoadColours where the program loads colours).
void InstallCriticalErrorHandler();
// What DOS calls: errorClass with bit 7 set for a non-disk error, drive 0 = A,
// code 0-12. Returns 1 Retry or 2 Abort.
uint8_t CriticalErrorHandler(uint8_t errorClass, uint8_t drive, uint8_t code);

}  // namespace screen
