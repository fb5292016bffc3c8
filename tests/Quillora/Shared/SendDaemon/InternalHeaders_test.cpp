// The program's own fields leave the parts of an outgoing message; nothing else changes.
#include "Quillora/Shared/SendDaemon/InternalHeaders.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: a whole message as it goes in and as it must come out. The pointers refer
// to string literals, so a row owns nothing and stays valid for the whole run.
struct Case {
  const char* name;
  const char* before;
  // Null means the message must come out exactly as it went in, which spares such a row a second
  // copy of its text.
  const char* after;
};

// Adjacent literals join into one string, so the comma between the two messages matters: without
// it they would merge into `before`, and `after` would become null, expecting no change. In the
// first row four lines go: three fields and the folded " /a.pdf", while the folded "\tfilename"
// line stays with its field.
const Case kCases[] = {
    {"an attachment's path and the program's notes go, with their folded lines",
     "From: a@example.com\n"
     "Content-Type: multipart/mixed; boundary=\"b1\"\n"
     "\n"
     "--b1\n"
     "Content-Type: text/plain\n"
     "X-Vek-Source-Hint: rule\n"
     "\n"
     "Hello\n"
     "--b1\n"
     "Content-Type: application/pdf; name=\"a.pdf\"\n"
     "X-Qo-Attachment-Path: /home/user/Private\n"
     " /a.pdf\n"
     "x-qo-other: lower case too\n"
     "Content-Disposition: attachment;\n"
     "\tfilename=\"a.pdf\"\n"
     "\n"
     "JVBERi0=\n"
     "--b1--\n",
     "From: a@example.com\n"
     "Content-Type: multipart/mixed; boundary=\"b1\"\n"
     "\n"
     "--b1\n"
     "Content-Type: text/plain\n"
     "\n"
     "Hello\n"
     "--b1\n"
     "Content-Type: application/pdf; name=\"a.pdf\"\n"
     "Content-Disposition: attachment;\n"
     "\tfilename=\"a.pdf\"\n"
     "\n"
     "JVBERi0=\n"
     "--b1--\n"},
    {"parts inside parts are found through their own boundary",
     "Content-Type: multipart/mixed; boundary=outer\n"
     "\n"
     "--outer\n"
     "Content-Type: multipart/related;\n"
     " boundary=\"inner\"\n"
     "\n"
     "--inner\n"
     "X-Qo-Attachment-Path: /tmp/picture.png\n"
     "Content-ID: <p1>\n"
     "\n"
     "iVBO\n"
     "--inner--\n"
     "--outer--\n",
     "Content-Type: multipart/mixed; boundary=outer\n"
     "\n"
     "--outer\n"
     "Content-Type: multipart/related;\n"
     " boundary=\"inner\"\n"
     "\n"
     "--inner\n"
     "Content-ID: <p1>\n"
     "\n"
     "iVBO\n"
     "--inner--\n"
     "--outer--\n"},
    {"body text that looks like a field stays, also after the closing line and under a foreign boundary",
     "Content-Type: multipart/mixed; boundary=b\n"
     "\n"
     "preamble\n"
     "--b\n"
     "\n"
     "X-Qo-Attachment-Path: quoted in a letter\n"
     "--other\n"
     "X-Vek-Source-Hint: not a part\n"
     "--b--\n"
     "X-Qo-Note: epilogue\n",
     nullptr},
    {"a single-part message is left alone",
     "Content-Type: text/plain\n"
     "\n"
     "--b\n"
     "X-Qo-Attachment-Path: text\n",
     nullptr},
    {"carriage returns are kept where they are",
     "Content-Type: multipart/mixed; boundary=b\r\n"
     "\r\n"
     "--b\r\n"
     "X-Vek-Should-Sign: YES\r\n"
     "Content-Type: text/plain\r\n"
     "\r\n"
     "x\r\n"
     "--b--\r\n",
     "Content-Type: multipart/mixed; boundary=b\r\n"
     "\r\n"
     "--b\r\n"
     "Content-Type: text/plain\r\n"
     "\r\n"
     "x\r\n"
     "--b--\r\n"},
};

TEST(InternalHeaders, ThePartsLoseTheProgramsFieldsOnly) {
  for (const Case& c : kCases) {
    // The call edits its argument in place, so each row works on a copy and `before` remains
    // available as the expected text.
    std::string text = c.before;
    SendDaemon::RemoveInternalPartHeaders(text);
    // std::string compares by content here, line ends included. EXPECT lets the later rows run
    // after a failure, and the name tells which row failed.
    EXPECT_EQ(text, c.after != nullptr ? c.after : c.before) << c.name;
  }
}

}  // namespace
