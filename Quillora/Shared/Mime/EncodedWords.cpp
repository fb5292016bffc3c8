// Encoded header words: encoding for the values the program writes, decoding for every
// value it reads.
#include "Quillora/Shared/Mime/EncodedWords.h"

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Mime/CharsetConversion.h"
#include "Quillora/Shared/Mime/TransferCoding.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::string_view kWordStart = "=?utf-8?Q?";
constexpr std::string_view kWordEnd = "?=";
// The longest encoded word that RFC 2047 allows; the program writes a value as one word
// as long as that word leaves room on its header line for the field's name, and breaks
// it into words of this length only beyond.
constexpr size_t kMaxWordLength = 75;
constexpr size_t kLongestSingleWord = 900;
// The longest line that holds an encoded word (RFC 2047 2), its folding blank included.
constexpr size_t kMaxEncodedLine = 76;
// The bytes of one UTF-8 character at most; a longer run of continuation bytes (no UTF-8
// at all) is cut into pieces of this size, so no word grows past its limit.
constexpr size_t kMaxCharacterBytes = 4;

struct EscapeTable
{
    bool escape[256];
};

// Inside a word a raw TAB or line feed would split it or the header line, so both are
// escaped along with the "?" and "_" of the Q form.
constexpr EscapeTable MakeTextEscapes()
{
    EscapeTable table{};
    table.escape[static_cast<unsigned char>('?')] = true;
    table.escape[static_cast<unsigned char>('_')] = true;
    table.escape[static_cast<unsigned char>('\t')] = true;
    table.escape[static_cast<unsigned char>('\n')] = true;
    table.escape[static_cast<unsigned char>('\r')] = true;
    return table;
}

// In a display name only letters, digits, "!*+-/" and the blank (written "_") may
// stand unescaped.
constexpr EscapeTable MakePhraseEscapes()
{
    EscapeTable table{};
    for (int c = 0; c < 256; ++c) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '!' || c == '*' || c == '+' || c == '-' || c == '/' || c == ' ';
        table.escape[c] = !plain;
    }
    return table;
}

constexpr EscapeTable kTextEscapes = MakeTextEscapes();
constexpr EscapeTable kPhraseEscapes = MakePhraseEscapes();

// The Q form of the value, between no delimiters.
std::string EncodeWordText(std::string_view value, const EscapeTable &escapes)
{
    const std::string coded = QpEncodeTextEscaping(value, escapes.escape);
    std::string text;
    text.reserve(coded.size());
    // Every line feed left in the coded text belongs to a soft break: the flagged ones
    // of the value were escaped.
    for (size_t i = 0; i < coded.size(); ++i) {
        const char c = coded[i];
        if (c == '=' && i + 1 < coded.size() && coded[i + 1] == '\n') {
            ++i;
            continue;
        }
        text.push_back(c == ' ' ? '_' : c);
    }
    return text;
}

// The value as words of at most kMaxWordLength characters (RFC 2047 2), the first of at
// most firstWordLength, each holding whole UTF-8 characters, joined by the separator (a
// blank, or a line feed and a blank, where the header line may fold); a reader joins
// them again.
std::string EncodeValueInWords(std::string_view value, const EscapeTable &escapes, size_t firstWordLength,
                               std::string_view separator)
{
    std::string words;
    std::string current;
    const size_t delimiters = kWordStart.size() + kWordEnd.size();
    const size_t longest = kMaxWordLength - delimiters;
    size_t room = firstWordLength > delimiters ? std::min(firstWordLength, kMaxWordLength) - delimiters : 0;
    const auto close = [&] {
        if (!words.empty())
            words.append(separator);
        words.append(kWordStart).append(current).append(kWordEnd);
        current.clear();
        room = longest;
    };
    size_t i = 0;
    while (i < value.size()) {
        size_t end = i + 1;
        while (end < value.size() && end - i < kMaxCharacterBytes &&
               (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80)
            ++end;
        const std::string piece = EncodeWordText(value.substr(i, end - i), escapes);
        if (current.size() + piece.size() > room) {
            // A first word with no room for even this character takes a whole word's.
            if (current.empty())
                room = longest;
            else
                close();
        }
        current.append(piece);
        i = end;
    }
    if (!current.empty())
        close();
    return words;
}

std::string EncodeWord(std::string_view value, const EscapeTable &escapes)
{
    const std::string text = EncodeWordText(value, escapes);
    if (text.size() + kWordStart.size() + kWordEnd.size() > kLongestSingleWord)
        return EncodeValueInWords(value, escapes, kMaxWordLength, " ");
    std::string word;
    word.reserve(text.size() + kWordStart.size() + kWordEnd.size());
    word.append(kWordStart).append(text).append(kWordEnd);
    return word;
}

bool IsHeaderWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string DecodeWordBytes(char encoding, std::string_view encodedText)
{
    if (encoding == 'Q' || encoding == 'q') {
        std::string text(encodedText);
        for (char &c : text)
            if (c == '_')
                c = ' ';
        return QpDecodeText(text);
    }
    return Base64DecodeText(encodedText);
}

bool IsBase64Word(char encoding)
{
    return encoding == 'B' || encoding == 'b';
}

} // namespace

bool HeaderValueNeedsEncoding(std::string_view value)
{
    if (value.find("=?") != std::string_view::npos)
        return false;
    for (char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        if (u < 32 || u > 126 || c == '=')
            return true;
    }
    return false;
}

std::string EncodeHeaderValue(std::string_view value)
{
    if (!HeaderValueNeedsEncoding(value))
        return std::string(value);
    return EncodeWord(value, kTextEscapes);
}

std::string EncodeHeaderPhrase(std::string_view value)
{
    if (!HeaderValueNeedsEncoding(value))
        return std::string(value);
    return EncodeWord(value, kPhraseEscapes);
}

std::string EncodeHeaderValueOnFoldedLines(std::string_view value, size_t firstLineUsed)
{
    const size_t firstWord = firstLineUsed < kMaxEncodedLine ? kMaxEncodedLine - firstLineUsed : 0;
    return EncodeValueInWords(value, kTextEscapes, firstWord, "\n ");
}

std::string EncodeHeaderPhraseOnFoldedLines(std::string_view value)
{
    return EncodeValueInWords(value, kPhraseEscapes, kMaxWordLength, "\n ");
}

bool ParseEncodedWord(std::string_view text, size_t start, size_t &end, std::string &charset,
                      char &encoding, std::string &encodedText)
{
    if (start + 1 >= text.size() || text[start] != '=' || text[start + 1] != '?')
        return false;
    const size_t charsetEnd = text.find('?', start + 2);
    if (charsetEnd == std::string_view::npos)
        return false;
    // Exactly one letter between this question mark and the next.
    if (charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != '?')
        return false;
    const size_t textStart = charsetEnd + 3;
    const size_t textEnd = text.find('?', textStart);
    if (textEnd == std::string_view::npos || textEnd + 1 >= text.size() || text[textEnd + 1] != '=')
        return false;
    charset.assign(text.substr(start + 2, charsetEnd - start - 2));
    encoding = text[charsetEnd + 1];
    encodedText.assign(text.substr(textStart, textEnd - textStart));
    end = textEnd + 2;
    return true;
}

std::string DecodeHeaderValue(std::string_view value)
{
    // Most values hold no encoded word, and every one starts with "=?": the walk below
    // would copy such a value character by character.
    if (value.find("=?") == std::string_view::npos)
        return std::string(value);
    std::string result;
    result.reserve(value.size());
    // Adjacent words of one charset are converted together, so a character split
    // across two words comes out whole. Each word is one piece of that text, so that a
    // base64 word can end at its first NUL character: found only after conversion, as
    // in UTF-16 or UTF-32 nearly every character holds a zero byte.
    std::string pendingBytes, pendingCharset;
    std::vector<size_t> pieceEnds;
    std::vector<bool> pieceEndsAtNul;
    bool havePending = false;
    std::string heldSpace; // white space after a word, dropped if another word follows
    bool afterWord = false;

    auto flushPending = [&]() {
        if (havePending) {
            std::vector<std::string> texts = ConvertCharsetToUtf8Pieces(pendingBytes, pieceEnds, pendingCharset);
            for (size_t piece = 0; piece < texts.size(); ++piece) {
                std::string_view text = texts[piece];
                if (pieceEndsAtNul[piece])
                    text = text.substr(0, text.find('\0'));
                result.append(text);
            }
        }
        pendingBytes.clear();
        pieceEnds.clear();
        pieceEndsAtNul.clear();
        havePending = false;
    };

    std::string charset, encodedText;
    char encoding = 0;
    size_t i = 0;
    while (i < value.size()) {
        size_t end = 0;
        if (value[i] == '=' && ParseEncodedWord(value, i, end, charset, encoding, encodedText)) {
            std::string bytes = DecodeWordBytes(encoding, encodedText);
            if (!havePending || !Platform::EqualsNoCase(charset, pendingCharset)) {
                flushPending();
                pendingCharset = charset;
                havePending = true;
            }
            pendingBytes.append(bytes);
            pieceEnds.push_back(pendingBytes.size());
            pieceEndsAtNul.push_back(IsBase64Word(encoding));
            heldSpace.clear();
            afterWord = true;
            i = end;
            continue;
        }
        const char c = value[i++];
        if (afterWord && IsHeaderWhiteSpace(c)) {
            heldSpace.push_back(c);
            continue;
        }
        flushPending();
        result.append(heldSpace);
        heldSpace.clear();
        afterWord = false;
        result.push_back(c);
    }
    flushPending();
    result.append(heldSpace);
    return result;
}
