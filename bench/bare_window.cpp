// Reference for the whole-run benchmark: the least a Qt program does to put
// one colour on a full screen. Paints #00FF00 until a key is released.
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {

class Bare : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 255, 0)); }
    // On the release, so the key is not left held down for the next program.
    void keyReleaseEvent(QKeyEvent *) override { close(); }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Bare w;
    w.setAttribute(Qt::WA_OpaquePaintEvent);
    w.setWindowTitle(QStringLiteral("Bench bare window"));
    w.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Without a window manager only the geometry makes a window cover the screen.
    w.setGeometry(QGuiApplication::primaryScreen()->geometry());
    w.showFullScreen();
    return app.exec();
}
