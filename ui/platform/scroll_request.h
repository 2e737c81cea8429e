// How the page views place a page after its load (the document's placement request), with the
// numbers the reader has always given the requests. Pure values; any thread.
#pragma once

enum class ScrollRequest {
  kKeep = 0,                   // leave the scroll position as it is
  kRestore = 1,                // back to the stored position of the view's group
  kRestoreAfterTabChange = 2,  // the same, asked by a change of tab
  kShowEmendation = 3,         // scroll to the document's emendation, kept until it can be shown
  kPlaceByMatch = 4,           // page navigation: the stored position when the page has matches,
                               // else the anchor, else the page's start
  kPlaceFromHistory = 5,       // a history item: placed as kPlaceByMatch
};
