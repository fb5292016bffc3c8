// The options sheet as the user works it: its pages with and without dial-up networking,
// what OK writes for pages never opened, the size limit's link, the order of the pages'
// messages with the field selected, the too-large reply edited through its link, the
// set-up run again from the sheet, and the buttons of the Other page.
#include "Quillora/gui/options/OptionsDialog.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/hyperlink.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/editor/EditMessageDialog.h"
#include "Quillora/gui/editor/EditorIds.h"
#include "Quillora/gui/eventlog/LogDetailsWindow.h"
#include "Quillora/gui/options/GeneralProp.h"
#include "Quillora/gui/options/MaintenanceDialog.h"
#include "Quillora/gui/options/ServiceProp.h"
#include "Quillora/gui/setup/ConnectionPage.h"
#include "Quillora/gui/setup/ScheduleSettings.h"
#include "Quillora/gui/setup/SetupStepOne.h"
#include "Quillora/gui/setup/SetupWizard.h"
#include "Quillora/gui/shell/MainWindowCommands.h"
#include "Quillora/gui/shell/StartWithSystem.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged, so CRLF line ends survive and two readings can be compared exactly. A
// file that cannot be opened gives an empty string.
std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The keys the settings file holds now, of every section.
std::set<std::string> StoredKeys() {
  std::set<std::string> keys;
  std::istringstream lines(ReadWholeFile(GetSettingsFilePath()));
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    // The key is what stands before the first '=', and section lines starting with '[' are passed
    // over. In a set, a key that occurs in two sections counts once.
    if (equals != std::string::npos && !line.empty() && line[0] != '[') keys.insert(line.substr(0, equals));
  }
  return keys;
}

// Finds a child of the page by its id and casts it to the type asked for. A missing control and
// one of another type both give null and record a failure that names the id.
template <class T>
T* Control(wxWindow* page, int id) {
  auto* control = dynamic_cast<T*>(page->FindWindow(id));
  EXPECT_NE(control, nullptr) << id;
  return control;
}

// A box or radio button changed as a click changes it, with the event the page listens to.
void Tick(wxWindow* page, int id, bool on) {
  wxWindow* control = page->FindWindow(id);
  ASSERT_NE(control, nullptr) << id;
  // SetValue sends no event in wxWidgets, so the page would not notice the change. The matching
  // event is therefore built by hand, with the new state as its int, and processed at once, which
  // means the page has reacted by the time Tick returns.
  wxEventType type = wxEVT_CHECKBOX;
  if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
    radio->SetValue(on);
    type = wxEVT_RADIOBUTTON;
  } else {
    dynamic_cast<wxCheckBox*>(control)->SetValue(on);
  }
  wxCommandEvent event(type, id);
  event.SetInt(on ? 1 : 0);
  event.SetEventObject(control);
  control->GetEventHandler()->ProcessEvent(event);
}

// ChangeValue replaces the text without sending a text event, unlike SetValue.
void Type(wxWindow* page, int id, const char* text) { Control<wxTextCtrl>(page, id)->ChangeValue(text); }

// Each test starts without an autostart entry and with a settings file that holds nothing but the
// two dial-up keys, so the pages come up with their defaults unless the test stores something
// first.
class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The removal has to come first: SetDialUpInstalled writes its keys to the settings, and
    // removing the file afterwards would lose them.
    fs::remove(GetSettingsFilePath());
    fs::remove(GetAutostartEntryPath());
    SetDialUpInstalled(false);
  }
  void TearDown() override {
    // The event viewer can outlive the sheet that opened it. Closing it and pumping events keeps
    // it from being counted by a later test.
    CloseToolWindows();
    gui_test::Pump(30);
  }

  // Dial-up networking counts as installed when its program can run and its peers
  // folder can be read.
  static void SetDialUpInstalled(bool installed) {
    const fs::path peers = gui_test::TempRoot() / "peers";
    fs::create_directories(peers);
    WriteStringSetting("/bin/true", "Connection", "PppdPath");
    // The "missing" folder is never created, so pointing to it makes the peers folder unreadable
    // while the program path stays valid. That alone turns dial-up off.
    WriteStringSetting(installed ? peers.string() : (peers / "missing").string(), "Connection", "PeersFolder");
  }
};

// The setting is changed before each sheet is built, and the page titles must then match the whole
// list in order. The Dial-up page stands between the two others, so Other is the last page in both
// cases but has index 1 without dial-up and 2 with it.
TEST_F(OptionsDialogTest, ThePagesFollowDialUpNetworking) {
  const struct {
    bool installed;
    std::vector<std::string> titles;
  } cases[] = {{false, {"&Mail Delivery", "Other"}}, {true, {"&Mail Delivery", "&Dial-up", "Other"}}};
  for (const auto& c : cases) {
    SetDialUpInstalled(c.installed);
    COptionsDialog sheet(nullptr);
    sheet.Build();
    EXPECT_EQ(sheet.GetTitle(), "Options");
    std::vector<std::string> titles;
    for (size_t i = 0; i < sheet.GetPageCount(); ++i) titles.push_back(ToUtf8(sheet.GetPage(i)->GetTitle()));
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(sheet.GetDialUpPage() != nullptr, c.installed);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    // The sending limits stay out of sight.
    EXPECT_FALSE(sheet.GetDeliveryPage()->FindWindow(IDC_DELIVERY_LIMITS)->IsShown());
    EXPECT_FALSE(sheet.GetDeliveryPage()->FindWindow(IDC_DELIVERY_LIMITS_TEXT)->IsShown());
    // Pictures are taken only in the case with three pages, because the names are matched to the
    // pages by index.
    if (c.installed) {
      sheet.Show();
      const char* names[] = {"options-mail-delivery", "options-dial-up", "options-other"};
      for (size_t i = 0; i < sheet.GetPageCount(); ++i) {
        ASSERT_TRUE(sheet.SetActivePage(i));
        gui_test::SaveScreenshot(&sheet, names[i]);
      }
    }
    sheet.PressCancel();
  }
}

// The delivery page is active from the start, so it counts as opened even when the user goes
// straight to OK. The Other page is never visited in the first run, and none of its keys may
// appear.
TEST_F(OptionsDialogTest, OkWritesOnlyThePagesThatWereOpened) {
  const std::set<std::string> otherKeys = {"ShowSplash", "SaveLayout",    "EnableLogging", "LimitLogSize",
                                           "MaxLogSize", "LogErrorsOnly", "LiveUpdate"};
  const std::set<std::string> deliveryKeys = {"UsePeriod",  "Period", "Schedule", "ExpireOutgoingMessages",
                                              "ExpireOutgoingAfter", "ExpireOutgoingUnit", "LimitPop3MessageSize",
                                              "MaxPop3MessageSize", "RemoveTooLargePop3Message", "CapitalizeNames",
                                              "SubstituteName"};
  // Holds the dial-up keys written by SetUp, so that they are not taken for keys written by OK.
  const std::set<std::string> before = StoredKeys();
  {
    COptionsDialog sheet(nullptr);
    sheet.Build();
    sheet.Show();
    ASSERT_TRUE(sheet.PressOK());
  }
  std::set<std::string> added;
  for (const std::string& key : StoredKeys()) {
    if (before.count(key) == 0) added.insert(key);
  }
  // Comparing whole sets catches a missing delivery key as well as a stray key from another page.
  EXPECT_EQ(added, deliveryKeys);
  EXPECT_FALSE(fs::exists(GetAutostartEntryPath()));

  // Opened, the Other page writes its keys; the autostart box agrees with the missing
  // entry, so no entry appears.
  {
    COptionsDialog sheet(nullptr);
    sheet.Build();
    sheet.Show();
    // Counting from the end finds the Other page whether or not the Dial-up page is there.
    ASSERT_TRUE(sheet.SetActivePage(sheet.GetPageCount() - 1));
    ASSERT_TRUE(sheet.PressOK());
  }
  const std::set<std::string> after = StoredKeys();
  // Only presence is checked here, since the delivery keys of the first run are still in the file.
  for (const std::string& key : otherKeys) EXPECT_EQ(after.count(key), 1u) << key;
  EXPECT_FALSE(fs::exists(GetAutostartEntryPath()));
}

// The size is stored in bytes and shown in kilobytes: 5120000 / 1024 = 5000, and a typed 1 comes
// back as 1024. The stored unit 7 is not in the list and shows as Days, so OK writes that item's
// index, 2, in its place.
TEST_F(OptionsDialogTest, TheSizeLimitShowsKilobytesAndSwapsTheLinkForTheGreyLabel) {
  WriteIntSettingByKey(5120000, kMaxSizeOption);
  WriteIntSettingByKey(1, kLimitSizeOption);
  WriteIntSettingByKey(7, kExpireUnitOption);
  COptionsDialog sheet(nullptr);
  sheet.Build();
  sheet.Show();
  CServiceProp* page = sheet.GetDeliveryPage();
  EXPECT_EQ(Control<wxTextCtrl>(page, IDC_DELIVERY_MAX_SIZE)->GetValue(), "5000");
  EXPECT_EQ(Control<wxChoice>(page, IDC_DELIVERY_EXPIRE_UNIT)->GetStringSelection(), "Days");

  const int sizeControls[] = {IDC_DELIVERY_MAX_SIZE, IDC_DELIVERY_KB, IDC_DELIVERY_SIZE_LABEL, IDC_DELIVERY_REPLY_LABEL,
                              IDC_DELIVERY_REMOVE_TOO_LARGE};
  // Goes through on, off and on again, so both directions of the swap are seen. It ends with the
  // limit on, which the size typed afterwards needs in order to be stored.
  for (bool on : {true, false, true}) {
    Tick(page, IDC_DELIVERY_LIMIT_SIZE, on);
    EXPECT_EQ(page->FindWindow(IDC_DELIVERY_REPLY_LINK)->IsShown(), on);
    EXPECT_EQ(page->FindWindow(IDC_DELIVERY_REPLY_GREY)->IsShown(), !on);
    EXPECT_FALSE(page->FindWindow(IDC_DELIVERY_REPLY_GREY)->IsEnabled());
    for (int id : sizeControls) EXPECT_EQ(page->FindWindow(id)->IsEnabled(), on) << id;
    gui_test::SaveScreenshot(&sheet, on ? "options-mail-delivery-limit" : "options-mail-delivery-no-limit");
  }
  Type(page, IDC_DELIVERY_MAX_SIZE, "1");
  ASSERT_TRUE(sheet.PressOK());
  EXPECT_EQ(ReadIntSettingByKey(kMaxSizeOption), 1024);
  EXPECT_EQ(ReadIntSettingByKey(kExpireUnitOption), 2);
}

// All the bad values are typed before the first OK, yet each OK may report only one of them.
// Mending just the reported field must bring up the next message, which fixes the order of the
// checks: period or schedule, expiry, size, substitute name.
TEST_F(OptionsDialogTest, MessagesComeInTheirOrderEachWithItsEditSelected) {
  COptionsDialog sheet(nullptr);
  sheet.Build();
  sheet.Show();
  CServiceProp* page = sheet.GetDeliveryPage();
  Type(page, IDC_DELIVERY_PERIOD, "abc");
  Tick(page, IDC_DELIVERY_EXPIRE, true);
  Type(page, IDC_DELIVERY_EXPIRE_AFTER, "0");
  Tick(page, IDC_DELIVERY_LIMIT_SIZE, true);
  Type(page, IDC_DELIVERY_MAX_SIZE, "-3");
  Type(page, IDC_DELIVERY_SUBSTITUTE, "");
  // Typing changes only the controls, so this is the state each refused OK must leave byte for
  // byte, even when some of the fields are already good.
  const std::string before = ReadWholeFile(GetSettingsFilePath());

  // Each step: the message and edit expected, then the mend that lets the next one come.
  const struct {
    std::string message;
    int edit;
    std::function<void()> mend;
  } steps[] = {
      {"The period must be an integer greater than zero.", IDC_DELIVERY_PERIOD,
       // The custom schedule, itself bad: the period that is still bad is not looked at.
       [&] {
         Tick(page, IDC_DELIVERY_CUSTOM, true);
         Type(page, IDC_DELIVERY_SCHEDULE, "25:00");
       }},
      {"The schedule you have entered is invalid.", IDC_DELIVERY_SCHEDULE,
       [&] { Type(page, IDC_DELIVERY_SCHEDULE, "10;11:30;23"); }},
      {"The notification delay you have entered is invalid.", IDC_DELIVERY_EXPIRE_AFTER,
       [&] { Type(page, IDC_DELIVERY_EXPIRE_AFTER, "2"); }},
      {"The message size you have entered is invalid.", IDC_DELIVERY_MAX_SIZE,
       [&] { Type(page, IDC_DELIVERY_MAX_SIZE, "1"); }},
      {kEmptySubstitute, IDC_DELIVERY_SUBSTITUTE, [&] { Type(page, IDC_DELIVERY_SUBSTITUTE, "Pal"); }},
  };
  for (const auto& step : steps) {
    // Starts as true so that the check below fails if PressOK never gets to give its answer.
    bool closed = true;
    std::string shown;
    wxWindow* owner = nullptr;
    wxTEST_DIALOG(closed = sheet.PressOK(), gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) {
                    shown = ToUtf8(box.GetMessage());
                    owner = box.GetParent();
                    // The box may offer nothing but OK, as there is no choice to make.
                    EXPECT_FALSE(box.GetMessageDialogStyle() & (wxCANCEL | wxYES_NO)) << step.message;
                  }));
    EXPECT_FALSE(closed) << step.message;
    EXPECT_EQ(shown, step.message);
    EXPECT_EQ(owner, &sheet);
    wxTextCtrl* edit = Control<wxTextCtrl>(page, step.edit);
    // Starting from -1 makes a selection that was never filled in differ from the expected 0.
    long from = -1;
    long to = -1;
    edit->GetSelection(&from, &to);
    EXPECT_EQ(from, 0) << step.message;
    // From 0 to the last position is the whole text, ready to be typed over. For the empty
    // substitute name both ends are 0.
    EXPECT_EQ(to, edit->GetLastPosition()) << step.message;
    EXPECT_EQ(sheet.GetActivePage(), page);
    EXPECT_TRUE(sheet.IsShown());
    EXPECT_EQ(ReadWholeFile(GetSettingsFilePath()), before);
    // Mended only after all the checks, because typing into the edit would change the selection
    // they look at.
    step.mend();
  }
  // The fall-back hook fails the test on any further box.
  ASSERT_TRUE(sheet.PressOK());
  // The first mend switched to the custom schedule, so the period is stored as not in use. The
  // other values are those of the later mends, with the size of 1 kilobyte stored as 1024 bytes.
  EXPECT_EQ(ReadIntSettingByKey(kUsePeriodOption), 0);
  EXPECT_EQ(ReadStringSettingByKey(kScheduleOption), "10;11:30;23");
  EXPECT_EQ(ReadIntSettingByKey(kExpireAfterOption), 2);
  EXPECT_EQ(ReadIntSettingByKey(kMaxSizeOption), 1024);
  EXPECT_EQ(ReadStringSettingByKey(kSubstituteOption), "Pal");
}

// The page keeps the edited reply in memory. Finishing the editor changes what the page returns,
// but the file must stay as it was until the sheet's own OK, and Cancel must drop the edit.
TEST_F(OptionsDialogTest, AnEditedReplyReachesItsFileOnlyOnOk) {
  const fs::path file = TooLargeReplyPath();
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      << "From: desk@example.com\r\nTo: %\r\nSubject: Too large\r\nContent-Type: text/plain\r\n\r\nPlease resend.\r\n";
  const std::string original = ReadWholeFile(file);
  // Clicks the link and finishes the editor with a new subject.
  const auto editThroughLink = [](CServiceProp* page, const char* subject) {
    auto* link = Control<wxHyperlinkCtrl>(page, IDC_DELIVERY_REPLY_LINK);
    wxHyperlinkEvent click(link, IDC_DELIVERY_REPLY_LINK, wxString());
    // The editor is not run modally here: the expectation's function takes the place of the modal
    // loop. It shows the editor, runs the finish command, and passes on the return code the editor
    // has set, so the page sees the same result as after a real run.
    wxTEST_DIALOG(link->GetEventHandler()->ProcessEvent(click),
                  gui_test::ExpectModal<CEditMessageDialog>([&](CEditMessageDialog& editor) {
                    editor.Show();
                    Control<wxTextCtrl>(&editor, IDC_EDITOR_SUBJECT)->SetValue(subject);
                    editor.RunCommand(ID_EDITOR_FINISH);
                    const int code = editor.GetReturnCode();
                    editor.Hide();
                    return code;
                  }));
  };
  // Cancel goes first because it leaves the file untouched, so the second round starts from the
  // same reply. The other way round, the subject would already be changed when the checks at the
  // top of the loop run.
  for (bool confirm : {false, true}) {
    WriteIntSettingByKey(1, kLimitSizeOption);
    COptionsDialog sheet(nullptr);
    sheet.Build();
    sheet.Show();
    CServiceProp* page = sheet.GetDeliveryPage();
    EXPECT_EQ(page->GetReply().GetSubject(), "Too large");
    editThroughLink(page, "Resend smaller");
    EXPECT_EQ(page->GetReply().GetSubject(), "Resend smaller");
    EXPECT_EQ(ReadWholeFile(file), original);
    if (confirm) {
      ASSERT_TRUE(sheet.PressOK());
    } else {
      sheet.PressCancel();
    }
    CMessageInMem stored;
    // Loaded afresh from the file, so the check does not rely on what the page still holds in
    // memory.
    ASSERT_TRUE(stored.LoadFromFile(file.string()));
    EXPECT_EQ(stored.GetSubject(), confirm ? "Resend smaller" : "Too large");
  }
  // An unreadable reply shows as an empty message.
  fs::remove(file);
  COptionsDialog sheet(nullptr);
  sheet.Build();
  EXPECT_EQ(sheet.GetDeliveryPage()->GetReply().GetSubject(), "");
  sheet.PressCancel();
}

// However the wizard ends, the pages show what is stored afterwards: the wizard's Next
// saves its page, so a Cancel after it has changed the settings, and the sheet's OK must
// not write the values from before the wizard back.
TEST_F(OptionsDialogTest, ReconfigureReloadsThePagesHoweverTheWizardEnds) {
  WriteStringSetting("pop.example.org", "MailServers", "InAddress");
  WriteStringSetting("reader", "MailServers", "InLogin");
  WriteStringSetting("smtp.example.org", "MailServers", "OutAddress");
  const struct {
    const char* what;
    const char* periodTyped;  // in the wizard's first page; nullptr: Cancel at once
    bool finish;
    const char* periodShown;
  } cases[] = {{"cancel at once", nullptr, false, "60"},
               {"next, then cancel", "25", false, "25"},
               {"finish", "30", true, "30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Put back for every case, since an earlier case may have stored another period or marked the
    // program as configured.
    WriteIntSettingByKey(0, kConfiguredOption);
    WriteIntSetting(60, "Service", "Period");
    COptionsDialog sheet(nullptr);
    sheet.Build();
    sheet.Show();
    ASSERT_TRUE(sheet.SetActivePage(sheet.GetPageCount() - 1));
    CServiceProp* delivery = sheet.GetDeliveryPage();
    wxWindow* other = sheet.GetOtherPage();
    // 99 is neither the stored period nor one typed in the wizard, so a page that was not reloaded
    // would give itself away by still showing it. The unticked splash box does the same for the
    // Other page.
    Type(delivery, IDC_DELIVERY_PERIOD, "99");
    Tick(other, IDC_OTHER_SHOW_SPLASH, false);
    wxTEST_DIALOG(gui_test::Click(other->FindWindow(IDC_OTHER_RECONFIGURE)),
                  gui_test::ExpectModal<CInitialSetupWizard>([&](CInitialSetupWizard& wizard) {
                    EXPECT_EQ(wizard.GetParent(), &sheet);
                    // With no period typed the wizard's page is never left through Next, so
                    // nothing is saved and the stored 60 must come back.
                    if (c.periodTyped != nullptr) {
                      wizard.GetStepOne()->GetPeriodEdit()->ChangeValue(c.periodTyped);
                      EXPECT_TRUE(wizard.PressNext());
                    }
                    if (c.finish) {
                      EXPECT_TRUE(wizard.PressFinish());
                    } else {
                      wizard.PressCancel();
                    }
                    return wizard.GetReturnCode();
                  }));
    EXPECT_EQ(Control<wxTextCtrl>(delivery, IDC_DELIVERY_PERIOD)->GetValue(), c.periodShown);
    // Only Finish marks the program as configured; Next followed by Cancel saves the period but
    // leaves the mark at 0.
    EXPECT_EQ(ReadIntSettingByKey(kConfiguredOption), c.finish ? 1 : 0);
    // Reloading shows the stored splash setting again over the unticked box.
    EXPECT_TRUE(Control<wxCheckBox>(other, IDC_OTHER_SHOW_SPLASH)->GetValue());
    // OK keeps what the wizard stored.
    EXPECT_TRUE(sheet.PressOK());
    EXPECT_EQ(ReadIntSetting("Service", "Period", 0), std::stoi(c.periodShown));
  }
}

// Covers the buttons that open windows and then the way the logging boxes enable the controls that
// depend on them. The sheet stays open throughout and is cancelled at the end.
TEST_F(OptionsDialogTest, TheOtherPagesButtonsOpenTheViewerAndTheMaintenanceDialog) {
  // Counts only viewers that are shown, so one that exists but is hidden does not matter.
  const auto shownViewers = [] {
    int shown = 0;
    for (wxWindow* window : wxTopLevelWindows) {
      if (dynamic_cast<CLogDetailsWindow*>(window) != nullptr && window->IsShown()) ++shown;
    }
    return shown;
  };
  COptionsDialog sheet(nullptr);
  sheet.Build();
  sheet.Show();
  ASSERT_TRUE(sheet.SetActivePage(sheet.GetPageCount() - 1));
  wxWindow* other = sheet.GetOtherPage();
  EXPECT_EQ(shownViewers(), 0);
  // A second click keeps the one viewer shown.
  for (int click = 0; click < 2; ++click) {
    gui_test::Click(other->FindWindow(IDC_OTHER_VIEW_LOG));
    EXPECT_TRUE(gui_test::WaitFor([&] { return shownViewers() == 1; })) << click;
  }
  // Counted so that the dialog is known to have opened exactly once for the one click.
  int runs = 0;
  wxTEST_DIALOG(gui_test::Click(other->FindWindow(IDC_OTHER_MAINTENANCE)),
                gui_test::ExpectModal<CMaintenanceDialog>([&](CMaintenanceDialog&) {
                  ++runs;
                  return wxID_CANCEL;
                }));
  EXPECT_EQ(runs, 1);

  // Logging off disables its limit and the size; the limit off disables the size only.
  Tick(other, IDC_OTHER_ENABLE_LOGGING, false);
  for (int id : {IDC_OTHER_LIMIT_LOG, IDC_OTHER_ERRORS_ONLY, IDC_OTHER_MAX_LOG_SIZE, IDC_OTHER_KB}) {
    EXPECT_FALSE(other->FindWindow(id)->IsEnabled()) << id;
  }
  Tick(other, IDC_OTHER_ENABLE_LOGGING, true);
  Tick(other, IDC_OTHER_LIMIT_LOG, false);
  // Switching logging back on gives the errors-only box back even with the limit off, while the
  // size edit needs both boxes ticked.
  EXPECT_TRUE(other->FindWindow(IDC_OTHER_ERRORS_ONLY)->IsEnabled());
  EXPECT_FALSE(other->FindWindow(IDC_OTHER_MAX_LOG_SIZE)->IsEnabled());
  sheet.PressCancel();
}

}  // namespace
