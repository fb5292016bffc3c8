// CMailingList: one autoresponder, a row of "LISTS.CST" (the table is MailingLists.h).
//
// The row holds the autoresponder's number (column 5, a counter that names its files
// "%u.MBR" and the rest) and GUID (column 13), the name and descriptive texts, the POP3
// mailbox to poll, how mail goes out (over SMTP or by direct delivery), the loop and
// bounce options, and the days and hours in which sending is allowed. Flags and numbers
// are decimal text read as atoi reads it; flag setters store 0 or 1. Each accessor takes
// the table mutex for its one access.
//
// The three password columns (8, 12, 40; 64 characters) hold Platform::ProtectText forms:
// the inline form where it fits, else a reference into the side file. A plain value left
// by an earlier version reads as it stands and is protected when next written. Getters
// give the plain password; it is never logged.
//
// The per-autoresponder files lie beside "LISTS.CST" (the data folder) and are opened,
// initialised, deleted and copied as one unit by the members declared at the end (their
// bodies are in ListFiles.cpp).
#pragma once

#include "Quillora/store/TypedTable.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>

class CMembers;
class CCustomFields;
class CActivityLog;
class CMemberCustomFields;
class CRules;
class CFollowUps;

inline constexpr const char* kNewListName = "Enter a name for this autoresponder";
inline constexpr const char* kInvalidSmtpConnections = "Invalid number of simultaneous SMTP connections.";

// Loop-protection bits of column 22.
enum : int {
    LOOP_X_LOOP_HEADER = 1,
    LOOP_X_QO_LOOP_HEADER = 2,
    LOOP_SIGNED_MESSAGES = 8,
};

// Bounce kinds of column 35.
enum : int {
    BOUNCE_CANNOT_DELIVER = 1,
    BOUNCE_SENDER_BLOCKED = 2,
    BOUNCE_TEMPORARY = 4,
};

class CMailingList : public CSSRecord {
public:
    using CSSRecord::CSSRecord;
    static const CSTableColumnDef* GetColumns();

    std::string GetName() { return GetString(1); }
    void SetName(const std::string& name) { SetString(1, name); }
    std::string GetDescription() { return GetString(2); }
    void SetDescription(const std::string& text) { SetString(2, text); }
    int GetId() { return GetInt(5); }
    std::string GetPop3Server() { return GetString(6); }
    void SetPop3Server(const std::string& server) { SetString(6, server); }
    std::string GetPop3Login() { return GetString(7); }
    void SetPop3Login(const std::string& login) { SetString(7, login); }
    std::string GetPop3Password() { return GetPassword(8); }
    void SetPop3Password(const std::string& password) { SetPassword(8, password); }
    bool GetSmtpAuthentication() { return GetFlag(9); }
    void SetSmtpAuthentication(bool on) { SetFlag(9, on); }
    std::string GetSmtpServer() { return GetString(10); }
    void SetSmtpServer(const std::string& server) { SetString(10, server); }
    std::string GetSmtpLogin() { return GetString(11); }
    void SetSmtpLogin(const std::string& login) { SetString(11, login); }
    std::string GetSmtpPassword() { return GetPassword(12); }
    void SetSmtpPassword(const std::string& password) { SetPassword(12, password); }
    std::string GetGuid() { return GetString(13); }
    std::string GetUsage() { return GetString(14); }
    void SetUsage(const std::string& text) { SetString(14, text); }
    bool IsEnabled() { return GetFlag(15); }
    void SetEnabled(bool on) { SetFlag(15, on); }
    bool IsPopBeforeSmtp() { return GetFlag(16); }
    void SetPopBeforeSmtp(bool on) { SetFlag(16, on); }
    bool IsInboxShared() { return GetFlag(17); }
    void SetInboxShared(bool on) { SetFlag(17, on); }
    bool IsComplete() { return GetFlag(18); }
    void SetComplete(bool on) { SetFlag(18, on); }
    bool IsSimple() { return GetFlag(19); }
    void SetSimple(bool on) { SetFlag(19, on); }
    int GetLoopProtection() { return GetInt(22); }
    void SetLoopProtection(int bits) { SetInt(22, bits); }
    bool IsRedirectLoops() { return GetFlag(23); }
    void SetRedirectLoops(bool on) { SetFlag(23, on); }
    std::string GetRedirectAddress() { return GetString(24); }
    void SetRedirectAddress(const std::string& address) { SetString(24, address); }
    bool IsSendWindow() { return GetFlag(25); }
    void SetSendWindow(bool on) { SetFlag(25, on); }
    bool IsSendWindowTimes() { return GetFlag(26); }
    void SetSendWindowTimes(bool on) { SetFlag(26, on); }
    std::string GetSendWindowFrom() { return GetString(27); }
    void SetSendWindowFrom(const std::string& time) { SetString(27, time); }
    std::string GetSendWindowTo() { return GetString(28); }
    void SetSendWindowTo(const std::string& time) { SetString(28, time); }
    int GetSendWindowDays() { return GetInt(29); }
    void SetSendWindowDays(int days) { SetInt(29, days); }
    bool IsRemoveLoops() { return GetFlag(30); }
    void SetRemoveLoops(bool on) { SetFlag(30, on); }
    int GetSmtpConnections() { return GetInt(31); }
    // 0 to 4999; anything else throws "Invalid number of simultaneous SMTP connections."
    void SetSmtpConnections(int connections);
    bool IsDirectDelivery() { return GetFlag(32); }
    void SetDirectDelivery(bool on) { SetFlag(32, on); }
    std::string GetDnsServer() { return GetString(33); }
    void SetDnsServer(const std::string& server) { SetString(33, server); }
    bool IsBounceHandling() { return GetFlag(34); }
    void SetBounceHandling(bool on) { SetFlag(34, on); }
    int GetBounceHandlingOptions() { return GetInt(35); }
    void SetBounceHandlingOptions(int bits) { SetInt(35, bits); }
    bool IsDnsFallback() { return GetFlag(36); }
    void SetDnsFallback(bool on) { SetFlag(36, on); }
    std::string GetDirectHostName() { return GetString(37); }
    void SetDirectHostName(const std::string& host) { SetString(37, host); }
    bool IsDirectLogin() { return GetFlag(38); }
    void SetDirectLogin(bool on) { SetFlag(38, on); }
    std::string GetDirectLoginName() { return GetString(39); }
    void SetDirectLoginName(const std::string& login) { SetString(39, login); }
    std::string GetDirectPassword() { return GetPassword(40); }
    void SetDirectPassword(const std::string& password) { SetPassword(40, password); }
    bool IsPopBeforeDirect() { return GetFlag(41); }
    void SetPopBeforeDirect(bool on) { SetFlag(41, on); }
    int GetMaxMessagesPerConnection() { return GetInt(42); }
    // 0 to 99998; anything else is the invalid-arguments internal error mailinglist(345).
    void SetMaxMessagesPerConnection(int messages);

    // The new-row values of every column, in one locked step, with a fresh GUID.
    void SetDefaults();
    // Enabled, complete, and either without a send window or inside it now.
    bool IsActiveNow();

    static int GetMaxNameLength();
    static int GetMaxDescriptionLength();
    static int GetMaxPop3ServerLength();
    static int GetMaxPop3LoginLength();
    static int GetMaxPop3PasswordLength();
    static int GetMaxSmtpServerLength();
    static int GetMaxSmtpLoginLength();
    static int GetMaxSmtpPasswordLength();

    // ---- the autoresponder's files (ListFiles.cpp) ----

    // The data folder joined with "<number>.<extension>" ("MBR", "RUL", ...).
    std::string GetFilePath(const char* extension);
    // Each opens (creating when missing) a table that the caller owns, with the read-only
    // flag of the lists table.
    std::unique_ptr<CMembers> GetMembers();
    std::unique_ptr<CCustomFields> GetCustomFields();
    std::unique_ptr<CActivityLog> GetActivityLog();
    std::unique_ptr<CMemberCustomFields> GetMemberCustomFields();
    std::unique_ptr<CRules> GetRules();
    std::unique_ptr<CFollowUps> GetFollowUps();
    // Creates or upgrades every file, then restores the built-in rules (RepairListRules).
    void Initialize();
    // Empties every file (each disappears when released) and marks the row deleted.
    void Delete();
    // Takes the settings and the files of the source, except its number, GUID,
    // completeness, reserved columns and activity log.
    void CopyFrom(CMailingList& source);

private:
    bool GetFlag(int column) { return GetInt(column) != 0; }
    void SetFlag(int column, bool on) { SetInt(column, on ? 1 : 0); }
    std::string GetPassword(int column);
    void SetPassword(int column, const std::string& password);
};

// Whether the weekday set, the use-times flag and the two "hh:mm" texts let an
// autoresponder work at the current local time (the clock below).
bool IsInSendWindow(int weekdays, bool useTimes, const std::string& from, const std::string& to);
// The same at a given local time.
bool IsInSendWindowAt(const std::tm& local, int weekdays, bool useTimes, const std::string& from,
                      const std::string& to);

// The clock of the send window; an empty function restores the system clock.
using SendWindowClock = std::function<std::time_t()>;
void SetSendWindowClock(SendWindowClock clock);

// Whether the text has the form of a GUID text, "{" 8-4-4-4-12 hexadecimal digits "}".
// Only such a text becomes part of a file or folder name.
bool IsGuidText(const std::string& text);
