#include "MacAppStoreRating.h"

#include <QDesktopServices>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <limits>

const QString MacAppStoreRating::kDefaultLookupAddress;
const QString MacAppStoreRating::kDefaultStoreAddress;

namespace {

const QString kBundleIdentifier = QStringLiteral("org.pagloom.Pagloom");

// The whole number made of the leading decimal digits of text; 0 without any, the largest value when it
// does not fit.
quint64 LeadingWholeNumber(const QString& text) {
    constexpr quint64 max = std::numeric_limits<quint64>::max();
    quint64 value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        const quint64 digit = quint64(c.unicode() - '0');
        if (value > (max - digit) / 10) return max;
        value = value * 10 + digit;
    }
    return value;
}

int HexDigitValue(QChar c) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) return c.unicode() - 'A' + 10;
    return -1;
}

// Replaces every \uXXXX escape by its UTF-16 unit. The number is read from the hexadecimal digits at the
// start of the (up to) four characters after the u, 0 when there are none; an escape cut short by the end of
// the text is replaced with what is there. Scanning goes on after each replacement, so a replacement that
// yields a backslash is not read again as the start of an escape.
void ReplaceUnicodeEscapes(QString& text) {
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(QLatin1String("\\u"), from);
        if (at < 0) return;
        const qsizetype available = std::min<qsizetype>(4, text.size() - (at + 2));
        char16_t value = 0;
        for (qsizetype i = 0; i < available; ++i) {
            const int digit = HexDigitValue(text.at(at + 2 + i));
            if (digit < 0) break;
            value = char16_t(value * 16 + digit);
        }
        text.replace(at, 2 + available, QChar(value));
        from = at + 1;
    }
}

}  // namespace

MacAppStoreRating::MacAppStoreRating(QObject* parent, const QString& lookupAddress, const QString& storeAddress)
    : QObject(parent),
      m_lookupAddress(lookupAddress),
      m_storeAddress(storeAddress),
      m_appStoreCountry(QLocale::territoryToCode(QLocale::system().territory())),
      m_applicationBundleID(kBundleIdentifier),
      m_network(new QNetworkAccessManager(this)) {}

MacAppStoreRating::~MacAppStoreRating() {
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
    }
}

void MacAppStoreRating::applicationLaunched() { checkForConnectivityInBackground(); }

QUrl MacAppStoreRating::lookupURL() const {
    if (m_lookupAddress.isEmpty()) return QUrl();
    QUrl url(m_lookupAddress + QLatin1String("//lookup"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("country"), m_appStoreCountry);
    if (appStoreID() != 0)
        query.addQueryItem(QStringLiteral("id"), QString::number(appStoreID()));
    else
        query.addQueryItem(QStringLiteral("bundleId"), m_applicationBundleID);
    url.setQuery(query);
    return url;
}

void MacAppStoreRating::checkForConnectivityInBackground() {
    const QUrl url = lookupURL();
    if (!url.isValid() || m_reply) return;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(m_transferTimeout);
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxLookupResponseBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { lookupDidFinish(reply); });
}

void MacAppStoreRating::lookupDidFinish(QNetworkReply* reply) {
    m_reply = nullptr;
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray data = reply->read(kMaxLookupResponseBytes + 1);
        if (!data.isEmpty() && data.size() <= kMaxLookupResponseBytes) {
            const QString text = QString::fromUtf8(data);
            const QString bundleID = valueForKeyInJSON(QStringLiteral("bundleId"), text);
            if (!bundleID.isNull() && bundleID == m_applicationBundleID && appStoreID() == 0)
                setAppStoreID(LeadingWholeNumber(valueForKeyInJSON(QStringLiteral("trackId"), text)));
        }
    }
    emit lookupFinished();
}

QString MacAppStoreRating::valueForKeyInJSON(const QString& key, const QString& json) {
    const QString quotedKey = QLatin1Char('"') + key + QLatin1Char('"');
    const qsizetype keyAt = json.indexOf(quotedKey);
    if (keyAt < 0) return QString();
    const qsizetype colon = json.indexOf(QLatin1Char(':'), keyAt + quotedKey.size());
    if (colon < 0) return QString();
    qsizetype comma = json.indexOf(QLatin1Char(','), colon + 1);
    if (comma < 0) return QString();
    auto rawUpTo = [&](qsizetype end) { return json.mid(colon + 1, end - colon - 1).trimmed(); };
    QString value = rawUpTo(comma);
    // A string value that holds commas: extend it to the comma after its closing quote.
    while (value.startsWith(QLatin1Char('"')) && !value.endsWith(QLatin1Char('"'))) {
        const qsizetype next = json.indexOf(QLatin1Char(','), comma + 1);
        if (next < 0) break;
        comma = next;
        value = rawUpTo(comma);
    }
    qsizetype first = 0;
    qsizetype last = value.size();
    while (first < last && value.at(first) == QLatin1Char('"')) ++first;
    while (last > first && value.at(last - 1) == QLatin1Char('"')) --last;
    value = value.mid(first, last - first);
    // Kind by kind, in this order: an escaped backslash followed by n therefore ends up as a line feed.
    static const struct {
        const char* escape;
        char16_t replacement;
    } escapes[] = {{"\\\\", u'\\'}, {"\\/", u'/'}, {"\\\"", u'"'}, {"\\n", u'\n'},
                   {"\\r", u'\r'},  {"\\t", u'\t'}, {"\\f", u'\f'}, {"\\b", u'\b'}};
    for (const auto& escape : escapes)
        value.replace(QLatin1String(escape.escape), QString(QChar(escape.replacement)));
    ReplaceUnicodeEscapes(value);
    if (value.isNull()) value = QLatin1String("");
    return value;
}

QUrl MacAppStoreRating::ratingsURL() const {
    if (m_ratingsURL.isValid() && !m_ratingsURL.isEmpty()) return m_ratingsURL;
    if (m_storeAddress.isEmpty()) return QUrl();
    return QUrl(m_storeAddress + QStringLiteral("/app/id%1").arg(appStoreID()));
}

void MacAppStoreRating::RateApplicationAction() {
    if (appStoreID() == 0) return;
    const QUrl page = ratingsURL();
    if (page.isValid() && !page.isEmpty()) QDesktopServices::openUrl(page);
}
