// The kinds of history items, with the numbers the history files hold in an item's "type". A
// file's number that is none of these is kept as it is and written back. Pure values; any
// thread may use them.
#pragma once

enum HistoryType : int {
  HISTORY_NONE = 0,           // an item whose file gave no type
  HISTORY_BIBLIOGRAPHIC = 1,  // a catalogue search
  HISTORY_FULLTEXT = 2,       // a full-text search
  HISTORY_LOCATION = 3,       // a reading location
};
