// webmaster brand: writes a reseller's branded copy of a program, or shows a program's branding
// as the program itself reads it.
#include <QCoreApplication>

#include <dlfcn.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "Branding.h"
#include "Cli.h"
#include "ExeMod.h"

namespace cli {

namespace {

constexpr std::string_view kBannerSection = "JPG2";

// Refuses a JPEG banner the programs could not show, decoding it as they do.
void CheckJpeg(const std::string& file, const std::string& bytes) {
  using Decodes = int (*)(const char*, std::size_t, char*, std::size_t);
  static Decodes decodes = nullptr;
  if (!decodes) {
    const std::string module =
        QCoreApplication::applicationDirPath().toStdString() + "/" + JPEG_MODULE;
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) decodes = reinterpret_cast<Decodes>(dlsym(handle, "WebmasterDecodesAsJpeg"));
    if (!decodes) {
      const char* why = dlerror();
      throw Failure(file + ": cannot check the picture without " + module + " (" +
                    (why ? why : "no entry point") + ")");
    }
  }
  char reason[256] = "";
  if (!decodes(bytes.data(), bytes.size(), reason, sizeof reason))
    throw Failure(file + ": not a JPEG picture (" + reason + ")");
}

// Takes away what an earlier branding added: the trailer, only where the tail really is one in
// the written format, and the banner section, only where both of its markers are found.
void RemoveBranding(std::string& image) {
  for (;;) {
    const std::size_t before = image.size();
    image.resize(image.size() - runtime::WrittenTrailerLength(image));
    // A banner installed by a program into its own file lies behind the trailer.
    runtime::DeleteSection(kBannerSection, image);
    if (image.size() == before) return;
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string JsonField(const std::optional<std::string>& field) {
  return field ? JsonString(*field) : std::string("null");
}

int Show(const std::string& program) {
  // Read first, so that a missing or unreadable file is reported rather than shown unbranded.
  const std::string image = fileio::ReadFile(program);
  const runtime::BrandingFields fields =
      runtime::FieldsOf(runtime::ReadBrandingTrailer(program));
  const std::size_t banner = runtime::SectionOf(image, kBannerSection).size();
  Print("{\"title\":" + JsonField(fields.title) + ",\"linkCaption\":" +
        JsonField(fields.linkCaption) + ",\"linkAddress\":" + JsonField(fields.linkAddress) +
        ",\"bannerBytes\":" + std::to_string(banner) + "}\n");
  return 0;
}

}  // namespace

int RunBrand(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Writes a branded copy of PROGRAM to OUT: the banner picture (a JPEG file) and the title,\n"
      "link caption and link address that the program shows. Branding PROGRAM already carries\n"
      "is replaced. Fields are written up to the last one given; those before it are empty.\n"
      "With --show, prints PROGRAM's branding as the program reads it.\n"
      "\n"
      "Examples:\n"
      "  webmaster brand textmeter --output my-textmeter --title \"My Counter\" \\\n"
      "      --link-caption \"Visit us\" --link-address https://example.com --banner banner.jpg\n"
      "  webmaster brand my-textmeter --show"));
  const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                  QStringLiteral("The branded copy to write."),
                                  QStringLiteral("OUT"));
  const QCommandLineOption title(QStringLiteral("title"),
                                 QStringLiteral("The title of the program's window."),
                                 QStringLiteral("T"));
  const QCommandLineOption caption(QStringLiteral("link-caption"),
                                   QStringLiteral("The caption of the link below the banner."),
                                   QStringLiteral("C"));
  const QCommandLineOption address(QStringLiteral("link-address"),
                                   QStringLiteral("The address the link opens."),
                                   QStringLiteral("U"));
  const QCommandLineOption banner(QStringLiteral("banner"),
                                  QStringLiteral("A JPEG picture to show as the banner."),
                                  QStringLiteral("PICTURE"));
  const QCommandLineOption show(QStringLiteral("show"),
                                QStringLiteral("Print PROGRAM's branding as JSON."));
  parser.addOptions({output, title, caption, address, banner, show});
  parser.addPositionalArgument(QStringLiteral("PROGRAM"), QStringLiteral("The program file."));
  if (!ParseCommand(parser,
                    QStringLiteral("webmaster brand PROGRAM --output OUT [--title T] "
                                   "[--link-caption C] [--link-address U] [--banner PICTURE]\n"
                                   "       webmaster brand PROGRAM --show"),
                    args, 1, 1))
    return 0;
  const std::string program = Local(parser.positionalArguments().first());

  const QCommandLineOption* fieldOptions[] = {&title, &caption, &address};
  if (parser.isSet(show)) {
    for (const QCommandLineOption* o : {&output, &banner, &title, &caption, &address})
      if (parser.isSet(*o))
        throw UsageError("--show takes no other option than PROGRAM (--" +
                         Local(o->names().last()) + " given)");
    return Show(program);
  }
  if (!parser.isSet(output)) throw UsageError("missing --output OUT");
  const std::string out = Local(parser.value(output));

  std::vector<std::optional<std::string>> fields;
  for (const QCommandLineOption* o : fieldOptions) {
    if (!parser.isSet(*o)) {
      fields.emplace_back();
      continue;
    }
    std::string value = Local(parser.value(*o));
    // The trailer is read back as lines: a line break or NUL would cut the field.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      throw UsageError("--" + Local(o->names().first()) +
                       " must not contain a line break or a NUL character");
    fields.push_back(std::move(value));
  }

  std::string image = fileio::ReadFile(program);
  if (SameFile(program, out))
    throw UsageError(out + ": is the program itself; the program is never changed");

  RemoveBranding(image);
  if (parser.isSet(banner)) {
    const std::string pictureFile = Local(parser.value(banner));
    const std::string picture = fileio::ReadFile(pictureFile);
    CheckJpeg(pictureFile, picture);
    runtime::AppendSection(kBannerSection, runtime::ScrambleText(picture), image);
  }
  image += runtime::MakeTrailer(fields);
  fileio::WriteAtomically(out, image, true);
  return 0;
}

}  // namespace cli
