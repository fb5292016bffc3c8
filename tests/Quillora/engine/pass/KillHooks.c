/* The kill points of the pass kill test's child. This file takes the place of the C
 * library's calls that change files or send bytes, for the whole child process, shared
 * libraries included; each call goes on to the next definition (the C library, or a
 * sanitizer's wrapper of it). A call that made a lasting change (see KillHooks.h) while
 * the armed step runs is counted, and right after the n-th the process kills itself with
 * SIGKILL. A call that changed nothing (a folder that already existed, a file that was not
 * there) does not count, so the kills fall between the changes the program really made.
 *
 * Besides, the child can stand for a file system that takes no file past a size below one
 * folder (QUILLORA_TEST_FILE_LIMIT="<folder>/:<bytes>"): a write that would take a file
 * there past the size fails with EFBIG, as a file system of that size limit answers.
 *
 * Written in C: the C library declares these functions without the exception
 * specifications that C++ would demand of a definition. */
#define _GNU_SOURCE
#include "KillHooks.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static atomic_int g_step;
static int g_armedStep = -1;
static long g_killAt;
static char g_mailFolder[PATH_MAX];
/* Up to four prefixes, each ended by a NUL. */
#define KILL_HOOKS_MAX_PREFIXES 4
static char g_alsoPrefixes[KILL_HOOKS_MAX_PREFIXES][PATH_MAX];
static atomic_long g_counts[KILL_HOOKS_MAX_STEP + 1];
static atomic_long g_firstAlso[KILL_HOOKS_MAX_STEP + 1];
static atomic_long g_lastAlso[KILL_HOOKS_MAX_STEP + 1];

void KillHooks_Arm(int step, long n, const char* mailFolder) {
  g_armedStep = step;
  g_killAt = n;
  snprintf(g_mailFolder, sizeof g_mailFolder, "%s", mailFolder);
}

void KillHooks_SetStep(int step) {
  if (step >= 0 && step <= KILL_HOOKS_MAX_STEP) atomic_store(&g_step, step);
}

long KillHooks_Count(int step) {
  return step >= 0 && step <= KILL_HOOKS_MAX_STEP ? atomic_load(&g_counts[step]) : 0;
}

long KillHooks_FirstAlso(int step) {
  return step >= 0 && step <= KILL_HOOKS_MAX_STEP ? atomic_load(&g_firstAlso[step]) : 0;
}

long KillHooks_LastAlso(int step) {
  return step >= 0 && step <= KILL_HOOKS_MAX_STEP ? atomic_load(&g_lastAlso[step]) : 0;
}

/* The file size limit below one folder, read before main runs; -1 when none. */
static char g_limitPrefix[PATH_MAX];
static long long g_limitBytes = -1;

static void ReadFileLimit(void) {
  const char* limit = getenv("QUILLORA_TEST_FILE_LIMIT");
  const char* colon = limit != NULL ? strrchr(limit, ':') : NULL;
  if (colon == NULL || (size_t)(colon - limit) >= sizeof g_limitPrefix) return;
  snprintf(g_limitPrefix, sizeof g_limitPrefix, "%.*s", (int)(colon - limit), limit);
  g_limitBytes = atoll(colon + 1);
}

/* A lasting change was just made; also: to a file of the extra prefix. */
static void ChangedAt(int also) {
  const int step = atomic_load(&g_step);
  const long count = atomic_fetch_add(&g_counts[step], 1) + 1;
  if (also) {
    long none = 0;
    atomic_compare_exchange_strong(&g_firstAlso[step], &none, count);
    atomic_store(&g_lastAlso[step], count);
  }
  if (step == g_armedStep && count == g_killAt) kill(getpid(), SIGKILL);
}

void KillHooks_AlsoCount(const char* prefixes) {
  int n = 0;
  for (const char* start = prefixes; n < KILL_HOOKS_MAX_PREFIXES && *start != '\0'; ++n) {
    const char* end = strchr(start, ':');
    const size_t length = end != NULL ? (size_t)(end - start) : strlen(start);
    snprintf(g_alsoPrefixes[n], sizeof g_alsoPrefixes[n], "%.*s", (int)length, start);
    if (end == NULL) break;
    start = end + 1;
  }
}

static int StartsWith(const char* path, const char* prefix) {
  return prefix[0] != '\0' && path != NULL && strncmp(path, prefix, strlen(prefix)) == 0;
}

/* Whether the path last looked at on this thread was one of the extra prefix: the change
 * that follows the look counts as one of those. */
static __thread int t_also;

static int InMailFolder(const char* path) {
  t_also = 0;
  for (int i = 0; i < KILL_HOOKS_MAX_PREFIXES && !t_also; ++i) t_also = StartsWith(path, g_alsoPrefixes[i]);
  return t_also || StartsWith(path, g_mailFolder);
}

static void Changed(void) {
  const int also = t_also;
  t_also = 0;
  ChangedAt(also);
}

/* The path of a descriptor, through /proc; "" when it has none. */
static void DescriptorPath(int fd, char* path, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, size - 2);
  path[length > 0 ? length : 0] = '\0';
}

/* A path given relative to a folder descriptor, made whole. */
static int AtInMailFolder(int dir, const char* path) {
  if (path == NULL) return 0;
  if (path[0] == '/' || dir == AT_FDCWD) return InMailFolder(path);
  char full[PATH_MAX];
  DescriptorPath(dir, full, sizeof full);
  strncat(full, "/", sizeof full - strlen(full) - 1);
  return InMailFolder(full);
}

/* Bytes on a connection, or into a file of the mail folder. */
static int WriteLasts(int fd) {
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode)) {
    t_also = 0;
    return 1;
  }
  char path[PATH_MAX];
  DescriptorPath(fd, path, sizeof path);
  return InMailFolder(path);
}

/* Whether writing size bytes at offset (-1: where the descriptor stands) would take a file
 * below the limited folder past its limit. */
static int PastFileLimit(int fd, size_t size, off_t offset) {
  if (g_limitBytes < 0) return 0;
  char path[PATH_MAX];
  DescriptorPath(fd, path, sizeof path);
  if (!StartsWith(path, g_limitPrefix)) return 0;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  if (offset < 0) offset = (fcntl(fd, F_GETFL) & O_APPEND) != 0 ? info.st_size : lseek(fd, 0, SEEK_CUR);
  return (long long)offset + (long long)size > g_limitBytes;
}

/* The next definition of each function, looked up before main runs, while the process has
 * one thread; a call made even earlier looks them up itself. */
#define HOOKED(X)                                                                          \
  X(rename) X(renameat) X(renameat2) X(link) X(unlink) X(unlinkat) X(remove) X(mkdir)       \
  X(rmdir) X(open) X(open64) X(openat) X(openat64) X(ftruncate) X(write) X(pwrite)          \
  X(pwrite64) X(writev) X(send) X(sendto) X(sendmsg)
#define DECLARE_NEXT(name) static __typeof__(&name) next_##name;
#define RESOLVE_NEXT(name) next_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name);
HOOKED(DECLARE_NEXT)

static void ResolveAll(void) { HOOKED(RESOLVE_NEXT) }

__attribute__((constructor)) static void ResolveBeforeMain(void) {
  ResolveAll();
  ReadFileLimit();
}

#define NEXT(name) (next_##name != NULL ? next_##name : (ResolveAll(), next_##name))

int rename(const char* from, const char* to) {
  const int result = NEXT(rename)(from, to);
  if (result == 0 && (InMailFolder(from) || InMailFolder(to))) Changed();
  return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  const int result = NEXT(renameat)(fromDir, from, toDir, to);
  if (result == 0 && (AtInMailFolder(fromDir, from) || AtInMailFolder(toDir, to))) Changed();
  return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  const int result = NEXT(renameat2)(fromDir, from, toDir, to, flags);
  if (result == 0 && (AtInMailFolder(fromDir, from) || AtInMailFolder(toDir, to))) Changed();
  return result;
}

int link(const char* from, const char* to) {
  const int result = NEXT(link)(from, to);
  if (result == 0 && InMailFolder(to)) Changed();
  return result;
}

int unlink(const char* path) {
  const int result = NEXT(unlink)(path);
  if (result == 0 && InMailFolder(path)) Changed();
  return result;
}

int unlinkat(int dir, const char* path, int flags) {
  const int inMail = AtInMailFolder(dir, path);
  const int result = NEXT(unlinkat)(dir, path, flags);
  if (result == 0 && inMail) Changed();
  return result;
}

int remove(const char* path) {
  const int result = NEXT(remove)(path);
  if (result == 0 && InMailFolder(path)) Changed();
  return result;
}

int mkdir(const char* path, mode_t mode) {
  const int result = NEXT(mkdir)(path, mode);
  if (result == 0 && InMailFolder(path)) Changed();
  return result;
}

int rmdir(const char* path) {
  const int result = NEXT(rmdir)(path);
  if (result == 0 && InMailFolder(path)) Changed();
  return result;
}

/* Opening counts only when it may create or empty a file, and only in the mail folder:
 * a table of the extra prefix is opened with the create flag at every use, and its changes
 * are its writes. */
static int Creates(int flags) { return (flags & (O_CREAT | O_TRUNC)) != 0; }

#define OPEN_MODE(flags, mode)        \
  mode_t mode = 0;                    \
  if (Creates(flags)) {               \
    va_list args;                     \
    va_start(args, flags);            \
    mode = (mode_t)va_arg(args, int); \
    va_end(args);                     \
  }

int open(const char* path, int flags, ...) {
  OPEN_MODE(flags, mode);
  const int fd = NEXT(open)(path, flags, mode);
  if (fd >= 0 && Creates(flags) && InMailFolder(path) && !t_also) Changed();
  return fd;
}

int open64(const char* path, int flags, ...) {
  OPEN_MODE(flags, mode);
  const int fd = NEXT(open64)(path, flags, mode);
  if (fd >= 0 && Creates(flags) && InMailFolder(path) && !t_also) Changed();
  return fd;
}

int openat(int dir, const char* path, int flags, ...) {
  OPEN_MODE(flags, mode);
  const int fd = NEXT(openat)(dir, path, flags, mode);
  if (fd >= 0 && Creates(flags) && AtInMailFolder(dir, path) && !t_also) Changed();
  return fd;
}

int openat64(int dir, const char* path, int flags, ...) {
  OPEN_MODE(flags, mode);
  const int fd = NEXT(openat64)(dir, path, flags, mode);
  if (fd >= 0 && Creates(flags) && AtInMailFolder(dir, path) && !t_also) Changed();
  return fd;
}

int ftruncate(int fd, off_t length) {
  const int result = NEXT(ftruncate)(fd, length);
  if (result == 0 && WriteLasts(fd)) Changed();
  return result;
}

ssize_t write(int fd, const void* data, size_t size) {
  if (PastFileLimit(fd, size, -1)) {
    errno = EFBIG;
    return -1;
  }
  const ssize_t result = NEXT(write)(fd, data, size);
  if (result > 0 && WriteLasts(fd)) Changed();
  return result;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  if (PastFileLimit(fd, size, offset)) {
    errno = EFBIG;
    return -1;
  }
  const ssize_t result = NEXT(pwrite)(fd, data, size, offset);
  if (result > 0 && WriteLasts(fd)) Changed();
  return result;
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  if (PastFileLimit(fd, size, (off_t)offset)) {
    errno = EFBIG;
    return -1;
  }
  const ssize_t result = NEXT(pwrite64)(fd, data, size, offset);
  if (result > 0 && WriteLasts(fd)) Changed();
  return result;
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
  size_t size = 0;
  for (int i = 0; i < count; ++i) size += parts[i].iov_len;
  if (PastFileLimit(fd, size, -1)) {
    errno = EFBIG;
    return -1;
  }
  const ssize_t result = NEXT(writev)(fd, parts, count);
  if (result > 0 && WriteLasts(fd)) Changed();
  return result;
}

ssize_t send(int fd, const void* data, size_t size, int flags) {
  const ssize_t result = NEXT(send)(fd, data, size, flags);
  if (result > 0) ChangedAt(0);
  return result;
}

ssize_t sendto(int fd, const void* data, size_t size, int flags, const struct sockaddr* to, socklen_t length) {
  const ssize_t result = NEXT(sendto)(fd, data, size, flags, to, length);
  if (result > 0) ChangedAt(0);
  return result;
}

ssize_t sendmsg(int fd, const struct msghdr* message, int flags) {
  const ssize_t result = NEXT(sendmsg)(fd, message, flags);
  if (result > 0) ChangedAt(0);
  return result;
}
