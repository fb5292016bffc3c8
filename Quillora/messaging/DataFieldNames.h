// The names of the built-in data fields, kept in the program's string table under fixed
// numbers. The names are stored data (templates hold "$(name)" texts): they never change.
#pragma once

#include "Platform/StringTable.h"

#include <cstdint>

// Ties each built-in data field to a number and a text: the constants give the numbers,
// kDataFieldNameStrings pairs them with the texts, and the registration object at the end passes
// that array to the platform's string table. A new field needs both a constant and a row in the
// array, since a constant alone has no text. The rows stand in the order of the constants.
inline constexpr uint32_t IDS_DF_LIST_NAME = 62809;
inline constexpr uint32_t IDS_DF_LIST_USAGE = 62810;
inline constexpr uint32_t IDS_DF_FROM = 62811;
inline constexpr uint32_t IDS_DF_TO = 62812;
inline constexpr uint32_t IDS_DF_REPLY_TO = 62813;
inline constexpr uint32_t IDS_DF_SUBJECT = 62814;
inline constexpr uint32_t IDS_DF_CC = 62815;
// Five numbers for the sender, then five for the recipient in the same order: full, first, middle
// and last name, then address. A recipient's number is thus the sender's plus 5, as in 62820 and
// 62825 for the addresses.
inline constexpr uint32_t IDS_DF_FROM_NAME = 62816;
inline constexpr uint32_t IDS_DF_FROM_FIRST_NAME = 62817;
inline constexpr uint32_t IDS_DF_FROM_MIDDLE_NAME = 62818;
inline constexpr uint32_t IDS_DF_FROM_LAST_NAME = 62819;
inline constexpr uint32_t IDS_DF_FROM_EMAIL = 62820;
inline constexpr uint32_t IDS_DF_TO_NAME = 62821;
inline constexpr uint32_t IDS_DF_TO_FIRST_NAME = 62822;
inline constexpr uint32_t IDS_DF_TO_MIDDLE_NAME = 62823;
inline constexpr uint32_t IDS_DF_TO_LAST_NAME = 62824;
inline constexpr uint32_t IDS_DF_TO_EMAIL = 62825;
inline constexpr uint32_t IDS_DF_ORIGINAL_HEADER = 62826;
// The numbers are not continuous from here on: 62827 to 62830 and 62832 have no constant, so a
// number cannot be worked out from a position in the list.
inline constexpr uint32_t IDS_DF_DATE = 62831;
inline constexpr uint32_t IDS_DF_ORIGINAL_TO = 62833;
inline constexpr uint32_t IDS_DF_ORIGINAL_FROM = 62834;
// This group starts with the first name; its full name comes later, as 62841, so the offsets of
// the From and To groups do not hold here.
inline constexpr uint32_t IDS_DF_ORIGINAL_FROM_FIRST_NAME = 62835;
inline constexpr uint32_t IDS_DF_ORIGINAL_FROM_MIDDLE_NAME = 62836;
inline constexpr uint32_t IDS_DF_ORIGINAL_FROM_LAST_NAME = 62837;
inline constexpr uint32_t IDS_DF_ORIGINAL_FROM_EMAIL = 62838;
inline constexpr uint32_t IDS_DF_ORIGINAL_SUBJECT = 62839;
inline constexpr uint32_t IDS_DF_ORIGINAL_DATE = 62840;
inline constexpr uint32_t IDS_DF_ORIGINAL_FROM_NAME = 62841;
// Outside the 628xx run, as are the constants after it, so a range check on 62809 to 62841 would
// miss this field.
inline constexpr uint32_t IDS_DF_ORIGINAL_BODY = 32868;
// The Original-Sender names are entries of their own beside the Original-From ones, with different
// texts and numbers; one set does not stand in for the other.
inline constexpr uint32_t IDS_DF_ORIGINAL_SENDER_EMAIL = 3;
inline constexpr uint32_t IDS_DF_ORIGINAL_SENDER_NAME = 4;
inline constexpr uint32_t IDS_DF_ORIGINAL_SENDER_FIRST_NAME = 5;
inline constexpr uint32_t IDS_DF_ORIGINAL_SENDER_MIDDLE_NAME = 6;
inline constexpr uint32_t IDS_DF_ORIGINAL_SENDER_LAST_NAME = 7;
// Four separate names, the first without a digit: "Rand" is 63521 and "Rand1" is 63522, so the
// digit is the offset from the first.
inline constexpr uint32_t IDS_DF_RAND = 63521;
inline constexpr uint32_t IDS_DF_RAND1 = 63522;
inline constexpr uint32_t IDS_DF_RAND2 = 63523;
inline constexpr uint32_t IDS_DF_RAND3 = 63524;

// Each row holds the number, the constant's name as text and the field name. The catalogues in
// DataFieldCatalogues.cpp spell their field names out instead of using these numbers, so a name
// found in both places must be kept the same in both. The middle-name fields have rows here but no
// entry in those catalogues.
inline constexpr Platform::StringTableEntry kDataFieldNameStrings[] = {
    {IDS_DF_LIST_NAME, "IDS_DF_LIST_NAME", "List-Name"},
    {IDS_DF_LIST_USAGE, "IDS_DF_LIST_USAGE", "List-Usage"},
    {IDS_DF_FROM, "IDS_DF_FROM", "From"},
    {IDS_DF_TO, "IDS_DF_TO", "To"},
    {IDS_DF_REPLY_TO, "IDS_DF_REPLY_TO", "Reply-To"},
    {IDS_DF_SUBJECT, "IDS_DF_SUBJECT", "Subject"},
    {IDS_DF_CC, "IDS_DF_CC", "CC"},
    {IDS_DF_FROM_NAME, "IDS_DF_FROM_NAME", "From-Name"},
    {IDS_DF_FROM_FIRST_NAME, "IDS_DF_FROM_FIRST_NAME", "From-First-Name"},
    {IDS_DF_FROM_MIDDLE_NAME, "IDS_DF_FROM_MIDDLE_NAME", "From-Middle-Name"},
    {IDS_DF_FROM_LAST_NAME, "IDS_DF_FROM_LAST_NAME", "From-Last-Name"},
    {IDS_DF_FROM_EMAIL, "IDS_DF_FROM_EMAIL", "From-Email"},
    {IDS_DF_TO_NAME, "IDS_DF_TO_NAME", "To-Name"},
    {IDS_DF_TO_FIRST_NAME, "IDS_DF_TO_FIRST_NAME", "To-First-Name"},
    {IDS_DF_TO_MIDDLE_NAME, "IDS_DF_TO_MIDDLE_NAME", "To-Middle-Name"},
    {IDS_DF_TO_LAST_NAME, "IDS_DF_TO_LAST_NAME", "To-Last-Name"},
    {IDS_DF_TO_EMAIL, "IDS_DF_TO_EMAIL", "To-Email"},
    {IDS_DF_ORIGINAL_HEADER, "IDS_DF_ORIGINAL_HEADER", "Original-Header"},
    {IDS_DF_DATE, "IDS_DF_DATE", "Date"},
    {IDS_DF_ORIGINAL_TO, "IDS_DF_ORIGINAL_TO", "Original-To"},
    {IDS_DF_ORIGINAL_FROM, "IDS_DF_ORIGINAL_FROM", "Original-From"},
    {IDS_DF_ORIGINAL_FROM_FIRST_NAME, "IDS_DF_ORIGINAL_FROM_FIRST_NAME", "Original-From-First-Name"},
    {IDS_DF_ORIGINAL_FROM_MIDDLE_NAME, "IDS_DF_ORIGINAL_FROM_MIDDLE_NAME", "Original-From-Middle-Name"},
    {IDS_DF_ORIGINAL_FROM_LAST_NAME, "IDS_DF_ORIGINAL_FROM_LAST_NAME", "Original-From-Last-Name"},
    {IDS_DF_ORIGINAL_FROM_EMAIL, "IDS_DF_ORIGINAL_FROM_EMAIL", "Original-From-Email"},
    {IDS_DF_ORIGINAL_SUBJECT, "IDS_DF_ORIGINAL_SUBJECT", "Original-Subject"},
    {IDS_DF_ORIGINAL_DATE, "IDS_DF_ORIGINAL_DATE", "Original-Date"},
    {IDS_DF_ORIGINAL_FROM_NAME, "IDS_DF_ORIGINAL_FROM_NAME", "Original-From-Name"},
    {IDS_DF_ORIGINAL_BODY, "IDS_DF_ORIGINAL_BODY", "Original-Body"},
    {IDS_DF_ORIGINAL_SENDER_EMAIL, "IDS_DF_ORIGINAL_SENDER_EMAIL", "Original-Sender-Email"},
    {IDS_DF_ORIGINAL_SENDER_NAME, "IDS_DF_ORIGINAL_SENDER_NAME", "Original-Sender-Name"},
    {IDS_DF_ORIGINAL_SENDER_FIRST_NAME, "IDS_DF_ORIGINAL_SENDER_FIRST_NAME", "Original-Sender-First-Name"},
    {IDS_DF_ORIGINAL_SENDER_MIDDLE_NAME, "IDS_DF_ORIGINAL_SENDER_MIDDLE_NAME", "Original-Sender-Middle-Name"},
    {IDS_DF_ORIGINAL_SENDER_LAST_NAME, "IDS_DF_ORIGINAL_SENDER_LAST_NAME", "Original-Sender-Last-Name"},
    {IDS_DF_RAND, "IDS_DF_RAND", "Rand"},
    {IDS_DF_RAND1, "IDS_DF_RAND1", "Rand1"},
    {IDS_DF_RAND2, "IDS_DF_RAND2", "Rand2"},
    {IDS_DF_RAND3, "IDS_DF_RAND3", "Rand3"},
};
// Being inline, this is one object for the whole program however many source files include the
// header; without it each of them would have its own and register the same rows again. It refers
// to the array above, which therefore has to be defined first.
inline const Platform::StringTableRegistration kDataFieldNameStringsRegistered{kDataFieldNameStrings};
