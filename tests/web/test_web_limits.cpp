// What a page may reach, and pages that never finish: time limits, requests that never answer, missing
// files and the request policy.

#include <QDir>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "WebArchive.h"
#include "WebPrinter.h"
#include "WebRequestPolicy.h"
#include "WebTestSupport.h"

using testsupport::WriteFile;

namespace {

const QPageLayout kLetter = WebPageLayout(612, 792, 36, 36, 36, 36, false);

// A loopback HTTP server that answers "/" with a page and never answers any other request: the
// connection is accepted and left open.
class StallingServer : public QObject {
public:
    explicit StallingServer(QByteArray page) : m_page(std::move(page)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    if (!m_page.isEmpty() && request.startsWith("GET / ")) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                      QByteArray::number(m_page.size()) + "\r\n\r\n" + m_page);
                    }
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString& path = QStringLiteral("/")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int connections = 0;

private:
    QTcpServer m_server;
    QByteArray m_page;
};

class WebLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_printer.setTimeLimits(2000, 2000);
    }
    QString write(const QString& name, const QByteArray& bytes) {
        const QString file = m_dir.filePath(name);
        EXPECT_TRUE(WriteFile(file, bytes));
        return file;
    }
    webtest::LoadAndPrint load(const QUrl& url) {
        return webtest::Run(m_printer, [&] { m_printer.loadURL(url); }, kLetter);
    }

    QTemporaryDir m_dir;
    WebPrinter m_printer;
};

TEST_F(WebLimitsTest, AScriptThatNeverEndsFailsAtTheTimeLimitAndThePrinterRecovers) {
    const QString hanging = write(QStringLiteral("loop.html"), "<p>Before</p><script>for (;;) {}</script><p>After</p>");
    const webtest::LoadAndPrint run = load(QUrl::fromLocalFile(hanging));
    EXPECT_FALSE(run.loaded);
    EXPECT_EQ(run.settledEvents, 1);

    const QString fine = write(QStringLiteral("fine.html"), "<p>Next document</p>");
    const webtest::LoadAndPrint next = load(QUrl::fromLocalFile(fine));
    ASSERT_TRUE(next.printed) << next.failure.toStdString();
    ASSERT_TRUE(WriteFile(m_dir.filePath(QStringLiteral("next.pdf")), next.pdf));
    EXPECT_TRUE(webtest::PDFText(m_dir.filePath(QStringLiteral("next.pdf"))).contains(QStringLiteral("Next document")));
}

TEST_F(WebLimitsTest, APageThatHangsInItsLoadEventFailsAtTheTimeLimit) {
    const QString file = write(QStringLiteral("onload.html"), "<body onload='for (;;) {}'><p>Shown, never finished</p></body>");
    const webtest::LoadAndPrint run = load(QUrl::fromLocalFile(file));
    EXPECT_FALSE(run.loaded);
    EXPECT_EQ(run.settledEvents, 1);
    EXPECT_TRUE(run.pdf.isEmpty());
}

TEST_F(WebLimitsTest, AResourceThatNeverAnswersFailsAtTheTimeLimit) {
    StallingServer server("<p>Remote page</p><img src='/never-answered.png'>");
    const webtest::LoadAndPrint run = load(server.url());
    EXPECT_FALSE(run.loaded);
    EXPECT_EQ(run.settledEvents, 1);
    EXPECT_GE(server.connections, 1);
}

TEST_F(WebLimitsTest, ADocumentThatNeverAnswersFailsAtTheTimeLimit) {
    StallingServer server({});
    const webtest::LoadAndPrint run = load(server.url(QStringLiteral("/page.html")));
    EXPECT_FALSE(run.loaded);
    EXPECT_EQ(run.settledEvents, 1);
}

TEST_F(WebLimitsTest, ALocalPageReachesNeitherTheNetworkNorFilesOutsideItsFolder) {
    StallingServer server({});
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("page/img")));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("outside")));
    write(QStringLiteral("page/img/inside.png"), webtest::MakePNG(21, 13));
    write(QStringLiteral("outside/secret.png"), webtest::MakePNG(17, 19));
    const QString page = write(QStringLiteral("page/index.html"),
                               "<p>Local page</p><img src='img/inside.png'><img src='../outside/secret.png'>"
                               "<img src='" + server.url(QStringLiteral("/x.png")).toEncoded() + "'>");
    const webtest::LoadAndPrint run = load(QUrl::fromLocalFile(page));
    ASSERT_TRUE(run.printed) << run.failure.toStdString();
    const QString pdf = write(QStringLiteral("out.pdf"), run.pdf);
    const QStringList images = webtest::PDFImageSizes(pdf);
    EXPECT_TRUE(images.contains(QStringLiteral("21x13"))) << images.join(u' ').toStdString();
    EXPECT_FALSE(images.contains(QStringLiteral("17x19"))) << images.join(u' ').toStdString();
    EXPECT_EQ(server.connections, 0);
}

TEST_F(WebLimitsTest, WhatCannotBeLoadedFailsOnce) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.html")));
    const QUrl cases[] = {
        QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.html"))),
        QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("folder.html"))),
        QUrl(QStringLiteral("ftp://127.0.0.1/page.html")),
        QUrl(),
    };
    for (const QUrl& url : cases) {
        const webtest::LoadAndPrint run = load(url);
        EXPECT_FALSE(run.loaded) << url.toString().toStdString();
        EXPECT_EQ(run.settledEvents, 1) << url.toString().toStdString();
    }
}

TEST_F(WebLimitsTest, PrintingWithoutALoadedPageFails) {
    bool called = false;
    bool printed = true;
    QEventLoop loop;
    m_printer.printToPDF(kLetter, [&](bool ok, const QByteArray&) {
        called = true;
        printed = ok;
        loop.quit();
    });
    EXPECT_FALSE(called);  // never before printToPDF has returned
    loop.exec();
    EXPECT_TRUE(called);
    EXPECT_FALSE(printed);
}

TEST(WebRequestPolicyTest, DecidesByTheKindOfDocument) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("site/sub")));
    const QString site = dir.filePath(QStringLiteral("site"));
    // A link inside the folder that leads out of it.
    ASSERT_TRUE(QFile::link(dir.path(), site + QStringLiteral("/escape")));
    const QUrl data(QStringLiteral("data:text/plain,hi"));
    const QUrl web(QStringLiteral("https://example.org/a.png"));
    const QUrl inside = QUrl::fromLocalFile(site + QStringLiteral("/sub/a.png"));
    const QUrl dotted = QUrl::fromLocalFile(site + QStringLiteral("/sub/../../other.png"));
    const QUrl viaLink = QUrl::fromLocalFile(site + QStringLiteral("/escape/other.png"));

    WebRequestPolicy policy;
    policy.allowLocalFolder(site);
    EXPECT_EQ(policy.decide(inside), inside);
    EXPECT_EQ(policy.decide(data), data);
    EXPECT_FALSE(policy.decide(web));
    EXPECT_FALSE(policy.decide(dotted));
    EXPECT_FALSE(policy.decide(QUrl::fromLocalFile(dir.filePath(QStringLiteral("sitemap.png")))));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("other.png")), "x"));
    EXPECT_FALSE(policy.decide(viaLink));

    policy.allowRemote();
    EXPECT_EQ(policy.decide(web), web);
    EXPECT_FALSE(policy.decide(inside));

    policy.allowNothing();
    EXPECT_FALSE(policy.decide(web));
    EXPECT_FALSE(policy.decide(inside));
    EXPECT_EQ(policy.decide(data), data);

    WebArchive archive;
    archive.resourcesByServedURL.insert(WebArchiveServedURL(web).toString(), WebArchiveResource{});
    policy.allowArchive(&archive);
    EXPECT_EQ(policy.decide(web), WebArchiveServedURL(web));
    EXPECT_EQ(policy.decide(WebArchiveServedURL(web)), WebArchiveServedURL(web));
    EXPECT_FALSE(policy.decide(QUrl(QStringLiteral("https://example.org/b.png"))));
    EXPECT_FALSE(policy.decide(inside));
}

}  // namespace
