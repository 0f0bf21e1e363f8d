// The generated site served by PHP's own web server, the form posted as a browser posts it, and
// every mail the script sends caught by a sendmail stand-in that files it.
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
#include <filesystem>
#include <map>
#include <thread>

#include "FileTestSupport.h"
#include "MailForm.h"
#include "SampleValues.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using mailform::Values;

bool HavePhp() { return std::system("command -v php >/dev/null 2>&1") == 0; }

// Form encoding as a browser does it.
std::string FormPart(std::string_view s) {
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

std::string FormEncode(std::initializer_list<std::pair<std::string, std::string>> fields) {
  std::string out;
  for (const auto& [name, value] : fields)
    out += (out.empty() ? "" : "&") + FormPart(name) + "=" + FormPart(value);
  return out;
}

// A post of exactly size bytes (at least 100): a name of 'a's, filling what the address leaves.
std::string SizedPost(std::size_t size) {
  const std::string rest = FormEncode({{"name", ""}, {"email", "vera@example.org"}});
  return FormEncode(
      {{"name", std::string(size - rest.size(), 'a')}, {"email", "vera@example.org"}});
}

struct Mail {
  std::string to, subject, from, body;
};

// PHP hands sendmail the To and Subject headers, the extra headers, an empty line and the body
// followed by one CR LF of its own.
Mail ParseMail(const std::string& raw) {
  Mail mail;
  std::size_t pos = 0;
  while (pos < raw.size()) {
    std::size_t end = raw.find('\n', pos);
    if (end == std::string::npos) end = raw.size();
    std::string line = raw.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    if (line.rfind("To: ", 0) == 0) mail.to = line.substr(4);
    if (line.rfind("Subject: ", 0) == 0) mail.subject = line.substr(9);
    if (line.rfind("From: ", 0) == 0) mail.from = line.substr(6);
  }
  mail.body = pos < raw.size() ? raw.substr(pos) : "";
  return mail;
}

class PhpSite : public ::testing::Test {
 protected:
  void SetUp() override {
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
    filetest::Write(sendmail, "#!/bin/sh\nn=$(printf %06d $(ls '" + mailDir +
                                  "' | wc -l))\necho \"$*\" > '" + argsDir + "'/$n\ncat > '" +
                                  mailDir + "'/$n\n");
    fs::permissions(sendmail, fs::perms::owner_all);
  }

  void TearDown() override {
    StopServer();
    if (!root_.empty()) fs::remove_all(root_);
  }

  void StopServer() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
      server_ = 0;
    }
  }

  fs::path Script() const { return root_ / "site" / "dl2eml.php"; }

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
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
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

  // The page the server answers to a form post.
  std::string Post(const std::string& form) {
    const int fd = Connect();
    EXPECT_GE(fd, 0);
    if (fd < 0) return {};
    const std::string request = "POST /dl2eml.php HTTP/1.0\r\nHost: 127.0.0.1:" +
                                std::to_string(port_) +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " +
                                std::to_string(form.size()) + "\r\n\r\n" + form;
    for (std::size_t done = 0; done < request.size();) {
      const ssize_t n = write(fd, request.data() + done, request.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    std::string response;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) response.append(buffer, n);
    close(fd);
    EXPECT_EQ(response.rfind("HTTP/1.0 200", 0), 0u) << response;
    const std::size_t body = response.find("\r\n\r\n");
    return body == std::string::npos ? response : response.substr(body + 4);
  }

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

  void ForgetMails() const {
    for (const char* folder : {"mail", "args"})
      for (const auto& e : fs::directory_iterator(root_ / folder)) fs::remove(e.path());
  }

  std::string Page(const char* name) const { return filetest::Read(root_ / "site" / name); }

 private:
  int Connect() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    close(fd);
    return -1;
  }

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
  pid_t server_ = 0;
  int port_ = 0;
};

TEST_F(PhpSite, BothFieldsMailTheLinkAndTheNoticeAndShowTheSuccessPage) {
  Serve(Owner());
  const std::string page = Post(FormEncode({{"name", "Vera Visitor"},
                                            {"email", "vera@example.org"},
                                            {"B1", "    Submit    "}}));
  EXPECT_EQ(page, Page("dl2mlSuc.html"));
  const std::vector<Mail> mails = Mails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].to, "vera@example.org");
  EXPECT_EQ(mails[0].subject, "Download link inclosed");
  EXPECT_EQ(mails[0].from, "Ann Owner <ann@example.com>");
  EXPECT_EQ(mails[0].body,
            "\r\n\t\t\tHello Vera Visitor,\r\n\r\n"
            "Thank you for your interest in Quillstack, download it from here\r\n"
            "http://www.example.com/quillstack.zip. If you have any problems just reply to this "
            "email.\r\n\r\nHave a great day,\r\nAnn Owner\r\nann@example.com\r\n\t\t\t\r\n");
  EXPECT_EQ(mails[1].to, "ann@example.com");
  EXPECT_EQ(mails[1].subject, "[download] A file has been downloaded");
  EXPECT_EQ(mails[1].from, "Ann Owner <ann@example.com>");
  EXPECT_EQ(mails[1].body,
            "\r\n\t\t\tVera Visitor has been sent the link for Quillstack\r\n"
            "\t\t\tHis/her email address is vera@example.org\r\n\t\t\t\r\n");
}

TEST_F(PhpSite, MissingOrUnsafeFieldsShowTheErrorPageAndMailNothing) {
  Serve(Owner());
  const struct {
    const char* what;
    std::string form;
  } cases[] = {
      {"nothing", ""},
      {"name only", FormEncode({{"name", "Vera"}})},
      {"address only", FormEncode({{"email", "vera@example.org"}})},
      {"empty name", FormEncode({{"name", ""}, {"email", "vera@example.org"}})},
      {"name 0", FormEncode({{"name", "0"}, {"email", "vera@example.org"}})},
      {"CR LF in the address",
       FormEncode({{"name", "Vera"}, {"email", "vera@example.org\r\nBcc: many@example.net"}})},
      {"LF in the address", FormEncode({{"name", "Vera"}, {"email", "vera@example.org\n"}})},
      {"list of addresses",
       FormEncode({{"name", "Vera"}, {"email", "vera@example.org,many@example.net"}})},
      {"list with a blank",
       FormEncode({{"name", "Vera"}, {"email", "vera@example.org, many@example.net"}})},
      {"not an address", FormEncode({{"name", "Vera"}, {"email", "vera"}})},
      {"address as an array", FormEncode({{"name", "Vera"}, {"email[]", "vera@example.org"}})},
      {"a name of control characters only",
       FormEncode({{"name", "\r\n\t\x7F"}, {"email", "vera@example.org"}})},
      {"a post of 16 KB and one byte", SizedPost(16385)},
      {"a post far over 16 KB",
       FormEncode(
           {{"name", "Vera"}, {"email", "vera@example.org"}, {"pad", std::string(65536, 'x')}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Post(c.form), Page("dl2mlErr.html"));
    EXPECT_TRUE(Mails().empty());
    ForgetMails();
  }
}

// The name lands in both mails, the second one signed by the owner's address: it keeps no line
// break or other control character, and at most 100 characters, never half of one.
TEST_F(PhpSite, TheNameIsMailedWithoutControlCharactersAndAtMostHundredCharacters) {
  Serve(Owner());
  const std::string e = "\xC3\xA9";         // é, two bytes
  const std::string euro = "\xE2\x82\xAC";  // €, three bytes
  const auto Repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  const struct {
    const char* what;
    std::string posted, mailed;
  } cases[] = {
      {"an advertisement on lines of its own",
       "Vera\r\n\r\nCHEAP WATCHES at http://spam.example/\r\nRegards,\r\n",
       "VeraCHEAP WATCHES at http://spam.example/Regards,"},
      {"tab, NUL, DEL, C1 and the Unicode line and paragraph separators",
       std::string("V\te\0r\x7F"
                   "a\xC2\x85 \xE2\x80\xA8V\xE2\x80\xA9!",
                   18),
       "Vera V!"},
      {"letters beyond ASCII stay", "Zo" + e + " \xE2\x9C\x93", "Zo" + e + " \xE2\x9C\x93"},
      {"100 characters stay whole", std::string(100, 'n'), std::string(100, 'n')},
      {"cut after the 100th character, counted in characters", Repeat(e, 150), Repeat(e, 100)},
      {"a character of three bytes at the cut stays whole", std::string(99, 'a') + euro + "bcd",
       std::string(99, 'a') + euro},
      {"control characters do not count", std::string(50, '\n') + std::string(120, 'x'),
       std::string(100, 'x')},
      {"a name that is not UTF-8 counts bytes", "Jos\xE9\r\n" + std::string(120, 'x'),
       "Jos\xE9" + std::string(96, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Post(FormEncode({{"name", c.posted}, {"email", "vera@example.org"}})),
              Page("dl2mlSuc.html"));
    const std::vector<Mail> mails = Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].body.substr(0, mails[0].body.find("\r\n\r\nThank you")),
              "\r\n\t\t\tHello " + c.mailed + ",");
    EXPECT_EQ(mails[1].body, "\r\n\t\t\t" + c.mailed +
                                 " has been sent the link for Quillstack\r\n"
                                 "\t\t\tHis/her email address is vera@example.org\r\n\t\t\t\r\n");
    ForgetMails();
  }

  // A post of 16 KB exactly is served; one byte more is refused (MissingOrUnsafeFields...).
  EXPECT_EQ(Post(SizedPost(16384)), Page("dl2mlSuc.html"));
  ASSERT_EQ(Mails().size(), 2u);
  const std::string notice = Mails()[1].body;
  EXPECT_EQ(notice.substr(0, notice.find(" has been sent")), "\r\n\t\t\t" + std::string(100, 'a'));
}

TEST_F(PhpSite, OwnerValuesWithQuotesDollarsAndBackslashesAreMailedAsTyped) {
  Values v = Owner();
  v.item = "Tool \"$1\" \\ <?php echo 'live'; ?>";
  v.fileUrl = "http://example.com/a?x=1&y=$2";
  v.ownerName = "Jo \"JJ\" $HOME \\ O'Neil";
  v.ownerEmail = "o'neil@example.com";
  v.visitorSubject = "Your \"$file\" \\o/ {$x}";
  v.ownerSubject = "It's ${HOME}";
  v.message = "Dear *NAME*, \"$5\" \\n {$x} \".$_POST['email'].\" it's *product* *url*\r\n"
              "*yourname* *youremail*";
  Serve(v);
  const std::string lint = "php -l '" + Script().string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(lint.c_str()), 0);

  EXPECT_EQ(Post(FormEncode({{"name", "Vera $x \"V\""}, {"email", "vera@example.org"}})),
            Page("dl2mlSuc.html"));
  const std::vector<Mail> mails = Mails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].subject, "Your \"$file\" \\o/ {$x}");
  EXPECT_EQ(mails[0].from, "\"Jo \\\"JJ\\\" $HOME \\\\ O'Neil\" <o'neil@example.com>");
  EXPECT_EQ(mails[0].body,
            "\r\n\t\t\tDear Vera $x \"V\", \"$5\" \\n {$x} \".$_POST['email'].\" it's "
            "Tool \"$1\" \\ <?php echo 'live'; ?> http://example.com/a?x=1&y=$2\r\n"
            "Jo \"JJ\" $HOME \\ O'Neil o'neil@example.com\r\n\t\t\t\r\n");
  EXPECT_EQ(mails[1].to, "o'neil@example.com");
  EXPECT_EQ(mails[1].subject, "It's ${HOME}");
  EXPECT_EQ(mails[1].body,
            "\r\n\t\t\tVera $x \"V\" has been sent the link for Tool \"$1\" \\ <?php echo 'live'; "
            "?>\r\n\t\t\tHis/her email address is vera@example.org\r\n\t\t\t\r\n");

  // The error page is included as PHP: the item name written into it must not run.
  EXPECT_EQ(Post(FormEncode({{"name", "Vera"}})), Page("dl2mlErr.html"));
}

// Both mails come from the owner, in UTF-8, the notice answerable to the visitor: as a mail
// reader reads them, for owner names and subjects plain, quoted and outside ASCII.
TEST_F(PhpSite, MailsComeFromTheOwnerInUtf8AsAMailReaderReadsThem) {
  struct Case {
    std::string ownerName, visitorSubject, ownerSubject;
  };
  const Case cases[] = {
      {"Ann Owner", "Download link inclosed", "[download] A file has been downloaded"},
      {"Zo\xC3\xAB \xC3\x93wner", "Your caf\xC3\xA9 download: a subject long enough to need "
       "more than one encoded word to carry it \xE2\x80\x94 all of it",
       "[download] caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
      {"Smith, Ann (sales) \"AS\" \\ O'Neil", "It's \"$5\"", "Got {$x}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ownerName);
    Values v = Owner();
    v.ownerName = c.ownerName;
    v.visitorSubject = c.visitorSubject;
    v.ownerSubject = c.ownerSubject;
    Serve(v);
    ForgetMails();
    ASSERT_EQ(Post(FormEncode({{"name", "Ren\xC3\xA9" "e"}, {"email", "vera@example.org"}})),
              Page("dl2mlSuc.html"));
    const auto mails = ReadMails();
    ASSERT_EQ(mails.size(), 2u);
    const auto json = [](const std::string& text) {
      std::string out = "\"";
      for (const char ch : text) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
      }
      return out + '"';
    };
    for (std::size_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(mails[k].at("from_name"), json(c.ownerName));
      EXPECT_EQ(mails[k].at("from_address"), "\"ann@example.com\"");
      EXPECT_EQ(mails[k].at("subject"), json(k == 0 ? c.visitorSubject : c.ownerSubject));
      EXPECT_EQ(mails[k].at("mime"), "\"1.0\"");
      EXPECT_EQ(mails[k].at("charset"), "\"utf-8\"");
      EXPECT_EQ(mails[k].at("encoding"), "\"8bit\"");
      EXPECT_NE(mails[k].at("body").find("Ren\xC3\xA9" "e"), std::string::npos) << mails[k].at("body");
      // The envelope sender is the owner's address too.
      EXPECT_NE(mails[k].at("sendmail").find("-fann@example.com"), std::string::npos)
          << mails[k].at("sendmail");
    }
    EXPECT_EQ(mails[0].at("reply_to"), "\"\"");
    EXPECT_EQ(mails[1].at("reply_to"), "\"vera@example.org\"");
  }
}

}  // namespace
