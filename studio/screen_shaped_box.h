#pragma once
// A box that shows one widget at a fixed aspect, as large as it fits and
// centred, on a black ground: the live preview with the screen's shape.
#include <QSize>
#include <QWidget>

namespace gb {

class TAspectBox : public QWidget {
public:
    TAspectBox(QWidget *child, QSize aspect, QWidget *parent = nullptr);
    QWidget *Child() const { return child_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *child_;
    QSize aspect_;
};

// The shape of the primary screen, where the show will run; 16:9 without one.
QSize ScreenAspect();

} // namespace gb
