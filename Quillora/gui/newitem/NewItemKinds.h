// The kinds the New dialog offers: the two kinds of autoresponder, which the list of
// autoresponders offers and creates (it owns them), and the broadcast message, which the
// main window offers last and which has no owner view.
#pragma once

#include <functional>

#include "Quillora/gui/newitem/NewItem.h"

class CMailListView;

inline constexpr const char* kSimpleAutoresponderName = "Simple Autoresponder";
inline constexpr const char* kSequentialAutoresponderName = "Sequential Autoresponder";
inline constexpr const char* kBroadcastName = "Broadcast Message";

// The simple kind, then the sequential one.
CNewItemList GetAutoresponderKinds(CMailListView* view);
// Creating a broadcast runs open (which opens an editor window).
CNewItemPtr MakeBroadcastKind(std::function<void()> open);
