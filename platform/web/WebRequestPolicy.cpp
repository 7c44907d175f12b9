/*
 * Decides, for each request of a page, whether it goes ahead, is redirected or is blocked, by the
 * one mode that the last allow*() call set. interceptRequest() turns the engine's resource type
 * into a kind with kindOf(), asks decide(), then blocks on nullopt or redirects when the answer
 * differs from the requested URL. Inline schemes pass before the mode is consulted. A local folder
 * is kept both cleaned and canonical, and a path, and the target of any symbolic link it leads
 * through, must lie in one of the two forms. The archive pointer is borrowed and cleared by every
 * mode but Archive.
 */
#include "WebRequestPolicy.h"

#include <QDir>
#include <QFileInfo>

#include "WebArchive.h"
#include "WebEngineSetup.h"

namespace {

bool IsInlineScheme(const QString& scheme) {
    return scheme == QLatin1String("data") || scheme == QLatin1String("blob") || scheme == QLatin1String("about");
}

bool IsWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A string comparison only: with folder "/a/b", both "/a/b" and "/a/b/c" are inside but "/a/bc" is
// not, because a slash is added before the prefix test; an empty folder contains nothing.
bool IsPathInside(const QString& path, const QString& folder) {
    if (folder.isEmpty()) return false;
    if (path == folder) return true;
    return path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

}  // namespace

void WebRequestPolicy::allowLocalFolder(const QString& folderPath) {
    m_mode = Mode::LocalFolder;
    // Both forms are kept because a requested path may come with or without its symbolic links
    // resolved; the canonical form is empty when the folder does not exist.
    m_folder = QDir::cleanPath(QDir(folderPath).absolutePath());
    m_canonicalFolder = QFileInfo(m_folder).canonicalFilePath();
    m_archive = nullptr;
}

void WebRequestPolicy::allowRemote() {
    m_mode = Mode::Remote;
    m_archive = nullptr;
}

void WebRequestPolicy::allowArchive(const WebArchive* archive) {
    // A null archive seals the page instead of leaving Archive mode with nothing to serve.
    m_mode = archive ? Mode::Archive : Mode::Nothing;
    m_archive = archive;
}

void WebRequestPolicy::allowNothing() {
    m_mode = Mode::Nothing;
    m_archive = nullptr;
}

bool WebRequestPolicy::isInsideFolder(const QString& path) const {
    const QString cleaned = QDir::cleanPath(path);
    if (!IsPathInside(cleaned, m_folder) && !IsPathInside(cleaned, m_canonicalFolder)) return false;
    // A symbolic link inside the folder must not lead out of it.
    const QString canonical = QFileInfo(cleaned).canonicalFilePath();
    // An empty canonical path (nothing exists there) is let through on the lexical test above
    // alone.
    return canonical.isEmpty() || IsPathInside(canonical, m_canonicalFolder) || IsPathInside(canonical, m_folder);
}

WebRequestKind WebRequestPolicy::kindOf(QWebEngineUrlRequestInfo::ResourceType type) {
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        return WebRequestKind::Resource;
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeObject:
    case QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadMainFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame:
        return WebRequestKind::Document;
    default:
        return WebRequestKind::Data;
    }
}

std::optional<QUrl> WebRequestPolicy::decide(const QUrl& url, WebRequestKind kind) const {
    const QString scheme = url.scheme().toLower();
    if (IsInlineScheme(scheme)) return url;
    switch (m_mode) {
    case Mode::Nothing:
        return std::nullopt;
    case Mode::LocalFolder:
        if (!url.isLocalFile()) return std::nullopt;
        // Resources skip the folder test, so a stylesheet or picture may come from any local file;
        // documents and data requests must lie inside the folder.
        if (kind == WebRequestKind::Resource || isInsideFolder(url.toLocalFile())) return url;
        return std::nullopt;
    case Mode::Remote:
        if (IsWebScheme(scheme)) return url;
        return std::nullopt;
    case Mode::Archive:
        if (!m_archive || !m_archive->resourceForURL(url)) return std::nullopt;
        if (scheme == kWebArchiveScheme) return url;
        // An original URL that the archive holds becomes its served copy, which interceptRequest()
        // then applies as a redirect.
        return WebArchiveServedURL(url);
    }
    return std::nullopt;
}

void WebRequestPolicy::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const std::optional<QUrl> target = decide(info.requestUrl(), kindOf(info.resourceType()));
    if (!target) {
        info.block(true);
    } else if (*target != info.requestUrl()) {
        info.redirect(*target);
    }
}
