#pragma once
// Web archives (.webarchive): a property list (binary or XML) holding a page's main resource, its
// subresources and the archives of its subframes, each resource with its bytes, original URL, MIME type and
// text encoding.
//
// The resources are served from memory under kWebArchiveScheme (WebEngineSetup.h): an original URL
// "https://example.com/dir/page.html" becomes "pagloom-webarchive://example.com/dir/page.html", so relative
// references resolve among the archive's own resources. Pure data; any thread.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <optional>

struct WebArchiveResource {
    QByteArray data;
    QUrl url;              // the original URL
    QString mimeType;      // may be empty
    QString textEncoding;  // IANA name such as "UTF-8"; may be empty

    // The content type to answer with: the MIME type plus "; charset=" for text with an encoding.
    QByteArray contentType() const;
};

struct WebArchive {
    WebArchiveResource mainResource;
    // Every other resource (subresources and the resources of subframe archives, recursively) by
    // WebArchiveServedURL(url).toString(); the main resource is included as well.
    QHash<QString, WebArchiveResource> resourcesByServedURL;

    // The resource served at a URL of kWebArchiveScheme or at its original URL; nullptr when absent.
    const WebArchiveResource* resourceForURL(const QUrl& url) const;
};

// The URL under kWebArchiveScheme for an original URL (fragment dropped, port dropped; an original without a
// host, such as a file URL, gets the host "local"). A URL already in the scheme is returned normalised.
QUrl WebArchiveServedURL(const QUrl& original);

// The archive in a property list; nullopt when the bytes are no property list, or the main resource is
// missing or has no data or URL. Subframe nesting is bounded.
std::optional<WebArchive> ParseWebArchive(const QByteArray& bytes);

// True when the local file is a web archive by extension ("webarchive", any case).
bool IsWebArchivePath(const QString& path);
