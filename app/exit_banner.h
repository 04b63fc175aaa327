#pragma once
// The end of a show: the exit banner (the author's picture in a small
// borderless window, a click on it visits the banner link) and the exit
// link opened in the user's browser.
#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QUrl>

#include <functional>

namespace gb {

struct TPackage;

// A link of the package as a web address for the browser: http, https or
// mailto ("www.example.org" becomes http). Empty for anything else: a link
// from a package never opens a local file or starts a program.
QUrl WebLinkUrl(const QByteArray &ansiLink);

// Opens a package link with the desktop's default browser
// (QDesktopServices); false when the link is empty or not a web address.
bool OpenWebLink(const QByteArray &ansiLink);
// Replaces the opener of OpenWebLink (tests); nullptr restores QDesktopServices.
void SetLinkOpener(std::function<bool(const QUrl &)> opener);

// The window's top-left for a window of size centred on screen, by integer division.
QPoint CentredOn(const QSize &window, const QRect &screen);

// The banner window: the picture fills it; a 21x21 close picture sits 30
// pixels from the right and 8 from the top.
class TExitWindow : public QDialog {
    Q_OBJECT
public:
    // picture: shown 1:1 in device pixels (its device pixel ratio gives the window size).
    TExitWindow(const QImage &picture, const QByteArray &link, QWidget *parent = nullptr);

    void imgBannerClick();
    void CloseClick();
    QWidget *imgClose() const { return close_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QImage picture_;
    QByteArray link_;
    QWidget *close_;
};

// DisplayExitBanner of one run: the banner of the package, modal, at most once.
class TExitBanner {
public:
    // Returns when the banner has closed; at once when the package has no
    // banner, when it cannot be shown, or when it was shown before.
    void DisplayExitBanner(const TPackage &pkg);
    bool Shown() const { return shown_; }

    // Runs the banner window modally; replaceable in tests.
    std::function<void(TExitWindow &)> Exec = [](TExitWindow &w) { w.exec(); };

private:
    bool shown_ = false;
};

} // namespace gb
