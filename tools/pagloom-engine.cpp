// pagloom-engine JOB.json: runs one engine entry point headless, for tests and benchmarks.
//
// Prints "progress N" for every report, "outcome: PATH: TEXT" when a tool states an outcome that is no failure
// ("no images in this document"), and finally "result YES" or "result NO"; the exit status is 0 for
// YES, 1 for NO and 2 (with a message on stderr naming the key at fault) for a job that cannot be read or
// cannot be right. Every failure is told on stderr as "failed: PATH: REASON"; a job that succeeds prints
// nothing there. The entry point runs on a
// worker thread while the main thread runs the event loop that the engine's reports wait for.

#include <QFile>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "EngineHelp.h"
#include "EngineJob.h"
#include "ReproducibleOutput.h"
#include "PDFImageExtractor.h"
#include "PDFPageRasterizer.h"
#include "StatedOutcome.h"
#include "WebEngineSetup.h"
#include "WebLayer.h"

namespace {

// Receives the engine's reports on the main thread and answers its cancel questions on the worker.
class HarnessReceiver : public ProgressReceiver {
    Q_OBJECT
public:
    explicit HarnessReceiver(int cancelAfter) : m_cancelAfter(cancelAfter) {}

    void reportProgress(int status) override {
        std::printf("progress %d\n", status);
        std::fflush(stdout);
    }

    bool isConversionCancelled() override {
        const int query = ++m_queries;
        const bool cancel = m_cancelAfter > 0 && query >= m_cancelAfter;
        if (cancel) m_cancelled = true;
        return cancel;
    }
    bool cancelled() const { return m_cancelled; }

private:
    const int m_cancelAfter;
    std::atomic<int> m_queries{0};
    std::atomic<bool> m_cancelled{false};
};

bool RunJob(EngineJob& job) {
    if (job.entry == QLatin1String("ConvertAllToPDF")) return ConvertAllToPDF(&job.allToPDF);
    if (job.entry == QLatin1String("ConvertImageFile")) return ConvertImageFile(&job.imageConversion.options);
    if (job.entry == QLatin1String("RenderImageFile")) return RenderImageFile(&job.imageConversion.options);
    if (job.entry == QLatin1String("ExtractPDFText")) return ExtractPDFText(&job.pdfText);
    if (job.entry == QLatin1String("RasterizePDFPages")) return RasterizePDFPages(&job.imageConversion.options);
    if (job.entry == QLatin1String("ExtractPDFImages")) return ExtractPDFImages(&job.imageConversion.options);
    return false;
}

// The file a tool entry's failure is about: its source.
QString JobSubject(const EngineJob& job) {
    if (job.entry == QLatin1String("ExtractPDFText")) return job.pdfText.sourceURL.toLocalFile();
    if (job.entry == QLatin1String("ConvertAllToPDF")) return job.allToPDF.destinationURL.toLocalFile();
    return job.imageConversion.options.sourceURL.toLocalFile();
}

void UseOffscreenWithoutDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace

int main(int argc, char** argv) {
    PrepareReproducibleOutput();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(EngineHelpText().toUtf8().constData(), stdout);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0)) {
        std::printf("%s\n", qPrintable(EngineVersionLine()));
        return 0;
    }
    if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != '\0')) {
        if (argc >= 2 && argv[1][0] == '-') std::fprintf(stderr, "pagloom-engine: unknown option %s\n", argv[1]);
        std::fprintf(stderr, "usage: pagloom-engine JOB.json\nTry 'pagloom-engine --help' for more information.\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "pagloom-engine: cannot read %s\n", argv[1]);
        return 2;
    }
    QString error;
    std::unique_ptr<EngineJob> job = ParseEngineJob(file.readAll(), &error);
    if (!job) {
        std::fprintf(stderr, "pagloom-engine: %s: %s\n", argv[1], qPrintable(error));
        return 2;
    }

    UseOffscreenWithoutDisplay();
    // The web view's renderer cannot use its sandbox when the harness runs as root (CI containers).
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PrepareWebEngineBeforeApplication();
    QGuiApplication app(argc, argv);
    HarnessReceiver receiver(job->cancelAfter);
    job->allToPDF.progressCallback = {&receiver, &ProgressReceiver::reportProgress};
    job->imageConversion.options.progressCallback = {&receiver, &ProgressReceiver::reportProgress};
    job->pdfText.progressCallback = {&receiver, &ProgressReceiver::reportProgress};

    bool result = false;
    QString jobReason;  // the reason of a failed entry point that names no failed entries itself
    QString outcome;    // an outcome the entry point stated
    std::thread worker;
    QTimer::singleShot(0, &app, [&] {
        worker = std::thread([&] {
            FailureScope scope;
            result = RunJob(*job);
            if (!result) jobReason = scope.reason();
            outcome = TakeStatedOutcome();
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        });
    });
    app.exec();
    worker.join();

    for (const ConversionFailure& failure : job->failures)
        std::fprintf(stderr, "failed: %s: %s\n", qPrintable(failure.path), qPrintable(failure.reason));
    if (!outcome.isEmpty()) std::printf("outcome: %s: %s\n", qPrintable(JobSubject(*job)), qPrintable(outcome));
    // A run that failed without naming failed entries (a tool entry, or a run stopped before its entries)
    // says why against its subject; a cancelled run has not failed; a stated outcome is no failure.
    if (!result && job->failures.empty() && !receiver.cancelled() && jobReason != outcome)
        std::fprintf(stderr, "failed: %s: %s\n", qPrintable(JobSubject(*job)), qPrintable(jobReason));
    // An image handed back instead of written (RenderImageFile with returnImage).
    if (const std::shared_ptr<RasterImage>& image = job->imageConversion.options.resultImage)
        std::printf("image %d %d\n", image->width, image->height);
    std::printf("result %s\n", result ? "YES" : "NO");
    return EndProcessAfterWebLayer(result ? 0 : 1);
}

#include "pagloom-engine.moc"
