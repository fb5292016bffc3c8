// What the program's start-up asks of the record store before the first table is used,
// and what its orderly shut-down tells it last.
#pragma once

// Reads [Execution] WasShutDown (1 by default). When it is 1 the last run ended cleanly:
// it becomes 0 for this run (the clean exit writes 1 again) and the answer is true.
// Otherwise the last run ended without shutting down: every index file is verified
// against its table the first time it is used (and rebuilt when wrong), the value stays
// 0, and the answer is false, so that the start-up offers the repair of the databases.
bool BeginStoreSession();

// The other end: the program is shutting down in order; [Execution] WasShutDown := 1, so
// the next start trusts the indexes. Written as the very last step of the shut-down.
void EndStoreSession();
