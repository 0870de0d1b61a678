// The installer's screen: the title box, the main frame with the step title
// in its top edge, the content area and the key line; and the small dialogue
// helpers every installer screen uses: message boxes, the help window, keys
// with Ctrl-C ending the installation, Y/N questions and the path field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen/screen.h"

namespace install {

using platform::KeyCode;

// The inside of the main frame, where every dialogue is drawn.
extern const screen::Rect ContentRect;
struct LayoutState {
  // The cells under the help window: RectSaveSize(ContentRect) bytes from
  // the pool, made on first use and kept.
  uint8_t* savBuf = nullptr;
};
extern LayoutState Layout;

// A help routine that a dialogue calls on Alt-H; nullptr for none.
using HelpRoutine = void (*)();

void DrawInstallTitle();
void CentreText(int row, const char* text, int attribute);
// nullptr redraws the edge without a title.
void SetStatus(const char* text);
// 0 none (help window), 1 printer list, 2 everywhere else, 3 README viewer.
void ShowKeyLine(int n);
void ClearContent();
// text cut to at most width columns into out (size bytes): what does not
// fit gives way to "...", at the start when the end tells more (a path),
// else at the end. So a message with a name in it stays inside its frame.
void FitText(char* out, size_t size, const char* text, int width, bool keepEnd);
// Boxes over rows 19-22, closed with Enter; what they covered is blanked. A
// text longer than BoxTextWidth (the content area less the frame and its
// margins) is cut.
inline constexpr int BoxTextWidth = 62;
void ErrorBox(const char* text);
void PromptBox(const char* text);
// lines ends with nullptr; an empty line leaves a blank row.
void HelpMsg(const char* const* lines);
void ShowPrinterHelp();
void DiscardKeys();
// filter as for screen::GetFilteredKey; Ctrl-C ends the installation.
KeyCode GetKeyOrAbort(const char* filter);
// allowed nullptr or empty takes any key; "^YN" asks a Y/N question.
KeyCode AskKey(const char* allowed, HelpRoutine help);
// The answer of a "^YN" question is yes.
inline bool IsYes(KeyCode key) { return (key & 0xFF) == 'Y'; }
void WaitForEnter();
// Edits a path in a buffer of PathSize bytes, width columns at the output
// position, until Enter; returns key::Enter.
KeyCode EditPath(char* buffer, int width, HelpRoutine help = nullptr);

}  // namespace install
