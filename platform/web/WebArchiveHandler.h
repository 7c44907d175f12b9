#pragma once
// Serves the resources of one web archive from memory under kWebArchiveScheme (WebEngineSetup.h), and
// registers that scheme with the web engine. Part of the web module: installed on each printer's private
// profile; called by the web engine on the main thread.

#include <QWebEngineUrlSchemeHandler>
#include <memory>

#include "WebArchive.h"

// Registers kWebArchiveScheme with the web engine, once per process. The engine takes new schemes only
// until it has started (its first profile or page), so call this before making any; a call after that
// leaves the scheme unregistered and web archives then fail to load. Main thread.
void RegisterWebArchiveScheme();
// True when the scheme is registered.
bool IsWebArchiveSchemeRegistered();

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
