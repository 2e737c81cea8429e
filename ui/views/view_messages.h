// The messages the page views take from the frame, beside the tools' own
// (page/page_view.h).
#pragma once

#include "platform/types.h"

constexpr UINT kMsgReapplyView = 1042;  // re-apply zoom, tool and placement (after a tab change or a load)
constexpr UINT kMsgZoomCommand = 1047;  // wParam a zoom command id, for the active page view
