// The settings file: escapes as they stand in the file, empty versus missing keys, the
// 1023-byte cut, numbers, and the protected password keys.
#include "Quillora/Shared/Utility/Settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"

namespace {

// Reads the file without the settings functions, so a test sees the escapes, line ends and
// protected values exactly as stored.
std::string RawSettingsFile() {
  std::ifstream in(GetSettingsFilePath(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces the whole file, so keys left by earlier tests are gone. The temporary stream closes at
// the end of the statement, before the next read.
void WriteRawSettingsFile(const std::string& bytes) {
  std::ofstream(GetSettingsFilePath(), std::ios::binary | std::ios::trunc) << bytes;
}

TEST(Settings, TheFileLivesInTheDataFolder) {
  EXPECT_EQ(GetSettingsFilePath(), (test_home::Root() / "data/Brandvik/Quillora/3/Solvej.cfg").string());
}

TEST(Settings, PathsAndLineBreaksRoundTripAsOneEscapedLine) {
  const std::string text = "C:\\Mail\\Inbox\nsecond line\r\nthird";
  WriteStringSetting(text, "Test", "Folder");
  EXPECT_EQ(ReadStringSetting("Test", "Folder", "x"), text);
  // A real line break inside the value would end the entry, so it is stored as a backslash and a
  // letter, and each backslash is doubled to keep the two apart.
  EXPECT_NE(RawSettingsFile().find("Folder=C:\\\\Mail\\\\Inbox\\nsecond line\\r\\nthird\r\n"),
            std::string::npos)
      << RawSettingsFile();
}

TEST(Settings, DecodingUndoesTheEscapesAndForgivesStrayBackslashes) {
  // Escapes are taken from left to right, each once: two backslashes followed by "\n" give one
  // backslash and a line feed. An unknown escape loses only its backslash ("a\qb" gives "aqb"),
  // and so does a lone one at the end.
  const struct {
    const char* stored;
    const char* text;
  } cases[] = {
      {"a\\\\b", "a\\b"},  {"a\\nb", "a\nb"},      {"a\\rb", "a\rb"}, {"a\\qb", "aqb"},
      {"ends\\", "ends"},  {"\\\\\\n", "\\\n"},    {"plain", "plain"}, {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(DecodeSettingText(c.stored), c.text);
  }
  EXPECT_EQ(EncodeSettingText("a\\b\nc\rd"), "a\\\\b\\nc\\rd");
}

TEST(Settings, EmptyAndMissingKeysDifferForTextsButNotForNumbers) {
  WriteRawSettingsFile("[Service]\r\nSubstituteName=\r\nPeriod=\r\nMaxLogSize=-12\r\n");
  EXPECT_EQ(ReadStringSetting("Service", "SubstituteName", "Friend"), "");
  // The default is decoded like a stored text, so its two backslashes come back as one.
  // ReadIniString below returns its default untouched.
  EXPECT_EQ(ReadStringSetting("Service", "Absent", "Fr\\\\iend"), "Fr\\iend");
  // At this level an empty value counts as missing, unlike in ReadStringSetting.
  EXPECT_EQ(ReadIniString(GetSettingsFilePath(), "Service", "SubstituteName", "Friend"), "Friend");
  EXPECT_EQ(ReadIniString(GetSettingsFilePath(), "Service", "Absent", "a\\\\b"), "a\\\\b");
  // An empty value is no number, so the default applies instead of 0.
  EXPECT_EQ(ReadIntSetting("Service", "Period", 60), 60);
  EXPECT_EQ(ReadIntSetting("Service", "MaxLogSize", 1024), -12);
  constexpr CSettingKey kMaxPop3MessageSize{"Service", "MaxPop3MessageSize", "", 5120000};
  EXPECT_EQ(ReadIntSettingByKey(kMaxPop3MessageSize), 5120000);
  EXPECT_EQ(GetSubstituteName(), "");
  WriteRawSettingsFile("");
  // The built-in name applies only when the key is absent; an empty one, as above, stays empty.
  EXPECT_EQ(GetSubstituteName(), "Friend");
}

TEST(Settings, NumbersAndLongTextsReadBackAsStored) {
  WriteIntSetting(-32000, "Layout", "Left");
  EXPECT_EQ(ReadIntSetting("Layout", "Left", 0), -32000);
  // The default differs from the value written, so reading -5 proves that the stored number was
  // used.
  constexpr CSettingKey kTop{"Layout", "Top", "", -32000};
  WriteIntSettingByKey(-5, kTop);
  EXPECT_EQ(ReadIntSettingByKey(kTop), -5);

  const std::string longText(2000, 'x');
  WriteStringSetting(longText, "Test", "Long");
  // Of the 2000 bytes only the first 1023 survive the round trip; the other 977 are lost.
  EXPECT_EQ(ReadStringSetting("Test", "Long", ""), longText.substr(0, 1023));
}

TEST(Settings, IniFilesOtherThanTheSettingsFile) {
  const std::string file = (test_home::Root() / "account.cfg").string();
  EXPECT_TRUE(WriteIniString(file, "Configuration", "Folder", "a\\b"));
  // Section and key names match whatever their case.
  EXPECT_EQ(ReadIniString(file, "configuration", "folder", ""), "a\\b");
  const std::string missing = (test_home::Root() / "no/such/folder.cfg").string();
  // The missing folder is not created; the write returns false and leaves the reason as the last
  // error text.
  EXPECT_FALSE(WriteIniString(missing, "C", "K", "v"));
  EXPECT_EQ(GetLastErrorText(), "Error saving file \"" + missing + "\": The system cannot find the file specified.");
}

TEST(Settings, PasswordsAreStoredProtectedAndLegacyPlainValuesAreProtectedAtTheNextWrite) {
  WriteStringSetting("s3cret-pop", "MailServers", "InPass");
  EXPECT_EQ(ReadStringSetting("MailServers", "InPass", ""), "s3cret-pop");
  EXPECT_EQ(RawSettingsFile().find("s3cret-pop"), std::string::npos);

  // A value written by an earlier version, in the clear.
  WriteRawSettingsFile("[MailServers]\r\nOutPass=legacy-smtp\r\nOutLogin=me\r\n");
  EXPECT_EQ(ReadStringSetting("MailServers", "OutPass", ""), "legacy-smtp");
  // The names are in lower case on purpose: a password key must be recognised in any case, or this
  // write would store the value in the clear.
  WriteStringSetting("legacy-smtp", "mailservers", "outpass");
  EXPECT_EQ(RawSettingsFile().find("legacy-smtp"), std::string::npos);
  EXPECT_EQ(ReadStringSetting("MailServers", "OutPass", ""), "legacy-smtp");
  // Rewriting one key must keep its neighbours in the section.
  EXPECT_EQ(ReadStringSetting("MailServers", "OutLogin", ""), "me");

  WriteStringSetting("", "MailServers", "OutPass");
  // A cleared password is a stored empty value, so it wins over the default.
  EXPECT_EQ(ReadStringSetting("MailServers", "OutPass", "d"), "");
}

TEST(Settings, AProtectedPasswordThatCannotBeOpenedReadsEmptyWithAWarningInTheLog) {
  WriteStringSetting("top-secret-pass", "MailServers", "InPass");
  std::string raw = RawSettingsFile();
  const size_t mark = raw.find('\x01');
  // The test must stop here when there is no mark, because the index below is counted from it.
  ASSERT_NE(mark, std::string::npos);
  // Choosing between two letters makes sure that the byte really changes, whatever it was.
  raw[mark + 5] = raw[mark + 5] == 'A' ? 'B' : 'A';  // one changed byte breaks the seal
  WriteRawSettingsFile(raw);
  // The result is empty, not the default, so a caller cannot take the default for the stored
  // password.
  EXPECT_EQ(ReadStringSetting("MailServers", "InPass", "default"), "");
  const std::string log = ReadTextFile(GetEventLogPath());
  EXPECT_NE(log.find("[WARNING]"), std::string::npos) << log;
  EXPECT_NE(log.find("password could not be read"), std::string::npos) << log;
  // The warning must not give away the password.
  EXPECT_EQ(log.find("top-secret-pass"), std::string::npos);
}

}  // namespace
