// The three message properties of the editor's properties dialog, as they are kept in the
// edited message: the envelope sender override, the importance (the "X-Priority" number)
// and whether the subject gets a unique signature.
//
// Reading never fails: a missing or unknown priority reads as normal importance, and only
// the exact value "YES" of the signing field counts as ticked. Writing sets every field
// anew, so an empty sender or an unticked box removes its field and the priority is
// always written.
#pragma once

#include <string>

class CMimeMessageComposer;

enum MessageImportance : int { kImportanceLow = 0, kImportanceNormal = 1, kImportanceHigh = 2 };

struct CMessageProperties {
  std::string returnPath;
  int importance = kImportanceNormal;
  bool addSignature = false;
};

// 5 low, 1 high, anything else normal.
int ImportanceFromPriority(int priority);
// The priority number written for an importance; an index out of range writes normal.
int PriorityFromImportance(int importance);

CMessageProperties ReadMessageProperties(const CMimeMessageComposer& composer);
void WriteMessageProperties(CMimeMessageComposer& composer, const CMessageProperties& properties);
