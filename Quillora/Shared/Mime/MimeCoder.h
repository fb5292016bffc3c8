// The four streaming coders of MIME bodies: quoted-printable and base64, each an
// encoder and a decoder. A coder is fed its input in pieces and keeps its state
// between them, so coding a text piece by piece gives exactly the bytes of coding it
// at once. These rules fix the line lengths and line ends of every message file the
// program writes; change them and stored messages stop comparing equal.
#pragma once

#include <cstddef>
#include <cstdint>

// Common base: Code() codes [begin, end) to out and returns the position after the
// last byte written; Finish() flushes what the coder still holds.
template <typename InPos, typename OutPos>
class MimeCoder
{
public:
    virtual ~MimeCoder() = default;
    virtual OutPos Code(OutPos out, InPos begin, InPos end) = 0;
    virtual OutPos Finish(OutPos out) = 0;
};

using ByteCoder = MimeCoder<const char *, char *>;

// The most output bytes one input byte can cause (an escape, a soft break, and the
// line break of a blank at a line end), so callers can size a work buffer.
inline constexpr size_t kMaxCodedBytesPerInputByte = 6;

// Quoted-printable encoder. `escapeExtra` names bytes that must be escaped besides
// the ones the rules always escape (the header-word form escapes "?" and "_", and line
// feeds and TABs, which an encoded word cannot hold); a flagged CR or LF is escaped
// instead of being treated as a line end.
class QpEncoder : public ByteCoder
{
public:
    explicit QpEncoder(const bool *escapeExtra = nullptr) : m_escapeExtra(escapeExtra) {}
    char *Code(char *out, const char *begin, const char *end) override;
    char *Finish(char *out) override;

private:
    const bool *m_escapeExtra; // 256 flags or null
    int32_t m_column = 0;
    char m_previous = 'x';
};

class QpDecoder : public ByteCoder
{
public:
    char *Code(char *out, const char *begin, const char *end) override;
    char *Finish(char *out) override;

private:
    int m_pending = 0;
    char m_first = 0;
};

class Base64Encoder : public ByteCoder
{
public:
    char *Code(char *out, const char *begin, const char *end) override;
    char *Finish(char *out) override;

private:
    int m_column = 0;
    unsigned char m_group[3] = {0, 0, 0};
    int m_count = 0;
};

class Base64Decoder : public ByteCoder
{
public:
    char *Code(char *out, const char *begin, const char *end) override;
    char *Finish(char *out) override;

private:
    char m_group[4] = {0, 0, 0, 0};
    int m_count = 0;
};
