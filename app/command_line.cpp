#include "command_line.h"

#include "option_usage.h"

namespace {

// The options of wire-viewer, in the order of the usage text. Any other argument is a file
// name; "-" alone names a file too.
struct ViewerOption {
  const char* names[2];  // the short and long spellings; nullptr where there is one
  const char* left;      // as the usage text lists it
  const char* help;
  enum class Does { help, version, endOptions, volume } does;
};

const ViewerOption kOptions[] = {
    {{"-h", "--help"}, "-h, --help", "show this text and exit", ViewerOption::Does::help},
    {{"--version", nullptr}, "--version", "show the version and exit", ViewerOption::Does::version},
    {{"--volume", nullptr}, "--volume FILE",
     "a NIfTI volume (.nii, .nii.gz) drawn as slices under the curves, in scanner space: given once, under every "
     "viewer; given once per viewer, under each in grid order (keys: Z, Y, X show the axial, coronal and sagittal "
     "slices; [ and ] move the one last chosen)",
     ViewerOption::Does::volume},
    {{"--", nullptr}, "--", "every later argument is a file name", ViewerOption::Does::endOptions},
};

constexpr int kHelpColumn = 19;

const ViewerOption* optionNamed(const QString& argument) {
  for (const ViewerOption& option : kOptions)
    for (const char* name : option.names)
      if (name != nullptr && argument == QLatin1String(name)) return &option;
  return nullptr;
}

}  // namespace

ViewerArguments parseViewerArguments(const QStringList& arguments) {
  ViewerArguments parsed;
  bool optionsEnded = false;
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
      parsed.files << argument;
      parsed.fileArguments << i;
      continue;
    }
    // --volume=FILE: the file after the "=" (main takes its bytes from the argument).
    if (argument.startsWith(QLatin1String("--volume="))) {
      if (argument.size() == 9) {
        parsed.outcome = ViewerArguments::Outcome::error;
        parsed.message = QStringLiteral("--volume wants a file name; try 'wire-viewer --help'");
        return parsed;
      }
      parsed.volumeArguments << i;
      continue;
    }
    const ViewerOption* option = optionNamed(argument);
    if (option == nullptr) {
      parsed.outcome = ViewerArguments::Outcome::error;
      parsed.message = QStringLiteral("unknown option '%1'; try 'wire-viewer --help'").arg(argument);
      return parsed;
    }
    switch (option->does) {
      case ViewerOption::Does::endOptions:
        optionsEnded = true;
        break;
      case ViewerOption::Does::help:
        parsed.outcome = ViewerArguments::Outcome::help;
        return parsed;
      case ViewerOption::Does::version:
        parsed.outcome = ViewerArguments::Outcome::version;
        return parsed;
      case ViewerOption::Does::volume:
        if (++i >= arguments.size() || arguments[i].isEmpty()) {
          parsed.outcome = ViewerArguments::Outcome::error;
          parsed.message = QStringLiteral("--volume wants a file name; try 'wire-viewer --help'");
          return parsed;
        }
        parsed.volumeArguments << i;
        break;
    }
  }
  return parsed;
}

QString viewerUsage() {
  QString text = QStringLiteral(
      "Usage: wire-viewer [OPTIONS] [FILE...]\n"
      "Shows curve files as smooth 3D wires in a grid of viewers, two per row.\n"
      "\n"
      "  no FILE          an empty window; open files from its File menu or drop them on it\n"
      "  one curve file   one viewer, as File > Load Wire shows it\n"
      "  one group file   (.grp) one viewer per curve file it names, cameras coupled,\n"
      "                   as File > Load Curve Group... shows it\n"
      "  several files    one viewer per file in the given order, cameras coupled\n"
      "\n"
      "Options:\n");
  for (const ViewerOption& option : kOptions)
    text += usageEntry(QString::fromLatin1(option.left), QString::fromLatin1(option.help), kHelpColumn);
  return text + QStringLiteral(
                    "\n"
                    "The viewer needs an X display; without one, run it under a virtual X server, from the\n"
                    "source folder:\n"
                    "  xvfb-run -a bash scripts/run.sh FILE...\n");
}

QString viewerVersion() { return QStringLiteral("wire-viewer " WIREVIEWER_VERSION "\n"); }
