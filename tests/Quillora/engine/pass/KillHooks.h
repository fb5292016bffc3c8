/* The kill points of the pass kill test's child (KillHooks.c). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Steps are the status codes of the processing pass; 0 is the time outside any step. */
#define KILL_HOOKS_MAX_STEP 15

/* Kill the process right after the n-th lasting change made while the step runs. A lasting
 * change is one made in the mail folder (a path beginning with mailFolder, which ends with
 * a separator) or bytes sent over a connection. */
void KillHooks_Arm(int step, long n, const char* mailFolder);
/* Changes to files whose path begins with one of the prefixes (up to four, separated by
 * ":") count as lasting changes too: the tables of an autoresponder, say. */
void KillHooks_AlsoCount(const char* prefixes);
/* The step now running. */
void KillHooks_SetStep(int step);
/* How many lasting changes were made while the step ran. */
long KillHooks_Count(int step);
/* Which of them (counted from 1) was the first and the last to a file of the prefixes
 * given to KillHooks_AlsoCount; 0 when none was. */
long KillHooks_FirstAlso(int step);
long KillHooks_LastAlso(int step);

#ifdef __cplusplus
}
#endif
