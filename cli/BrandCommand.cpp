// webmaster brand: writes a reseller's branded copy of a program, or shows a program's branding
// as the program itself reads it.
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
    const std::string module = ProgramFolder() + "/" + JPEG_MODULE;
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

CommandTable BrandTable() {
  return {
      .usage = "webmaster brand PROGRAM --output OUT [--title T] [--link-caption C] "
               "[--link-address U] [--banner PICTURE]\n"
               "       webmaster brand PROGRAM --show",
      .description =
          "Writes a branded copy of PROGRAM to OUT: the banner picture (a JPEG file) and the title,\n"
          "link caption and link address that the program shows. Branding PROGRAM already carries\n"
          "is replaced. Fields are written up to the last one given; those before it are empty.\n"
          "With --show, prints PROGRAM's branding as the program reads it.\n"
          "\n"
          "Examples:\n"
          "  webmaster brand textmeter --output my-textmeter --title \"My Counter\" \\\n"
          "      --link-caption \"Visit us\" --link-address https://example.com --banner banner.jpg\n"
          "  webmaster brand my-textmeter --show",
      .options =
          {
              {.shortName = 'o',
               .longName = "output",
               .valueName = "OUT",
               .description = "The branded copy to write."},
              {.longName = "title",
               .valueName = "T",
               .description = "The title of the program's window."},
              {.longName = "link-caption",
               .valueName = "C",
               .description = "The caption of the link below the banner."},
              {.longName = "link-address",
               .valueName = "U",
               .description = "The address the link opens."},
              {.longName = "banner",
               .valueName = "PICTURE",
               .description = "A JPEG picture to show as the banner."},
              {.longName = "show", .description = "Print PROGRAM's branding as JSON."},
          },
      .arguments = {{"PROGRAM", "The program file.", 1, 1}},
  };
}

int RunBrand(const ParsedArgs& args) {
  const std::string& program = args.Positionals().front();

  const char* fieldOptions[] = {"title", "link-caption", "link-address"};
  if (args.IsSet("show")) {
    for (const char* o : {"output", "banner", "title", "link-caption", "link-address"})
      if (args.IsSet(o))
        throw UsageError(std::string("--show takes no other option than PROGRAM (--") + o +
                         " given)");
    return Show(program);
  }
  if (!args.IsSet("output")) throw UsageError("missing --output OUT");
  const std::string out = args.Value("output");

  std::vector<std::optional<std::string>> fields;
  for (const char* o : fieldOptions) {
    if (!args.IsSet(o)) {
      fields.emplace_back();
      continue;
    }
    std::string value = args.Value(o);
    // The trailer is read back as lines: a line break or NUL would cut the field.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      throw UsageError(std::string("--") + o + " must not contain a line break or a NUL character");
    fields.push_back(std::move(value));
  }

  std::string image = fileio::ReadFile(program);
  if (SameFile(program, out))
    throw UsageError(out + ": is the program itself; the program is never changed");

  RemoveBranding(image);
  if (args.IsSet("banner")) {
    const std::string pictureFile = args.Value("banner");
    const std::string picture = fileio::ReadFile(pictureFile);
    CheckJpeg(pictureFile, picture);
    runtime::AppendSection(kBannerSection, runtime::ScrambleText(picture), image);
  }
  image += runtime::MakeTrailer(fields);
  fileio::WriteAtomically(out, image, true);
  return 0;
}

}  // namespace cli
