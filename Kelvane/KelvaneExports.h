// The exported interface of libKelvane.so: the bounce check and the header and
// body accessors, as plain C functions. Every 32-bit number is an int32_t. Null
// pointers are taken as empty texts (or, for outputs, as "do not write").
#pragma once

#include <cstdint>

#include "Kelvane/ByteString.h"

#define KELVANE_EXPORT extern "C" __attribute__((visibility("default")))

// Category codes of the bounce check.
// 0 not a bounce we know, 10 unknown recipient, 20 mailbox not available,
// 21 DNS/host error, 22 mailbox over quota, 23 message too big, 30 a bounce whose
// address could not be found, 40 delivery failure, 50 blocked, 51 on a blacklist,
// 52 spam, 53 attachment rejected, 54 relay refused, 60 automatic reply, 70 only
// delayed so far, 80 wants to join, 90 wants to leave, 100 challenge-response check.
//
// `address` is the caller's 256-byte buffer (at most 255 bytes and a zero byte are
// written); `ignoreList` holds "|"-separated texts deleted before matching and is
// lower-cased in place, a byte written only where it changes. Only the first
// 16 MiB of the message are read.
KELVANE_EXPORT int32_t RKBOUNCECHECK(const char *message, char *address, int32_t *addressLength, char *ignoreList);

// String functions: they release the strings passed in and return a new one that
// the caller releases with FreeByteString.
KELVANE_EXPORT BYTESTR GETMESSAGEHEADER(BYTESTR message);
KELVANE_EXPORT BYTESTR GETMESSAGEBODY(BYTESTR message);
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERTO(BYTESTR message);
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERFROM(BYTESTR message);
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERREPLYTOADDRESS(BYTESTR message);
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERTOFRIENDLYNAME(BYTESTR message);
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERFROMFRIENDLYNAME(BYTESTR message);
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERREPLYTOFRIENDLYNAME(BYTESTR message);
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERSUBJECT(BYTESTR message);
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERCUSTOM(BYTESTR message, BYTESTR name);
KELVANE_EXPORT BYTESTR ORIGGETMESSAGEHEADERCUSTOM(BYTESTR message, BYTESTR name);

// Buffer wrappers: the result and a zero byte go into `buffer`, which must hold the
// message's length plus three bytes; `length` gets the result's length with
// leading and trailing blanks disregarded.
KELVANE_EXPORT void RKGETHEADER(const char *message, char *buffer, int32_t *length);
KELVANE_EXPORT void RKGETBODY(const char *message, char *buffer, int32_t *length);
KELVANE_EXPORT void RKGETTOADDRESS(const char *message, char *buffer, int32_t *length);
KELVANE_EXPORT void RKGETTOFRIENDLYNAME(const char *message, char *buffer, int32_t *length);
KELVANE_EXPORT void RKGETFROMADDRESS(const char *message, char *buffer, int32_t *length);
KELVANE_EXPORT void RKGETFROMFRIENDLYNAME(const char *message, char *buffer, int32_t *length);
KELVANE_EXPORT void RKGETREPLYTOADDRESS(const char *message, char *buffer, int32_t *length);
KELVANE_EXPORT void RKGETREPLYTOFRIENDLYNAME(const char *message, char *buffer, int32_t *length);
KELVANE_EXPORT void RKGETSUBJECT(const char *message, char *buffer, int32_t *length);
KELVANE_EXPORT void RKGETCUSTOMHEADER(const char *message, char *buffer, int32_t *length, const char *name);
KELVANE_EXPORT void RKORIGGETCUSTOMHEADER(const char *message, char *buffer, int32_t *length, const char *name);

// Load-time entry: reason 1 builds the address patterns and the phrase tables
// (once per process) and returns 1; other reasons do nothing and return 0. The
// library calls it itself when it is loaded.
KELVANE_EXPORT int32_t LIBMAIN(void *instance, uint32_t reason, void *reserved);
