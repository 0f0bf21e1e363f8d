// The generated site served by PHP's own web server, the form posted as a browser posts it, and
// every mail the script sends caught by a sendmail stand-in that files it.
#include "PhpSite.h"

#include <ctime>

namespace {

using namespace phpsite;

// A complete valid post returns the success page and exactly two caught mails. They come in the
// order the script sent them, so index 0 is the visitor's mail and index 1 the owner's notice.
TEST_F(PhpSite, BothFieldsMailTheLinkAndTheNoticeAndShowTheSuccessPage) {
  Serve(Owner());
  // The B1 value, with its padding blanks, is what the form's submit button adds; the script has
  // to accept the post with it present.
  const std::string page = Post(FormEncode({{"name", "Vera Visitor"},
                                            {"email", "vera@example.org"},
                                            {"B1", "    Submit    "}}));
  EXPECT_EQ(page, Page("dl2mlSuc.html"));
  const std::vector<Mail> mails = Mails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].to, "vera@example.org");
  EXPECT_EQ(mails[0].subject, "Download link inclosed");
  EXPECT_EQ(mails[0].from, "Ann Owner <ann@example.com>");
  // The whole body is compared, so the template's CR LF breaks and its tab-indented first and last
  // lines must stay byte for byte; the owner's name and address end the message.
  EXPECT_EQ(mails[0].body,
            "\r\n\t\t\tHello Vera Visitor,\r\n\r\n"
            "Thank you for your interest in Quillstack, download it from here\r\n"
            "http://www.example.com/quillstack.zip. If you have any problems just reply to this "
            "email.\r\n\r\nHave a great day,\r\nAnn Owner\r\nann@example.com\r\n\t\t\t\r\n");
  EXPECT_EQ(mails[1].to, "ann@example.com");
  EXPECT_EQ(mails[1].subject, "[download] A file has been downloaded");
  EXPECT_EQ(mails[1].from, "Ann Owner <ann@example.com>");
  // The notice carries the visitor's name, the item and the visitor's address, and goes to the
  // owner's own address.
  EXPECT_EQ(mails[1].body,
            "\r\n\t\t\tVera Visitor has been sent the link for Quillstack\r\n"
            "\t\t\tHis/her email address is vera@example.org\r\n\t\t\t\r\n");
}

// Each form must bring back the error page and send no mail. The cases cover absent fields, a name
// of "0" refused like an empty one, addresses holding line breaks, lists or no @, an address
// posted as an array, a name made only of control characters, and posts over 16 KB.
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
  // ForgetMails after each case drops what was caught, so a mail wrongly sent for one case cannot
  // make the next case fail or pass.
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
  // Repeat builds long names: 150 two-byte é make 300 bytes, which must come back as 100
  // characters, that is 200 bytes.
  const auto Repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  // posted is the raw name; mailed is the text both mails must show. Control characters, line
  // breaks and the Unicode separators are removed first, then the rest is cut to 100 characters.
  // In the euro case, 99 a plus the three-byte euro sign make exactly 100 characters, so the cut
  // falls after the euro and drops bcd.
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
  // In the last two cases the removal comes before the cut. 50 line breaks and 120 x leave 100 x.
  // The name that is not UTF-8 keeps its four bytes, Jos plus the high byte, then 96 x, for 100
  // bytes in all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Post(FormEncode({{"name", c.posted}, {"email", "vera@example.org"}})),
              Page("dl2mlSuc.html"));
    const std::vector<Mail> mails = Mails();
    ASSERT_EQ(mails.size(), 2u);
    // Only the greeting is compared: the body is cut at the blank line before "Thank you", since
    // the rest of the visitor's mail does not hold the name.
    EXPECT_EQ(mails[0].body.substr(0, mails[0].body.find("\r\n\r\nThank you")),
              "\r\n\t\t\tHello " + c.mailed + ",");
    // The notice holds the name once, at its start, and is compared whole.
    EXPECT_EQ(mails[1].body, "\r\n\t\t\t" + c.mailed +
                                 " has been sent the link for Quillstack\r\n"
                                 "\t\t\tHis/her email address is vera@example.org\r\n\t\t\t\r\n");
    ForgetMails();
  }

  // A post of 16 KB exactly is served; one byte more is refused (MissingOrUnsafeFields...).
  EXPECT_EQ(Post(SizedPost(16384)), Page("dl2mlSuc.html"));
  // The notice begins with exactly 100 a, so the name carried by the sized post is cut like any
  // other.
  ASSERT_EQ(Mails().size(), 2u);
  const std::string notice = Mails()[1].body;
  EXPECT_EQ(notice.substr(0, notice.find(" has been sent")), "\r\n\t\t\t" + std::string(100, 'a'));
}

// Owner values full of quotes, dollar signs, backslashes and PHP tags are written into the
// generated script. They must not break it, must not be interpreted, and must reach the mails
// exactly as typed.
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
  // php -l only parses the script, and a zero exit status means the generated PHP is valid; the
  // path is put in single quotes for the shell.
  const std::string lint = "php -l '" + Script().string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(lint.c_str()), 0);

  // The visitor's name, with a dollar sign and quotes, has to come out literally too.
  EXPECT_EQ(Post(FormEncode({{"name", "Vera $x \"V\""}, {"email", "vera@example.org"}})),
            Page("dl2mlSuc.html"));
  const std::vector<Mail> mails = Mails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].subject, "Your \"$file\" \\o/ {$x}");
  // The display name holds quotes and a backslash, so the From header puts it in double quotes and
  // escapes each quote and backslash with a backslash; the address stays bare inside angle
  // brackets.
  EXPECT_EQ(mails[0].from, "\"Jo \\\"JJ\\\" $HOME \\\\ O'Neil\" <o'neil@example.com>");
  // The placeholders are replaced whatever their letter case: *NAME* by the visitor's name,
  // *product* by the item, *url* by the file URL, and *yourname* and *youremail* by the owner's
  // name and address. The PHP-looking text around them is kept as written.
  EXPECT_EQ(mails[0].body,
            "\r\n\t\t\tDear Vera $x \"V\", \"$5\" \\n {$x} \".$_POST['email'].\" it's "
            "Tool \"$1\" \\ <?php echo 'live'; ?> http://example.com/a?x=1&y=$2\r\n"
            "Jo \"JJ\" $HOME \\ O'Neil o'neil@example.com\r\n\t\t\t\r\n");
  // The notice goes to the owner's address even with an apostrophe in it.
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
  // Each case regenerates the site and reads the mails through ReadMails, which gives every mail
  // as fields whose values are JSON strings, so expected values are wrapped in quotes.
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
    // ForgetMails after Serve leaves only the mails of the coming post.
    ForgetMails();
    // The literal is split after \xA9 because a hex escape runs on over every hex digit, and e is
    // one; written together, the e would become part of the escape.
    ASSERT_EQ(Post(FormEncode({{"name", "Ren\xC3\xA9" "e"}, {"email", "vera@example.org"}})),
              Page("dl2mlSuc.html"));
    const auto mails = ReadMails();
    ASSERT_EQ(mails.size(), 2u);
    // json only adds quotes and escapes quotes and backslashes, which is enough here because no
    // case holds a control character. Bytes beyond ASCII pass unchanged, so the fields are
    // expected as raw UTF-8.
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
      // Each mail must give the owner's name and address back exactly as set, whatever quoting or
      // encoding the header needed, together with MIME 1.0, UTF-8 and 8-bit transfer encoding.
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
    // Only the owner's notice has a Reply-To, and it is the visitor's address; the visitor's own
    // mail has none.
    EXPECT_EQ(mails[0].at("reply_to"), "\"\"");
    EXPECT_EQ(mails[1].at("reply_to"), "\"vera@example.org\"");
  }
}

// ---- the options page

std::string Field(const std::string& body, const std::string& start, const std::string& stop) {
  // Field returns the text after the first occurrence of start, up to the first character that is
  // any one of stop, or empty when start is absent. When no stop character follows, npos minus
  // from takes the rest of body. For example, Field("x?d=12.ab ", "?d=", ". ") gives "12".
  const std::size_t at = body.find(start);
  if (at == std::string::npos) return {};
  const std::size_t from = at + start.size();
  return body.substr(from, body.find_first_of(stop, from) - from);
}

// A person fills the form in and sends it seconds later; robots fill every field, post at once,
// post old or made-up stamps.
TEST_F(PhpSite, RobotsAreKeptOutAndPeopleGetThrough) {
  Serve(ProtectedOwner());
  // The page asks the script for the stamp; it is signed, and never cached.
  const Answer stamp = Send("GET", "/dl2eml.php?stamp");
  EXPECT_EQ(stamp.status, 200);
  EXPECT_EQ(stamp.Header("Cache-Control"), "no-store");
  EXPECT_TRUE(stamp.Header("Content-Type").starts_with("text/javascript")) << stamp.head;
  // The stamp script sets a form field with f[i].value='...'; the value between the quotes is the
  // stamp, a Unix time and a signature joined by a dot.
  const std::string fresh = Field(stamp.body, "f[i].value='", "'");
  const std::string time = fresh.substr(0, fresh.find('.'));
  // Sign must reproduce the signature over "stamp|" and the time, so a stamp vouches only for its
  // own time.
  EXPECT_EQ(fresh, time + "." + Sign("stamp|" + time));
  // The stamp's time is the moment of the request, within 2 s of the test's clock.
  EXPECT_LE(std::labs(std::atol(time.c_str()) - std::time(nullptr)), 2);

  // Going by the labels, Stamp(n) is a stamp n seconds old: 10 s and 86390 s pass, the fresh stamp
  // is too quick, and 86401 s is past the day of 86400 s. A changed time, an invented signature or
  // a time that is no number all fail the signature. A filled hidden field gets 403 even when
  // posted as an array.
  const struct {
    const char* what;
    std::string extra;
    int status;
    const char* says;
  } cases[] = {
      {"a person, 10 s after the page", "&dl_url=&dl_stamp=" + Stamp(10), 200, "Congratulations"},
      {"a person, almost a day after", "&dl_stamp=" + Stamp(86390), 200, "Congratulations"},
      {"the hidden field filled", "&dl_url=http%3A%2F%2Fspam.example&dl_stamp=" + Stamp(10), 403,
       "could not be sent"},
      {"the hidden field as an array", "&dl_url[]=x&dl_stamp=" + Stamp(10), 403,
       "could not be sent"},
      {"no stamp", "", 403, "reload the page"},
      {"sent at once", "&dl_stamp=" + fresh, 403, "too quickly"},
      {"older than a day", "&dl_stamp=" + Stamp(86401), 403, "older than a day"},
      {"a made-up stamp", "&dl_stamp=" + time + "." + std::string(64, 'a'), 403,
       "reload the page"},
      {"a signed stamp with another time", "&dl_stamp=" + std::to_string(std::atol(time.c_str()) - 60) +
       fresh.substr(fresh.find('.')), 403, "reload the page"},
      {"a stamp that is no number", "&dl_stamp=x." + Sign("stamp|x"), 403, "reload the page"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetMails();
    // Every case posts its own address, so no address is counted twice across the cases.
    const std::string address = "v" + std::to_string(++n) + "@example.org";
    const Answer a = Send("POST", "/dl2eml.php",
                          FormEncode({{"name", "Vera"}, {"email", address}}) + c.extra);
    EXPECT_EQ(a.status, c.status) << a.body;
    EXPECT_NE(a.body.find(c.says), std::string::npos) << a.body;
    // Only accepted posts send the usual two mails.
    EXPECT_EQ(Mails().size(), c.status == 200 ? 2u : 0u);
  }
  // Missing fields still show the error page, which carries the robot fields too.
  EXPECT_EQ(Post(FormEncode({{"name", "Vera"}}) + "&dl_stamp=" + Stamp(10)), Page("dl2mlErr.html"));
  EXPECT_NE(Page("dl2mlErr.html").find("<script src=\"dl2eml.php?stamp\"></script>"),
            std::string::npos);
}

// At most five requests an hour from one client IP, and five for one visitor address from any
// number of IPs; refusals mail nothing. The counts are kept where no one can fetch them.
TEST_F(PhpSite, TheSixthRequestInAnHourIsRefusedPerIpAndPerAddress) {
  Serve(ProtectedOwner());
  // send returns just the status of a stamped post made from the given client IP.
  const auto send = [&](const std::string& address, const char* ip) {
    return Send("POST", "/dl2eml.php",
                FormEncode({{"name", "Vera"}, {"email", address}, {"dl_stamp", Stamp(10)}}), ip)
        .status;
  };
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(send("ip" + std::to_string(k) + "@example.org", "127.0.0.1"), 200) << k;
  EXPECT_EQ(send("ip6@example.org", "127.0.0.1"), 429);
  // The same address from another IP passes, so that refusal counted the IP, not the address.
  EXPECT_EQ(send("ip6@example.org", "127.0.0.2"), 200);  // another client

  for (int k = 3; k <= 7; ++k) {
    const std::string ip = "127.0.0." + std::to_string(k);
    EXPECT_EQ(send("Same@Example.org", ip.c_str()), 200) << ip;
  }
  EXPECT_EQ(send("same@example.org", "127.0.0.8"), 429);  // the address in any letter case
  // The accepted posts are five, one and five, eleven in all, with two mails each.
  EXPECT_EQ(Mails().size(), 2u * 11);

  // The file holds keyed counts, not the addresses; asked for, it shows nothing.
  const std::string counts = filetest::Read(Site("dl2eml-limits.php"));
  EXPECT_TRUE(counts.starts_with("<?php exit; ?>\n")) << counts;
  EXPECT_EQ(counts.find("example.org"), std::string::npos);
  EXPECT_EQ(counts.find("127.0.0"), std::string::npos);
  // Fetching the limits file or the secret file through the server gives an empty body.
  for (const char* file : {"/dl2eml-limits.php", "/dl2eml-secret.php"}) {
    SCOPED_TRACE(file);
    const Answer a = Send("GET", file);
    EXPECT_EQ(a.body, "");
  }
}

// The mail holds SCRIPT?d=TOKEN; the script sends the visitor on to the file until the link
// expires, and refuses links it did not sign.
TEST_F(PhpSite, ExpiringLinksLeadToTheFileUntilTheyExpire) {
  Values v = Owner();
  v.options.expiringLinks = true;
  // Links expire five hours after the mail is sent.
  v.options.expireHours = 5;
  Serve(v);
  ASSERT_EQ(Post(FormEncode({{"name", "Vera"}, {"email", "vera@example.org"}})),
            Page("dl2mlSuc.html"));
  const std::vector<Mail> mails = Mails();
  ASSERT_EQ(mails.size(), 2u);
  // The visitor's mail must not show the file's URL, only the signed script link.
  EXPECT_EQ(mails[0].body.find("quillstack.zip"), std::string::npos) << mails[0].body;
  // Cutting at the first dot, blank or line break gives only the part before the token's dot,
  // which is enough to show that a token is there.
  const std::string token = Field(mails[0].body, "http://www.example.com/dl2eml.php?d=", ". \r\n");
  ASSERT_FALSE(token.empty()) << mails[0].body;
  // ". If you have any problems" follows the link in the message: the token holds one dot.
  const std::string link = Field(mails[0].body, "http://www.example.com/dl2eml.php?d=", " \r\n");
  // The link runs up to the blank after it and so ends with the sentence's full stop. Dropping the
  // last character leaves the whole token, so "123.sig." becomes "123.sig".
  const std::string full = link.substr(0, link.size() - 1);
  const std::string expiry = full.substr(0, full.find('.'));
  // The token's time is its expiry, 5 × 3600 = 18000 s from now, give or take 5 s.
  EXPECT_LE(std::labs(std::atol(expiry.c_str()) - (std::time(nullptr) + 5 * 3600)), 5);

  // A valid token answers with a 302 redirect to the file URL.
  const Answer valid = Send("GET", "/dl2eml.php?d=" + full);
  EXPECT_EQ(valid.status, 302);
  EXPECT_EQ(valid.Header("Location"), "http://www.example.com/quillstack.zip");

  // file is the tail of the signed text. The test signs "d|", the time and this tail, so one
  // signature binds the time and the file URL together.
  const std::string file = "|http://www.example.com/quillstack.zip";
  // past is one second ago and correctly signed, so only its age is wrong and it gets 410. later
  // keeps the true signature under a time an hour on, and gets 403.
  const std::string past = std::to_string(std::time(nullptr) - 1);
  const std::string later = std::to_string(std::atol(expiry.c_str()) + 3600);
  const struct {
    const char* what;
    std::string token;
    int status;
  } refused[] = {
      {"expired", past + "." + Sign("d|" + past + file), 410},
      {"its time made later", later + full.substr(full.find('.')), 403},
      {"made up", expiry + "." + std::string(64, '0'), 403},
      {"signed for another file", expiry + "." + Sign("d|" + expiry + "|http://evil.example/x"), 403},
      {"no time", "." + Sign("d|" + file), 403},
      {"empty", "", 403},
  };
  // Every refusal, 410 or 403, shows a page mentioning "expired" and sends no redirect.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const Answer a = Send("GET", "/dl2eml.php?d=" + c.token);
    EXPECT_EQ(a.status, c.status);
    EXPECT_NE(a.body.find("expired"), std::string::npos) << a.body;
    EXPECT_EQ(a.Header("Location"), "");
  }
}

// The first mail only asks the visitor to confirm; the confirmation sends the link and the
// owner's notice, once.
TEST_F(PhpSite, DoubleOptInSendsTheLinkOnlyOnceConfirmed) {
  Values v = Owner();
  v.options.doubleOptIn = true;
  // The item has a character beyond ASCII, to check that the confirmation subject arrives in
  // UTF-8.
  v.item = "Caf\xC3\xA9 Kit";
  Serve(v);
  const Answer asked =
      Send("POST", "/dl2eml.php", FormEncode({{"name", "Vera"}, {"email", "vera@example.org"}}));
  EXPECT_EQ(asked.status, 200);
  EXPECT_NE(asked.body.find("confirm your request has been sent to vera@example.org"),
            std::string::npos)
      << asked.body;
  // At first only the confirmation request is sent: one mail, and none to the owner.
  const auto first = ReadMails();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].at("from_address"), "\"ann@example.com\"");
  EXPECT_EQ(first[0].at("subject"), "\"Please confirm your download of Caf\xC3\xA9 Kit\"");
  EXPECT_EQ(first[0].at("charset"), "\"utf-8\"");
  const std::string body = first[0].at("body");
  // The body is a JSON string, so the line break after the link appears as a backslash escape; the
  // token ends at that backslash or at a blank.
  const std::string token = Field(body, "http://www.example.com/dl2eml.php?c=", "\\ ");
  ASSERT_FALSE(token.empty()) << body;
  ForgetMails();

  // Following the link gives the success page and the two mails a plain post would send.
  EXPECT_EQ(Send("GET", "/dl2eml.php?c=" + token).body, Page("dl2mlSuc.html"));
  const std::vector<Mail> sent = Mails();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].to, "vera@example.org");
  EXPECT_NE(sent[0].body.find("Hello Vera,"), std::string::npos);
  EXPECT_EQ(sent[1].to, "ann@example.com");
  ForgetMails();

  const std::string payload = token.substr(0, token.find('.'));
  // encode writes base64url without padding. Each three bytes become four characters, and a last
  // group of one or two bytes gives two or three; for "ab", the 16 bits give three characters.
  const auto encode = [](const std::string& text) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
      const auto byte = [&](std::size_t k) {
        return k < text.size() ? static_cast<unsigned>(static_cast<unsigned char>(text[k])) : 0u;
      };
      const unsigned n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
      out += digits[n >> 18 & 63];
      out += digits[n >> 12 & 63];
      if (i + 1 < text.size()) out += digits[n >> 6 & 63];
      if (i + 2 < text.size()) out += digits[n & 63];
    }
    return out;
  };
  // The test builds confirmation payloads as a time, the address and the name on separate lines.
  // other names a different address at the present time.
  const std::string other = encode(std::to_string(std::time(nullptr)) + "\nmany@example.net\nX");
  // old is 86401 s back, one second beyond a day, and is correctly signed.
  const std::string old = encode(std::to_string(std::time(nullptr) - 86401) + "\nvera@example.org\nVera");
  const struct {
    const char* what;
    std::string token;
    int status;
    const char* says;
  } refused[] = {
      {"used again", token, 410, "used already"},
      {"another address under the first signature", other + token.substr(token.find('.')), 403,
       "not valid"},
      {"made up", other + "." + std::string(64, 'f'), 403, "not valid"},
      {"older than a day", old + "." + Sign("c|" + old), 410, "expired"},
      {"signed nonsense", "abc." + Sign("c|abc"), 410, "expired"},
  };
  // No refusal sends a mail, the replayed token included.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const Answer a = Send("GET", "/dl2eml.php?c=" + c.token);
    EXPECT_EQ(a.status, c.status);
    EXPECT_NE(a.body.find(c.says), std::string::npos) << a.body;
    EXPECT_TRUE(Mails().empty());
  }
  (void)payload;
}

// Each request sent is a CSV line of time, name, address and IP in a file nobody can fetch,
// and the form says so.
TEST_F(PhpSite, TheRequestLogKeepsTimeNameAddressAndIp) {
  Values v = Owner();
  v.options.requestLog = true;
  Serve(v);
  // With the option on, the form page carries the consent line.
  EXPECT_NE(Page("dl2mlErr.html").find(mailform::kConsentLine), std::string::npos);
  // The first name tests CSV quoting of inner quotes, the second a name starting with =. Each is
  // posted from its own IP, so the IP column can be told apart.
  for (const auto& [name, ip] : {std::pair{"Vera \"V\" Visitor", "127.0.0.1"},
                                 std::pair{"=HYPERLINK(1)", "127.0.0.9"}})
    EXPECT_EQ(Send("POST", "/dl2eml.php",
                   FormEncode({{"name", name}, {"email", "vera@example.org"}}), ip)
                  .status,
              200);
  // A refused post adds no line, so the count below stays at four.
  Post(FormEncode({{"name", "Vera"}}));  // refused: not logged
  const std::string log = filetest::Read(Site("dl2eml-log.php"));
  // Splits the log at CR LF; any text after the last CR LF is dropped.
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> out;
    for (std::size_t from = 0, end; (end = log.find("\r\n", from)) != std::string::npos; from = end + 2)
      out.push_back(log.substr(from, end - from));
    return out;
  }();
  // The lines are the exit line, the header, and one line per accepted post.
  ASSERT_EQ(lines.size(), 4u) << log;
  EXPECT_EQ(lines[0], "<?php exit; ?>");
  // Only the owner may read and write the file, mode 0600.
  EXPECT_EQ(fs::status(Site("dl2eml-log.php")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(lines[1], "time,name,address,ip");
  // Each entry starts with a quoted UTC time of the form YYYY-MM-DDTHH:MM:SSZ, 20 characters.
  // substr(1, 20) skips the opening quote, and the rest of the line starts at 22, past the closing
  // quote.
  const std::string stamp = lines[2].substr(1, 20);
  EXPECT_EQ(stamp.size(), 20u);
  EXPECT_EQ(stamp[10], 'T');
  EXPECT_EQ(stamp.back(), 'Z');
  // Inner quotes are doubled inside the quoted field.
  EXPECT_EQ(lines[2].substr(22), ",\"Vera \"\"V\"\" Visitor\",\"vera@example.org\",\"127.0.0.1\"");
  // A name starting with = is logged with an apostrophe before it.
  EXPECT_EQ(lines[3].substr(22), ",\"'=HYPERLINK(1)\",\"vera@example.org\",\"127.0.0.9\"");
  EXPECT_EQ(Send("GET", "/dl2eml-log.php").body, "");

  // Without the option there is no log, and the form has no consent line.
  Serve(Owner());
  // The log from the first half is removed, so the check sees only what this post writes.
  fs::remove(Site("dl2eml-log.php"));
  Post(FormEncode({{"name", "Vera"}, {"email", "vera@example.org"}}));
  EXPECT_FALSE(fs::exists(Site("dl2eml-log.php")));
  EXPECT_EQ(Page("dl2mlErr.html").find(mailform::kConsentLine), std::string::npos);
}

// Every mix of the options, with owner values that need escaping, is a script PHP accepts.
TEST_F(PhpSite, EveryMixOfTheOptionsIsValidPhp) {
  // The four options are the four bits of mix, so 0 to 15 covers every combination. scriptUrl,
  // which holds an apostrophe to escape, is set only when expiring links are on.
  for (int mix = 0; mix < 16; ++mix) {
    Values v = Owner();
    v.item = "Tool \"$1\" \\ '<?php ?>'";
    v.fileUrl = "http://example.com/a?x='1'&y=$2";
    v.ownerName = "O'Neil \"$x\"";
    v.options.keepRobotsOut = mix & 1;
    v.options.expiringLinks = mix & 2;
    v.options.doubleOptIn = mix & 4;
    v.options.requestLog = mix & 8;
    v.options.scriptUrl = mix & 2 ? "http://example.com/it's.php?a=1" : "";
    SCOPED_TRACE(mix);
    // GenerateFiles writes the script in place without serving it, which is all the lint needs.
    mailform::GenerateFiles(Script().string(), v);
    const std::string lint = "php -l '" + Script().string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(lint.c_str()), 0);
  }
}

}  // namespace
