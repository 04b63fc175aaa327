// glimmerbox-flash: plays the Flash movies of a saver for the engine, which
// starts it only for savers that carry movies. Ruffle (JavaScript and
// WebAssembly, installed beside this program) runs in a Qt WebEngine page;
// the page's window is a child of the engine's screen-0 window, placed where
// the engine's Flash panel lies. Commands come on standard input and answers
// go to standard output, in the line protocol of flash/protocol.h.
//
// The page reaches nothing but this program's own scheme: the player page,
// Ruffle's files (only those found beside us at start) and the movie the
// engine sent. Every other request is refused, so a movie can neither load
// from the network nor read local files. No movie runs script in the page
// (Ruffle's script access is off and the page's policy refuses javascript:
// URLs), and WebRTC, which no request filter sees, is off in the browser and
// gone from the page.
//
// This program's main thread answers the engine's pings itself: the page
// runs in the browser's renderer process, so Ruffle's long stalls (its first
// start, a script at its time limit) never delay a pong.
#include "flash/protocol.h"
#include "flash/renderer.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWindow>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray kScheme = "gbflash";
const QString kPageUrl = QStringLiteral("gbflash://app/player.html");
const QString kScriptUrl = QStringLiteral("gbflash://app/player.js");

void Send(const QByteArray &line)
{
    const char *p = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // the engine is gone; the end of input follows
        p += n;
        left -= n;
    }
}

void Say(const QByteArray &verb, const QList<QByteArray> &args = {}) { Send(gb::FormatFlashLine(verb, args)); }

class TSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit TSchemeHandler(const QString &ruffleDir, QObject *parent) : QWebEngineUrlSchemeHandler(parent)
    {
        // Only the files there now, by plain name: nothing reached through
        // "..", links to elsewhere or files added later.
        const QDir dir(ruffleDir);
        for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::NoSymLinks))
            if (f.fileName().endsWith(QLatin1String(".js")) || f.fileName().endsWith(QLatin1String(".wasm")))
                ruffle_.insert(f.fileName(), f.absoluteFilePath());
    }
    bool HasRuffle() const { return ruffle_.contains(QStringLiteral("ruffle.js")); }

    QByteArray Movie;
    int MovieSerial = 0;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        const QString path = url.path();
        if (url.host() != QLatin1String("app") || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        if (path == QLatin1String("/player.html") || path == QLatin1String("/player.js")) {
            QFile page(QLatin1Char(':') + path);
            page.open(QIODevice::ReadOnly);
            Reply(job, path.endsWith(QLatin1String(".js")) ? "text/javascript" : "text/html", page.readAll());
        } else if (path.startsWith(QLatin1String("/ruffle/")) && ruffle_.contains(path.mid(8))) {
            const QString name = path.mid(8);
            QByteArray &cached = files_[name];
            if (cached.isEmpty()) {
                QFile f(ruffle_.value(name));
                if (f.open(QIODevice::ReadOnly))
                    cached = f.readAll();
            }
            Reply(job, name.endsWith(QLatin1String(".wasm")) ? "application/wasm" : "text/javascript", cached);
        } else if (path == QStringLiteral("/movie/%1.swf").arg(MovieSerial)) {
            Reply(job, "application/x-shockwave-flash", Movie);
        } else {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        }
    }

private:
    static void Reply(QWebEngineUrlRequestJob *job, const QByteArray &mime, const QByteArray &bytes)
    {
        auto *buffer = new QBuffer(job);
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        job->reply(mime, buffer);
    }

    QHash<QString, QString> ruffle_;
    QHash<QString, QByteArray> files_;
};

// Network requests of any other scheme never leave the page.
class TBlockOthers : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String(kScheme) && scheme != QLatin1String("blob") && scheme != QLatin1String("data"))
            info.block(true);
    }
};

class TPlayerPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    std::function<void(const QString &)> onMessage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &source) override
    {
        // The engine's trace switch shows the page's console too.
        static const bool trace = qEnvironmentVariableIsSet("GB_TRACE");
        if (trace)
            std::fprintf(stderr, "glimmerbox-flash: console: %s\n", qPrintable(message));
        // Only the page's own script speaks to us (Ruffle and the movie's
        // traces log from other sources).
        if (source == kScriptUrl && message.startsWith(QLatin1String("gb:")) && onMessage)
            onMessage(message.mid(3));
    }
    // The player page and nothing else: a javascript: URL, another page or a
    // frame of any kind is refused here too.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override { return url == QUrl(kPageUrl); }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
};

QString ColourCss(const QByteArray &rgb)
{
    bool ok = false;
    const uint v = rgb.toUInt(&ok, 16);
    return QStringLiteral("#%1").arg(ok ? v & 0xFFFFFF : 0, 6, 16, QLatin1Char('0'));
}

class THelper : public QObject {
public:
    THelper(uint64_t parentWindow, const QString &ruffleDir)
    {
        profile_ = new QWebEngineProfile(this);  // off the record: nothing kept on disk
        handler_ = new TSchemeHandler(ruffleDir, this);
        profile_->installUrlSchemeHandler(kScheme, handler_);
        profile_->setUrlRequestInterceptor(new TBlockOthers(this));
        profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        page_ = new TPlayerPage(profile_, this);
        QWebEngineSettings *s = page_->settings();
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
        s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
        // WebRTC gone from every frame before any of the page's script runs
        // (the browser's switches in main() keep it from sending anyway).
        QWebEngineScript noRtc;
        noRtc.setName(QStringLiteral("no-webrtc"));
        noRtc.setInjectionPoint(QWebEngineScript::DocumentCreation);
        noRtc.setWorldId(QWebEngineScript::MainWorld);
        noRtc.setRunsOnSubFrames(true);
        noRtc.setSourceCode(QStringLiteral(
            "for (const n of ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel',"
            " 'RTCSessionDescription', 'RTCIceCandidate', 'RTCRtpSender', 'RTCRtpReceiver',"
            " 'RTCRtpTransceiver', 'RTCDtlsTransport', 'RTCIceTransport', 'RTCSctpTransport',"
            " 'RTCCertificate', 'RTCEncodedAudioFrame', 'RTCEncodedVideoFrame'])"
            " { try { delete window[n]; } catch (e) {} }"));
        page_->scripts().insert(noRtc);
        page_->onMessage = [this](const QString &m) { OnPageMessage(m); };
        view_.setPage(page_);
        view_.setContextMenuPolicy(Qt::NoContextMenu);
        view_.setAttribute(Qt::WA_ShowWithoutActivating);
        // Input goes through to the engine's window, whose exit rules see it.
        view_.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
        view_.setFocusPolicy(Qt::NoFocus);
        view_.winId();
        if (parentWindow) {
            parent_.reset(QWindow::fromWinId(WId(parentWindow)));
            if (parent_)
                view_.windowHandle()->setParent(parent_.get());
        }
        Arrange();
        view_.show();
        // The engine moves this window away itself when an item ends, so a
        // busy helper never leaves a movie over the next item.
        Say("window", {QByteArray::number(quint64(view_.winId()))});
        hasRuffle_ = handler_->HasRuffle();
        if (!hasRuffle_) {
            Say("error", {"no Ruffle files in " + ruffleDir.toUtf8()});
            return;
        }
        view_.load(QUrl(kPageUrl));
    }

    ~THelper() override
    {
        // The page before its profile, as WebEngine asks.
        delete page_;
    }

    bool HasRuffle() const { return hasRuffle_; }
    gb::TFlashRenderer Renderer = gb::TFlashRenderer::Canvas;

    void OnCommand(const gb::TFlashMessage &m)
    {
        if (m.Verb == "load") {
            frameDrawn_ = false;
            Arrange();
            handler_->Movie = m.Payload;
            ++handler_->MovieSerial;
            loadPending_ = true;
            RunLoad();
        } else if (m.Verb == "background") {
            colour_ = ColourCss(m.Args.value(0));
        } else if (m.Verb == "place") {
            const QRect r(int(m.Number(0, 0)), int(m.Number(1, 0)), int(m.Number(2, 1)), int(m.Number(3, 1)));
            if (r.width() > 0 && r.height() > 0 && r.width() <= 32767 && r.height() <= 32767) {
                panel_ = r;
                Arrange();
            }
        } else if (m.Verb == "mute") {
            muted_ = m.Number(0, 0) != 0;
            Js(QStringLiteral("gb.mute(%1)").arg(muted_ ? "true" : "false"));
        } else if (m.Verb == "play") {
            playing_ = true;
            Arrange();
        } else if (m.Verb == "stop") {
            playing_ = false;
            frameDrawn_ = false;
            loadPending_ = false;
            Arrange();
            Js(QStringLiteral("gb.stop()"));
        } else if (m.Verb == "ping") {
            // From this thread, whatever the page does.
            Say("pong", {QByteArray::number(m.Number(0, 0))});
        } else if (m.Verb == "query") {
            const QByteArray serial = QByteArray::number(m.Number(0, 0));
            if (!pageReady_) {
                Say("playing", {serial, "0"});
                return;
            }
            page_->runJavaScript(QStringLiteral("gb.playing()"), [serial](const QVariant &v) {
                Say("playing", {serial, v.toBool() ? "1" : "0"});
            });
        }
    }

private:
    // The view is always shown, so the browser draws: beside the parent's
    // area until the movie's first frame is drawn, then over the panel.
    // (A hidden view would draw nothing, and shown at once it would show the
    // last movie or an empty page for a moment.)
    void Arrange()
    {
        const QSize size = panel_.size();
        const bool over = playing_ && frameDrawn_;
        view_.setGeometry(over ? panel_ : QRect(QPoint(-size.width() - 64, -size.height() - 64), size));
    }

    void Js(const QString &script)
    {
        if (pageReady_)
            page_->runJavaScript(script);
    }

    void RunLoad()
    {
        if (!pageReady_ || !loadPending_)
            return;
        loadPending_ = false;
        Js(QStringLiteral("gb.mute(%1); gb.load('gbflash://app/movie/%2.swf', '%3', '%4')")
               .arg(muted_ ? "true" : "false")
               .arg(handler_->MovieSerial)
               .arg(colour_)
               .arg(QLatin1String(gb::RuffleRendererName(Renderer))));
    }

    void OnPageMessage(const QString &m)
    {
        const QByteArray line = m.toUtf8();
        if (line == "ready") {
            pageReady_ = true;
            Say("ready");
            RunLoad();
            return;
        }
        if (line == "shown") {
            frameDrawn_ = true;
            Arrange();
        }
        if (line.startsWith("panic")) {
            // Ruffle's WebAssembly is poisoned for the whole page: a new page
            // (a new instance of it) plays the next movie.
            Send(line + '\n');
            pageReady_ = false;
            frameDrawn_ = false;
            Arrange();
            view_.load(QUrl(kPageUrl));
            return;
        }
        // shown, error, fscommand: already in the protocol's words.
        Send(line + '\n');
    }

    QWebEngineProfile *profile_ = nullptr;
    TSchemeHandler *handler_ = nullptr;
    TPlayerPage *page_ = nullptr;
    QWebEngineView view_;
    std::unique_ptr<QWindow> parent_;
    QString colour_ = QStringLiteral("#ffffff");
    QRect panel_{0, 0, 1, 1};
    bool playing_ = false;
    bool frameDrawn_ = false;
    bool muted_ = false;
    bool pageReady_ = false;
    bool loadPending_ = false;
    bool hasRuffle_ = false;
};

uint64_t ParseWindowId(const QString &text)
{
    bool ok = false;
    const uint64_t v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toULongLong(&ok, 16)
                                                                                   : text.toULongLong(&ok, 10);
    return ok ? v : 0;
}

// The GL the browser would draw with: the renderer's name, or empty.
QString ProbeGl()
{
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    QOffscreenSurface surface;
    surface.create();
    QString name;
    if (shared && surface.isValid() && shared->makeCurrent(&surface)) {
        if (const auto *r = shared->functions()->glGetString(GL_RENDERER))
            name = QString::fromLatin1(reinterpret_cast<const char *>(r));
        shared->doneCurrent();
    }
    return name;
}

int g_termPipe[2] = {-1, -1};

void OnTerm(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_termPipe[1], &c, 1);
}

} // namespace

int main(int argc, char **argv)
{
    // The engine gone (killed, crashed), this helper has no reason to live.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 1;
    ::signal(SIGPIPE, SIG_IGN);
    uint64_t parentWindow = 0;
    QString ruffleDir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--parent") == 0)
            parentWindow = ParseWindowId(QString::fromLocal8Bit(argv[i + 1]));
        else if (std::strcmp(argv[i], "--ruffle") == 0)
            ruffleDir = QString::fromLocal8Bit(argv[i + 1]);
    }
    // Sound without a click first. Chromium's sandbox stays on, except as
    // root, where it cannot start. WebRTC sends nothing: without a proxy,
    // "disable_non_proxied_udp" leaves it no way out.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --autoplay-policy=no-user-gesture-required --disable-background-networking"
             " --disable-component-update --no-first-run"
             " --force-webrtc-ip-handling-policy=disable_non_proxied_udp"
             " --webrtc-ip-handling-policy=disable_non_proxied_udp";
    if (::geteuid() == 0)
        flags += " --no-sandbox";
    // One pixel of ours is one of the engine's panel.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The browser starts with the first page, after this: its GL, or none.
    const QString asked = qEnvironmentVariable("GB_FLASH_RENDERER");
    const bool choose = asked.trimmed().compare(QLatin1String("webgl"), Qt::CaseInsensitive) != 0 &&
                        asked.trimmed().compare(QLatin1String("canvas"), Qt::CaseInsensitive) != 0;
    const gb::TFlashRendererChoice renderer = gb::ChooseFlashRenderer(choose ? ProbeGl() : QString(), asked);
    if (renderer.Renderer == gb::TFlashRenderer::WebGl) {
        // Chromium refuses WebGL on many GLs it does not know.
        flags += " --ignore-gpu-blocklist";
    } else {
        // No GL anywhere: the page's canvas is drawn, composited and shown
        // in software, which on a software GL costs half of what GL does.
        flags += " --disable-gpu --disable-gpu-compositing";
        if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    QApplication::setQuitOnLastWindowClosed(false);
    if (ruffleDir.isEmpty())
        ruffleDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ruffle"));

    // SIGTERM (the engine ending us) quits like the end of input does, so
    // the browser takes its own processes down.
    // (Without the pair, SIGTERM ends us outright, as by default.)
    std::unique_ptr<QSocketNotifier> term;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_termPipe) == 0) {
        term = std::make_unique<QSocketNotifier>(g_termPipe[0], QSocketNotifier::Read);
        QObject::connect(term.get(), &QSocketNotifier::activated, &app, [&term] {
            term->setEnabled(false);
            QCoreApplication::quit();
        });
        ::signal(SIGTERM, OnTerm);
    }

    THelper helper(parentWindow, ruffleDir);
    helper.Renderer = renderer.Renderer;
    Say("renderer", {gb::RuffleRendererName(renderer.Renderer), renderer.Why.toUtf8()});
    if (!helper.HasRuffle())
        return 3;
    gb::TFlashMessageReader reader;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            // The engine closed the pipe: the run is over.
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        reader.Feed(QByteArray(buffer, int(n)));
        while (auto m = reader.Next())
            helper.OnCommand(*m);
        if (reader.Broken()) {
            input.setEnabled(false);
            QCoreApplication::exit(2);
        }
    });
    return app.exec();
}
