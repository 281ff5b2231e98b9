/*
 * Reads the arguments once from left to right and holds the texts for help and version. The first
 * help, version or unknown option ends the parse, so nothing after it is looked at, while files
 * found before it stay in the result. Callers should therefore look at the outcome before the
 * files.
 */
#include "command_line.h"

ViewerArguments parseViewerArguments(const QStringList& arguments) {
  ViewerArguments parsed;
  bool optionsEnded = false;
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // An empty argument does not start with a dash either, so it counts as a file name.
    if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
      parsed.files << argument;
      // Positions count every argument: "a -- -b" gives the files a and -b at 0 and 2.
      parsed.fileArguments << i;
    } else if (argument == QLatin1String("--")) {
      // The marker itself is not recorded; a second "--" is a file name, because optionsEnded is
      // tested first.
      optionsEnded = true;
    } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      parsed.outcome = ViewerArguments::Outcome::help;
      return parsed;
    } else if (argument == QLatin1String("--version")) {
      parsed.outcome = ViewerArguments::Outcome::version;
      return parsed;
    } else {
      parsed.outcome = ViewerArguments::Outcome::error;
      parsed.message = QStringLiteral("unknown option '%1'; try 'wire-viewer --help'").arg(argument);
      return parsed;
    }
  }
  return parsed;
}

QString viewerUsage() {
  return QStringLiteral(
      "Usage: wire-viewer [OPTIONS] [FILE...]\n"
      "Shows curve files as smooth 3D wires in a grid of viewers, two per row.\n"
      "\n"
      "  no FILE          an empty window; open files from its File menu or drop them on it\n"
      "  one curve file   one viewer, as File > Load Wire shows it\n"
      "  one group file   (.grp) one viewer per curve file it names, cameras coupled,\n"
      "                   as File > Load Curve Group... shows it\n"
      "  several files    one viewer per file in the given order, cameras coupled\n"
      "\n"
      "Options:\n"
      "  -h, --help       show this text and exit\n"
      "  --version        show the version and exit\n"
      "  --               every later argument is a file name\n"
      "\n"
      "The viewer needs an X display; without one, run it under a virtual X server, from the\n"
      "source folder:\n"
      "  xvfb-run -a bash scripts/run.sh FILE...\n");
}

QString viewerVersion() { return QStringLiteral("wire-viewer " WIREVIEWER_VERSION "\n"); }
