#include "app/sswindow.h"

#include "app/config_run.h"
#include "app/fullscreen_show.h"
#include "app/screen_windows.h"
#include "app/runstate.h"
#include "package/loaders.h"
#include "platform/ansi.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/trace.h"
#include "settings/configdialog.h"
#include "app/x11host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <cstdio>

namespace gb {
namespace {

// The main window's designed size, used by a preview without a host window.
constexpr QSize kDesignedSize(577, 409);

} // namespace

TSSWindow::TSSWindow(const QString &exePath, const QStringList &arguments, TRegistry &registry,
                     const QString &invokedName)
    : exePath_(exePath), invokedName_(invokedName.isEmpty() ? exePath : invokedName), registry_(registry),
      arguments_(arguments)
{
    StartAnew = [](const QString &program) { QProcess::startDetached(program, {}); };
    choice_ = ChooseRun(invokedName.isEmpty() ? exePath : invokedName, arguments);
    setWindowTitle(QStringLiteral("Screen Saver"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TSSWindow::~TSSWindow()
{
    // A foreign parent window deletes its child windows with it: ours goes
    // first, while the widget still owns it.
    if (foreignParent_) {
        show_.reset();
        destroy();
    }
}

QString TSSWindow::AppTitle() const { return QApplication::applicationDisplayName(); }

void TSSWindow::ShowPackageError(const QString &caption, const QString &reason, bool withBox)
{
    const QString text = QString::fromLatin1(kPackageErrorText);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().replace("\r\n", "\n").constData());
    Trace(QStringLiteral("ReadData failed: ") + reason);
    // Without a display there is nobody to click the box away.
    const QString platform = QGuiApplication::platformName();
    if (!withBox || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.exec();
}

bool TSSWindow::ReadData(bool configuration)
{
    TReadScope scope = configuration ? TReadScope::Configuration
                       : RunState().PresentationMode ? TReadScope::Presentation
                                                     : TReadScope::FullScreen;
    QString why;
    if (!LoadSaverData(exePath_, scope, registry_, data_, &why)) {
        SetCursorVisible(true);
        const QString caption =
            data_.nameKnown ? FromAnsi(data_.package.strings[SlotSaverName]) : QStringLiteral("Screen Saver");
        // A hosted run belongs to its host, which unblanks without asking:
        // a box there would outlive the run.
        ShowPackageError(caption, why, choice_.mode != TRunMode::Hosted);
        exitCode_ = 1;
        return false;
    }
    const QString name = FromAnsi(data_.package.strings[SlotSaverName]);
    QApplication::setApplicationDisplayName(name);
    setWindowTitle(name);
    return true;
}

void TSSWindow::SetCursorVisible(bool visible)
{
    TRunState &rs = RunState();
    if (visible == rs.CursorShown)
        return;
    rs.CursorShown = visible;
    setCursor(visible ? Qt::ArrowCursor : Qt::BlankCursor);
}

bool TSSWindow::FormCreate()
{
    TRunState &rs = RunState();
    switch (choice_.mode) {
    case TRunMode::Presentation:
        rs.PresentationMode = true;
        rs.SaverActive = true;
        SetCursorVisible(false);
        StartFullScreen();
        break;
    case TRunMode::ScreenSaver:
        rs.SaverActive = true;
        StartFullScreen();
        break;
    case TRunMode::Preview:
        rs.PreviewMode = true;
        rs.SaverActive = true;
        StartPreview();
        break;
    case TRunMode::PasswordSetting:
        // The desktop's own screen lock owns passwords here: nothing to set.
        exitCode_ = 0;
        return false;
    case TRunMode::Configuration:
        StartConfiguration();
        break;
    case TRunMode::Hosted:
        rs.SaverActive = true;
        StartHosted();
        break;
    }
    return exitCode_ == 0 && (isVisible() || config_);
}

void TSSWindow::StartPreview()
{
    preview_ = LoadPreviewImage(exePath_);
    if (choice_.hasHandle) {
        foreignParent_.reset(QWindow::fromWinId(WId(choice_.handle)));
        if (foreignParent_) {
            setWindowFlags(Qt::FramelessWindowHint);
            winId();
            windowHandle()->setParent(foreignParent_.get());
            const QSize size = foreignParent_->size().isEmpty() ? QSize(152, 112) : foreignParent_->size();
            setGeometry(0, 0, size.width(), size.height());
            setEnabled(false);
            show();
            return;
        }
    }
    resize(kDesignedSize);
    show();
}

void TSSWindow::StartFullScreen()
{
    TRunState &rs = RunState();
    QScreen *primary = QGuiApplication::primaryScreen();
    const QRect geometry = primary ? primary->geometry() : QRect(0, 0, 1024, 768);
    Randomize();
    if (!ReadData(false))
        return;
    if (rs.PresentationMode && !data_.package.header.AllowPresentation) {
        exitCode_ = 0;
        QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
        return;
    }
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    if (primary)
        setScreen(primary);
    setGeometry(geometry);
    SetCursorVisible(false);
    show_ = std::make_unique<TFullScreenShow>(*this, data_, registry_);
    show_->Start();
    showFullScreen();
    activateWindow();
}

void TSSWindow::StartHosted()
{
    Randomize();
    if (!ReadData(false))
        return;
    ApplyHostOptions(arguments_, data_.settings);
    // Drawing into another program's window needs X11; Wayland has no such thing.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "glimmerbox-engine: -root and -window-id draw into a screen saver host's X11 window "
                             "and need an X11 display (DISPLAY); this session's display is \"%s\". Run the show "
                             "with /s instead.\n",
                     qPrintable(QGuiApplication::platformName()));
        exitCode_ = 1;
        return;
    }
    hostWindow_ = choice_.hasHandle ? choice_.handle : X11RootWindow();
    const QSize size = X11WindowSize(hostWindow_);
    if (hostWindow_ == 0 || size.isEmpty()) {
        std::fprintf(stderr, "glimmerbox-engine: no window 0x%llx to draw into\n",
                     static_cast<unsigned long long>(hostWindow_));
        exitCode_ = 1;
        return;
    }
    foreignParent_.reset(QWindow::fromWinId(WId(hostWindow_)));
    if (!foreignParent_) {
        exitCode_ = 1;
        return;
    }
    setWindowFlags(Qt::FramelessWindowHint);
    winId();
    windowHandle()->setParent(foreignParent_.get());
    setGeometry(0, 0, size.width(), size.height());
    // The host owns input: nothing here takes the keyboard or ends the run.
    setEnabled(false);
    show_ = std::make_unique<TFullScreenShow>(*this, data_, registry_);
    show_->HostSize = size;
    show_->Start();
    show();
    hostPoll_ = new QTimer(this);
    QObject::connect(hostPoll_, &QTimer::timeout, this, &TSSWindow::PollHostSize);
    hostPoll_->start(250);
}

void TSSWindow::PollHostSize()
{
    const QSize size = X11WindowSize(hostWindow_);
    if (size.isEmpty()) {
        // The host window is gone: so is the reason to run.
        close();
        return;
    }
    // Above whatever the host draws with windows of its own.
    raise();
    if (size == this->size())
        return;
    setGeometry(0, 0, size.width(), size.height());
    if (show_)
        show_->ResizeHost(size);
}

void TSSWindow::StartConfiguration()
{
    if (!ReadData(true))
        return;
    config_ = std::make_unique<TConfigRun>(data_, registry_, int(QGuiApplication::screens().size()));
    QObject::connect(&config_->Dialog(), &QDialog::finished, qApp, &QApplication::quit, Qt::QueuedConnection);
    config_->Show();
}

TConfigDialog *TSSWindow::ConfigDialog() const { return config_ ? &config_->Dialog() : nullptr; }

void TSSWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (RunState().PreviewMode) {
        p.fillRect(rect(), Qt::black);
        if (!preview_.isNull())
            p.drawImage(rect(), preview_);
        return;
    }
    if (show_ && show_->Show().Outputs.Count() > 0) {
        PaintFrameBuffer(p, show_->Show().PaintSource(0));
        return;
    }
    // Before the show has a frame: the window colour.
    p.fillRect(rect(), QColor::fromRgb(FromColorRef(data_.package.header.BackColor1)));
}

void TSSWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        ApplicationEventsMinimize();
}

void TSSWindow::ApplicationEventsMinimize()
{
    if (!RunState().SaverActive)
        return;
    // A presentation comes back at once (its own name again); a screen saver
    // started without arguments opens its configuration dialog. The name it
    // was started by decides that, so it is started by that name.
    hide();
    StartAnew(invokedName_);
    close();
}

void TSSWindow::EndFromOutside()
{
    if (endingFromOutside_)
        return;
    endingFromOutside_ = true;
    if (show_)
        show_->EndFromOutside();
    close();
    // exit, not quit: it also ends a modal loop that runs before or inside
    // the application's own (the package error box, the exit banner).
    QCoreApplication::exit(exitCode_);
}

void TSSWindow::closeEvent(QCloseEvent *event)
{
    if (show_)
        show_->FormClose();
    QWidget::closeEvent(event);
}


} // namespace gb
