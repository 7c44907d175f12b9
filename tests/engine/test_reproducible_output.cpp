// Reproducible output: with SOURCE_DATE_EPOCH set, every road writes the same bytes on every run, dated by
// it; a run at another second, with the clock read anywhere, would differ. Checked through the harness, as a
// build that prints documents runs it.

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "EngineFixtures.h"
#include "TestSupport.h"

using namespace enginetest;
using testsupport::ListFolder;
using testsupport::ReadFile;

namespace {

constexpr char kEpoch[] = "1767323045";
const QDateTime kEpochDate(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);

class ReproducibleOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("in"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("tmp"));
        ASSERT_TRUE(testsupport::WriteFile(path("in/notes.rtf"),
                                           "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}\\f0 Printed "
                                           "{\\b twice}, the same bytes.\\par}"));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(path("in/photo.png")));
        ASSERT_TRUE(WritePDF(path("in/letter.pdf"), 2));
        ASSERT_TRUE(testsupport::WriteFile(path("in/page.html"), "<h1>Printed by the web engine</h1><p>Twice.</p>"));
    }
    QString path(const QString& relative) const { return dir.filePath(relative); }

    // The four sources, each to a file of its own in folder, or merged into one file there.
    QString WriteJob(const QString& name, const QString& folder, bool merged) {
        QJsonObject options{{"sourceURLs", QJsonArray{QJsonObject{{"FileType", 2}, {"FilePath", path("in/notes.rtf")}},
                                                      QJsonObject{{"FileType", 1}, {"FilePath", path("in/photo.png")}},
                                                      QJsonObject{{"FileType", 3}, {"FilePath", path("in/letter.pdf")}},
                                                      QJsonObject{{"FileType", 4}, {"FilePath", path("in/page.html")}}}},
                            {"destinationURL", merged ? path(folder + "/merged.pdf") : path(folder)},
                            {"pageSizeOption", 1},
                            {"pageWidth", 595.28},
                            {"pageHeight", 841.89},
                            {"leftMargin", 72},
                            {"rightMargin", 72},
                            {"topMargin", 72},
                            {"bottomMargin", 72},
                            {"imageEncodingType", 4},
                            {"colorModel", 1},
                            {"compressionQuality", 0.8},
                            {"scalePercent", 100},
                            {"pdfWriteOptions", QJsonObject{{"Title", "Same every time"}}}};
        if (merged) {
            options.insert("saveAsSinglePDF", 1);
            options.insert("addFileBookmarks", 1);
        }
        const QString jobPath = path(name);
        EXPECT_TRUE(testsupport::WriteFile(
            jobPath, QJsonDocument(QJsonObject{{"entry", "ConvertAllToPDF"}, {"options", options}}).toJson()));
        return jobPath;
    }

    // Runs both jobs into folder, with the given environment.
    void RunInto(const QString& folder, const QMap<QString, QString>& env) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
        for (bool merged : {false, true}) {
            const QString job = WriteJob(folder + (merged ? "-merged.json" : "-each.json"), folder, merged);
            const HarnessRun run = RunHarness(job, path("tmp"), env);
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_EQ(run.err, QString());
        }
    }

    QTemporaryDir dir;
};

// A field of `pdfinfo -isodates` as a time; invalid when it is missing.
QDateTime PdfDate(const QString& file, const char* field) {
    const QString dates = QString::fromUtf8(testsupport::RunTool("pdfinfo", {"-isodates", file}).out);
    const QRegularExpression line(QStringLiteral("%1: +(\\S+)").arg(QLatin1String(field)));
    return QDateTime::fromString(line.match(dates).captured(1), Qt::ISODate);
}

TEST_F(ReproducibleOutputTest, EveryRoadWritesTheSameBytesDatedBySourceDateEpoch) {
    const QMap<QString, QString> env{{"SOURCE_DATE_EPOCH", kEpoch}};
    RunInto("first", env);
    // The second run starts in a later second than the first ended in.
    QThread::msleep(1100);
    RunInto("second", env);
    const QStringList expected{"letter.pdf", "merged.pdf", "notes.pdf", "page.pdf", "photo.pdf"};
    ASSERT_EQ(ListFolder(path("first")), expected);
    ASSERT_EQ(ListFolder(path("second")), expected);
    for (const QString& name : expected) {
        const QString first = path("first/" + name);
        EXPECT_TRUE(ReadFile(first) == ReadFile(path("second/" + name))) << name.toStdString() << " differs";
        EXPECT_EQ(QpdfCheck(first), 0) << name.toStdString();
        for (const char* field : {"ModDate", "CreationDate"}) {
            // The letter keeps no creation date: its source has none, and an opened document keeps its own.
            if (name == "letter.pdf" && QLatin1String(field) == QLatin1String("CreationDate")) continue;
            EXPECT_EQ(PdfDate(first, field), kEpochDate) << name.toStdString() << " " << field;
        }
    }
    EXPECT_EQ(PdfInfoField(path("first/merged.pdf"), "Pages"), "5");
}

// Unset, or set to something that is not a number of seconds (set aside with a warning, and the run
// succeeds), the files are dated now.
TEST_F(ReproducibleOutputTest, WithoutAUsableSourceDateEpochTheFilesAreDatedNow) {
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-1);
    RunInto("now", {{"SOURCE_DATE_EPOCH", ""}});
    const QString job = WriteJob("bad-epoch.json", "bad", false);
    ASSERT_TRUE(QDir(dir.path()).mkpath("bad"));
    const HarnessRun run = RunHarness(job, path("tmp"), {{"SOURCE_DATE_EPOCH", "12 days"}});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("SOURCE_DATE_EPOCH")) << run.err.toStdString();
    const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(1);
    for (const char* file : {"now/notes.pdf", "now/photo.pdf", "now/page.pdf", "now/merged.pdf", "bad/notes.pdf"}) {
        for (const char* field : {"CreationDate", "ModDate"}) {
            const QDateTime date = PdfDate(path(file), field);
            EXPECT_TRUE(date.isValid() && date >= start && date <= end)
                << file << " " << field << ": " << date.toString(Qt::ISODate).toStdString();
        }
    }
}

}  // namespace
