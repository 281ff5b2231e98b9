// wire-viewer's command line as a table of cases, and its usage text's entries.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <vector>

#include "command_line.h"
#include "option_usage.h"

namespace {

struct ArgumentsCase {
  QStringList arguments;
  ViewerArguments::Outcome outcome;
  QStringList files;
  QList<int> fileArguments;
  QString message;
};

TEST(ViewerArguments, OptionsFilesAndTheEndOfOptions) {
  using Outcome = ViewerArguments::Outcome;
  const std::vector<ArgumentsCase> cases{
      {{}, Outcome::run, {}, {}, ""},
      {{"a.cve", "b.grp"}, Outcome::run, {"a.cve", "b.grp"}, {0, 1}, ""},
      {{"-"}, Outcome::run, {"-"}, {0}, ""},
      {{"--help"}, Outcome::help, {}, {}, ""},
      {{"a.cve", "-h"}, Outcome::help, {"a.cve"}, {0}, ""},
      {{"--version", "--help"}, Outcome::version, {}, {}, ""},
      {{"--", "--help", "-x"}, Outcome::run, {"--help", "-x"}, {1, 2}, ""},
      {{"a.cve", "--", "--"}, Outcome::run, {"a.cve", "--"}, {0, 2}, ""},
      {{"-style", "fusion"}, Outcome::error, {}, {}, "unknown option '-style'; try 'wire-viewer --help'"},
      {{"a.cve", "--helpme"}, Outcome::error, {"a.cve"}, {0}, "unknown option '--helpme'; try 'wire-viewer --help'"},
  };
  for (const ArgumentsCase& c : cases) {
    const ViewerArguments parsed = parseViewerArguments(c.arguments);
    const std::string shown = c.arguments.join(' ').toStdString();
    EXPECT_EQ(parsed.outcome, c.outcome) << shown;
    EXPECT_EQ(parsed.files, c.files) << shown;
    EXPECT_EQ(parsed.fileArguments, c.fileArguments) << shown;
    EXPECT_EQ(parsed.message.toStdString(), c.message.toStdString()) << shown;
  }
}

TEST(ViewerUsage, EveryOptionWithItsHelp) {
  const QString usage = viewerUsage();
  for (const char* line : {"  -h, --help       show this text and exit\n", "  --version        show the version and exit\n",
                           "  --               every later argument is a file name\n"})
    EXPECT_TRUE(usage.contains(QString::fromLatin1(line))) << line;
  EXPECT_TRUE(usage.startsWith(QStringLiteral("Usage: wire-viewer [OPTIONS] [FILE...]\n")));
}

struct EntryCase {
  const char* left;
  const char* help;
  int column;
  int width;
  const char* expected;
};

// An entry's help starts at its column (two spaces after a longer left side) and wraps at
// word ends, its further lines under its start.
TEST(UsageEntry, HelpBesideItsOptionWrappedAtWordEnds) {
  const std::vector<EntryCase> cases{
      {"--fit", "frame the wires", 10, 40, "  --fit   frame the wires\n"},
      {"--a-long-option X", "its help", 10, 40, "  --a-long-option X  its help\n"},
      {"-o", "one two three four five six", 8, 24, "  -o    one two three\n        four five six\n"},
      {"--x", "", 8, 40, "  --x\n"},
  };
  for (const EntryCase& c : cases)
    EXPECT_EQ(usageEntry(QString::fromLatin1(c.left), QString::fromLatin1(c.help), c.column, c.width).toStdString(),
              c.expected);
}

}  // namespace
