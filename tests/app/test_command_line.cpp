// The programs' command lines: pagloom's options parsed as Linux programs parse them (help and version
// without a window, an unknown option refused with a hint, Qt's own options passed through, files kept in
// order), checked in-process and by running the built program without any display; and the About box.
#include "AboutBox.h"
#include "AppCommandLine.h"
#include "PagloomVersion.h"
#include "TestSupport.h"
#include "test_export_support.h"

#include <QMessageBox>
#include <QProcess>

#include <poppler-version.h>
#include <qpdf/QPDF.hh>

namespace {

// Outcome of one run of the program; exitCode stays -1 when the run timed out or did not end
// normally, and the texts are then empty or partial.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The program started with no display of any kind: anything that tried to open a window would fail.
ProgramRun RunWithoutDisplay(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without DISPLAY and WAYLAND_DISPLAY no window system can be reached, and without
    // QT_QPA_PLATFORM the run cannot fall back to another platform such as offscreen, so any
    // window the program tried to open would fail.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(name));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // Waits up to 60 seconds; on a timeout the process is killed and reaped, and the default
    // ProgramRun (exit code -1, no output) is returned.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crash reports -1 rather than whatever exit code QProcess holds; both streams are decoded
    // with the local 8-bit encoding.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

const QString kVersion = QStringLiteral(PAGLOOM_VERSION_STRING);

}  // namespace

// Each case must stop the program before any window: run is false and no files are kept, even when
// file names surround a bad option.
TEST(AppCommandLineTest, HelpVersionAndErrorsEndWithoutAWindow) {
    const struct {
        QStringList arguments;
        int exitCode;
        const char* output;  // a text the output must hold; empty: no output
        const char* error;   // a text standard error must hold; empty: nothing on it
    } cases[] = {
        {{"--help"}, 0, "Usage: pagloom [options] [FILES…]", ""},
        {{"-h"}, 0, "--version", ""},
        {{"--help-all"}, 0, "Usage: pagloom", ""},
        {{"--version"}, 0, "Pagloom ", ""},
        {{"-v"}, 0, "Pagloom ", ""},
        {{"--bogus"}, 2, "", "Unknown option 'bogus'"},
        {{"a.png", "--bogus", "b.png"}, 2, "", "Try 'pagloom --help'"},
        {{"-platform"}, 2, "", "Missing value after '-platform'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The first element stands in for argv[0] as a full path, yet the expected messages still
        // say "pagloom".
        const AppCommandLine line = ParseAppCommandLine(QStringList{"/somewhere/bin/pagloom"} + c.arguments);
        EXPECT_FALSE(line.run);
        EXPECT_EQ(line.exitCode, c.exitCode);
        EXPECT_TRUE(line.files.isEmpty());
        // An empty expected text (first character zero) means the stream must be empty, not just
        // free of some text.
        if (*c.output) EXPECT_TRUE(line.output.contains(QString::fromUtf8(c.output))) << line.output.toStdString();
        else EXPECT_TRUE(line.output.isEmpty());
        if (*c.error) EXPECT_TRUE(line.error.contains(QString::fromUtf8(c.error))) << line.error.toStdString();
        else EXPECT_TRUE(line.error.isEmpty());
    }
    // Beyond the contains checks, the version output must be exactly one line ending in a newline.
    EXPECT_EQ(ParseAppCommandLine({"pagloom", "--version"}).output, QStringLiteral("Pagloom %1\n").arg(kVersion));
}

// Qt's options -platform and -style take the next argument as their value, so "offscreen" and
// "fusion" are not files; -reverse takes none.
TEST(AppCommandLineTest, FilesAreKeptInOrderAndQtOptionsPassThrough) {
    const struct {
        QStringList arguments;
        QStringList files;
    } cases[] = {
        {{}, {}},
        {{"/a/one.png", "two words.pdf", "file:///a/three.txt"}, {"/a/one.png", "two words.pdf", "file:///a/three.txt"}},
        {{"-platform", "offscreen", "x.png", "-style", "fusion", "-reverse"}, {"x.png"}},
        // After "--" a name that looks like an option is a file.
        {{"--", "--help", "-v"}, {"--help", "-v"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const AppCommandLine line = ParseAppCommandLine(QStringList{"pagloom"} + c.arguments);
        EXPECT_TRUE(line.run);
        EXPECT_EQ(line.exitCode, 0);
        EXPECT_EQ(line.files, c.files);
        EXPECT_TRUE(line.output.isEmpty());
        EXPECT_TRUE(line.error.isEmpty());
    }
}

// PAGLOOM_APP is the path of the built program, so this checks the real entry point and its
// streams, not only the parser.
TEST(AppCommandLineTest, TheBuiltProgramAnswersWithoutADisplay) {
    const QString app = QStringLiteral(PAGLOOM_APP);
    const ProgramRun help = RunWithoutDisplay(app, {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: pagloom "))) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    const ProgramRun version = RunWithoutDisplay(app, {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("Pagloom %1\n").arg(kVersion));

    // For an option written with "=value", the message names only the part before '=', and both
    // lines go to standard error.
    const ProgramRun unknown = RunWithoutDisplay(app, {QStringLiteral("--destination=/tmp")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_EQ(unknown.err, QStringLiteral("pagloom: Unknown option 'destination'.\n"
                                          "Try 'pagloom --help' for more information.\n"));
}

// The fixture supplies the window and its form; the box is found by its object name, so the About
// code must set "aboutBox".
TEST_F(ExportWindowTest, AboutShowsTheVersionTheLicenceAndTheLibrariesInUse) {
    ui->aboutMenuItemOutlet->trigger();
    auto* box = window->findChild<QMessageBox*>(QStringLiteral("aboutBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    const QString text = box->text();
    EXPECT_TRUE(text.contains(QStringLiteral("Pagloom %1").arg(kVersion))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("GNU General Public License")));
    EXPECT_TRUE(text.contains(QStringLiteral("Qt %1").arg(QLatin1String(qVersion()))));
    EXPECT_TRUE(text.contains(QStringLiteral("qpdf %1").arg(QString::fromStdString(QPDF::QPDFVersion()))));
    EXPECT_TRUE(text.contains(QStringLiteral("poppler %1").arg(Poppler::Version::string())));
    box->accept();
    // After accept the box must leave the window's children; events are served until then, so it
    // is not merely hidden, and the fixture's window is left without it.
    ASSERT_TRUE(ServeEventsUntil([&] { return window->findChild<QMessageBox*>(QStringLiteral("aboutBox")) == nullptr; }));
}
