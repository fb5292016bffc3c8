// The messages bench_mime measures: the real corpus (Debian packages that ship test mail,
// found with dpkg) and synthetic messages built here, all as the bytes of message files.
#pragma once

#include <string>
#include <vector>

struct MessageSet
{
    std::string name;
    std::vector<std::string> messages; // file bytes, CR LF line ends
};

// The test mail of golang-github-jhillyerd-enmime-dev and libpython3.11-testsuite; empty
// when neither package is installed.
MessageSet CorpusMessages();
// Appends the base64 lines (CR LF) of `size` random bytes made from `seed`.
void Base64EncodeRandom(size_t size, unsigned seed, std::string &appendTo);
// A short text and one attachment of `megabytes` MB.
MessageSet TextWithLargeAttachment(size_t megabytes);
// A short text and `count` attachments of `kilobytes` KB each.
MessageSet ManyAttachments(size_t count, size_t kilobytes);
// An HTML text with a plain alternative and `pictures` embedded pictures of 20 KB.
MessageSet HtmlWithPictures(size_t pictures);

// Hostile inputs: multiparts nested `levels` deep; `parts` empty parts in one multipart.
std::string DeeplyNested(int levels);
std::string ManyEmptyParts(size_t parts);
// A root of `fields` header fields over a multipart with one child, which replaces it.
std::string ManyHeaderFields(size_t fields);
