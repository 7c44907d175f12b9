// The store rating prompt: the small JSON value scanner, the lookup against a loopback server, and the
// rating page opened only once the store identifier is known.
#include "MacAppStoreRating.h"
#include "test_export_support.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <limits>

namespace {

// A loopback HTTP server that answers every request with one canned body (or not at all) and records the
// request lines it received.
class LookupServer {
public:
    explicit LookupServer(QByteArray body, bool answer = true) : m_body(std::move(body)), m_answer(answer) {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets << socket;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    requestLines << QString::fromLatin1(request.left(request.indexOf("\r\n")));
                    if (!m_answer) return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                    socket->disconnectFromHost();
                });
            }
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QStringList requestLines;

private:
    QTcpServer m_server;
    QList<QTcpSocket*> m_sockets;
    QByteArray m_body;
    bool m_answer;
};

bool RunLookup(MacAppStoreRating& rating) {
    QSignalSpy finished(&rating, &MacAppStoreRating::lookupFinished);
    rating.applicationLaunched();
    return ServeEventsUntil([&] { return finished.count() > 0; });
}

}  // namespace

TEST(MacAppStoreRatingTest, ValueScannerReadsValuesAsTheStoreSendsThem) {
    const struct {
        const char* key;
        QString json;
        QString expected;  // null: not found
    } cases[] = {
        {"trackId", QStringLiteral("{\"trackId\": 987, \"bundleId\": \"org.x\"}"), QStringLiteral("987")},
        {"bundleId", QStringLiteral("{\"trackId\": 987, \"bundleId\": \"org.x\", \"a\":1}"), QStringLiteral("org.x")},
        // The value runs to the next comma: a closing brace before it stays part of the raw value.
        {"trackId", QStringLiteral("{\"results\":[{\"trackId\":987}], \"n\":1}"), QStringLiteral("987}]")},
        // A string holding commas is read whole.
        {"name", QStringLiteral("{\"name\": \"a, b, c\", \"x\": 1}"), QStringLiteral("a, b, c")},
        // Backslash pairs are replaced before \n, so an escaped backslash followed by n becomes a line feed.
        {"t", QStringLiteral("{\"t\": \"a\\\\nb\", \"x\":1}"), QStringLiteral("a\nb")},
        {"t", QStringLiteral("{\"t\": \"\\/\\\"\\r\\t\\f\\b\", \"x\":1}"), QStringLiteral("/\"\r\t\f\b")},
        {"t", QStringLiteral("{\"t\": \"caf\\u00e9\", \"x\":1}"), QStringLiteral("caf\u00e9")},
        {"t", QStringLiteral("{\"t\": \"a\\u0000b\", \"x\":1}"), QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b")},
        // A decoded backslash does not start a new escape.
        {"t", QStringLiteral("{\"t\": \"\\u005cu0041\", \"x\":1}"), QStringLiteral("\\u0041")},
        // Escapes cut short by the end of the value take the digits that are there.
        {"t", QStringLiteral("{\"t\": \"x\\u1\", \"x\":1}"), QStringLiteral("x\u0001")},
        {"t", QStringLiteral("{\"t\": \"x\\u\", \"x\":1}"), QString(QStringLiteral("x")) + QChar(0)},
        {"t", QStringLiteral("{\"t\": \"\", \"x\":1}"), QStringLiteral("")},
        // The last member, with no comma after it anywhere, is not found.
        {"last", QStringLiteral("{\"a\": 1, \"last\": 2}"), QString()},
        {"missing", QStringLiteral("{\"a\": 1, \"b\": 2}"), QString()},
        {"a", QStringLiteral("{\"a\"}"), QString()},
    };
    for (const auto& c : cases) {
        const QString value = MacAppStoreRating::valueForKeyInJSON(QLatin1String(c.key), c.json);
        EXPECT_EQ(value.isNull(), c.expected.isNull()) << c.json.toStdString();
        EXPECT_EQ(value, c.expected) << c.json.toStdString();
    }
}

TEST(MacAppStoreRatingTest, ManyEscapesAreReplacedInOnePass) {
    QString json = QStringLiteral("{\"t\": \"");
    for (int i = 0; i < 100000; ++i) json += QStringLiteral("\\u0041");
    json += QStringLiteral("\", \"x\": 1}");
    EXPECT_EQ(MacAppStoreRating::valueForKeyInJSON(QStringLiteral("t"), json), QString(100000, QLatin1Char('A')));
}

TEST(MacAppStoreRatingTest, LookupTakesTheIdentifierOfThisApplicationOnly) {
    const struct {
        QByteArray body;
        quint64 expected;
    } cases[] = {
        {"{\"resultCount\":1,\"results\":[{\"bundleId\":\"org.pagloom.Pagloom\", \"trackId\":987}], \"x\":0}", 987},
        {"{\"resultCount\":1,\"results\":[{\"bundleId\":\"org.other.App\", \"trackId\":987}], \"x\":0}", 0},
        {"{\"resultCount\":0,\"results\":[]}", 0},
        // An identifier too long for 64 bits saturates instead of failing.
        {"{\"bundleId\":\"org.pagloom.Pagloom\", \"trackId\":123456789012345678901234567890, \"x\":0}",
         std::numeric_limits<quint64>::max()},
    };
    for (const auto& c : cases) {
        LookupServer server(c.body);
        MacAppStoreRating rating(nullptr, server.address(), QString());
        rating.setAppStoreCountry(QStringLiteral("DE"));
        ASSERT_TRUE(RunLookup(rating));
        EXPECT_EQ(rating.appStoreID(), c.expected) << c.body.toStdString();
        ASSERT_EQ(server.requestLines.size(), 1);
        const QString line = server.requestLines.first();
        // The path is the address followed by "//lookup"; the HTTP layer may fold the slashes.
        EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("^GET /+lookup\\?")))) << line.toStdString();
        EXPECT_TRUE(line.contains(QLatin1String("country=DE"))) << line.toStdString();
        EXPECT_TRUE(line.contains(QLatin1String("bundleId=org.pagloom.Pagloom"))) << line.toStdString();
    }
}

TEST(MacAppStoreRatingTest, KnownIdentifierIsAskedForByNumber) {
    LookupServer server("{\"bundleId\":\"org.pagloom.Pagloom\", \"trackId\":55, \"x\":0}");
    MacAppStoreRating rating(nullptr, server.address(), QString());
    rating.setAppStoreID(42);
    ASSERT_TRUE(RunLookup(rating));
    ASSERT_EQ(server.requestLines.size(), 1);
    EXPECT_TRUE(server.requestLines.first().contains(QLatin1String("id=42")));
    EXPECT_FALSE(server.requestLines.first().contains(QLatin1String("bundleId")));
    EXPECT_EQ(rating.appStoreID(), 42u);  // found once, never replaced
}

TEST(MacAppStoreRatingTest, FailedLookupsLeaveTheIdentifierUnknown) {
    // Nothing listens on the port of a server that was closed again.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    MacAppStoreRating refused(nullptr, QStringLiteral("http://127.0.0.1:%1").arg(closedPort), QString());
    ASSERT_TRUE(RunLookup(refused));
    EXPECT_EQ(refused.appStoreID(), 0u);

    // A server that never answers: the lookup gives up, and the window's thread stays free meanwhile.
    LookupServer silent("", /*answer=*/false);
    MacAppStoreRating waiting(nullptr, silent.address(), QString());
    waiting.setTransferTimeout(300);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    ASSERT_TRUE(RunLookup(waiting));
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(waiting.appStoreID(), 0u);
}

TEST(MacAppStoreRatingTest, DefaultAddressesSendNothingAndOpenNothing) {
    MacAppStoreRating rating;
    EXPECT_TRUE(rating.lookupURL().isEmpty());
    QSignalSpy finished(&rating, &MacAppStoreRating::lookupFinished);
    rating.applicationLaunched();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
    UrlRecorder recorder;
    rating.setAppStoreID(987);
    rating.RateApplicationAction();
    EXPECT_TRUE(recorder.urls.isEmpty());
}

TEST(MacAppStoreRatingTest, RatingOpensTheStorePageOnceTheIdentifierIsKnown) {
    UrlRecorder recorder;
    MacAppStoreRating rating(nullptr, QString(), QStringLiteral("https://store.example"));
    rating.RateApplicationAction();
    EXPECT_TRUE(recorder.urls.isEmpty());
    rating.setAppStoreID(987);
    rating.RateApplicationAction();
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls.first().toString(), QStringLiteral("https://store.example/app/id987"));
    rating.setRatingsURL(QUrl(QStringLiteral("https://elsewhere.example/rate")));
    rating.RateApplicationAction();
    EXPECT_EQ(recorder.urls.last().toString(), QStringLiteral("https://elsewhere.example/rate"));
}
