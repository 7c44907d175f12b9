#pragma once
// Which URLs a page being printed may fetch. Part of the web module, internal to its printer: one policy per
// private profile, consulted on the main thread (the web engine calls interceptors there) for every request
// of every frame.
//
//  - Local file: the page's own resources (stylesheets, scripts, pictures, fonts, media) from any local
//    file, as the user's own files are in any browser; documents (frames, navigations, embedded objects)
//    and data requests (fetch, XMLHttpRequest, workers and anything else) only from inside the file's own
//    folder tree (after resolving symbolic links); no network at all (http, https, ws, ftp or any other).
//  - Remote page (http or https): http(s) only; no file URLs.
//  - Web archive: only the archive's own resources; a request for an original http(s) or file URL that the
//    archive holds is redirected to its in-memory copy, anything else is blocked.
//  - Sealed (HTML data without a usable base): nothing but inline data.
// data:, blob: and about: URLs are always allowed; they fetch nothing.

#include <QString>
#include <QUrl>
#include <optional>
#include <QWebEngineUrlRequestInterceptor>

struct WebArchive;

// What a request fetches, as far as the policy cares.
enum class WebRequestKind {
    Resource,  // a stylesheet, script, picture, font or media file that the page shows or runs
    Document,  // a frame's or the main frame's document, an embedded object
    Data,      // fetch, XMLHttpRequest, workers, beacons and anything the engine does not name
};

class WebRequestPolicy : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit WebRequestPolicy(QObject* parent = nullptr) : QWebEngineUrlRequestInterceptor(parent) {}

    void allowLocalFolder(const QString& folderPath);
    void allowRemote();
    void allowArchive(const WebArchive* archive);  // borrowed; must outlive the load
    void allowNothing();

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // The decision for one request, for tests of the policy itself: nullopt = block, else the URL to fetch.
    std::optional<QUrl> decide(const QUrl& url, WebRequestKind kind) const;

    // The kind of a request of the web engine's resource type.
    static WebRequestKind kindOf(QWebEngineUrlRequestInfo::ResourceType type);

private:
    bool isInsideFolder(const QString& path) const;

    enum class Mode { Nothing, LocalFolder, Remote, Archive };
    Mode m_mode = Mode::Nothing;
    QString m_folder;           // absolute, cleaned
    QString m_canonicalFolder;  // with symbolic links resolved
    const WebArchive* m_archive = nullptr;
};
