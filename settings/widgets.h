#pragma once
// Small widgets of the configuration windows: a label that reports clicks
// (the banner, the about window's link) and a view that paints a picture 1:1
// at its top-left corner (the effect preview area).
#include <QImage>
#include <QLabel>
#include <QWidget>

namespace gb {

class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class TImageView : public QWidget {
    Q_OBJECT
public:
    explicit TImageView(QSize size, QWidget *parent = nullptr);
    void SetImage(const QImage &image);
    const QImage &Image() const { return image_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage image_;
};

} // namespace gb
