// URLs and paths of the composer, and the picture type judged from a file's bytes.
#include "Platform/ContentSniffing.h"
#include "Platform/FileUrl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Only the row with a leading slash is not relative: URLs count as relative too, and so does the
// drive-letter path. Code that joins relative paths to a folder therefore has to ask IsUrl first.
TEST(FileUrl, UrlsAndPaths) {
  const struct {
    const char* text;
    bool url;
    bool relative;
  } cases[] = {
      {"http://example.com/a.png", true, true}, {"cid:abc", true, true},
      {"data:image/png;base64,AA", true, true}, {"file:///tmp/a.png", true, true},
      {"pics/a.png", false, true},              {"/tmp/a.png", false, false},
      {"C:\\pics\\a.png", false, true},         {"a:b", false, true},
      {"", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Platform::IsUrl(c.text), c.url);
    EXPECT_EQ(Platform::IsRelativePath(c.text), c.relative);
  }
}

TEST(FileUrl, RoundTripOfAwkwardNames) {
  // The two hex escapes are the UTF-8 bytes of one accented letter. The second ends at the
  // question mark; a hex digit there would be read as part of it.
  const std::string path = "/tmp/a b/#1 100%/caf\xC3\xA9?.png";
  const std::string url = Platform::FileUrlFromPath(path);
  EXPECT_EQ(url, "file:///tmp/a%20b/%231%20100%25/caf%C3%A9%3F.png");
  std::string back;
  ASSERT_TRUE(Platform::PathFromFileUrl(url, &back));
  EXPECT_EQ(back, path);
  ASSERT_TRUE(Platform::PathFromFileUrl("FILE://localhost/x/y.gif", &back));
  EXPECT_EQ(back, "/x/y.gif");
  // An unescaped # starts a fragment, which is dropped, so a # in a file name has to travel as
  // %23.
  ASSERT_TRUE(Platform::PathFromFileUrl("file:/x/y.gif#frag", &back));
  EXPECT_EQ(back, "/x/y.gif");
  // A host other than localhost names no local file, and a decoded %00 would cut the path short in
  // C file calls.
  EXPECT_FALSE(Platform::PathFromFileUrl("file://server/share/a.png", &back));
  EXPECT_FALSE(Platform::PathFromFileUrl("file:///a%00b", &back));
  EXPECT_FALSE(Platform::PathFromFileUrl("http://example.com/a.png", &back));
  EXPECT_EQ(Platform::FileUrlFromPath(""), "");
}

TEST(ContentSniffing, PictureBytesAndOtherBytes) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("sniff-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92,
      0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  // The temporary stream closes at the end of the statement, so the bytes are on disk before they
  // are sniffed. The names have no extension, which leaves the content as the only clue.
  std::ofstream((folder / "noext").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(kPng), sizeof kPng);
  std::ofstream((folder / "text").string()) << "just words\n";
  EXPECT_EQ(Platform::SniffFileMediaType((folder / "noext").string()), "image/png");
  EXPECT_EQ(Platform::SniffFileMediaType((folder / "text").string()), "text/plain");
  EXPECT_EQ(Platform::SniffFileMediaType((folder / "missing").string()), "");
  std::filesystem::remove_all(folder);
}

}  // namespace
