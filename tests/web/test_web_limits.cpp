// What a page may reach, and pages that never finish: time limits, requests that never answer, missing
// files and the request policy.

#include <QDir>
#include <QElapsedTimer>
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

// US Letter in points, 36 pt margins on every side, portrait. All loads in this file use it.
const QPageLayout kLetter = WebPageLayout(612, 792, 36, 36, 36, 36, false);

// A loopback HTTP server that answers "/" with a page and never answers any other request: the
// connection is accepted and left open.
class StallingServer : public QObject {
public:
    // A request is answered only if it begins with "GET / ", which means the path "/" exactly;
    // "GET /page.html" does not match. An empty page means nothing is ever answered. Accepted
    // sockets stay open and unanswered, and connections counts each one, so tests can prove that a
    // request did or did not reach the network.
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
        // No port is given, so the system picks a free loopback port, which url() reads back.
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
        // Two limits of 2000 ms each. The hanging-page bound reads them as the load's limit and
        // the print's limit, and the failure message shows them as "2 s".
        m_printer.setTimeLimits(2000, 2000);
    }
    // Uses EXPECT rather than ASSERT, so the path is returned and the test goes on even if writing
    // failed.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString file = m_dir.filePath(name);
        EXPECT_TRUE(WriteFile(file, bytes));
        return file;
    }
    // The lambda captures url by reference. This works because Run calls start before it returns.
    webtest::LoadAndPrint load(const QUrl& url) {
        return webtest::Run(m_printer, [&] { m_printer.loadURL(url); }, kLetter);
    }

    QTemporaryDir m_dir;
    WebPrinter m_printer;
};

// The endless inline script blocks parsing, so the load never finishes. Exactly one failure is
// reported with the 2 s message. The same printer then prints a fresh file, which shows it is not
// left stuck.
TEST_F(WebLimitsTest, AScriptThatNeverEndsFailsAtTheTimeLimitAndThePrinterRecovers) {
    const QString hanging = write(QStringLiteral("loop.html"), "<p>Before</p><script>for (;;) {}</script><p>After</p>");
    const webtest::LoadAndPrint run = load(QUrl::fromLocalFile(hanging));
    EXPECT_FALSE(run.loaded);
    EXPECT_EQ(run.settledEvents, 1);
    EXPECT_EQ(run.failure, QStringLiteral("the page did not finish loading within 2 s"));

    const QString fine = write(QStringLiteral("fine.html"), "<p>Next document</p>");
    const webtest::LoadAndPrint next = load(QUrl::fromLocalFile(fine));
    ASSERT_TRUE(next.printed) << next.failure.toStdString();
    ASSERT_TRUE(WriteFile(m_dir.filePath(QStringLiteral("next.pdf")), next.pdf));
    EXPECT_TRUE(webtest::PDFText(m_dir.filePath(QStringLiteral("next.pdf"))).contains(QStringLiteral("Next document")));
}

// Pages whose scripts never end once printing begins: before it (a "beforeprint" handler), while the
// renderer prints (a print media listener) and after it (an "afterprint" handler). Each fails in the page's
// time or prints, the printer goes on with the next document, and the process ends normally (each test
// runs in a process of its own).
struct HangingPage {
    const char* name;
    const char* html;
    // Whether this page is expected to print after its hang.
    bool printed;
    // A substring expected in the failure. An empty reason matches any text, because
    // QString::contains("") is true; the afterprint case relies on that.
    const char* reason;
};

// Combines the limits fixture, with its 2000 ms limits, with the parameters.
class WebHangingPageTest : public WebLimitsTest, public ::testing::WithParamInterface<HangingPage> {};

TEST_P(WebHangingPageTest, FailsInItsTimeAndThePrinterGoesOn) {
    const HangingPage& hanging = GetParam();
    const QString file = write(QStringLiteral("hanging.html"), hanging.html);
    QElapsedTimer clock;
    clock.start();
    const webtest::LoadAndPrint run = load(QUrl::fromLocalFile(file));
    // 2000 + 2000 + 8000 = 12000 ms.
    EXPECT_LT(clock.elapsed(), 2000 + 2000 + 8000);  // bounded by the load's and the print's limits
    // Every case loads, because each hang starts only once printing begins.
    EXPECT_TRUE(run.loaded) << run.failure.toStdString();
    EXPECT_EQ(run.printed, hanging.printed);
    EXPECT_TRUE(run.failure.contains(QLatin1String(hanging.reason))) << run.failure.toStdString();

    const QString fine = write(QStringLiteral("fine.html"), "<p>Next document</p>");
    const webtest::LoadAndPrint next = load(QUrl::fromLocalFile(fine));
    ASSERT_TRUE(next.printed) << next.failure.toStdString();
    EXPECT_TRUE(webtest::PDFText(write(QStringLiteral("next.pdf"), next.pdf)).contains(QStringLiteral("Next document")));
}

// A hang scheduled with setTimeout from beforeprint fails like a synchronous one. A print-media
// listener runs while the renderer prints, so it gets the printing message instead. An afterprint
// hang still leaves a finished PDF.
INSTANTIATE_TEST_SUITE_P(
    Pages, WebHangingPageTest,
    ::testing::Values(
        HangingPage{"beforeprint", "<p>Hangs</p><script>addEventListener('beforeprint', () => { for (;;) {} });</script>",
                    false, "the page's scripts did not finish within"},
        HangingPage{"deferred_by_beforeprint",
                    "<p>Hangs</p><script>addEventListener('beforeprint', () => setTimeout(() => { for (;;) {} }));</script>",
                    false, "the page's scripts did not finish within"},
        HangingPage{"beforeprint_attribute", "<body onbeforeprint='for (;;) {}'><p>Hangs</p></body>", false,
                    "the page's scripts did not finish within"},
        HangingPage{"print_media", "<p>Hangs</p><script>matchMedia('print').addListener((m) => { if (m.matches) for (;;) {} });"
                    "</script>", false, "the page did not finish printing within"},
        HangingPage{"afterprint", "<p>Hangs</p><script>addEventListener('afterprint', () => { for (;;) {} });</script>",
                    true, ""}),
    [](const ::testing::TestParamInfo<HangingPage>& caseInfo) { return std::string(caseInfo.param.name); });

// The load handler never returns, so the load never finishes even though content is shown. No
// print is attempted and the PDF stays empty.
TEST_F(WebLimitsTest, APageThatHangsInItsLoadEventFailsAtTheTimeLimit) {
    const QString file = write(QStringLiteral("onload.html"), "<body onload='for (;;) {}'><p>Shown, never finished</p></body>");
    const webtest::LoadAndPrint run = load(QUrl::fromLocalFile(file));
    EXPECT_FALSE(run.loaded);
    EXPECT_EQ(run.settledEvents, 1);
    EXPECT_TRUE(run.pdf.isEmpty());
}

// The page itself is answered, but its image never is, so the load cannot finish. At least one
// connection proves the image request went out.
TEST_F(WebLimitsTest, AResourceThatNeverAnswersFailsAtTheTimeLimit) {
    StallingServer server("<p>Remote page</p><img src='/never-answered.png'>");
    const webtest::LoadAndPrint run = load(server.url());
    EXPECT_FALSE(run.loaded);
    EXPECT_EQ(run.settledEvents, 1);
    EXPECT_GE(server.connections, 1);
}

TEST_F(WebLimitsTest, ADocumentThatNeverAnswersFailsAtTheTimeLimit) {
    // An empty page means even the document request is left unanswered.
    StallingServer server({});
    const webtest::LoadAndPrint run = load(server.url(QStringLiteral("/page.html")));
    EXPECT_FALSE(run.loaded);
    EXPECT_EQ(run.settledEvents, 1);
}

// A page in site/pages that uses the site's shared stylesheet, picture and script by relative paths.
TEST_F(WebLimitsTest, ALocalPageUsesItsOwnFilesFromAnyLocalFolder) {
    // The stylesheet, picture and script sit in sibling folders that the page reaches with "../".
    // The ::after marker and the text written by the script both appear only if those files were
    // loaded, and 21x13 identifies the picture.
    for (const char* folder : {"site/pages", "site/css", "site/img", "site/js"})
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QString::fromLatin1(folder)));
    write(QStringLiteral("site/css/s.css"), ".marker::after { content: 'Styled by the shared sheet'; }");
    write(QStringLiteral("site/img/p.png"), webtest::MakePNG(21, 13));
    write(QStringLiteral("site/js/s.js"), "document.getElementById('scripted').textContent = 'Written by the shared script';");
    const QString page = write(QStringLiteral("site/pages/index.html"),
                               "<link rel='stylesheet' href='../css/s.css'><p class='marker'></p>"
                               "<img src='../img/p.png'><p id='scripted'>No script</p><script src='../js/s.js'></script>");
    const webtest::LoadAndPrint run = load(QUrl::fromLocalFile(page));
    ASSERT_TRUE(run.printed) << run.failure.toStdString();
    const QString pdf = write(QStringLiteral("out.pdf"), run.pdf);
    const QString text = webtest::PDFText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Styled by the shared sheet"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Written by the shared script"))) << text.toStdString();
    EXPECT_TRUE(webtest::PDFImageSizes(pdf).contains(QStringLiteral("21x13")));
}

// Frames, navigations, fetch and XMLHttpRequest reach only the page's folder tree, and nothing reaches the
// network: every marker shows up in the print only if the page got hold of what it asked for.
TEST_F(WebLimitsTest, ALocalPageReachesNeitherTheNetworkNorOtherFilesAsDocumentsOrData) {
    StallingServer server({});
    const QByteArray port = QByteArray::number(server.url().port());
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("page/sub")));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("outside")));
    // The outside folder as an encoded file URL. It is used as an absolute target by
    // location.replace and by fetch.
    const QByteArray outside = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("outside"))).toEncoded();
    write(QStringLiteral("outside/secret.html"), "<p>SECRETFRAME</p>");
    write(QStringLiteral("outside/secret.txt"), "SECRETDATA");
    write(QStringLiteral("page/sub/inside.txt"), "INSIDEDATA");
    // This frame lies inside the page's tree but navigates to the outside file. WANDERER staying
    // in the print shows the navigation was refused.
    write(QStringLiteral("page/sub/wanderer.html"), "<p>WANDERER</p><script>location.replace('" + outside + "/secret.html');</script>");
    // Every URL built from this goes to the stalling server, so any request that escaped would
    // raise its connection count.
    const QByteArray remote = "http://127.0.0.1:" + port;
    const QString page = write(
        QStringLiteral("page/index.html"),
        "<p>Local page</p><p id='log'></p>"
        "<iframe src='/etc/passwd'></iframe><iframe src='../outside/secret.html'></iframe>"
        "<iframe src='sub/wanderer.html'></iframe><iframe src='" + remote + "/frame.html'></iframe>"
        "<img src='" + remote + "/x.png'><img src='https://127.0.0.1:" + port + "/x.png'>"
        "<img src='ftp://127.0.0.1:" + port + "/x.png'>"
        "<link rel='stylesheet' href='" + remote + "/x.css'><script src='" + remote + "/x.js'></script>"
        "<script>"
        "const log = (text) => { document.getElementById('log').textContent += ' ' + text; };"
        "const read = (url) => { try { const x = new XMLHttpRequest(); x.open('GET', url, false); x.send();"
        "  log(x.responseText); } catch (e) {} };"
        "read('sub/inside.txt'); read('../outside/secret.txt'); read('/etc/hostname'); read('" + remote + "/x.txt');"
        "fetch('" + outside + "/secret.txt').then(r => r.text()).then(log, () => {});"
        "fetch('" + remote + "/f.txt').then(r => r.text()).then(log, () => {});"
        "navigator.sendBeacon('" + remote + "/beacon', 'x');"
        "try { const socket = new WebSocket('ws://127.0.0.1:" + port + "/socket');"
        "  socket.onopen = () => log('SOCKETOPEN'); } catch (e) {}"
        "</script>");
    const webtest::LoadAndPrint run = load(QUrl::fromLocalFile(page));
    ASSERT_TRUE(run.printed) << run.failure.toStdString();
    const QString text = webtest::PDFText(write(QStringLiteral("out.pdf"), run.pdf));
    EXPECT_TRUE(text.contains(QStringLiteral("Local page")));
    EXPECT_TRUE(text.contains(QStringLiteral("INSIDEDATA"))) << text.toStdString();  // data inside the tree
    EXPECT_TRUE(text.contains(QStringLiteral("WANDERER"))) << text.toStdString();    // a frame inside it stays
    // "root:" appears only if the /etc/passwd frame was shown.
    for (const char* marker : {"SECRETFRAME", "SECRETDATA", "root:", "SOCKETOPEN"})
        EXPECT_FALSE(text.contains(QLatin1String(marker))) << marker << "\n" << text.toStdString();
    // Zero connections covers the images, stylesheet, script, XMLHttpRequest, fetch, beacon and
    // WebSocket aimed at the server.
    EXPECT_EQ(server.connections, 0);
}

TEST_F(WebLimitsTest, WhatCannotBeLoadedFailsOnce) {
    // A folder named with an .html extension, so the extension alone cannot be what makes the load
    // fail.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.html")));
    // A missing file, that folder, an unsupported scheme and an empty URL. Each must fail, and
    // fail only once.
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
    // The callback gets success, the PDF bytes and a message. loop.quit lets exec below return
    // once it has run.
    m_printer.printToPDF(kLetter, [&](bool ok, const QByteArray&, const QString&) {
        called = true;
        printed = ok;
        loop.quit();
    });
    // The callback is delivered later through the event loop, so it has not run when printToPDF
    // returns.
    EXPECT_FALSE(called);  // never before printToPDF has returned
    loop.exec();
    EXPECT_TRUE(called);
    EXPECT_FALSE(printed);
}

TEST(WebRequestPolicyTest, DecidesByTheKindOfDocumentAndOfRequest) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("site/sub")));
    const QString site = dir.filePath(QStringLiteral("site"));
    // A link inside the folder that leads out of it.
    ASSERT_TRUE(QFile::link(dir.path(), site + QStringLiteral("/escape")));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("other.png")), "x"));
    const QUrl data(QStringLiteral("data:text/plain,hi"));
    const QUrl web(QStringLiteral("https://example.org/a.png"));
    const QUrl inside = QUrl::fromLocalFile(site + QStringLiteral("/sub/a.png"));
    const QUrl dotted = QUrl::fromLocalFile(site + QStringLiteral("/sub/../../other.png"));
    const QUrl viaLink = QUrl::fromLocalFile(site + QStringLiteral("/escape/other.png"));
    // The name sitemap.png shares the text "site" with the folder name, so membership must be
    // judged by whole path components.
    const QUrl sibling = QUrl::fromLocalFile(dir.filePath(QStringLiteral("sitemap.png")));
    const QUrl system = QUrl::fromLocalFile(QStringLiteral("/etc/passwd"));
    using Kind = WebRequestKind;
    constexpr Kind kAllKinds[] = {Kind::Resource, Kind::Document, Kind::Data};

    WebRequestPolicy policy;
    policy.allowLocalFolder(site);
    // The page's own files inside its folder tree, of every kind.
    for (Kind kind : kAllKinds) {
        // decide gives the URL to request, or a value that tests false when the request is
        // refused. The archive case below shows that the given URL can differ from the one asked
        // for.
        EXPECT_EQ(policy.decide(inside, kind), inside);
        // data URLs pass for every kind, and they still pass after allowNothing.
        EXPECT_EQ(policy.decide(data, kind), data);
    }
    // Outside the tree: stylesheets, scripts, pictures, fonts and media only, never frames or data requests.
    for (const QUrl& outside : {dotted, viaLink, sibling, system}) {
        EXPECT_EQ(policy.decide(outside, Kind::Resource), outside) << outside.toString().toStdString();
        EXPECT_FALSE(policy.decide(outside, Kind::Document)) << outside.toString().toStdString();
        EXPECT_FALSE(policy.decide(outside, Kind::Data)) << outside.toString().toStdString();
    }
    // No network of any kind.
    for (const char* remote : {"https://example.org/a.png", "http://127.0.0.1:8080/x.css", "ws://127.0.0.1:9/socket",
                               "wss://example.org/socket", "ftp://127.0.0.1/x.png"}) {
        for (Kind kind : kAllKinds) EXPECT_FALSE(policy.decide(QUrl(QString::fromLatin1(remote)), kind)) << remote;
    }

    // With remote access allowed, web resources pass and local files are refused for every kind.
    policy.allowRemote();
    EXPECT_EQ(policy.decide(web, Kind::Resource), web);
    for (Kind kind : kAllKinds) EXPECT_FALSE(policy.decide(inside, kind));

    policy.allowNothing();
    for (Kind kind : kAllKinds) {
        EXPECT_FALSE(policy.decide(web, kind));
        EXPECT_FALSE(policy.decide(inside, kind));
        EXPECT_EQ(policy.decide(data, kind), data);
    }

    WebArchive archive;
    // The archive map is keyed by the served URL as a string, so one entry under web's served form
    // is enough.
    archive.resourcesByServedURL.insert(WebArchiveServedURL(web).toString(), WebArchiveResource{});
    policy.allowArchive(&archive);
    // In archive mode, an original URL that the archive holds is rewritten to its served URL, and
    // the served URL itself is accepted. Other remote URLs and local files are refused.
    EXPECT_EQ(policy.decide(web, Kind::Resource), WebArchiveServedURL(web));
    EXPECT_EQ(policy.decide(WebArchiveServedURL(web), Kind::Resource), WebArchiveServedURL(web));
    EXPECT_FALSE(policy.decide(QUrl(QStringLiteral("https://example.org/b.png")), Kind::Resource));
    EXPECT_FALSE(policy.decide(inside, Kind::Resource));
}

TEST(WebRequestPolicyTest, KindsOfTheEnginesRequests) {
    using Info = QWebEngineUrlRequestInfo;
    for (Info::ResourceType type : {Info::ResourceTypeStylesheet, Info::ResourceTypeScript, Info::ResourceTypeImage,
                                    Info::ResourceTypeFontResource, Info::ResourceTypeMedia})
        EXPECT_EQ(WebRequestPolicy::kindOf(type), WebRequestKind::Resource) << type;
    // Plugin objects count as documents, like frames.
    for (Info::ResourceType type : {Info::ResourceTypeMainFrame, Info::ResourceTypeSubFrame, Info::ResourceTypeObject})
        EXPECT_EQ(WebRequestPolicy::kindOf(type), WebRequestKind::Document) << type;
    // Workers, pings, prefetches and unknown requests count as data. Outside the tree they are
    // refused just like fetch and XMLHttpRequest.
    for (Info::ResourceType type : {Info::ResourceTypeXhr, Info::ResourceTypeSubResource, Info::ResourceTypeWorker,
                                    Info::ResourceTypeSharedWorker, Info::ResourceTypePing, Info::ResourceTypePrefetch,
                                    Info::ResourceTypeUnknown})
        EXPECT_EQ(WebRequestPolicy::kindOf(type), WebRequestKind::Data) << type;
}

}  // namespace
