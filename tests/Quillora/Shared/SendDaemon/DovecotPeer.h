// dovecot's POP3 server for the client tests: a private configuration, a passwd-file
// with one mailbox ("reader"), a maildir owned by "nobody", APOP on or off. Started on a
// free port from a fresh base folder and stopped by its own process id.
#pragma once

#include <pwd.h>

#include "MailPeers.h"

namespace mail_peers {

class DovecotPop3 {
 public:
  static constexpr const char* kUser = "reader";
  static constexpr const char* kPassword = "pop secret";

  // uidlFormat: dovecot's pop3_uidl_format (variables %u, %v, ...; other text is kept).
  explicit DovecotPop3(bool apop, const std::string& uidlFormat = "%08Xu%08Xv")
      : m_folder(MakeFolder(apop ? "dovecot-apop" : "dovecot")), m_port(FreePort()) {
    ::chmod(m_folder.c_str(), 0711);
    const passwd* nobody = ::getpwnam("nobody");
    m_uid = nobody != nullptr ? nobody->pw_uid : 65534;
    m_gid = nobody != nullptr ? nobody->pw_gid : 65534;
    for (const char* sub : {"Maildir/new", "Maildir/cur", "Maildir/tmp"}) fs::create_directories(m_folder / sub);
    Own(m_folder / "Maildir");
    std::string password = kPassword;
    if (!apop) password = Crypt(kPassword);
    std::ofstream(m_folder / "passwd") << kUser << ":" << (apop ? "{PLAIN}" + password : password) << ":"
                                       << m_uid << ":" << m_gid << "::" << m_folder.string() << "::\n";
    std::ofstream(m_folder / "dovecot.conf")
        << "protocols = pop3\n"
        << "listen = 127.0.0.1\n"
        << "base_dir = " << (m_folder / "run").string() << "\n"
        << "state_dir = " << (m_folder / "state").string() << "\n"
        << "log_path = " << (m_folder / "dovecot.log").string() << "\n"
        << "ssl = no\n"
        << "disable_plaintext_auth = no\n"
        << "auth_failure_delay = 0\n"
        << "auth_mechanisms = plain" << (apop ? " apop" : "") << "\n"
        << "default_internal_user = root\n"
        << "default_login_user = dovenull\n"
        << "mail_location = maildir:" << (m_folder / "Maildir").string() << "\n"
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
  void Deliver(const std::string& name, const std::string& text) {
    const fs::path written = m_folder / "Maildir/tmp" / (name + ".host");
    std::ofstream(written, std::ios::binary) << text;
    Own(written);
    fs::rename(written, m_folder / "Maildir/new" / (name + ".host"));
  }
  fs::path MaildirFolder() const { return m_folder / "Maildir"; }
  size_t MessageCount() const {
    return FilesIn(m_folder / "Maildir/new").size() + FilesIn(m_folder / "Maildir/cur").size();
  }

 private:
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
