#pragma once
// MacAppStoreRating: finds the application's identifier in an application store and opens its rating page.
//
// Once the application has finished launching, applicationLaunched() asks the store's lookup service for
// the application (by bundle identifier and the user's country) and keeps the store identifier it answers
// with; the rating button then opens the store page of that identifier. Both addresses are given to the
// constructor; the program's default addresses are empty, so by default no lookup is sent and the rating
// button does nothing.
//
// The lookup is asynchronous on the main thread (a QNetworkAccessManager owned by this object, so a lookup
// in flight ends with it); it always goes to the network, gives up after the transfer timeout and reads at
// most kMaxLookupResponseBytes. Every failure leaves appStoreID at 0 without a message.
//
// Threads: main thread, except appStoreID(), which may be read from any thread.

#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>

class QNetworkAccessManager;
class QNetworkReply;

class MacAppStoreRating : public QObject {
    Q_OBJECT
public:
    // Addresses used by the program: empty, nothing is looked up and no page exists.
    static const QString kDefaultLookupAddress;
    static const QString kDefaultStoreAddress;
    static constexpr qint64 kMaxLookupResponseBytes = 1 << 20;

    // lookupAddress: the lookup service, to which "//lookup" and the query are appended; storeAddress: the
    // store, to which "/app/id<number>" is appended. applicationBundleID is this program's identifier and
    // appStoreCountry the country code of the system locale (may be empty).
    explicit MacAppStoreRating(QObject* parent = nullptr, const QString& lookupAddress = kDefaultLookupAddress,
                               const QString& storeAddress = kDefaultStoreAddress);
    ~MacAppStoreRating() override;

    // Whether a store is configured at all; without one the window offers no rating command.
    bool hasStoreAddress() const { return !m_storeAddress.isEmpty(); }

    // Starts the lookup (when a lookup address is set and no lookup runs); lookupFinished() follows.
    void applicationLaunched();
    void checkForConnectivityInBackground();

    // The value of key in a JSON text, read by a small scanner rather than a parser: the text between the
    // colon after the first occurrence of "key" and the next comma (a string holding commas is read whole),
    // without the surrounding quotes, with the JSON escapes replaced. Null when the key, the colon or a comma
    // after it is missing. Pure function; any thread.
    static QString valueForKeyInJSON(const QString& key, const QString& json);

    // The rating page: the one set with setRatingsURL, else the store page of appStoreID (an empty URL when
    // no store address is set).
    QUrl ratingsURL() const;
    void setRatingsURL(const QUrl& url) { m_ratingsURL = url; }
    // Opens the rating page with the desktop's URL handler, only when appStoreID is known.
    void RateApplicationAction();

    quint64 appStoreID() const { return m_appStoreID.load(); }
    void setAppStoreID(quint64 id) { m_appStoreID.store(id); }
    QString appStoreCountry() const { return m_appStoreCountry; }
    void setAppStoreCountry(const QString& country) { m_appStoreCountry = country; }
    QString applicationBundleID() const { return m_applicationBundleID; }
    void setApplicationBundleID(const QString& id) { m_applicationBundleID = id; }

    // Milliseconds a lookup may go without data before it is abandoned (default 30000).
    void setTransferTimeout(int milliseconds) { m_transferTimeout = milliseconds; }
    // The URL a lookup asks (empty without a lookup address).
    QUrl lookupURL() const;

signals:
    // Emitted when a lookup has ended, whatever its outcome.
    void lookupFinished();

private:
    void lookupDidFinish(QNetworkReply* reply);

    QString m_lookupAddress;
    QString m_storeAddress;
    std::atomic<quint64> m_appStoreID{0};
    QString m_appStoreCountry;
    QString m_applicationBundleID;
    QUrl m_ratingsURL;
    int m_transferTimeout = 30000;
    QNetworkAccessManager* m_network = nullptr;
    QNetworkReply* m_reply = nullptr;
};
