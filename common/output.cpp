/*
 * Tells whether a path still holds its older file by comparing size, time and date noted before
 * writing with a fresh directory search after a failure.
 */
#include "common/output.h"

namespace common {

OlderOutput NoteOlderOutput(const char* path) {
  OlderOutput older;
  older.existed = dos::FindFirst(path, dos::AttrReadOnly, older.entry) == dos::Success;
  return older;
}

bool OlderOutputStands(const char* path, const OlderOutput& older) {
  dos::SearchRecord now;
  return older.existed && dos::FindFirst(path, dos::AttrReadOnly, now) == dos::Success &&
         now.size == older.entry.size && now.time == older.entry.time &&
         now.date == older.entry.date;
}

}  // namespace common
