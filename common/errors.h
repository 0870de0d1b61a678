// Numbered error and warning messages in a framed box, closed with Enter.
#pragma once

namespace common {

struct ErrorState {
  // How many messages the program knows: 22 in the chart converter, 16 in
  // the text-to-image converter; other numbers get the text for unknown
  // errors.
  int ErrorMessageCount = 22;
  // The file names messages 17-20 show: the chart converter's current
  // target (17, 18) and source (19, 20).
  const char* ErrorTargetName = "";
  const char* ErrorSourceName = "";
};
extern ErrorState Errors;

void ShowError(int number);
// A notice of two lines (up to 61 columns each) in the box of ShowError,
// titled " Note "; closed with Enter.
void ShowNotice(const char* line1, const char* line2);

}  // namespace common
