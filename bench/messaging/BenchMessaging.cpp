// bench_messaging [prospects] [folder]
//
// Personalising a broadcast: one stored template (an HTML text with its plain form,
// 20 data fields in the subject and the text, three embedded pictures of 50 KB) is
// loaded once; for each prospect the fields are set in a pushed scope, a copy of the
// template is expanded (ExpandMessageDataFields) and saved as a message file, the way
// the engine queues one message per prospect. Reports the time and bytes per prospect.
// Then the time of hostile values: a sender's name of six "$(Name)", the same value as
// a field of the user's own, and one text that would expand past the output cap.
#include "Quillora/Shared/Mime/MimeMessageComposer.h"
#include "Quillora/messaging/DataFieldSetters.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/MessageTemplate.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void WritePicture(const std::string &path, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.resize(50 * 1024);
    for (size_t i = 8; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(random());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Eighteen custom fields beside First-Name and List-Name: twenty in all.
std::string CustomName(int i)
{
    return "Field" + std::to_string(i);
}

std::string MakeTemplate(const std::string &folder)
{
    for (int i = 1; i <= 3; ++i)
        WritePicture(folder + "/picture" + std::to_string(i) + ".png", static_cast<unsigned>(i));
    std::string html = "<html><body><h1>Hello $(First-Name)</h1><p>News from $(List-Name).</p>";
    for (int i = 0; i < 18; ++i)
        html += "<p>" + CustomName(i) + ": $(" + CustomName(i) + ")</p>";
    html += "<img src=\"picture1.png\"><img src=\"picture2.png\"><img src=\"picture3.png\">";
    for (int i = 0; i < 30; ++i)
        html += "<p>A paragraph of the newsletter that every prospect receives in the same words.</p>";
    html += "</body></html>";
    CMimeMessageComposer composer;
    composer.SetFrom("$(List-Name) <news@example.com>");
    composer.SetSubject("$(First-Name), your $(Field0) news");
    composer.SetHtml(html, folder);
    const std::string path = folder + "/template.eml";
    composer.Save(path);
    return path;
}

void Personalise(const std::string &templatePath, const std::string &outFolder, int prospects)
{
    const CMessageTemplate stored(templatePath, true);
    uintmax_t bytes = 0;
    const auto start = Clock::now();
    for (int n = 0; n < prospects; ++n) {
        PushDataFields();
        SetListDataFields("Quillora News", "Weekly news");
        SetDataField("First-Name", "Prospect" + std::to_string(n), false);
        for (int i = 0; i < 18; ++i)
            SetDataField(CustomName(i), "value " + std::to_string(i) + " of prospect " + std::to_string(n), false);
        CMessage message(stored);
        message.SetTo("prospect" + std::to_string(n) + "@example.com");
        ExpandMessageDataFields(&message);
        const std::string path = outFolder + "/" + std::to_string(n) + ".eml";
        if (!message.SaveToFile(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        PopDataFields();
        bytes += std::filesystem::file_size(path);
    }
    const double seconds = Seconds(Clock::now() - start);
    std::printf("personalised and written: %d prospects in %.2f s\n", prospects, seconds);
    std::printf("  per prospect: %.1f us, %.1f KB written (%.1f MB in all, %.1f MB/s)\n",
                seconds * 1e6 / prospects, static_cast<double>(bytes) / prospects / 1024.0,
                static_cast<double>(bytes) / (1024.0 * 1024.0), static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds);
}

void TimeHostile(const char *name, const std::function<std::string()> &expand)
{
    const auto start = Clock::now();
    const std::string out = expand();
    std::printf("  %-52s %8.1f ms, %9zu bytes out\n", name, Seconds(Clock::now() - start) * 1e3, out.size());
}

void Hostile()
{
    std::printf("hostile values (one expansion each):\n");
    const std::string six = "$(Name)$(Name)$(Name)$(Name)$(Name)$(Name)";
    TimeHostile("sender's name of six $(Name) (received mail)", [&] {
        ClearDataFields();
        SetLiteralDataField("Name", six, false);
        std::string text = "Dear $(Name)";
        ExpandDataFields(&text, false);
        return text;
    });
    TimeHostile("the same six-fold value as the user's own field", [&] {
        ClearDataFields();
        SetDataField("Name", six, false);
        std::string text = "Dear $(Name)";
        ExpandDataFields(&text, true);
        return text;
    });
    TimeHostile("a text of 64 one-MiB values (output cap 32 MiB)", [&] {
        ClearDataFields();
        SetLiteralDataField("Big", std::string(1u << 20, 'x'), false);
        std::string text;
        for (int i = 0; i < 64; ++i)
            text += "$(Big)";
        ExpandDataFields(&text, false);
        return text;
    });
    ClearDataFields();
}

} // namespace

int main(int argc, char **argv)
{
    const int prospects = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string root = argc > 2 ? argv[2] : (std::filesystem::current_path() / "bench-messaging").string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/out");
    const std::string templatePath = MakeTemplate(root);
    std::printf("template: %ju bytes (HTML and plain text, 20 fields, three 50 KB pictures)\n",
                static_cast<uintmax_t>(std::filesystem::file_size(templatePath)));
    Personalise(templatePath, root + "/out", prospects);
    Hostile();
    std::filesystem::remove_all(root);
    return 0;
}
