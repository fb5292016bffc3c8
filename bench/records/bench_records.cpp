// Reading every column of 100,000 prospects through the prospect table (CMembers,
// CMember::GetString of columns 1-73 under the table mutex, memo columns included), after
// building the table with a few custom values filled. Prints the build and the read time.
// Usage: bench_records [rows]   (files go to a temporary folder under $TMPDIR)
#include "Quillora/store/Members.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_records.XXXXXX").string();
    const std::string folder = ::mkdtemp(pattern.data());
    {
        CMembers members(folder + "/1.MBR", false);
        const Clock::time_point build = Clock::now();
        {
            members.GetIndex()->CreateInMem();
            CMemoryIndexRef<CMembersByEmail> inMemory(members.GetIndex());
            for (int i = 0; i < rows; ++i) {
                const std::string n = std::to_string(i);
                CMember member = members.GetAt(members.Add("user" + n + "@example.org", "First Middle Last" + n));
                member.SetNotes("notes of prospect " + n);
                member.SetCustomFieldValue(0, "Company " + n);
                member.SetCustomFieldValue(1, "City " + n);
                member.SetCustomFieldValue(63, "+46 " + n);
            }
        }
        std::printf("build of %d prospects: %.2f s\n", rows, Seconds(build));

        const Clock::time_point read = Clock::now();
        size_t bytes = 0;
        const int count = members.GetCount();
        for (int record = 0; record < count; ++record) {
            CMember member = members.GetAt(record);
            for (int column = 1; column <= kMemberSourceMessageColumn; ++column)
                bytes += member.GetString(column).size();
        }
        const double seconds = Seconds(read);
        std::printf("read of every column (73) of %d prospects: %.2f s, %.2f us per prospect, %zu bytes\n", count,
                    seconds, seconds * 1e6 / count, bytes);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
