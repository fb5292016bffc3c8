// Which entry names and kinds a restore accepts.
#include "Quillora/gui/archive/ArchiveEntryName.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr unsigned kDos = 0;
constexpr unsigned kUnix = 3;
// Puts a Unix mode into the upper 16 bits of a ZIP entry's external attributes, where Unix
// archivers keep it: S_IFREG | 0600 is 0x8180 and becomes 0x81800000. The low half, which holds
// DOS attributes such as 0x10 for a folder, stays zero.
constexpr uint32_t Mode(uint32_t mode) { return mode << 16; }

TEST(ArchiveEntryName, NamesAndKinds) {
  using K = ArchiveEntryKind;
  struct Case {
    const char* name;
    unsigned host;
    uint32_t attributes;
    K kind;
  };
  // Rows with attributes 0 carry no mode, so the name alone decides them. The link, pipe, device
  // and socket rows turn this round: their names would pass, and only the file type in the mode
  // gets them refused.
  const Case cases[] = {
      {"Quillora.ini", kUnix, Mode(S_IFREG | 0600), K::File},
      {"Mail/1/2.eml", kUnix, Mode(S_IFREG | 0644), K::File},
      {"Mail/", kUnix, Mode(S_IFDIR | 0700), K::Folder},
      {"Mail", kUnix, Mode(S_IFDIR | 0700), K::Folder},  // a folder by its mode alone
      {"Mail", kDos, 0x10, K::Folder},                   // ... or by its DOS attribute
      {"Mail/", kDos, 0, K::Folder},
      {"plain", kUnix, 0, K::File},                      // no mode: a file
      {"..name", kUnix, 0, K::File},                     // dots inside a part are a name
      {"a..b/c", kDos, 0, K::File},
      {"", kDos, 0, K::Refused},
      {"/", kDos, 0, K::Refused},
      {"/etc/passwd", kDos, 0, K::Refused},
      {"../x", kDos, 0, K::Refused},
      {"..", kDos, 0, K::Refused},
      {"a/..", kDos, 0, K::Refused},
      {"a/../../x", kDos, 0, K::Refused},
      {"./x", kDos, 0, K::Refused},
      {"a//b", kDos, 0, K::Refused},
      {"C:\\x", kDos, 0, K::Refused},
      {"C:x", kDos, 0, K::Refused},
      {"c:/x", kDos, 0, K::Refused},
      {"a\\..\\..\\x", kDos, 0, K::Refused},
      {"\\\\server\\share", kDos, 0, K::Refused},
      {"name\\", kDos, 0, K::Refused},
      {"link", kUnix, Mode(S_IFLNK | 0777), K::Refused},
      {"link", 19, Mode(S_IFLNK | 0777), K::Refused},
      {"pipe", kUnix, Mode(S_IFIFO | 0600), K::Refused},
      {"device", kUnix, Mode(S_IFCHR | 0600), K::Refused},
      {"socket", kUnix, Mode(S_IFSOCK | 0600), K::Refused},
      {"file/", kUnix, Mode(S_IFREG | 0600), K::Refused},  // a folder name with a file's mode
  };
  for (const Case& c : cases) {
    // The name is quoted so that the empty one still shows, and std::hex comes after the host,
    // which therefore prints in decimal.
    EXPECT_EQ(ClassifyArchiveEntry(c.name, c.host, c.attributes), c.kind)
        << "\"" << c.name << "\" host " << c.host << " attributes " << std::hex << c.attributes;
  }
}

// "Mail/" and "Mail" both classify as folders above, so without the slash they give one path.
TEST(ArchiveEntryName, PathDropsTheFolderSlash) {
  EXPECT_EQ(ArchiveEntryPath("Mail/"), "Mail");
  EXPECT_EQ(ArchiveEntryPath("Mail/1/2.eml"), "Mail/1/2.eml");
}

}  // namespace
