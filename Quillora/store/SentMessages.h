// The store of signed outgoing messages, "SMI.DAT" in the data folder, shared by every
// autoresponder (CSentMessages, rows CSentMessageRecord).
//
// A signed message carries a number in square brackets at the end of its subject; the
// store keeps the number with the message's recipient, sender and time of signing. When
// an incoming subject carries such a number, its sender tells two cases apart: mail from
// the stored recipient is a reply to the signed message, mail from the stored sender is
// that message returning to us.
// Columns (text, since 0x200): 1 identifier ("%u", 15), 2 recipient (128),
// 3 time of signing (seconds since 1970, 15), 4 sender (128).
//
// Entries live for [Service] SignIdTimeout seconds (172800 by default). Look-ups ignore
// an entry past that time-out, so when the old rows are actually removed does not change
// any answer: the removal (a scan and a pack) runs once per processing pass, and at a
// signing only when the oldest live entry has passed its time-out and the last removal
// is a while ago, so that signing stays cheap however many entries the store holds.
//
// Every operation takes the table mutex; signing holds it for its whole run.
#pragma once

#include "Quillora/store/TypedTable.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class CMimeMessage;

inline constexpr const char* kSentMessagesFileName = "SMI.DAT";
inline constexpr int kDefaultSignIdTimeout = 172800;
// The least time between two removals that signings start.
inline constexpr int kSigningExpirySpacing = 600;

class CSentMessageRecord : public CSSRecord {
public:
    using CSSRecord::CSSRecord;
    static const CSTableColumnDef* GetColumns();

    std::string GetIdentifier() { return GetString(1); }
    void SetIdentifier(const std::string& identifier) { SetString(1, identifier); }
    std::string GetRecipient() { return GetString(2); }
    void SetRecipient(const std::string& address) { SetString(2, address); }
    int64_t GetTime();
    void SetTime(int64_t seconds);
    std::string GetSender() { return GetString(4); }
    void SetSender(const std::string& address) { SetString(4, address); }

    // Identifier, recipient and sender empty; the time now.
    void SetDefaults();
};

class CSentMessages : public CSSArray<CSentMessageRecord> {
public:
    using CSSArray<CSentMessageRecord>::CSSArray;

    // A live, unexpired row with exactly this identifier whose recipient (or sender)
    // equals the address ignoring case.
    bool FindByRecipient(const std::string& identifier, const std::string& address);
    bool FindBySender(const std::string& identifier, const std::string& address);

    // Marks every row past the time-out deleted and packs the table.
    void Expire();
    // Expire, when the oldest live entry has passed the time-out and the last removal was
    // at least kSigningExpirySpacing seconds ago.
    void ExpireIfDue();

private:
    enum class Party { Recipient, Sender };
    bool Find(const std::string& identifier, const std::string& address, Party party);
};

// The process-wide store over "SMI.DAT" in the data folder, opened read-write on first use.
CSentMessages& GetSentMessages();

// Records the message (first To and From addresses, time now); its identifier text.
std::string AddSentMessage(const CMimeMessage& message);
// The subject becomes subject + " [" + identifier + "]".
void AddSentMessageIdToSubject(const std::string& identifier, CMimeMessage& message);
// Records the message, tags its subject and lets a due removal run: the whole signing.
std::string SignSentMessage(CMimeMessage& message);
// The removal of a processing pass.
void ExpireSentMessages();
// Appends the identifiers found in the subject (see the .cpp); true when there was one.
bool ExtractSentMessageIds(const CMimeMessage& message, std::vector<std::string>& identifiers);
bool ExtractSentMessageIdsFromSubject(const std::string& subject, std::vector<std::string>& identifiers);
bool IsSentMessageTo(const std::string& identifier, const std::string& address);
bool IsSentMessageFrom(const std::string& identifier, const std::string& address);

// The clock of the store (seconds since 1970); an empty function restores the system's.
void SetSentMessagesClock(std::function<std::time_t()> clock);
