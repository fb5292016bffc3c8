// Small helpers shared by the message library's tests: a temporary folder, whole-file
// reads and writes, and a one-line-per-part dump of a message tree that makes the shape
// of a tree visible in a test's expectation.
#pragma once

#include "Quillora/Shared/Mime/MimeAttachment.h"
#include "Quillora/Shared/Mime/MimeEntity.h"
#include "Quillora/Shared/Mime/MimeMultipart.h"
#include "Quillora/Shared/Mime/MimeMultipartAlternative.h"
#include "Quillora/Shared/Mime/MimeMultipartMixed.h"
#include "Quillora/Shared/Mime/MimeMultipartRelated.h"
#include "Quillora/Shared/Mime/MimeText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

class TempFolder
{
public:
    TempFolder()
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() / ("mime-test-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    std::string File(const std::string &name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Saving to a path that is a symbolic link replaces the link with the saved file and
// never writes through it: the file the link names keeps its bytes. save(path) saves.
template <class Save>
void ExpectSaveReplacesLink(const TempFolder &folder, Save save)
{
    const std::string other = folder.File("elsewhere.txt");
    const std::string link = folder.File("link.eml");
    WriteBytes(other, "not to be touched");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(other, link);
    save(link);
    EXPECT_EQ(ReadBytes(other), "not to be touched");
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_regular_file(link));
    EXPECT_NE(ReadBytes(link), "not to be touched");
}

inline const char *KindName(const CMimeEntity &part)
{
    if (dynamic_cast<const CMimeMultipartRelated *>(&part))
        return "related";
    if (dynamic_cast<const CMimeMultipartMixed *>(&part))
        return "mixed";
    if (dynamic_cast<const CMimeMultipartAlternative *>(&part))
        return "alternative";
    if (dynamic_cast<const CMimeText *>(&part))
        return "text";
    if (dynamic_cast<const CMimeAttachment *>(&part))
        return "attachment";
    return "entity";
}

// "kind type/subtype [body]" per part, children indented by two blanks. The body is the
// decoded text of text parts, the preamble of containers and the stored body of the
// others (not shown for attachments), line feeds as "|".
inline void DumpTreeInto(const CMimeEntityPtr &part, int depth, std::string &out)
{
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out.append(KindName(*part));
    out.append(" " + part->GetContentType() + "/" + part->GetContentSubtype());
    std::string body = dynamic_cast<const CMimeAttachment *>(part.Get()) ? std::string() : part->GetBody();
    for (char &c : body)
        if (c == '\n')
            c = '|';
    if (!body.empty())
        out.append(" [" + body + "]");
    out.append("\n");
    if (const auto *multipart = dynamic_cast<const CMimeMultipart *>(part.Get()))
        for (const auto &child : multipart->GetParts())
            DumpTreeInto(child, depth + 1, out);
}

inline std::string DumpTree(const CMimeEntityPtr &part)
{
    std::string out;
    DumpTreeInto(part, 0, out);
    return out;
}
