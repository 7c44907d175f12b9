#pragma once
// Serves the resources of one web archive from memory under kWebArchiveScheme. Internal to the web printer:
// installed on its private profile; called by the web engine on the main thread.

#include <QWebEngineUrlSchemeHandler>
#include <memory>

#include "WebArchive.h"

class WebArchiveHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit WebArchiveHandler(QObject* parent = nullptr) : QWebEngineUrlSchemeHandler(parent) {}

    // The archive served from now on; null serves nothing.
    void setArchive(std::shared_ptr<const WebArchive> archive) { m_archive = std::move(archive); }
    const WebArchive* archive() const { return m_archive.get(); }

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::shared_ptr<const WebArchive> m_archive;
};
