// The progress messages a worker sends to its dialog; the position runs from 0 to 100.
#pragma once

constexpr int kJobRow = 1064;         // a shown and logged text (fields in brackets)
constexpr int kJobLoggedText = 1065;  // a shown and logged text
constexpr int kJobDone = 1066;        // the worker's last message
constexpr int kJobStatus = 1067;      // a shown, unlogged text (fields in brackets)

// The position of unit index of count: the first unit reports 0.
constexpr int UnitPosition(int index, int count) { return count > 0 ? index * 100 / count : 0; }
