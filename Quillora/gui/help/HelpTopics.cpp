// The page table of the help windows and the case-blind look-up in the "Help" folder.
#include "Quillora/gui/help/HelpTopics.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/gui/base/HelpRouting.h"

namespace {

// One row of the page table. GetHelpPage searches the rows by template number, and the page is a
// bare file name that FindHelpPageFile later looks for in a folder.
struct HelpTopic {
  uint32_t templateNumber;
  const char* page;
};

// Sorted by template number for the binary search below.
constexpr std::array kHelpTopics{
    HelpTopic{107, "listmembers.htm"},        HelpTopic{125, "logdetailswindow.htm"},
    HelpTopic{128, "mainframe.htm"},          HelpTopic{146, "serviceprop.htm"},
    HelpTopic{148, "listgeneral.htm"},        HelpTopic{149, "listservers.htm"},
    HelpTopic{152, "addresses.htm"},          HelpTopic{154, "importlist.htm"},
    HelpTopic{155, "subjectwords.htm"},       HelpTopic{156, "bodywords.htm"},
    HelpTopic{157, "outserversettings.htm"},  HelpTopic{158, "editmember.htm"},
    HelpTopic{160, "wait.htm"},               HelpTopic{161, "replacemember.htm"},
    HelpTopic{164, "forwardoptions.htm"},     HelpTopic{165, "connectionprop.htm"},
    HelpTopic{169, "generalprop.htm"},        HelpTopic{171, "findmember.htm"},
    HelpTopic{172, "namedetails.htm"},        HelpTopic{205, "help.htm"},
    HelpTopic{234, "setupone.htm"},           HelpTopic{239, "customfield.htm"},
    HelpTopic{251, "listcustomfields.htm"},   HelpTopic{254, "footer.htm"},
    HelpTopic{255, "header.htm"},             HelpTopic{275, "dataarchive.htm"},
    HelpTopic{276, "listleadremoval.htm"},    HelpTopic{277, "listautoreply.htm"},
    HelpTopic{278, "listfollowups.htm"},      HelpTopic{282, "conditions.htm"},
    HelpTopic{283, "followupoptions.htm"},    HelpTopic{284, "serverpropcompact.htm"},
    HelpTopic{285, "listaddlead.htm"},        HelpTopic{286, "followuplistconditions.htm"},
    HelpTopic{287, "listadvanced.htm"},       HelpTopic{289, "importfrom.htm"},
    HelpTopic{293, "attachments.htm"},        HelpTopic{294, "listschedule.htm"},
    HelpTopic{297, "liststatistics.htm"},     HelpTopic{298, "outserveradvanced.htm"},
    HelpTopic{299, "outmsgstats.htm"},        HelpTopic{300, "optinoutstats.htm"},
    HelpTopic{301, "parsingfields.htm"},      HelpTopic{302, "parsefield.htm"},
    HelpTopic{303, "prospectsstats.htm"},     HelpTopic{304, "editmemberfields.htm"},
    HelpTopic{305, "editmemberfield.htm"},    HelpTopic{306, "importcolumnsmap.htm"},
    HelpTopic{307, "importcolumns.htm"},      HelpTopic{308, "browsememberfields.htm"},
    HelpTopic{310, "messageadvanced.htm"},    HelpTopic{311, "regexptester.htm"},
    HelpTopic{321, "linkproperties.htm"},     HelpTopic{322, "bouncing.htm"},
    HelpTopic{323, "messageeditor.htm"},      HelpTopic{328, "insertdatafield.htm"},
    HelpTopic{330, "messagerecipientlists.htm"}, HelpTopic{332, "newitem.htm"},
    HelpTopic{334, "smtpserver.htm"},         HelpTopic{335, "serverproplarge.htm"},
    HelpTopic{382, "insertlink.htm"},         HelpTopic{383, "maintenance.htm"},
    HelpTopic{384, "testmailing.htm"},        HelpTopic{387, "limits.htm"},
    HelpTopic{388, "limit.htm"},              HelpTopic{389, "autoresponders.htm"},
    HelpTopic{390, "blockedprop.htm"},        HelpTopic{391, "emailaddress.htm"},
    HelpTopic{392, "parsefieldregex.htm"},    HelpTopic{393, "parsefieldtest.htm"},
    HelpTopic{394, "emailaddresses.htm"},     HelpTopic{395, "properties.htm"},
};

// The binary search can miss rows in an unsorted table, so a row added out of order stops the
// build. Equal numbers would pass this test, and the search would then find only the first of
// them.
static_assert(std::is_sorted(kHelpTopics.begin(), kHelpTopics.end(),
                             [](const HelpTopic& a, const HelpTopic& b) { return a.templateNumber < b.templateNumber; }));

// The highest identifier still taken as a dialog's; HelpPageForRequest includes it in the range.
constexpr uint32_t kLastDialogHelpId = 0x2FFFF;

}  // namespace

// Finds the first row whose number is not below the one asked for, then checks that it really is
// that number. Template 126 has no row: the search stops at 128, the numbers differ, and the
// answer is "index.htm".
std::string GetHelpPage(uint32_t templateNumber) {
  const auto found = std::lower_bound(kHelpTopics.begin(), kHelpTopics.end(), templateNumber,
                                      [](const HelpTopic& topic, uint32_t number) { return topic.templateNumber < number; });
  // A number above 395 ends the search past the last row, so the end must be ruled out before the
  // row is read.
  if (found != kHelpTopics.end() && found->templateNumber == templateNumber) return found->page;
  return "index.htm";
}

std::optional<std::string> HelpPageForRequest(uint32_t helpId) {
  // This range test must come before the subtraction below: the numbers are unsigned, and an
  // identifier under the base would wrap round to a huge template number.
  if (helpId < kDialogHelpIdBase || helpId > kLastDialogHelpId) return std::string("Index.htm");
  // The table has a row for 205 as well, so without this test a help request from the help window
  // itself would load "help.htm" there.
  if (helpId == DialogHelpId(IDD_HELP_WINDOW)) return std::nullopt;
  return GetHelpPage(helpId - kDialogHelpIdBase);
}

// Only names the folder; a folder that is missing shows up later, when FindHelpPageFile finds no
// entries in it.
std::string GetHelpFolder() { return GetFullPath(JoinPath(GetProgramFolder(), "Help")); }

// Tries the name exactly as given, then compares it with each entry of the folder ignoring case,
// and otherwise returns the path of the exact name although no such file was found.
std::string FindHelpPageFile(const std::string& folder, std::string_view page) {
  // Page names come from the table above and the windows' own commands; anything that
  // could step out of the folder is not a page.
  if (page.empty() || page.find('/') != std::string_view::npos || page.find('\\') != std::string_view::npos ||
      page == "." || page == "..")
    page = "Index.htm";
  const std::filesystem::path exact = std::filesystem::path(folder) / std::string(page);
  // Passing an error code makes the file system calls report failure through it instead of
  // throwing, so an unreadable folder leads to the fallback path.
  std::error_code error;
  // An exact match saves the scan and wins over a file whose name differs only in case. Where file
  // names are case-sensitive, "Index.htm" misses a file named "index.htm" here and is found by the
  // loop.
  if (std::filesystem::is_regular_file(exact, error)) return exact.string();
  // Opening the folder resets any error left by the test above. If it cannot be opened, the
  // iterator equals the end and the loop is never entered; a failed step to the next entry ends it
  // too.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    // The name is compared first, so the file type is queried only for a match. A subfolder that
    // bears the page's name is passed over and the scan goes on.
    if (Platform::EqualsNoCase(entry->path().filename().string(), page) && entry->is_regular_file(error))
      return entry->path().string();
  }
  return exact.string();
}
