// The page the page benchmark opens: a vertical page of a classical text, generated, with the
// place of each segment kept so that the anchor can draw the same characters in the same cells.
#pragma once

#include <string>
#include <vector>

#include "storage/fulltext/hit_list.h"

// One segment of the page: its characters top to bottom and where they go, in page units.
struct CBenchSegment {
  std::u16string text;  // one UTF-16 unit a character (the page holds no supplementary ones)
  int left = 0;         // the segment's box
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct CBenchPage {
  std::u16string xml;
  CHitList hits;
  std::vector<CBenchSegment> segments;  // in document order: columns right to left
  int width = 0;                        // the sheet, in page units
  int height = 0;
  int characters = 0;  // character cells the page XML holds
};

// Columns of 60 characters filling one text block: a comma after every seventh character and a
// full stop after every thirteenth, a note segment closing every eighth column, a note mark, a
// "match" run and two full-text hits; 2,400 characters in all.
CBenchPage MakeBenchPage();
