// Both programs run under an address-space limit (prlimit --as), as on a shared machine: a
// large streamline file on either load path, on one build thread and on many, never aborts;
// a limit too low for the GL driver and the window is told in one line at once; and a larger
// limit never keeps fewer curves.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "gui_test_main.h"
#include "program_run.h"
#include "sanitized_build.h"
#include "write_file.h"

using namespace testing_support;

namespace {

constexpr int kStreamlines = 20000;
constexpr int kPointsPerStreamline = 100;  // 2 M points in all
constexpr int kCurves = 500;
constexpr int kPointsPerCurve = 100;  // 50 k points

void appendFloats(QByteArray& bytes, float x, float y, float z) {
  const float v[3] = {x, y, z};
  bytes.append(reinterpret_cast<const char*>(v), sizeof v);
}

// A Float32LE .tck of wavy streamlines side by side.
QByteArray largeTck() {
  QByteArray data;
  data.reserve(kStreamlines * (kPointsPerStreamline + 1) * 12 + 12);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (int c = 0; c < kStreamlines; ++c) {
    const auto row = static_cast<float>(c % 100), column = static_cast<float>(c / 100), phase = static_cast<float>(c);
    for (int i = 0; i < kPointsPerStreamline; ++i) {
      const auto t = static_cast<float>(i);
      appendFloats(data, 0.01f * t + 0.1f * row, std::sin(0.05f * t + phase), std::cos(0.03f * t) + 0.1f * column);
    }
    appendFloats(data, nan, nan, nan);
  }
  appendFloats(data, inf, inf, inf);
  QByteArray header = "mrtrix tracks\ncount: " + QByteArray::number(kStreamlines) + "\ndatatype: Float32LE\nfile: . ";
  const int offset = header.size() + 8;
  header += QByteArray::number(offset) + "\nEND\n";
  header.append(offset - header.size(), '\0');
  return header + data;
}

QByteArray smallCve() {
  QByteArray text = QByteArray::number(kCurves) + "\n";
  for (int c = 0; c < kCurves; ++c) {
    text += QByteArray::number(kPointsPerCurve) + "\n";
    for (int i = 0; i < kPointsPerCurve; ++i) {
      text += QByteArray::number(0.01 * i + 0.01 * c, 'g', 17) + ' ' + QByteArray::number(std::sin(0.05 * i + c), 'g', 17) +
              ' ' + QByteArray::number(std::cos(0.03 * i), 'g', 17) + '\n';
    }
  }
  return text;
}

struct LimitedRun : ProgramRun {
  QString status;  // the viewer's status line: from its grabbed window, or its line on stderr
};

}  // namespace

class MemoryLimitsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void neverAborts_data();
  void neverAborts();
  void tooLittleForTheWindowIsToldAtOnce();
  void keptCurvesGrowWithTheLimit_data();
  void keptCurvesGrowWithTheLimit();
  void aLargeGroupPagesOnUnderALimit();
  void shownCurvesGrowWithTheLimitAndAreTheOnesTold_data();
  void shownCurvesGrowWithTheLimitAndAreTheOnesTold();

 private:
  // `program` ("viewer" or "snapshot") on `file` under a limit of `mib` MiB, with
  // WIREVIEWER_THREADS and WIREVIEWER_LOAD_PATH set as given (empty: unset).
  LimitedRun run(const QString& program, const QString& file, int mib, const QString& threads, const QString& path,
                 int limitMs = 60000) const;
  QString path(const QString& name) const { return dir_->filePath(name); }
  // What the viewer has mapped once its OpenGL driver is loaded, as it tells it under a limit too
  // low for its window; 0 if it never says so.
  int windowBaseMib() const;

  std::unique_ptr<QTemporaryDir> dir_;
  QString prlimit_;
  QString withDisplay_;
};

void MemoryLimitsTest::initTestCase() {
  if (kSanitizedBuild) QSKIP("sanitizers reserve more address space than any limit allows");
  prlimit_ = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
  if (prlimit_.isEmpty()) QSKIP("no prlimit on the PATH");
  // The script gives the viewer an X server on a display no other server uses; xvfb-run -a
  // picks one by lock files, which two runs starting at once can both take.
  if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() && QFile::exists(QStringLiteral(WITH_DISPLAY_SCRIPT)))
    withDisplay_ = QStringLiteral(WITH_DISPLAY_SCRIPT);
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  QVERIFY(writeFile(path("large.tck"), largeTck()));
  QVERIFY(writeFile(path("small.cve"), smallCve()));
}

LimitedRun MemoryLimitsTest::run(const QString& program, const QString& file, int mib, const QString& threads,
                                 const QString& loadPath, int limitMs) const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"WIREVIEWER_THREADS", "WIREVIEWER_LOAD_PATH", "LP_NUM_THREADS", "MALLOC_ARENA_MAX"})
    environment.remove(QString::fromLatin1(name));
  if (!threads.isEmpty()) environment.insert(QStringLiteral("WIREVIEWER_THREADS"), threads);
  if (!loadPath.isEmpty()) environment.insert(QStringLiteral("WIREVIEWER_LOAD_PATH"), loadPath);
  const QString grab = path(QStringLiteral("window.png"));
  QFile::remove(grab);
  QStringList arguments{QStringLiteral("--as=%1").arg(qint64{mib} << 20)};
  if (program == QLatin1String("viewer")) {
    environment.insert(QStringLiteral("WIREVIEWER_GRAB_WINDOW"), grab);
    arguments << QStringLiteral(WIRE_VIEWER_PROGRAM) << file;
  } else {
    arguments << QStringLiteral(WIRE_SNAPSHOT_PROGRAM) << QStringLiteral("-o") << path(QStringLiteral("shot.png"))
              << file;
  }
  // A window of its own X server, where one exists, takes no other test's focus.
  QString command = prlimit_;
  if (program == QLatin1String("viewer") && !withDisplay_.isEmpty()) {
    arguments = QStringList{withDisplay_, prlimit_} + arguments;
    command = QStringLiteral("bash");
  }
  LimitedRun result;
  static_cast<ProgramRun&>(result) = runProgram(command, arguments, dir_->path(), environment, limitMs);
  QByteArray err;
  for (const QByteArray& line : result.err.split('\n')) {
    if (!line.isEmpty()) err += line + '\n';
  }
  result.err = err;
  result.status = QImage(grab).text(QStringLiteral("Status"));
  // A window too large for what the limit leaves to write its picture still told its load.
  if (result.status.isEmpty()) result.status = QString::fromUtf8(result.err);
  return result;
}

void MemoryLimitsTest::neverAborts_data() {
  QTest::addColumn<QString>("program");
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("mib");
  QTest::addColumn<QString>("threads");
  QTest::addColumn<QString>("loadPath");
  for (const char* program : {"viewer", "snapshot"}) {
    for (const char* threads : {"1", "16"}) {
      for (const char* loadPath : {"model", "store"}) {
        QTest::addRow("%s, 2 M points, %s threads, %s", program, threads, loadPath)
            << program << "large.tck" << 650 << threads << loadPath;
      }
    }
    QTest::addRow("%s, 50 k points", program) << program << "small.cve" << 700 << QString() << QString();
  }
}

// Whatever the build threads and the driver run out of, the program ends normally: every
// curve drawn, or the leading ones with one line saying so (wire-snapshot then exits 1).
void MemoryLimitsTest::neverAborts() {
  QFETCH(QString, program);
  QFETCH(QString, file);
  QFETCH(int, mib);
  QFETCH(QString, loadPath);
  QFETCH(QString, threads);
  const LimitedRun result = run(program, file, mib, threads, loadPath);
  QVERIFY2(!result.crashed, result.err.constData());
  QVERIFY2(result.exitCode == 0 || (program == QLatin1String("snapshot") && result.exitCode == 1),
           result.err.constData());
  QVERIFY2(!result.err.contains("terminate called"), result.err.constData());
  if (program == QLatin1String("viewer")) {
    QVERIFY2(QRegularExpression(QStringLiteral("[1-9][0-9,]* curves")).match(result.status).hasMatch(),
             qPrintable(result.status));
  } else if (result.exitCode == 0) {
    QVERIFY(QFile::exists(path(QStringLiteral("shot.png"))));
  } else {
    QVERIFY2(result.err.contains("only the first"), result.err.constData());
  }
}

// Too little room for the driver to load: one line on standard error, exit 2, no window
// left waiting for a context that never comes.
void MemoryLimitsTest::tooLittleForTheWindowIsToldAtOnce() {
  const LimitedRun result = run(QStringLiteral("viewer"), QStringLiteral("small.cve"), 280, QString(), QString(), 20000);
  QVERIFY2(!result.crashed, result.err.constData());
  QCOMPARE(result.exitCode, 2);
  const QList<QByteArray> lines = result.err.trimmed().split('\n');
  QVERIFY2(lines.last().startsWith("wire-viewer: ") && lines.last().contains("memory"), result.err.constData());
}

void MemoryLimitsTest::keptCurvesGrowWithTheLimit_data() {
  QTest::addColumn<QString>("threads");
  QTest::newRow("1 thread") << "1";
  QTest::newRow("16 threads") << "16";
}

// The model's leading curves, for a table of limits: never fewer for more memory. (wire-snapshot
// tells of a partial model and draws nothing: quick even where the model is large.)
void MemoryLimitsTest::keptCurvesGrowWithTheLimit() {
  QFETCH(QString, threads);
  int previous = 0;
  for (const int mib : {600, 700, 800, 1000, 1200}) {
    const LimitedRun result = run(QStringLiteral("snapshot"), QStringLiteral("large.tck"), mib, threads, QStringLiteral("model"));
    QVERIFY2(!result.crashed, result.err.constData());
    int curves = kStreamlines;
    if (result.exitCode != 0) {
      const QRegularExpressionMatch kept = QRegularExpression(QStringLiteral("only the first ([0-9]+) curves")).match(result.err);
      QVERIFY2(result.exitCode == 1 && kept.hasMatch(), result.err.constData());
      curves = kept.captured(1).toInt();
    }
    QVERIFY2(curves >= previous,
             qPrintable(QStringLiteral("%1 curves at %2 MiB, %3 with less").arg(curves).arg(mib).arg(previous)));
    previous = curves;
  }
  QVERIFY(previous > 0);
}

// The address space the viewer takes before its window, as it says under a limit too low for
// the window: "the memory limit leaves X MiB, too little for the window". Limits are then
// counted from there, whatever the machine's libraries take.
int MemoryLimitsTest::windowBaseMib() const {
  const QRegularExpression leaves(QStringLiteral("the memory limit leaves ([0-9]+) MiB, too little for the (window|OpenGL driver)"));
  for (int mib = 300; mib <= 1500; mib += 50) {
    const LimitedRun result = run(QStringLiteral("viewer"), QStringLiteral("small.cve"), mib, QStringLiteral("1"), QString(), 20000);
    const QRegularExpressionMatch m = leaves.match(QString::fromUtf8(result.err));
    if (!m.hasMatch()) return 0;
    if (m.captured(2) == QLatin1String("window")) return mib - m.captured(1).toInt();
  }
  return 0;
}

void MemoryLimitsTest::shownCurvesGrowWithTheLimitAndAreTheOnesTold_data() {
  QTest::addColumn<QString>("loadPath");
  QTest::newRow("compact store") << "store";
  QTest::newRow("by size") << "";
}

// The viewer on the 2 M points under a table of limits 10 MiB apart, counted from what it takes
// before its window, up to room for every curve (the store takes about 25 MiB with the file's
// pages): never fewer curves for more memory, and where fewer are shown the status line's
// message counts exactly the curves it shows.
void MemoryLimitsTest::shownCurvesGrowWithTheLimitAndAreTheOnesTold() {
  QFETCH(QString, loadPath);
  const int base = windowBaseMib();
  QVERIFY2(base > 0, "the viewer never told what its window lacked");
  const QRegularExpression shownLine(QStringLiteral("^large\\.tck: ([0-9,]+) curves"));
  const QRegularExpression claim(QStringLiteral("only the (first )?([0-9]+) "));
  int previous = 0;
  int limits = 0;
  for (int mib = base + 112; previous < kStreamlines && limits < 40; mib += 10, ++limits) {
    const LimitedRun result = run(QStringLiteral("viewer"), QStringLiteral("large.tck"), mib, QStringLiteral("1"), loadPath);
    const QString where = QStringLiteral("%1 MiB (%2 above the window's base): %3").arg(mib).arg(mib - base).arg(result.status);
    QVERIFY2(!result.crashed && result.exitCode == 0, qPrintable(where + QString::fromUtf8(result.err)));
    const QRegularExpressionMatch shown = shownLine.match(result.status);
    QVERIFY2(shown.hasMatch(), qPrintable(where));
    const int curves = shown.captured(1).remove(QLatin1Char(',')).toInt();
    QVERIFY2(curves >= previous, qPrintable(where + QStringLiteral(", %1 with less").arg(previous)));
    const QRegularExpressionMatch counted = claim.match(result.status);
    if (curves < kStreamlines) {
      QVERIFY2(counted.hasMatch() && counted.captured(2).toInt() == curves, qPrintable(where));
    } else {
      QVERIFY2(!counted.hasMatch(), qPrintable(where));
    }
    previous = curves;
  }
  QCOMPARE(previous, kStreamlines);
}

// A group of 1,000 small files under a limit that 1,000 GL contexts and frames would exceed
// many times over: the window opens, shows its first page and turns every page after it, each
// page's viewers drawn with their curves; no viewer is short of memory.
void MemoryLimitsTest::aLargeGroupPagesOnUnderALimit() {
  constexpr int kMembers = 1000;
  constexpr int kPoints = 17;
  const QString folder = path(QStringLiteral("group"));
  QVERIFY(QDir().mkpath(folder));
  QByteArray names;
  for (int f = 0; f < kMembers; ++f) {
    QByteArray text = "1\n" + QByteArray::number(kPoints) + "\n";
    for (int i = 0; i < kPoints; ++i) {
      text += QByteArray::number(0.1 * i + 0.01 * f) + ' ' + QByteArray::number(std::sin(0.3 * i + f)) + ' ' +
              QByteArray::number(std::cos(0.2 * i)) + '\n';
    }
    const QByteArray name = "w" + QByteArray::number(f).rightJustified(4, '0') + ".cve";
    QVERIFY(writeFile(folder + '/' + QString::fromLatin1(name), text));
    names += name + '\n';
  }
  QVERIFY(writeFile(folder + QStringLiteral("/all.grp"), names));
  if (withDisplay_.isEmpty()) QSKIP("no Xvfb for a window of its own");

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"WIREVIEWER_THREADS", "WIREVIEWER_LOAD_PATH", "LP_NUM_THREADS", "MALLOC_ARENA_MAX"})
    environment.remove(QString::fromLatin1(name));
  const ProgramRun result =
      runProgram(QStringLiteral("bash"),
                 {withDisplay_, prlimit_, QStringLiteral("--as=%1").arg(qint64{3} << 30),
                  QStringLiteral(GROUP_PAGER_PROGRAM), folder + QStringLiteral("/all.grp")},
                 dir_->path(), environment, 280000);
  QVERIFY2(!result.crashed && result.exitCode == 0, result.err.right(2000).constData());
  const QRegularExpression pageLine(QStringLiteral("^page ([0-9]+) of ([0-9]+): ([0-9]+) viewers drawn, ([0-9]+) with curves$"));
  int pages = 0;
  int viewers = 0;
  int expected = 1;
  for (const QByteArray& line : result.out.split('\n')) {
    const QRegularExpressionMatch m = pageLine.match(QString::fromUtf8(line));
    if (!m.hasMatch()) continue;
    QCOMPARE(m.captured(1).toInt(), expected++);
    pages = m.captured(2).toInt();
    QVERIFY2(m.captured(3).toInt() > 0 && m.captured(3) == m.captured(4), line.constData());
    viewers += m.captured(3).toInt();
  }
  QVERIFY(pages > 1);
  QCOMPARE(expected - 1, pages);
  QCOMPARE(viewers, kMembers);
  QVERIFY2(result.out.contains("status: all.grp: 1,000 files, 1,000 curves, 17,000 points"), result.out.right(500).constData());
  QVERIFY2(!result.err.contains("needs about") && !result.out.contains("needs about"), result.err.right(2000).constData());
}

WIREVIEWER_GUI_TEST_MAIN(MemoryLimitsTest)

#include "tst_memory_limits.moc"
