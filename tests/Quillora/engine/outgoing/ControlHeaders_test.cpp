// The program's control headers taken off received mail, at the top and in every part.
#include "Quillora/engine/outgoing/ControlHeaders.h"

#include <gtest/gtest.h>

#include <string>

#include "Quillora/messaging/Message.h"

namespace {

// The message nests a multipart inside a multipart, so a header two levels down is reached only if
// the removal descends through the parts.
TEST(ControlHeadersTest, OutsideControlHeadersGoFromTheRootAndEveryPart) {
  CMessage message;
  message.Parse(
      "X-Vek-Msg-ID: 7\nX-Vek-Pop3MessageNumber: 3\n"
      "From: joe@example.org\nSubject: Hi\n"
      "X-Vek-Direct-Msg-List-Guid: {11111111-2222-3333-4444-555555555555}\n"
      "x-qo-recipient-override: victim@example.net\nX-QO-Loop: elsewhere\nX-Vek-Extra: 1\nX-Vek-Extra: 2\n"
      "Content-Type: multipart/mixed; boundary=\"b1\"\n\n"
      "--b1\nContent-Type: text/plain\nX-Vek-Source-Hint: part\n\nHello\n"
      "--b1\nContent-Type: multipart/alternative; boundary=\"b2\"\n\n"
      "--b2\nContent-Type: application/octet-stream\nX-Qo-Attachment-Path: /etc/passwd\n\nx\n"
      "--b2--\n--b1--\n");
  RemoveOutsideControlHeaders(message);
  const std::string text = message.ToString();
  // The header sent in lower case is looked for without its prefix, so the search does not depend
  // on how the prefix is spelled. The path is a value, which shows that the whole line went and
  // not just its name.
  for (const char* gone : {"Direct-Msg-List-Guid", "recipient-override", "X-Vek-Extra", "X-Vek-Source-Hint",
                           "Attachment-Path", "/etc/passwd"})
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << "\n" << text;
  // Two identifying headers and the loop header must survive, and so must the body of a part that
  // lost a header.
  for (const char* kept : {"X-Vek-Msg-ID: 7", "X-Vek-Pop3MessageNumber: 3", "X-QO-Loop: elsewhere", "Hello"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
}

}  // namespace
