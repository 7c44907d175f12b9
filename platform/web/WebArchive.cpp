#include "WebArchive.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QVariantList>
#include <QVariantMap>

#include "PropertyList.h"
#include "WebEngineSetup.h"

namespace {

constexpr int kMaxSubframeDepth = 16;

std::optional<WebArchiveResource> ResourceFromMap(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant data = map.value(QStringLiteral("WebResourceData"));
    const QVariant url = map.value(QStringLiteral("WebResourceURL"));
    if (data.typeId() != QMetaType::QByteArray || url.typeId() != QMetaType::QString) return std::nullopt;
    WebArchiveResource resource;
    resource.data = data.toByteArray();
    resource.url = QUrl(url.toString());
    if (!resource.url.isValid() || resource.url.isRelative()) return std::nullopt;
    resource.mimeType = map.value(QStringLiteral("WebResourceMIMEType")).toString();
    resource.textEncoding = map.value(QStringLiteral("WebResourceTextEncodingName")).toString();
    return resource;
}

void AddResource(WebArchive& archive, const WebArchiveResource& resource) {
    // The first resource of a URL wins, so a subframe cannot replace what its parent page carries.
    const QString key = WebArchiveServedURL(resource.url).toString();
    if (!archive.resourcesByServedURL.contains(key)) archive.resourcesByServedURL.insert(key, resource);
}

// Adds the main resource and subresources of one (sub)archive; answers its main resource.
std::optional<WebArchiveResource> AddArchive(WebArchive& archive, const QVariantMap& map, int depth) {
    std::optional<WebArchiveResource> main = ResourceFromMap(map.value(QStringLiteral("WebMainResource")));
    if (!main) return std::nullopt;
    AddResource(archive, *main);
    for (const QVariant& item : map.value(QStringLiteral("WebSubresources")).toList()) {
        if (std::optional<WebArchiveResource> resource = ResourceFromMap(item)) AddResource(archive, *resource);
    }
    if (depth < kMaxSubframeDepth) {
        for (const QVariant& item : map.value(QStringLiteral("WebSubframeArchives")).toList()) {
            if (item.typeId() == QMetaType::QVariantMap) AddArchive(archive, item.toMap(), depth + 1);
        }
    }
    return main;
}

bool IsTextType(const QString& mimeType) {
    return mimeType.startsWith(QLatin1String("text/")) || mimeType.endsWith(QLatin1String("+xml")) ||
           mimeType == QLatin1String("application/xml") || mimeType == QLatin1String("application/javascript") ||
           mimeType == QLatin1String("application/json");
}

}  // namespace

QByteArray WebArchiveResource::contentType() const {
    const QString type = mimeType.isEmpty() ? QStringLiteral("application/octet-stream") : mimeType;
    if (textEncoding.isEmpty() || !IsTextType(type)) return type.toLatin1();
    return (type + QStringLiteral("; charset=") + textEncoding).toLatin1();
}

const WebArchiveResource* WebArchive::resourceForURL(const QUrl& url) const {
    const auto found = resourcesByServedURL.constFind(WebArchiveServedURL(url).toString());
    return found == resourcesByServedURL.constEnd() ? nullptr : &found.value();
}

QUrl WebArchiveServedURL(const QUrl& original) {
    QUrl served = original.adjusted(QUrl::RemoveFragment | QUrl::RemovePort | QUrl::RemoveUserInfo);
    if (served.host().isEmpty()) served.setHost(QStringLiteral("local"));
    served.setScheme(kWebArchiveScheme);
    served.setHost(served.host().toLower());
    // With a host, the path must be absolute: an original such as "https:dir/page.html" has a relative one,
    // which would make the served URL invalid (and every such resource share the empty key). Dot segments
    // and repeated slashes are resolved once the path is absolute, until nothing changes, so that serving a
    // served URL again gives the same URL (the key it is stored under).
    static const QRegularExpression repeatedSlashes(QStringLiteral("/{2,}"));
    QString path = QLatin1Char('/') + served.path();
    for (int round = 0; round < 8; ++round) {
        served.setPath(QString(path).replace(repeatedSlashes, QStringLiteral("/")));
        served = served.adjusted(QUrl::NormalizePathSegments);
        if (served.path() == path) break;
        path = served.path();
    }
    return served;
}

std::optional<WebArchive> ParseWebArchive(const QByteArray& bytes) {
    const std::optional<QVariant> root = ParsePropertyList(bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap) return std::nullopt;
    WebArchive archive;
    std::optional<WebArchiveResource> main = AddArchive(archive, root->toMap(), 0);
    if (!main) return std::nullopt;
    if (main->mimeType.isEmpty()) main->mimeType = QStringLiteral("text/html");
    archive.resourcesByServedURL.insert(WebArchiveServedURL(main->url).toString(), *main);
    archive.mainResource = *main;
    return archive;
}

bool IsWebArchivePath(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("webarchive"), Qt::CaseInsensitive) == 0;
}
