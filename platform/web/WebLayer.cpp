#include "WebLayer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

#include "WebPrinterInterface.h"

namespace {

constexpr char kModuleFileName[] = "pagloom-web.so";

// The folder of the running executable (not of the current directory nor of argv[0]).
QString ExecutableFolder() {
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return executable.isEmpty() ? QString() : QFileInfo(executable).absolutePath();
}

#ifdef PAGLOOM_WEB_MODULE_BUILD_PATH
// A developer build's module, for a program that runs from inside that build folder (the tests' executables
// sit in its subfolders). A copy of the program installed elsewhere never looks there: the build folder may
// be gone and its path taken over by someone else.
bool RunsFromBuildFolder(const QString& executableFolder) {
    const QString build = QFileInfo(QStringLiteral(PAGLOOM_WEB_MODULE_BUILD_FOLDER)).canonicalFilePath();
    if (build.isEmpty() || executableFolder.isEmpty()) return false;
    return executableFolder == build || executableFolder.startsWith(build + QLatin1Char('/'));
}
#endif

QStringList CandidatePaths() {
    const QByteArray chosen = qgetenv("PAGLOOM_WEB_MODULE");
    if (!chosen.isEmpty()) return {QString::fromLocal8Bit(chosen)};
    QStringList paths;
    const QString folder = ExecutableFolder();
    if (!folder.isEmpty()) {
        const QDir dir(folder);
        paths << dir.filePath(QLatin1String(kModuleFileName));
        paths << QDir::cleanPath(dir.filePath(QStringLiteral(PAGLOOM_WEB_MODULE_RELATIVE_DIR "/") +
                                              QLatin1String(kModuleFileName)));
    }
#ifdef PAGLOOM_WEB_MODULE_BUILD_PATH
    if (RunsFromBuildFolder(folder)) paths << QStringLiteral(PAGLOOM_WEB_MODULE_BUILD_PATH);
#endif
    paths.removeDuplicates();
    return paths;
}

std::atomic<bool> g_pageLeftHanging{false};

struct WebLayerState {
    std::mutex mutex;
    bool tried = false;
    WebLayerCreatePrinterFunction create = nullptr;
};

WebLayerState& State() {
    static WebLayerState state;
    return state;
}

// Opens the first candidate that exists; the reasons of the failures, for the one report.
WebLayerCreatePrinterFunction OpenModule(QStringList& reasons) {
    for (const QString& path : CandidatePaths()) {
        if (!QFileInfo::exists(path)) {
            reasons << path + QStringLiteral(": no such file");
            continue;
        }
        // Never closed: printers and their engine live until the process ends.
        void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) {
            reasons << QString::fromLocal8Bit(::dlerror());
            continue;
        }
        void* entry = ::dlsym(handle, PAGLOOM_WEB_LAYER_ENTRY_NAME);
        if (!entry) {
            reasons << path + QStringLiteral(": not a web module of this version of the program");
            continue;
        }
        return reinterpret_cast<WebLayerCreatePrinterFunction>(entry);
    }
    return nullptr;
}

}  // namespace

bool LoadWebLayer() {
    WebLayerState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.tried) return state.create != nullptr;
    state.tried = true;
    QStringList reasons;
    state.create = OpenModule(reasons);
    if (!state.create)
        qWarning("The web module cannot be loaded, so HTML documents and web archives cannot be converted: %s",
                 qPrintable(reasons.join(QStringLiteral("; "))));
    return state.create != nullptr;
}

std::unique_ptr<WebPrinterInterface> CreateWebPrinter() {
    if (!LoadWebLayer()) return nullptr;
    return std::unique_ptr<WebPrinterInterface>(State().create());
}

void NoteWebPageLeftHanging() { g_pageLeftHanging = true; }

int EndProcessAfterWebLayer(int exitCode) {
    if (!g_pageLeftHanging) return exitCode;
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(exitCode);
}
