// Loads libKelvane.so the way a caller does (dlopen, C symbols only) and classifies
// a table of small mails: every category code, the address rules, the ignore list,
// the normalisation of the text, the provider rules and notices, and null inputs.
// Then the header and body accessors through both export forms.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Kelvane/ByteString.h"

namespace {

using BounceCheckFn = int32_t (*)(const char *, char *, int32_t *, char *);
using StringFn = BYTESTR (*)(BYTESTR);
using NamedStringFn = BYTESTR (*)(BYTESTR, BYTESTR);
using WrapperFn = void (*)(const char *, char *, int32_t *);
using NamedWrapperFn = void (*)(const char *, char *, int32_t *, const char *);

// Owns one dlopen handle for libKelvane.so and closes it on destruction. Copying is deleted
// because two owners would close the same handle twice. A failed load leaves a null handle, so
// Loaded() has to be asked before symbols are used.
class Library {
public:
    // RTLD_NOW binds every undefined function while loading, so an unresolved one fails here and
    // not in the middle of a later call. RTLD_LOCAL keeps the library's symbols out of the global
    // scope; the tests reach them through Get.
    Library() : handle_(dlopen(KELVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library()
    {
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    template <typename Fn>
    Fn Get(const char *name) const
    {
        // dlsym carries no type, so Fn has to agree with the exported C signature; a name that is
        // not exported gives null, which the export test relies on.
        return reinterpret_cast<Fn>(dlsym(handle_, name));
    }

private:
    void *handle_;
};

const Library &Lib()
{
    // Opened on the first call and kept until the process ends, so all tests and the threads of
    // the concurrency test share one handle. C++ makes the initialisation of a local static happen
    // once even when threads race for it.
    static const Library library;
    return library;
}

// Result of one call: the code, the address up to its terminator, and the length the library
// reported, kept apart so that the two can be compared.
struct Outcome {
    int32_t code;
    std::string address;
    int32_t length;
};

Outcome Check(const std::string &mail, std::string ignore = "")
{
    const auto check = Lib().Get<BounceCheckFn>("RKBOUNCECHECK");
    // Room for the longest address, 255 bytes, and the terminator. The 'x' filling makes an
    // unwritten terminator visible, as the copied address would then run on into the x's.
    char address[256];
    std::memset(address, 'x', sizeof address);
    // No valid length, so a call that leaves it alone fails the comparison.
    int32_t length = -1;
    // The library lower-cases the list in place, so it needs a writable copy that ends in a zero
    // byte.
    std::vector<char> ignoreBuffer(ignore.begin(), ignore.end());
    ignoreBuffer.push_back('\0');
    const int32_t code = check(mail.c_str(), address, &length, ignoreBuffer.data());
    return {code, address, length};
}

// The empty line ends the header, so whatever a fixture appends is body text.
const std::string Bounce = "From: Mail Delivery System <MAILER-DAEMON@mx.example.net>\r\n"
                           "Subject: Delivery report\r\n"
                           "\r\n";

// One mail with its ignore list ('|' between items) and the expected result; the expected length
// is the size of address.
struct Fixture {
    const char *name;
    std::string mail;
    std::string ignore;
    int32_t code;
    std::string address;
};

std::vector<Fixture> Fixtures()
{
    // 300 bytes plus a domain exceed the limit of 255, so the cut falls inside the local part and
    // the expected address has no '@' at all.
    const std::string longLocal(300, 'k');
    // A known phrase such as "mailbox is full" gives 22 with an address, yet 30 when none is
    // found. When two tables match, the earlier one wins whatever the order in the text: "account
    // has been disabled" (20) stands before "user unknown" in one mail and the result is still 10.
    // Replies, requests and challenges (60, 80, 90, 100) take the sender's address from the From:
    // line. In the cut notice the two list lines join to 150 + 150 bytes, of which 150 + 105 = 255
    // remain.
    return {
        {"empty message", "", "", 0, ""},
        {"ordinary mail", "From: Ann <ann@example.com>\r\nSubject: Lunch\r\n\r\nSee you at noon.\r\n", "", 0, ""},
        {"no such recipient", Bounce + "<bob@example.org>: 550 5.1.1 user unknown\r\n", "", 10, "bob@example.org"},
        {"mailbox unavailable", Bounce + "bob@example.org\r\n... account has been disabled\r\n", "", 20,
         "bob@example.org"},
        {"host error", Bounce + "bob@example.org\r\n: helo command rejected: host not found\r\n", "", 21,
         "bob@example.org"},
        {"mailbox full", Bounce + "bob@example.org\r\nmailbox is full\r\n", "", 22, "bob@example.org"},
        {"message too large", Bounce + "bob@example.org\r\n552 message size exceeds maximum message size\r\n", "",
         23, "bob@example.org"},
        {"recognised without address", Bounce + "The mailbox is full.\r\n", "", 30, ""},
        {"delivery failed", Bounce + "folgende adressen schlugen fehl:\r\nbob@example.org\r\n", "", 40,
         "bob@example.org"},
        {"blocked", Bounce + "bob@example.org\r\n505 authentication required\r\n", "", 50, "bob@example.org"},
        {"blacklisted", Bounce + "bob@example.org\r\n550 [bl.spamcop.net]\r\n", "", 51, "bob@example.org"},
        {"spam", Bounce + "bob@example.org\r\n550 banned subject\r\n", "", 52, "bob@example.org"},
        {"attachment", Bounce + "bob@example.org\r\n552 disapproved attachment\r\n", "", 53, "bob@example.org"},
        {"relaying denied", Bounce + "bob@example.org\r\n... refused to relay\r\n", "", 54, "bob@example.org"},
        {"auto-reply takes the sender",
         "From: \"Carol\" <Carol@Example.COM>\r\nSubject: Re: offer\r\n\r\nI am out of the office.\r\n", "", 60,
         "carol@example.com"},
        {"delayed", Bounce + "bob@example.org\r\nContent-Return: allowed\r\n", "", 70, "bob@example.org"},
        {"subscribe", "From: dan@example.com\r\nSubject: Subscribe\r\n\r\nplease\r\n", "", 80, "dan@example.com"},
        {"unsubscribe is never taken for subscribe",
         "From: dan@example.com\r\nSubject: UNSUBSCRIBE\r\n\r\nplease\r\n", "", 90, "dan@example.com"},
        {"unsubscribe in the first body line", "From: dan@example.com\r\nSubject:\r\n\r\nunsubscribe\r\n", "", 90,
         "dan@example.com"},
        {"keyword in the second body line is no request",
         "From: dan@example.com\r\nSubject: hi\r\n\r\nhello\r\nunsubscribe\r\n", "", 0, ""},
        {"challenge", "From: guard@example.com\r\nX-SpamArrest-NoAuth: 1\r\nSubject: verify\r\n\r\nplease\r\n", "",
         100, "guard@example.com"},
        {"earlier table wins: 10 before 20",
         Bounce + "bob@example.org\r\n... account has been disabled\r\n550 5.1.1 user unknown\r\n", "", 10,
         "bob@example.org"},
        {"earlier table wins: 60 before 70",
         "From: eve@example.com\r\nSubject: x\r\n\r\nI am out of the office.\r\nContent-Return: allowed\r\n", "", 60,
         "eve@example.com"},
        {"a report marked auto-replied is decided by its failure wording",
         "From: Mailer <daemon@mx.example.net>\r\nAuto-Submitted: auto-replied\r\nSubject: x\r\n\r\n"
         "bob@example.org\r\nmailbox is full\r\n",
         "", 22, "bob@example.org"},
        {"address cut at 255", Bounce + longLocal + "@example.org\r\nmailbox is full\r\n", "", 22,
         longLocal.substr(0, 255)},
        {"recipient-line address cut at 255", Bounce + "mailbox is full\r\nTo: " + longLocal + "@example.org\r\n", "",
         22, longLocal.substr(0, 255)},
        {"sender address of a reply cut at 255",
         "From: " + longLocal + "@example.com\r\nSubject: x\r\n\r\nI am out of the office.\r\n", "", 60,
         longLocal.substr(0, 255)},
        {"notice address cut at 255",
         "From: x@example.net\r\nSubject: x\r\n\r\nYour mail to the following recipients could not be delivered "
         "because they are not accepting mail from sender@example.com:\r\n\t" +
             std::string(150, 'a') + "\r\n" + std::string(150, 'b') + "\r\n\r\n",
         "", 50, std::string(150, 'a') + std::string(105, 'b')},
        {"system mailboxes are skipped",
         Bounce + "postmaster@example.org\r\nmailer-daemon@example.org\r\nbob@example.org\r\nmailbox is full\r\n", "",
         22, "bob@example.org"},
        {"ignore list item is deleted before matching", Bounce + "bob@example.org\r\nmailbox is full\r\n",
         "MAILBOX IS", 0, ""},
        {"empty ignore items change nothing", Bounce + "bob@example.org\r\nmailbox is full\r\n", "||", 22,
         "bob@example.org"},
        {"UTF-7 at-sign in capitals", Bounce + "bob+AEA-example.org\r\nmailbox is full\r\n", "", 22,
         "bob@example.org"},
        {"soft line break in the body is joined", Bounce + "bob@example.org\r\nmailbox is fu=\r\nll\r\n", "", 22,
         "bob@example.org"},
        {"soft line break in the header is not joined",
         "From: x@example.net\r\nSubject: mailbox is fu=\r\nll\r\n\r\nbob@example.org\r\n", "", 0, ""},
        {"encoded word ending a line keeps its line end",
         Bounce + "=?iso-8859-1?q?x?=\r\nmailbox is full\r\nbob@example.org\r\n", "", 22, "bob@example.org"},
        {"recipient line after the phrase", Bounce + "other@example.net\r\nmailbox is full\r\nTo: bob@example.org\r\n",
         "", 22, "bob@example.org"},
        {"recipient line before the phrase is not used",
         "From: MAILER-DAEMON@mx.example.net\r\nTo: bob@example.org\r\nSubject: x\r\n\r\nmailbox is full\r\n"
         "other@example.net\r\n",
         "", 22, "other@example.net"},
        // A recipient line without a well-formed address names nobody.
        {"recipient line in angle brackets without address",
         Bounce + "mailbox is full\r\nTo: Bob <bob at example>\r\n", "", 30, ""},
        {"'>' before '<' is not a bracket pair", Bounce + "mailbox is full\r\nTo: bob> <x\r\n", "", 30, ""},
        {"lone '>' is not a bracket pair", Bounce + "mailbox is full\r\nTo: bob >\r\n", "", 30, ""},
        {"recipient line without address leaves the body",
         Bounce + "other@example.net\r\nmailbox is full\r\nTo: Bob <bob at example>\r\n", "", 22,
         "other@example.net"},
        {"more than two recipient lines: the second, by absolute position",
         "From: MAILER-DAEMON@mx.example.net\r\nX-Padding: " + std::string(200, 'p') +
             "\r\nTo: first@example.com\r\nSubject: x\r\n\r\nother@example.net\r\nmailbox is full\r\n"
             "To: second@example.com\r\nTo: third@example.com\r\n",
         "", 22, "second@example.com"},
        {"message ids and envelope addresses are blanked",
         Bounce + "Message-ID: <id1@example.net>\r\nReturn-Path: <rp@example.net>\r\nfor <for@example.net>\r\n"
                  "mailbox is full\r\nbob@example.org\r\n",
         "", 22, "bob@example.org"},
        {"provider rule: 20 becomes 10 at the free-mail provider",
         Bounce + "bob@freemail-provider.example\r\n550 mailbox unavailable\r\n", "", 10,
         "bob@freemail-provider.example"},
        {"provider rule: 20 stays elsewhere", Bounce + "bob@example.org\r\n550 mailbox unavailable\r\n", "", 20,
         "bob@example.org"},
        {"provider rule: needs 'mailbox unavailable'",
         Bounce + "bob@freemail-provider-alias.example\r\n... account has been disabled\r\n", "", 20,
         "bob@freemail-provider-alias.example"},
        {"notice 1: attachment refused, one recipient",
         "From: x@example.net\r\nSubject: x\r\n\r\nSorry sender@example.com Your mail to JaneDoe could not be "
         "delivered because JaneDoe is not accepting mail with attachments or embedded images.\r\n",
         "", 53, "JaneDoe@notice-service.example"},
        {"notice 1 in capitals finds its end without regard to case",
         "From: x@example.net\r\nSubject: x\r\n\r\nSORRY SENDER@EXAMPLE.COM YOUR MAIL TO JANE COULD NOT BE "
         "DELIVERED BECAUSE JANE IS NOT ACCEPTING MAIL WITH ATTACHMENTS\r\n",
         "", 53, "JANE@notice-service.example"},
        {"notice 2: attachment refused, list",
         "From: x@example.net\r\nSubject: x\r\n\r\nSorry sender@example.com. Your mail to the following recipients "
         "could not be delivered because they are not accepting mail with attachments or embedded images:\r\n"
         "\tMember1\r\n\r\nother text: \r\n\tnot this\r\n",
         "", 53, "Member1@notice-service.example"},
        {"notice 3: sender refused, list over several lines",
         "From: x@example.net\r\nSubject: x\r\nNote: \r\n\tearlier\r\n\r\nYour mail to the following recipients could "
         "not be delivered because they are not accepting mail from sender@example.com:\r\n\tpart\r\none\r\n\r\n"
         "tail\r\n",
         "", 50, "partone@notice-service.example"},
    };
}

TEST(KelvaneAbi, LoadsWithTheUpperCaseExports)
{
    // Without the library the look-ups below mean nothing, hence ASSERT; dlerror() is evaluated
    // only when the check fails.
    ASSERT_TRUE(Lib().Loaded()) << dlerror();
    for (const char *name :
         {"RKBOUNCECHECK", "RKGETBODY", "RKGETCUSTOMHEADER", "RKGETFROMADDRESS", "RKGETFROMFRIENDLYNAME",
          "RKGETHEADER", "RKGETREPLYTOADDRESS", "RKGETREPLYTOFRIENDLYNAME", "RKGETSUBJECT", "RKGETTOADDRESS",
          "RKGETTOFRIENDLYNAME", "RKORIGGETCUSTOMHEADER", "GETMESSAGEBODY", "GETMESSAGEHEADER",
          "GETMESSAGEHEADERCUSTOM", "GETMESSAGEHEADERFROM", "GETMESSAGEHEADERFROMFRIENDLYNAME",
          "GETMESSAGEHEADERREPLYTOADDRESS", "GETMESSAGEHEADERREPLYTOFRIENDLYNAME", "GETMESSAGEHEADERSUBJECT",
          "GETMESSAGEHEADERTO", "GETMESSAGEHEADERTOFRIENDLYNAME", "LIBMAIN", "ORIGGETMESSAGEHEADERCUSTOM"})
        EXPECT_NE(Lib().Get<void *>(name), nullptr) << name;
    // A name that must stay internal: null here means it is not exported.
    EXPECT_EQ(Lib().Get<void *>("USERUNKNOWNPHRASES"), nullptr);
}

TEST(KelvaneAbi, ClassifiesFixtureMails)
{
    ASSERT_TRUE(Lib().Loaded()) << dlerror();
    for (const Fixture &fixture : Fixtures()) {
        const Outcome outcome = Check(fixture.mail, fixture.ignore);
        EXPECT_EQ(outcome.code, fixture.code) << fixture.name;
        EXPECT_EQ(outcome.address, fixture.address) << fixture.name;
        // The reported length leaves out the terminator and describes the cut text, so a 300-byte
        // local part gives 255.
        EXPECT_EQ(outcome.length, static_cast<int32_t>(fixture.address.size())) << fixture.name;
    }
}

TEST(KelvaneAbi, EntryRoutineBuildsOnceAndIgnoresOtherReasons)
{
    using EntryFn = int32_t (*)(void *, uint32_t, void *);
    // Handing over 1 as the reason returns 1, also the second time; 0 and 2 return 0.
    const auto entry = Lib().Get<EntryFn>("LIBMAIN");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(nullptr, 0, nullptr), 0);
    EXPECT_EQ(entry(nullptr, 2, nullptr), 0);
    EXPECT_EQ(entry(nullptr, 1, nullptr), 1);
    EXPECT_EQ(entry(nullptr, 1, nullptr), 1);
    const Outcome outcome = Check(Bounce + "bob@example.org\r\nmailbox is full\r\n");
    EXPECT_EQ(outcome.code, 22);
    EXPECT_EQ(outcome.address, "bob@example.org");
}

TEST(KelvaneAbi, ChecksOnSeveralThreadsAtOnceAgree)
{
    const std::vector<Fixture> fixtures = Fixtures();
    std::vector<std::thread> threads;
    // One counter per thread, sized before the first thread starts: no two threads write the same
    // int and the storage does not move.
    std::vector<int> mismatches(4, 0);
    for (size_t t = 0; t < mismatches.size(); ++t)
        threads.emplace_back([&, t] {
            // t is captured by value, since the outer loop changes it while earlier threads are
            // already running; what is captured by reference lives until the joins.
            for (int round = 0; round < 20; ++round)
                for (const Fixture &fixture : fixtures) {
                    const Outcome outcome = Check(fixture.mail, fixture.ignore);
                    // Adds 1 for a difference in code or address; the counts are checked on the
                    // main thread after the joins.
                    mismatches[t] += outcome.code != fixture.code || outcome.address != fixture.address;
                }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int count : mismatches)
        EXPECT_EQ(count, 0);
}

TEST(KelvaneAbi, IgnoreListIsLowerCasedInPlaceOnlyWhereAByteChanges)
{
    const auto check = Lib().Get<BounceCheckFn>("RKBOUNCECHECK");
    // M, I, S and the byte 8E change (8E to 84), while C4 stays as it is, so not every byte above
    // 7F is altered.
    char ignore[] = "Mailbox IS|\x8E\xC4";
    char address[256];
    int32_t length = 0;
    check("Subject: x\r\n\r\nbob@example.org\r\nmailbox is full\r\n", address, &length, ignore);
    EXPECT_STREQ(ignore, "mailbox is|\x84\xC4");
    // Read-only lists without capitals are never written to.
    static const char readOnlyEmpty[] = "";
    // Constant arrays may lie in read-only memory, where even writing back an equal byte would end
    // the process.
    static const char readOnlyLower[] = "nothing to lower";
    EXPECT_EQ(check("Subject: x\r\n\r\nmailbox is full\r\nbob@example.org\r\n", address, &length,
                    const_cast<char *>(readOnlyEmpty)),
              22);
    EXPECT_EQ(check("Subject: x\r\n\r\nmailbox is full\r\nbob@example.org\r\n", address, &length,
                    const_cast<char *>(readOnlyLower)),
              22);
}

TEST(KelvaneAbi, NullPointersAreEmptyTexts)
{
    const auto check = Lib().Get<BounceCheckFn>("RKBOUNCECHECK");
    EXPECT_EQ(check(nullptr, nullptr, nullptr, nullptr), 0);
    // Old contents that the call has to replace: "stale" by an empty string and 7 by 0.
    char address[256] = "stale";
    int32_t length = 7;
    EXPECT_EQ(check(nullptr, address, &length, nullptr), 0);
    EXPECT_STREQ(address, "");
    EXPECT_EQ(length, 0);
    // Null result pointers only suppress the outputs; the code is still worked out.
    EXPECT_EQ(check("Subject: x\r\n\r\nmailbox is full\r\nbob@example.org\r\n", nullptr, nullptr, nullptr), 22);
}

TEST(KelvaneAbi, LargeInputsClassify)
{
    // Classified at all (the one-second figure is measured by bench_kelvane).
    std::string huge = Bounce + "bob@example.org\r\nmailbox is full\r\n";
    // Brings the mail to 16 MiB + 4096 bytes, so it is longer than the part that is read, while
    // the phrase stands near the start.
    huge.append(16u * 1024u * 1024u - huge.size() + 4096, 'a');
    EXPECT_EQ(Check(huge).code, 22);

    // Nothing after the first 16 MiB is read.
    std::string beyondCap = Bounce;
    // Fills up to exactly 16 MiB, so what is appended next begins at the first byte that is not
    // read.
    beyondCap.append(16u * 1024u * 1024u - beyondCap.size(), 'a');
    EXPECT_EQ(Check(beyondCap + "\r\nbob@example.org\r\nmailbox is full\r\n").code, 0);
    // With 40 bytes taken off, the 36 bytes of address and phrase lines (2 + 15 + 2 + 15 + 2) fit
    // before the limit and count again.
    EXPECT_EQ(Check(beyondCap.substr(0, beyondCap.size() - 40) + "\r\nbob@example.org\r\nmailbox is full\r\n").code,
              22);

    std::string forLines = Bounce + "mailbox is full\r\n";
    // Each of these addresses follows "for " and is blanked, so the phrase is recognised but no
    // address is left: 30.
    while (forLines.size() < 2u * 1000u * 1000u)
        forLines += "for a@b.c\r\n";
    const Outcome forOutcome = Check(forLines);
    EXPECT_EQ(forOutcome.code, 30);

    std::string base64 = Bounce + "mailbox is full\r\n";
    for (size_t i = 0; base64.size() < 1024u * 1024u; ++i)
        base64 += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0NTY3ODkrLw=="[i % 88];
    base64 += "\r\nbob@example.org\r\n";
    EXPECT_EQ(Check(base64).code, 22);
    EXPECT_EQ(Check(base64).address, "bob@example.org");

    // Field names repeated on LF-only lines before one bare CR: the subject of the
    // request tests, the From: line of a reply and the blanked "x-sender:" lines of
    // the body search each end at that CR for every start.
    std::string subjects = "From: dan@example.com\r\n";
    std::string froms = "Subject: x\r\n";
    std::string senders = Bounce + "mailbox is full\r\n";
    // Sized by subjects alone: at 10 bytes a round this makes nearly 100,000 rounds, so each text
    // has that many starts to try. If each start ran on to the distant CR anew, the time would
    // grow with the square of the length.
    while (subjects.size() < 1000u * 1000u) {
        subjects += "subject:a\n";
        froms += "from:a\n";
        senders += "x-sender:a ";
    }
    // Code 0, as the subject is not a request word; 30 below, as the reply phrase or the full
    // mailbox is recognised without a usable address.
    EXPECT_EQ(Check(subjects + "\rX\r\n\r\nhello\r\n").code, 0);
    EXPECT_EQ(Check(froms + "\rX\r\n\r\nI am out of the office.\r\n").code, 30);
    EXPECT_EQ(Check(senders + "\rX\r\n").code, 30);
}

// Accessors ------------------------------------------------------------------

std::string CallString(const char *name, const std::string &message)
{
    const auto fn = Lib().Get<StringFn>(name);
    // The argument is allocated here and handed over to the export; of the two strings only the
    // result is released here.
    BYTESTR result = fn(AllocByteString(message.data(), static_cast<uint32_t>(message.size())));
    // Copies by the stored length, not up to a zero byte, and has to do so before the string is
    // freed.
    std::string text(result, ByteStringLength(result));
    FreeByteString(result);
    return text;
}

std::string CallNamed(const char *name, const std::string &message, const std::string &field)
{
    const auto fn = Lib().Get<NamedStringFn>(name);
    BYTESTR result = fn(AllocByteString(message.data(), static_cast<uint32_t>(message.size())),
                        AllocByteString(field.data(), static_cast<uint32_t>(field.size())));
    std::string text(result, ByteStringLength(result));
    FreeByteString(result);
    return text;
}

std::pair<std::string, int32_t> CallWrapper(const char *name, const std::string &message)
{
    // An export can return more than it was given: a line end may be added, which with the
    // terminator makes three extra bytes. The '#' filling shows a terminator that was not written.
    std::vector<char> buffer(message.size() + 3, '#');
    int32_t length = -1;
    Lib().Get<WrapperFn>(name)(message.c_str(), buffer.data(), &length);
    return {buffer.data(), length};
}

TEST(KelvaneAbi, HeaderAccessors)
{
    // To: holds no address, so the recipient has to come from "for <...>" in Received:. The body
    // holds a header-like field that the ORIG accessor is asked for below.
    const std::string mail = "Received: from mx by mx for <Rcpt@Example.ORG>; Mon\r\n"
                             "From: \"Smith, Ann\" <ANN@EXAMPLE.COM>\r\n"
                             "Reply-To: Ann Smith <reply@example.com>\r\n"
                             "To: undisclosed recipients\r\n"
                             "Subject: Quarterly\r\n\treport\r\n"
                             "x-custom: Value  \r\n"
                             "\r\n"
                             "body line\r\nOriginal-Recipient: rfc822; orig@example.net\r\n";
    EXPECT_EQ(CallString("GETMESSAGEHEADERSUBJECT", mail), "Quarterly report");
    EXPECT_EQ(CallString("GETMESSAGEHEADERFROM", mail), "ann@example.com");
    EXPECT_EQ(CallString("GETMESSAGEHEADERFROMFRIENDLYNAME", mail), "Smith, Ann");
    // The name is not in quotes here, and the result is empty, unlike the quoted From: name.
    EXPECT_EQ(CallString("GETMESSAGEHEADERREPLYTOFRIENDLYNAME", mail), "");
    EXPECT_EQ(CallString("GETMESSAGEHEADERREPLYTOADDRESS", mail), "reply@example.com");
    EXPECT_EQ(CallString("GETMESSAGEHEADERTO", mail), "rcpt@example.org");
    EXPECT_EQ(CallString("GETMESSAGEBODY", mail), "body line\r\nOriginal-Recipient: rfc822; orig@example.net\r\n");
    // The field name matches in any letter case and the value is trimmed but keeps its capitals,
    // whereas addresses are lower-cased.
    EXPECT_EQ(CallNamed("GETMESSAGEHEADERCUSTOM", mail, "X-CUSTOM"), "Value");
    EXPECT_EQ(CallNamed("ORIGGETMESSAGEHEADERCUSTOM", mail, "original-recipient"), "rfc822; orig@example.net");
    EXPECT_EQ(CallNamed("GETMESSAGEHEADERCUSTOM", mail, "missing"), "");
    // The name is a pattern; in the body it may end a longer word in mid-line.
    EXPECT_EQ(CallNamed("GETMESSAGEHEADERCUSTOM", mail, "x-[a-z]+"), "Value");
    EXPECT_EQ(CallNamed("ORIGGETMESSAGEHEADERCUSTOM", "h: x\r\n\r\nsee Final-Recipient: rfc822; a@b.c\r\n", "recipient"),
              "rfc822; a@b.c");

    const auto header = CallWrapper("RKGETHEADER", "Subject: a\r\n b");
    EXPECT_EQ(header.first, "Subject: a b\r\n");
    // The input is 14 bytes too: unfolding drops the CR LF, and a line end is added, 10 + 2 + 2.
    EXPECT_EQ(header.second, 14);
    EXPECT_EQ(CallWrapper("RKGETBODY", "Subject: a\r\n b").first, "");
    EXPECT_EQ(CallWrapper("RKGETSUBJECT", "Subject:    \r\n\r\n").second, 0);
    EXPECT_EQ(CallWrapper("RKGETTOADDRESS", mail).first, "rcpt@example.org");

    std::vector<char> buffer(mail.size() + 3);
    int32_t length = 0;
    Lib().Get<NamedWrapperFn>("RKGETCUSTOMHEADER")(mail.c_str(), buffer.data(), &length, "x-custom");
    EXPECT_STREQ(buffer.data(), "Value");
    EXPECT_EQ(length, 5);
    // Null for both message and name acts like empty texts; the buffer still holds "Value", so the
    // call has to write the terminator.
    Lib().Get<NamedWrapperFn>("RKORIGGETCUSTOMHEADER")(nullptr, buffer.data(), &length, nullptr);
    EXPECT_STREQ(buffer.data(), "");
    EXPECT_EQ(CallString("GETMESSAGEHEADERSUBJECT", ""), "");
    // A null string is accepted, and what comes back must be a string that can be measured and
    // freed.
    BYTESTR nothing = Lib().Get<StringFn>("GETMESSAGEBODY")(nullptr);
    EXPECT_EQ(ByteStringLength(nothing), 0u);
    FreeByteString(nothing);
}

}  // namespace
