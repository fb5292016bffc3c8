// Status posts of the worker thread.
#include "Quillora/engine/worker/ServerStatus.h"

#include "Platform/StatusSink.h"

bool PostServerStatus(int code, intptr_t value) { return Platform::PostStatus(code, value); }
