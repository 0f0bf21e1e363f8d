// The generated site served by PHP's own web server on 127.0.0.1, requests made as a browser
// makes them, and every mail the script sends caught by a sendmail stand-in that files it.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include "FileTestSupport.h"
#include "MailForm.h"
#include "SampleValues.h"

// The environment passed to the PHP server, so it finds the same PATH and temporary folder as the
// tests.
extern char** environ;

namespace phpsite {

namespace fs = std::filesystem;
using mailform::Values;

// Runs `command -v php` through the shell, which returns 0 only when php is on PATH.
inline bool HavePhp() { return std::system("command -v php >/dev/null 2>&1") == 0; }

// Form encoding as a browser does it.
inline std::string FormPart(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*' || c == '[' || c == ']') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Fields are joined with '&' in the order given, each as name=value, both encoded.
inline std::string FormEncode(std::initializer_list<std::pair<std::string, std::string>> fields) {
  std::string out;
  for (const auto& [name, value] : fields)
    out += (out.empty() ? "" : "&") + FormPart(name) + "=" + FormPart(value);
  return out;
}

// A post of exactly size bytes (at least 100): a name of 'a's, filling what the address leaves.
inline std::string SizedPost(std::size_t size) {
  const std::string rest = FormEncode({{"name", ""}, {"email", "vera@example.org"}});
  return FormEncode(
      {{"name", std::string(size - rest.size(), 'a')}, {"email", "vera@example.org"}});
}

struct Mail {
  std::string to, subject, from, body;
};

// PHP hands sendmail the To and Subject headers, the extra headers, an empty line and the body
// followed by one CR LF of its own.
inline Mail ParseMail(const std::string& raw) {
  Mail mail;
  std::size_t pos = 0;
  while (pos < raw.size()) {
    std::size_t end = raw.find('\n', pos);
    if (end == std::string::npos) end = raw.size();
    std::string line = raw.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    // rfind at position 0 is a starts-with test.
    if (line.rfind("To: ", 0) == 0) mail.to = line.substr(4);
    if (line.rfind("Subject: ", 0) == 0) mail.subject = line.substr(9);
    if (line.rfind("From: ", 0) == 0) mail.from = line.substr(6);
  }
  mail.body = pos < raw.size() ? raw.substr(pos) : "";
  return mail;
}

// Each test runs PHP's web server on the generated files in its own folder: site holds the
// documents, and mail and args hold what each sendmail call received.
class PhpSite : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns before root_ is set, so TearDown then removes nothing.
    if (!HavePhp()) GTEST_SKIP() << "php is not installed";
    root_ = fs::temp_directory_path() /
            ("mailform_php_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "site");
    fs::create_directories(root_ / "mail");
    const fs::path sendmail = root_ / "sendmail";
    fs::create_directories(root_ / "args");
    // Each mail filed under its number in sending order (not the clock, which a fresh machine may
    // set back), the arguments sendmail got under the same name.
    const std::string mailDir = (root_ / "mail").string(), argsDir = (root_ / "args").string();
    // The count of files in the mail folder, padded to six digits, names both the args file and
    // the mail file. That count does not include the args files, and padded names sort in sending
    // order.
    filetest::Write(sendmail, "#!/bin/sh\nn=$(printf %06d $(ls '" + mailDir +
                                  "' | wc -l))\necho \"$*\" > '" + argsDir + "'/$n\ncat > '" +
                                  mailDir + "'/$n\n");
    // owner_all makes the sendmail script executable for the test's own user, who also runs the
    // PHP server.
    fs::permissions(sendmail, fs::perms::owner_all);
  }

  void TearDown() override {
    // The server is stopped first, so it no longer uses the folder being removed.
    StopServer();
    if (!root_.empty()) fs::remove_all(root_);
  }

  // SIGTERM ends the server and waitpid reaps it; server_ 0 means no server runs.
  void StopServer() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
      server_ = 0;
    }
  }

  int Port() const { return port_; }
  fs::path Script() const { return root_ / "site" / "dl2eml.php"; }

  // Writes the site anew with the given values and starts `php -S` on a fresh port, with
  // sendmail_path pointing at the test's sendmail script. Then it polls for a successful
  // connection every 25 ms, up to 400 times (10 s). attempt counts restarts on a new port, five at
  // most.
  void Serve(const Values& values, int attempt = 1) {
    StopServer();
    mailform::GenerateFiles(Script().string(), values);
    port_ = FreePort();
    const std::string address = "127.0.0.1:" + std::to_string(port_);
    const std::string sendmailPath = "sendmail_path=" + (root_ / "sendmail").string();
    const std::string docRoot = (root_ / "site").string();
    std::vector<std::string> args = {"php", "-d", sendmailPath, "-S", address, "-t", docRoot};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (root_ / "server.log").string();
    // The server's output goes to server.log, and dup2 sends its errors to the same file, so a
    // failed start can show both.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawnp looks php up on PATH, like HavePhp did.
    ASSERT_EQ(posix_spawnp(&server_, "php", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 400; ++i) {
      // A server that ended could not have its port (another program took it between FreePort
      // and its start): start again on another one rather than talk to whoever holds it.
      if (waitpid(server_, nullptr, WNOHANG) == server_) {
        server_ = 0;
        if (attempt < 5) return Serve(values, attempt + 1);
        break;
      }
      const int fd = Connect();
      if (fd >= 0) {
        close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    FAIL() << "the PHP server did not start: " << filetest::Read(log);
  }

  // head keeps the CRLF of the last header line, so every header, including the last, is found
  // between "\r\n" + name + ": " and the next CRLF.
  struct Answer {
    int status = 0;
    std::string head, body;
    std::string Header(const std::string& name) const {
      const std::size_t at = head.find("\r\n" + name + ": ");
      if (at == std::string::npos) return {};
      // Skips the CRLF and the ": " around the name, 4 bytes; the name must match in case, and a
      // missing header gives an empty string.
      const std::size_t from = at + name.size() + 4;
      return head.substr(from, head.find("\r\n", from) - from);
    }
  };

  // One request as a browser makes it, from the loopback address source.
  Answer Send(const std::string& method, const std::string& target, const std::string& form = {},
              const char* source = "127.0.0.1") {
    Answer answer;
    const int fd = Connect(source);
    EXPECT_GE(fd, 0);
    if (fd < 0) return answer;
    std::string request = method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" +
                          std::to_string(port_) + "\r\n";
    if (method == "POST")
      request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                 std::to_string(form.size()) + "\r\n";
    request += "\r\n" + form;
    // write may send only part of the request, so the loop continues from where it stopped.
    for (std::size_t done = 0; done < request.size();) {
      const ssize_t n = write(fd, request.data() + done, request.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    std::string response;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) response.append(buffer, n);
    close(fd);
    const std::size_t body = response.find("\r\n\r\n");
    answer.head = response.substr(0, body == std::string::npos ? response.size() : body + 2);
    answer.body = body == std::string::npos ? "" : response.substr(body + 4);
    // The status code is characters 9 to 11 of the status line, e.g. "HTTP/1.0 200 OK" gives 200.
    if (response.size() > 12) answer.status = std::atoi(response.substr(9, 3).c_str());
    return answer;
  }

  // The page the server answers to a form post.
  std::string Post(const std::string& form) {
    const Answer answer = Send("POST", "/dl2eml.php", form);
    EXPECT_EQ(answer.status, 200) << answer.head << answer.body;
    return answer.body;
  }

  // Mail files are read in name order, which is sending order.
  std::vector<Mail> Mails() const {
    std::vector<Mail> mails;
    for (const std::string& name : filetest::Names(root_ / "mail"))
      mails.push_back(ParseMail(filetest::Read(root_ / "mail" / name)));
    return mails;
  }

  // What a mail reader makes of each mail (Python's email module): one "name<TAB>JSON" line per
  // header asked for, and the body.
  std::vector<std::map<std::string, std::string>> ReadMails() const {
    const fs::path reader = root_ / "read_mail.py";
    filetest::Write(reader,
                    "import email, email.policy, json, sys\n"
                    "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), "
                    "policy=email.policy.default)\n"
                    "f = m['From'].addresses[0]\n"
                    "for k, v in (('from_name', f.display_name), ('from_address', f.addr_spec),\n"
                    "             ('reply_to', str(m['Reply-To'] or '')), ('subject', str(m['Subject'])),\n"
                    "             ('mime', str(m['MIME-Version'])), ('charset', m.get_content_charset()),\n"
                    "             ('encoding', str(m['Content-Transfer-Encoding'])),\n"
                    "             ('body', m.get_content())):\n"
                    "    print(k + '\\t' + json.dumps(v, ensure_ascii=False))\n");
    std::vector<std::map<std::string, std::string>> mails;
    for (const std::string& name : filetest::Names(root_ / "mail")) {
      const std::string command =
          "/usr/bin/python3 '" + reader.string() + "' '" + (root_ / "mail" / name).string() + "'";
      FILE* out = popen(command.c_str(), "r");
      std::string text;
      char buffer[4096];
      for (std::size_t n; out && (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
      EXPECT_TRUE(out && pclose(out) == 0) << command;
      std::map<std::string, std::string> fields;
      for (std::size_t from = 0, end; from < text.size(); from = end + 1) {
        end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        fields[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
      }
      fields["sendmail"] = filetest::Read(root_ / "args" / name);
      mails.push_back(fields);
    }
    return mails;
  }

  // Emptying both folders restarts the sendmail script's numbering at 000000.
  void ForgetMails() const {
    for (const char* folder : {"mail", "args"})
      for (const auto& e : fs::directory_iterator(root_ / folder)) fs::remove(e.path());
  }

  std::string Page(const char* name) const { return filetest::Read(root_ / "site" / name); }
  fs::path Site(const char* name) const { return root_ / "site" / name; }

  // The secret Finish wrote beside the script, and a text signed with it as the script signs.
  std::string Secret() const {
    const std::string text = filetest::Read(root_ / "site" / "dl2eml-secret.php");
    return text.substr(14, 64);
  }
  // HMAC-SHA256 of text with the secret, computed by PHP and returned as hex; text and secret are
  // passed as single-quoted shell arguments.
  std::string Sign(const std::string& text) const {
    const std::string command = "php -r 'echo hash_hmac(\"sha256\", $argv[1], $argv[2]);' '" +
                                text + "' '" + Secret() + "'";
    FILE* out = popen(command.c_str(), "r");
    char buffer[128] = {};
    const std::size_t n = out ? std::fread(buffer, 1, sizeof buffer - 1, out) : 0;
    if (out) pclose(out);
    return std::string(buffer, n);
  }
  // A form's time stamp as the script would have signed it age seconds ago.
  std::string Stamp(long age) const {
    const std::string time = std::to_string(std::time(nullptr) - age);
    return time + "." + Sign("stamp|" + time);
  }

 private:
  // Returns a connected socket to the server on the loopback address and port_, or -1 after
  // closing the socket when the connection fails.
  int Connect(const char* source = nullptr) const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (source) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      inet_pton(AF_INET, source, &from.sin_addr);
      bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    close(fd);
    return -1;
  }

  // Binding to port 0 lets the system pick a free loopback port, which getsockname reports; the
  // socket is closed before PHP binds the port.
  static int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
  }

  fs::path root_;
  // The running server's process id, or 0 when none runs.
  pid_t server_ = 0;
  int port_ = 0;
};

}  // namespace phpsite
