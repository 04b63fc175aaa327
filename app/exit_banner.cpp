/*
 * Opens package links and shows the exit banner. WebLinkUrl converts the ANSI bytes and keeps only
 * http, https and mailto addresses, and OpenWebLink hands them to a replaceable opener or to
 * QDesktopServices. TExitBanner loads the banner picture, gives it the primary screen's device
 * pixel ratio, and centres a frameless TExitWindow on that screen before running it through its
 * Exec hook. A click on the picture opens the link and closes the window; a click on the
 * TClosePicture child only closes it.
 */
#include "app/exit_banner.h"

#include "package/loaders.h"
#include "platform/ansi.h"
#include "platform/trace.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace gb {
namespace {

// A function-local static shared by OpenWebLink and SetLinkOpener; it stays empty until a test
// sets it.
std::function<bool(const QUrl &)> &LinkOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

// The close picture: a framed cross, drawn at the screen's own resolution.
class TClosePicture : public QWidget {
public:
    explicit TClosePicture(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(21, 21);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Close"));
    }
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        p.setBrush(QColor(0xF0, 0xF0, 0xF0));
        // Half-pixel coordinates make the 1-pixel pen cover whole pixels of the 21x21 widget.
        p.drawRect(QRectF(0.5, 0.5, 20, 20));
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(15, 15));
        p.drawLine(QPointF(15, 6), QPointF(6, 15));
    }
    // The child accepts the press, so a click on the cross does not reach
    // TExitWindow::mousePressEvent and opens no link.
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && OnClick)
            OnClick();
    }
};

} // namespace

QUrl WebLinkUrl(const QByteArray &ansiLink)
{
    const QString text = FromAnsi(ansiLink).trimmed();
    if (text.isEmpty())
        return {};
    // fromUserInput turns a bare host into an http URL; the scheme test after it rejects file and
    // any other scheme it may produce.
    const QUrl url = QUrl::fromUserInput(text);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                           scheme != QLatin1String("mailto")))
        return {};
    return url;
}

bool OpenWebLink(const QByteArray &ansiLink)
{
    const QUrl url = WebLinkUrl(ansiLink);
    if (url.isEmpty()) {
        // Only a rejected link that is not blank is traced; an empty link fails silently.
        if (!ansiLink.trimmed().isEmpty())
            Trace(QByteArray("Link refused: ") + ansiLink);
        return false;
    }
    if (LinkOpener())
        return LinkOpener()(url);
    return QDesktopServices::openUrl(url);
}

void SetLinkOpener(std::function<bool(const QUrl &)> opener) { LinkOpener() = std::move(opener); }

QPoint CentredOn(const QSize &window, const QRect &screen)
{
    // Example: a 400x300 window on a 1920x1080 screen at (0,0) lands at (760, 390); a window
    // larger than the screen gets negative offsets.
    return QPoint(screen.x() + (screen.width() - window.width()) / 2,
                  screen.y() + (screen.height() - window.height()) / 2);
}

TExitWindow::TExitWindow(const QImage &picture, const QByteArray &link, QWidget *parent)
    : QDialog(parent), picture_(picture), link_(link)
{
    setWindowTitle(QStringLiteral("Exit Banner"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The pixel size is divided by the ratio set in DisplayExitBanner: 800x600 pixels at ratio 2
    // give a 400x300 window.
    setFixedSize(picture_.deviceIndependentSize().toSize());
    // The hand cursor appears only when WebLinkUrl would accept the link.
    if (!WebLinkUrl(link_).isEmpty())
        setCursor(Qt::PointingHandCursor);
    auto *closePicture = new TClosePicture(this);
    // 30 pixels from the right edge, with the picture's 21-pixel width, leaves 9 pixels to its
    // right.
    closePicture->move(width() - 30, 8);
    closePicture->OnClick = [this] { CloseClick(); };
    close_ = closePicture;
}

void TExitWindow::imgBannerClick()
{
    OpenWebLink(link_);
    // Closes whether or not the link opened.
    close();
}

void TExitWindow::CloseClick() { close(); }

void TExitWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // With WA_OpaquePaintEvent nothing is erased first, so the whole rect is filled before the
    // picture goes on it.
    p.fillRect(rect(), Qt::white);
    p.drawImage(0, 0, picture_);
    // The frame around the picture.
    p.setPen(Qt::black);
    // Shrunk by one so the pen's right and bottom lines fall inside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TExitWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        imgBannerClick();
}

void TExitBanner::DisplayExitBanner(const TPackage &pkg)
{
    // shown_ is set before loading, so a banner that fails to load is not tried again in this run.
    if (shown_ || pkg.header.ExitBannerPackedSize <= 0)
        return;
    shown_ = true;
    QImage picture = LoadExitBannerImage(pkg);
    if (picture.isNull()) {
        Trace("Exit banner cannot be loaded");
        return;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    // One picture pixel per device pixel, as the show draws its pictures.
    picture.setDevicePixelRatio(screen ? screen->devicePixelRatio() : 1.0);
    TExitWindow window(picture, pkg.strings[SlotExitBannerLink]);
    // A fixed area when there is no primary screen, matching the ratio of 1 used above.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    window.move(CentredOn(window.size(), area));
    // window lives on this stack frame, so Exec must finish with it before returning.
    Exec(window);
}

} // namespace gb
