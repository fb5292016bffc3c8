// Helpers of the record store tests: a fresh folder per test, whole-file bytes as hex.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

class CTestFolder {
public:
    CTestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "storetest.XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~CTestFolder() { std::filesystem::remove_all(m_path); }
    CTestFolder(const CTestFolder&) = delete;
    CTestFolder& operator=(const CTestFolder&) = delete;
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// "4e 61 62 63 00" for the bytes N a b c \0.
inline std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char piece[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(piece, sizeof piece, i == 0 ? "%02x" : " %02x", bytes[i]);
        text += piece;
    }
    return text;
}

// Parses "4e 61 ..." (blanks ignored) into bytes.
inline std::vector<uint8_t> FromHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '\n')
            digits.push_back(c);
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The names of the files in a folder.
inline std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Every file of a folder with its bytes; a folder in it is its name and "/", without bytes.
inline std::map<std::string, std::vector<uint8_t>> FolderBytes(const std::string& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const std::string& name : FilesIn(folder)) {
        if (std::filesystem::is_directory(folder + "/" + name))
            files[name + "/"] = {};
        else
            files[name] = ReadFileBytes(folder + "/" + name);
    }
    return files;
}
