#pragma once
// Which URLs a page being printed may fetch. Part of the web module, internal to its printer: one policy per
// private profile, consulted on the main thread (the web engine calls interceptors there) for every request
// of every frame.
//
//  - Local file: file URLs inside the file's own folder (and below it, after resolving symbolic links);
//    no http(s), no other file.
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

class WebRequestPolicy : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit WebRequestPolicy(QObject* parent = nullptr) : QWebEngineUrlRequestInterceptor(parent) {}

    void allowLocalFolder(const QString& folderPath);
    void allowRemote();
    void allowArchive(const WebArchive* archive);  // borrowed; must outlive the load
    void allowNothing();

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // The decision for one URL, for tests of the policy itself: nullopt = block, else the URL to fetch.
    std::optional<QUrl> decide(const QUrl& url) const;

private:
    bool isInsideFolder(const QString& path) const;

    enum class Mode { Nothing, LocalFolder, Remote, Archive };
    Mode m_mode = Mode::Nothing;
    QString m_folder;           // absolute, cleaned
    QString m_canonicalFolder;  // with symbolic links resolved
    const WebArchive* m_archive = nullptr;
};
