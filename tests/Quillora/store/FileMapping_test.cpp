// The shared mapping of a store file: every change made to the file in any of the ways
// the store makes them is in the next view, whether or not a holder kept the mapping
// meanwhile, and one mapping serves every holder of a file.
#include "Quillora/store/FileMapping.h"

#include "Quillora/store/StoreFiles.h"
#include "StoreTestSupport.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::vector<uint8_t> ViewBytes(CFileMapping& mapping)
{
    const CFileMapping::CView view(mapping);
    if (!view.Data())
        return {};
    return std::vector<uint8_t>(view.Data(), view.Data() + view.Length());
}

void Append(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST(FileMapping, EveryChangeOfTheFileIsInTheNextView)
{
    const std::vector<uint8_t> first{1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> other{9, 9, 9, 9};
    const std::vector<uint8_t> large(1 << 20, 7);  // past the room mapped for growth
    struct Case {
        const char* change;
        std::function<void(const std::string&)> make;
        std::vector<uint8_t> expected;
    };
    std::vector<uint8_t> grown = first;
    grown.insert(grown.end(), other.begin(), other.end());
    std::vector<uint8_t> grownPastRoom = first;
    grownPastRoom.insert(grownPastRoom.end(), large.begin(), large.end());
    const Case cases[] = {
        {"grown within its room", [&](const std::string& path) { Append(path, other); }, grown},
        {"grown past its room", [&](const std::string& path) { Append(path, large); }, grownPastRoom},
        {"written in place", [&](const std::string& path) { WriteFileBytes(path, other); }, other},
        {"replaced through a rename",
         [&](const std::string& path) { ASSERT_TRUE(StoreFiles::ReplaceFileContents(path, other.data(), other.size())); },
         other},
        {"removed and made anew",
         [&](const std::string& path) {
             ASSERT_TRUE(StoreFiles::Remove(path));
             WriteFileBytes(path, other);
         },
         other},
        {"emptied", [&](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 0), 0); }, {}},
    };
    // Changed while a holder has the mapping, and while none has it (the registry keeps
    // the mapping of a file opened lately, which must not hide a change from the next).
    for (const bool held : {true, false}) {
        for (const Case& c : cases) {
            CTestFolder folder;
            const std::string path = folder / "T.IDX";
            WriteFileBytes(path, first);
            auto mapping = CFileMapping::Of(path, CFileMapping::Use::Index);
            ASSERT_EQ(ViewBytes(*mapping), first) << c.change;
            if (!held)
                mapping.reset();
            c.make(path);
            const auto later = CFileMapping::Of(path, CFileMapping::Use::Index);
            EXPECT_EQ(ViewBytes(*later), c.expected) << c.change << (held ? ", held" : ", not held");
            // A holder that comes later shares the mapping.
            if (held) {
                EXPECT_EQ(later, mapping) << c.change;
            }
        }
    }
}

TEST(FileMapping, MissingIndexFileIsMadeEmptyAndMissingTableHasNoView)
{
    CTestFolder folder;
    const auto index = CFileMapping::Of(folder / "N.IDX", CFileMapping::Use::Index);
    EXPECT_TRUE(ViewBytes(*index).empty());
    EXPECT_TRUE(StoreFiles::Exists(folder / "N.IDX"));
    const auto table = CFileMapping::Of(folder / "N.MBR", CFileMapping::Use::TableKeys);
    EXPECT_TRUE(ViewBytes(*table).empty());
    EXPECT_FALSE(StoreFiles::Exists(folder / "N.MBR"));
}

}  // namespace
