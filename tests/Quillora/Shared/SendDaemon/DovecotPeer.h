// dovecot's POP3 server for the client tests, on 127.0.0.1 and 127.0.0.2: a private
// configuration, a passwd-file with two mailboxes ("reader", whose maildir the tests use,
// and "second-reader" with the same password, another mailbox of the same server),
// maildirs owned by "nobody", APOP on or off. Started on a free port from a fresh base
// folder and stopped by its own process id.
#pragma once

#include <pwd.h>

#include "MailPeers.h"

namespace mail_peers {

class DovecotPop3 {
 public:
  static constexpr const char* kUser = "reader";
  static constexpr const char* kSecondUser = "second-reader";
  static constexpr const char* kPassword = "pop secret";

  // uidlFormat: dovecot's pop3_uidl_format (variables %u, %v, ...; other text is kept).
  explicit DovecotPop3(bool apop, const std::string& uidlFormat = "%08Xu%08Xv")
      : m_folder(MakeFolder(apop ? "dovecot-apop" : "dovecot")), m_port(FreePort()) {
    const passwd* nobody = ::getpwnam("nobody");
    m_uid = nobody != nullptr ? nobody->pw_uid : 65534;
    m_gid = nobody != nullptr ? nobody->pw_gid : 65534;
    for (const fs::path& home : {m_folder, SecondHome()}) {
      for (const char* sub : {"Maildir/new", "Maildir/cur", "Maildir/tmp"}) fs::create_directories(home / sub);
      ::chmod(home.c_str(), 0711);
      Own(home / "Maildir");
    }
    std::string password = kPassword;
    if (!apop) password = Crypt(kPassword);
    password = apop ? "{PLAIN}" + password : password;
    std::ofstream(m_folder / "passwd")
        << kUser << ":" << password << ":" << m_uid << ":" << m_gid << "::" << m_folder.string() << "::\n"
        << kSecondUser << ":" << password << ":" << m_uid << ":" << m_gid << "::" << SecondHome().string() << "::\n";
    std::ofstream(m_folder / "dovecot.conf")
        << "protocols = pop3\n"
        // A second loopback address, for a server name whose addresses are other than
        // the first name's (as a provider's names may be).
        << "listen = 127.0.0.1, 127.0.0.2\n"
        << "base_dir = " << (m_folder / "run").string() << "\n"
        << "state_dir = " << (m_folder / "state").string() << "\n"
        << "log_path = " << (m_folder / "dovecot.log").string() << "\n"
        << "ssl = no\n"
        << "disable_plaintext_auth = no\n"
        << "auth_failure_delay = 0\n"
        << "auth_mechanisms = plain" << (apop ? " apop" : "") << "\n"
        << "default_internal_user = root\n"
        << "default_login_user = dovenull\n"
        << "mail_location = maildir:~/Maildir\n"
        << "pop3_uidl_format = " << uidlFormat << "\n"
        << "passdb {\n  driver = passwd-file\n  args = " << (m_folder / "passwd").string() << "\n}\n"
        << "userdb {\n  driver = passwd-file\n  args = " << (m_folder / "passwd").string() << "\n}\n"
        << "service pop3-login {\n  inet_listener pop3 {\n    port = " << m_port << "\n  }\n}\n"
        << "service imap-login {\n  inet_listener imap {\n    port = 0\n  }\n}\n"
        << "service anvil {\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n";
    m_process.Start({"/usr/sbin/dovecot", "-F", "-c", (m_folder / "dovecot.conf").string()},
                    (m_folder / "stdout.log").string());
    m_ready = WaitForPort(m_process, m_port);
  }
  ~DovecotPop3() {
    m_process.Stop();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  bool Ready() const { return m_ready; }
  unsigned Port() const { return m_port; }
  std::string Log() const { return ReadFile(m_folder / "dovecot.log") + ReadFile(m_folder / "stdout.log"); }

  // Delivers a message into the maildir (lines end in a line feed, as dovecot keeps them):
  // written whole and given to dovecot's user in "tmp", then renamed into "new", so a
  // session running meanwhile never meets a half-written file or one it may not read.
  void Deliver(const std::string& name, const std::string& text) { DeliverTo(m_folder, name, text); }
  // The same into the second mailbox.
  void DeliverToSecond(const std::string& name, const std::string& text) { DeliverTo(SecondHome(), name, text); }
  fs::path MaildirFolder() const { return m_folder / "Maildir"; }
  size_t MessageCount() const { return CountIn(m_folder); }
  size_t SecondMessageCount() const { return CountIn(SecondHome()); }

 private:
  fs::path SecondHome() const { return m_folder / "second"; }
  void DeliverTo(const fs::path& home, const std::string& name, const std::string& text) {
    const fs::path written = home / "Maildir/tmp" / (name + ".host");
    std::ofstream(written, std::ios::binary) << text;
    Own(written);
    fs::rename(written, home / "Maildir/new" / (name + ".host"));
  }
  static size_t CountIn(const fs::path& home) {
    return FilesIn(home / "Maildir/new").size() + FilesIn(home / "Maildir/cur").size();
  }
  void Own(const fs::path& path) {
    ::chown(path.c_str(), m_uid, m_gid);
    if (fs::is_directory(path))
      for (const auto& entry : fs::recursive_directory_iterator(path)) ::chown(entry.path().c_str(), m_uid, m_gid);
  }
  static std::string Crypt(const std::string& password) {
    FILE* pipe = ::popen(("/usr/bin/doveadm pw -s SHA512-CRYPT -p '" + password + "'").c_str(), "r");
    char line[512] = {};
    if (pipe != nullptr) {
      if (std::fgets(line, sizeof line, pipe) == nullptr) line[0] = '\0';
      ::pclose(pipe);
    }
    std::string hashed = line;
    while (!hashed.empty() && (hashed.back() == '\n' || hashed.back() == '\r')) hashed.pop_back();
    return hashed;
  }

  fs::path m_folder;
  unsigned m_port;
  Process m_process;
  bool m_ready = false;
  uid_t m_uid = 65534;
  gid_t m_gid = 65534;
};

}  // namespace mail_peers
