// The PC BIOS services the programs call: INT 10h video, INT 16h keyboard,
// and the CGA status port. Named after the service, shaped like it.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

namespace bios {

using platform::KeyCode;

// INT 10h AH=00h: set the video mode; the screen is cleared unless bit 7
// of mode is set.
void SetVideoMode(uint8_t mode);
// The same on an adapter that is not yet the running machine's (power-on).
void SetAdapterMode(platform::VideoState& video, uint8_t mode);

struct VideoModeInfo {
  uint8_t mode;
  uint8_t columns;
  uint8_t page;
};
// INT 10h AH=0Fh.
VideoModeInfo GetVideoMode();

// INT 10h AH=05h: select the display page.
void SelectPage(uint8_t page);

// INT 10h AH=01h: cursor shape in CH (start, bit 5 set hides it), CL (end).
void SetCursorShape(uint8_t start, uint8_t end);
// INT 10h AH=02h.
void SetCursorPos(uint8_t page, uint8_t row, uint8_t column);

struct CursorInfo {
  uint8_t start;
  uint8_t end;
  uint8_t row;
  uint8_t column;
};
// INT 10h AH=03h.
CursorInfo GetCursor(uint8_t page);

// INT 10h AH=06h: scroll the rectangle up by lines, blanking the rows that
// come in with attr; lines 0 blanks the whole rectangle.
void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right);

// INT 10h AH=0Eh: writes character at the cursor and moves the cursor on,
// keeping the cell's attribute; carriage return, line feed (scrolling the
// screen at the last row), backspace and the bell act as on a PC. DOS's
// console output (what a C program's printf reaches) ends here.
void WriteTeletype(uint8_t character);

// INT 10h AH=12h with BL=10h: an EGA-class BIOS returns another BL.
uint8_t EgaInformation(uint8_t bl);

// IN from an I/O port. Port 0x3DA is the CGA status port, bit 0 set during
// a horizontal retrace.
uint8_t ReadPort(uint16_t port);

// Text video memory at segment:offset (0xB800 colour, 0xB000 monochrome).
uint8_t* VideoMemory(uint16_t segment, uint16_t offset);

// INT 16h AH=00h: waits for a key and takes it from the buffer.
KeyCode ReadKey();
// INT 16h AH=01h: the waiting key, left in the buffer; false when none waits.
bool PeekKey(KeyCode& key);

// INT 1Bh: the keyboard break. DOS acts on it at its next chance.
void RaiseBreak();

// INT 11h: the equipment word. Bit 0 set when there are floppy drives, bits
// 6-7 their number less one, bits 4-5 the start video mode (10b colour 80x25,
// 11b monochrome).
uint16_t Equipment();

// INT 13h AH=08h: the parameters of BIOS drive (0x00 the first floppy, 0x80
// the first fixed disk). False (carry set) when there is no such drive;
// otherwise driveCount holds the number of drives of its kind (DL).
bool GetDriveParameters(uint8_t drive, uint8_t& driveCount);

}  // namespace bios
