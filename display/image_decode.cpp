#include "display/image_decode.h"

#include "display/gif_animator.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace gb {

QByteArray ImageFormatForExt(const QString &ext)
{
    QString e = ext.trimmed().toLower();
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    if (e == QLatin1String("jpg") || e == QLatin1String("jpe"))
        return "jpeg";
    if (e == QLatin1String("tiff"))
        return "tif";
    return e.toLatin1();
}

namespace {

bool Fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// RGB32 and ARGB32 share TBitmap32's layout (RGB32 keeps 0xFF in the alpha
// byte), so rows are copied without a format conversion.
bool CopyToBitmap(const QImage &img, TBitmap32 &out)
{
    if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32)
        return out.assignImage(img);
    if (!out.setSize(img.width(), img.height()))
        return false;
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(out.scanLine(y), img.constScanLine(y), size_t(img.width()) * 4);
    return true;
}

// GIFs go through our own reader: it composes frames the way the frame loop
// shows them, so frame 0 of a still and of an animation look alike.
bool DecodeGif(const QByteArray &data, TDecodedPicture &out, QString *error)
{
    TGifAnimator gif;
    if (!gif.Load(data, error))
        return false;
    const TBitmap32 *frame = gif.Frame(0);
    if (!frame)
        return Fail(error, QStringLiteral("GIF without an image"));
    out.Image = *frame;
    if (out.Image.isEmpty())
        return Fail(error, QStringLiteral("picture too large"));
    out.IsGif = true;
    out.FrameCount = gif.FrameCount();
    out.Animated = out.FrameCount > 1;
    out.NaturalSize = gif.ScreenSize();
    for (int y = 0; y < out.Image.height() && !out.HasAlpha; ++y) {
        const uint32_t *row = out.Image.scanLine(y);
        out.HasAlpha = std::any_of(row, row + out.Image.width(), [](uint32_t c) { return AlphaOf(c) == 0; });
    }
    return true;
}

// The picture's bytes for Qt's readers, which then read them piece by piece
// (over a QBuffer the JPEG reader would take them all at once): a decode that
// is no longer wanted finds its data at an end and stops early.
class TStoppableReader : public QIODevice {
public:
    TStoppableReader(const QByteArray &data, const std::atomic<bool> *stop) : data_(data), stop_(stop)
    {
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return data_.size(); }

protected:
    qint64 readData(char *out, qint64 maxSize) override
    {
        if (stop_ && stop_->load(std::memory_order_relaxed))
            return -1;
        const qint64 n = std::min(maxSize, qint64(data_.size()) - pos());
        if (n <= 0)
            return 0;
        std::memcpy(out, data_.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray data_;
    const std::atomic<bool> *stop_;
};

bool Stopped(const std::atomic<bool> *stop) { return stop && stop->load(std::memory_order_relaxed); }

} // namespace

bool DecodePicture(const QByteArray &data, const QString &ext, TDecodedPicture &out, QString *error,
                   const TDrawSizeFn &drawSize, const std::atomic<bool> *stop)
{
    out = TDecodedPicture();
    if (data.isEmpty())
        return Fail(error, QStringLiteral("empty picture"));
    if (data.startsWith("GIF8"))
        return DecodeGif(data, out, error);
    TStoppableReader buffer(data, stop);
    const QByteArray format = ImageFormatForExt(ext);
    QImageReader reader(&buffer, format);
    // Photos are shown the way the camera held them.
    reader.setAutoTransform(true);
    // The size as stored; a photo taken on its side is turned after decoding.
    const QSize claimed = reader.size();
    if (claimed.isValid()) {
        if (claimed.width() <= 0 || claimed.height() <= 0 || claimed.width() > TBitmap32::kMaxSide ||
            claimed.height() > TBitmap32::kMaxSide ||
            int64_t(claimed.width()) * claimed.height() > TBitmap32::kMaxPixels)
            return Fail(error, QStringLiteral("picture too large"));
    }
    const bool turned = claimed.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90);
    // Everything after decoding (placement, the reduced scale) works with the upright size.
    const QSize upright = turned ? claimed.transposed() : claimed;
    out.NaturalSize = upright;
    if (drawSize && claimed.isValid() && reader.format() == "jpeg") {
        // libjpeg scales by 1/2, 1/4 or 1/8 while decoding; output sides are
        // rounded up, so asking for exactly that size leaves Qt nothing to rescale.
        const QSize need = drawSize(upright);
        int denom = 1;
        while (denom < 8 && (upright.width() + 2 * denom - 1) / (2 * denom) >= need.width() &&
               (upright.height() + 2 * denom - 1) / (2 * denom) >= need.height())
            denom *= 2;
        // The scaled size is taken before the turn, in the stored orientation.
        if (denom > 1)
            reader.setScaledSize(QSize((claimed.width() + denom - 1) / denom, (claimed.height() + denom - 1) / denom));
    }
    out.IsGif = reader.format() == "gif" || format == "gif";
    if (out.IsGif) {
        out.FrameCount = reader.imageCount();
        out.Animated = out.FrameCount > 1;
    }
    QImage img;
    const bool read = reader.read(&img) && !img.isNull();
    if (Stopped(stop))
        return Fail(error, QStringLiteral("stopped"));
    if (!read)
        return Fail(error, reader.errorString());
    if (!CopyToBitmap(img, out.Image))
        return Fail(error, QStringLiteral("picture too large"));
    if (!out.NaturalSize.isValid())
        out.NaturalSize = img.size();
    if (out.IsGif)
        out.HasAlpha = img.hasAlphaChannel();
    else if (format == "png")
        out.HasAlpha = img.hasAlphaChannel();
    return true;
}

} // namespace gb
