// Where the real mail corpus lies: the test messages of two Debian packages (the enmime
// Go library's test data and Python's test_email data), found with dpkg so that their
// files are read in place and never copied into the repository. Shared by the corpus
// round-trip test and bench_mime.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

inline std::vector<std::string> MailCorpusPaths()
{
    const auto packageFiles = [](const char *package) {
        std::vector<std::string> files;
        const std::string command = std::string("dpkg -L ") + package + " 2>/dev/null";
        std::unique_ptr<FILE, int (*)(FILE *)> pipe(::popen(command.c_str(), "r"), ::pclose);
        if (!pipe)
            return files;
        char line[4096];
        while (std::fgets(line, sizeof line, pipe.get())) {
            std::string path(line);
            while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
                path.pop_back();
            if (std::filesystem::is_regular_file(path))
                files.push_back(path);
        }
        return files;
    };
    const auto endsWith = [](const std::string &text, const std::string &suffix) {
        return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    std::vector<std::string> paths;
    for (const auto &path : packageFiles("golang-github-jhillyerd-enmime-dev"))
        if (path.find("/testdata/") != std::string::npos && (endsWith(path, ".raw") || endsWith(path, ".golden")))
            paths.push_back(path);
    for (const auto &path : packageFiles("libpython3.11-testsuite"))
        if (path.find("/test_email/data/") != std::string::npos && endsWith(path, ".txt"))
            paths.push_back(path);
    return paths;
}
