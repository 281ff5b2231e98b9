/*
 * Turns the arguments of wire-viewer into a ViewerArguments, and writes the usage and version
 * texts. parseViewerArguments walks the list once and tries each argument as a file name, as one
 * of the two --volume forms with an equals sign, as a slice option, and last as a row of kOptions.
 * The first error, --help or --version ends the walk, so the outcome is that of whichever comes
 * first, and what was parsed before it stays in the result. The usage text is built from the same
 * tables that the parser looks options up in.
 */
#include "command_line.h"

#include <iterator>

#include "option_usage.h"
#include "slice_options.h"

namespace {

// The options of wire-viewer, in the order of the usage text. Any other argument is a file
// name; "-" alone names a file too.
struct ViewerOption {
  const char* names[2];  // the short and long spellings; nullptr where there is one
  const char* left;      // as the usage text lists it
  const char* help;
  // Rows marked volume or volumeIndex take the next argument as their value; the others stand
  // alone.
  enum class Does { help, version, endOptions, volume, volumeIndex } does;
};

const ViewerOption kOptions[] = {
    {{"-h", "--help"}, "-h, --help", "show this text and exit", ViewerOption::Does::help},
    {{"--version", nullptr}, "--version", "show the version and exit", ViewerOption::Does::version},
    {{"--volume", nullptr}, "--volume FILE",
     "a NIfTI volume (.nii, .nii.gz) drawn as slices under the curves, in scanner space: given once, under every "
     "viewer; given once per viewer, under each in grid order (keys: Z, Y, X show the axial, coronal and sagittal "
     "slices; [ and ] move the one last chosen)",
     ViewerOption::Does::volume},
    {{"--volume-index", nullptr}, "--volume-index N", kVolumeIndexHelp, ViewerOption::Does::volumeIndex},
    {{"--", nullptr}, "--", "every later argument is a file name", ViewerOption::Does::endOptions},
};

// The row of --volume: the slices' options are listed after it.
constexpr std::size_t kVolumeRow = 2;

// Passed for the rows of kOptions and for the slice options alike, so that both lists line up.
constexpr int kHelpColumn = 19;

// Only a whole spelling matches, so "--help=x" finds no row here. The result points into kOptions,
// or is nullptr for an unknown name.
const ViewerOption* optionNamed(const QString& argument) {
  for (const ViewerOption& option : kOptions)
    for (const char* name : option.names)
      if (name != nullptr && argument == QLatin1String(name)) return &option;
  return nullptr;
}

// --NAME VALUE or --NAME=VALUE of a slice option at `i` (moved past its value): applied to
// `parsed`, or false with its message. `seen` counts the options given, row by row.
bool sliceOption(const QStringList& arguments, int& i, ViewerArguments& parsed, int (&seen)[std::size(kSliceOptions)],
                 bool& matched) {
  // This reference stays on the option itself when i moves on to the value below. For "--slice=z"
  // the equals sign is at 7, so the name is the 5 characters from 2, "slice"; without one, the
  // length -1 takes all the rest.
  const QString& argument = arguments[i];
  const int equals = argument.indexOf(QLatin1Char('='));
  const SliceOption* option = argument.startsWith(QLatin1String("--"))
                                  ? sliceOptionNamed(argument.mid(2, equals < 0 ? -1 : equals - 2))
                                  : nullptr;
  matched = option != nullptr;
  // An argument that is no slice option is not an error here: true with `matched` false tells the
  // caller to look further.
  if (!matched) return true;
  const auto row = static_cast<std::size_t>(option - kSliceOptions);
  QString message;
  // Only options that may not repeat are counted. The count comes before the value is looked at,
  // so a second use is reported as such even when its value is absent.
  if (!option->repeats && ++seen[row] > 1) {
    message = QStringLiteral("--%1 given more than once").arg(QLatin1String(option->name));
  } else if (equals < 0 && i + 1 >= arguments.size()) {
    message = QStringLiteral("--%1 wants %2").arg(QLatin1String(option->name), QLatin1String(option->value));
  } else if (option->apply(equals < 0 ? arguments[++i] : argument.mid(equals + 1), parsed.slices, message)) {
    return true;
  }
  // A repeated option, one without its value and a value that apply refuses all end here, each
  // with its own message.
  parsed.outcome = ViewerArguments::Outcome::error;
  parsed.message = message + QStringLiteral("; try 'wire-viewer --help'");
  return false;
}

// The value of --volume-index into `parsed`, or false with its message; given once.
bool volumeIndexOption(const QString& value, ViewerArguments& parsed) {
  QString message;
  // A second --volume-index is refused even with the same number, and in either spelling, since
  // both come through here. The flag is set only after the value parsed.
  if (parsed.volumeIndexGiven) {
    message = QStringLiteral("--volume-index given more than once");
  } else if (parseVolumeIndex(value, parsed.volumeIndex, message)) {
    parsed.volumeIndexGiven = true;
    return true;
  }
  parsed.outcome = ViewerArguments::Outcome::error;
  parsed.message = message + QStringLiteral("; try 'wire-viewer --help'");
  return false;
}

}  // namespace

ViewerArguments parseViewerArguments(const QStringList& arguments) {
  ViewerArguments parsed;
  bool optionsEnded = false;
  int seen[std::size(kSliceOptions)] = {};
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // After "--" even an argument that starts with a dash is a file name. The index goes into
    // fileArguments alongside, so the two lists stay parallel.
    if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
      parsed.files << argument;
      parsed.fileArguments << i;
      continue;
    }
    // --volume=FILE: the file after the "=" (main takes its bytes from the argument).
    if (argument.startsWith(QLatin1String("--volume="))) {
      // "--volume=" is 9 characters long, so an argument of just that size names no file.
      if (argument.size() == 9) {
        parsed.outcome = ViewerArguments::Outcome::error;
        parsed.message = QStringLiteral("--volume wants a file name; try 'wire-viewer --help'");
        return parsed;
      }
      // Here the index is that of the whole "--volume=FILE" argument, while the two-argument form
      // below stores the index of the file name alone. Whoever reads volumeArguments has to tell
      // the two apart.
      parsed.volumeArguments << i;
      continue;
    }
    if (argument.startsWith(QLatin1String("--volume-index="))) {
      // "--volume-index=" is 15 characters long; the value is what follows it.
      if (!volumeIndexOption(argument.mid(15), parsed)) return parsed;
      continue;
    }
    bool slice = false;
    // False means the outcome and message are already set. When a slice option took its value from
    // the next argument, i has moved past it.
    if (!sliceOption(arguments, i, parsed, seen, slice)) return parsed;
    if (slice) continue;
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
        // Whatever follows is taken as the file name, even if it starts with a dash. An empty name
        // is refused, as it is after "--volume=".
        if (++i >= arguments.size() || arguments[i].isEmpty()) {
          parsed.outcome = ViewerArguments::Outcome::error;
          parsed.message = QStringLiteral("--volume wants a file name; try 'wire-viewer --help'");
          return parsed;
        }
        parsed.volumeArguments << i;
        break;
      case ViewerOption::Does::volumeIndex:
        // Only the presence of a value is checked here; volumeIndexOption judges the value itself.
        if (++i >= arguments.size()) {
          parsed.outcome = ViewerArguments::Outcome::error;
          parsed.message = QStringLiteral("--volume-index wants N; try 'wire-viewer --help'");
          return parsed;
        }
        if (!volumeIndexOption(arguments[i], parsed)) return parsed;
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
  for (std::size_t row = 0; row < std::size(kOptions); ++row) {
    const ViewerOption& option = kOptions[row];
    text += usageEntry(QString::fromLatin1(option.left), QString::fromLatin1(option.help), kHelpColumn);
    // kVolumeRow is a fixed index into kOptions: a row put in before --volume has to move it too,
    // or the slice options are listed under the wrong entry.
    if (row == kVolumeRow)
      for (const SliceOption& slice : kSliceOptions)
        text += usageEntry(QStringLiteral("--%1 %2").arg(QLatin1String(slice.name), QLatin1String(slice.value)),
                           QString::fromLatin1(slice.help), kHelpColumn);
  }
  return text + QStringLiteral(
                    "\n"
                    "The viewer needs an X display; without one, run it under a virtual X server, from the\n"
                    "source folder:\n"
                    "  xvfb-run -a bash scripts/run.sh FILE...\n");
}

// The pieces are joined by the preprocessor's neighbour, literal concatenation, so
// WIREVIEWER_VERSION has to be defined as a quoted string.
QString viewerVersion() { return QStringLiteral("wire-viewer " WIREVIEWER_VERSION "\n"); }
