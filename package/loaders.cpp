#include "package/loaders.h"

#include "package/extract.h"
#include "gfx/bitmap32.h"
#include "platform/folders.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace gb {

QString TempFilePath(const QString &prefix, const QByteArray &ext)
{
    QByteArray safe;
    for (char c : ext)
        if (c != '/' && c != '\\' && c != '\0')
            safe += c;
    return GetTempFolder() + prefix + QString::fromLatin1(safe);
}

namespace {

// Extracts a plain block to a temporary file, loads it as a BMP and deletes the file.
QImage LoadPlainBmp(const QString &saver, const QString &tempName, int64_t offset, int64_t size)
{
    const QString file = TempFilePath(tempName);
    ExtractToFile(saver, file, false, size, size, offset);
    QImage image;
    image.load(file, "BMP");
    QFile::remove(file);
    return image;
}

// Pictures are inflated no further than the largest picture the decoders
// take: a block that claims more (a bomb of compressed zeros) is refused
// before a byte of it is read, and costs the show nothing but its slot.
bool WithinPictureBytes(int64_t claimed) { return claimed > 0 && claimed <= MaxPictureBytes(); }

} // namespace

QImage LoadPreviewImage(const QString &path)
{
    TFileSource src(path);
    TPackageHeader h;
    if (!src.isOpen() || !ReadHeaderOnly(src, h) || h.PreviewImageSize <= 0 || h.PackageSize < 0 ||
        h.FlashModuleSize < 0 || h.PackageSize > src.size())
        return {};
    const int64_t start = src.size() - h.PackageSize;
    return LoadPlainBmp(path, QStringLiteral("SSIMG.BMP"), start + h.FlashModuleSize, h.PreviewImageSize);
}

QImage LoadBannerImage(const TPackage &pkg)
{
    if (pkg.header.BannerImageSize <= 0)
        return {};
    return LoadPlainBmp(pkg.path, QStringLiteral("SSIMGkk.BMP"), pkg.SectionOffset(SectionBannerImage),
                        pkg.header.BannerImageSize);
}

QImage LoadExitBannerImage(const TPackage &pkg)
{
    const TPackageHeader &h = pkg.header;
    if (h.ExitBannerPackedSize <= 0 || !WithinPictureBytes(h.ExitBannerSize))
        return {};
    TMemoryStream stream;
    ExtractBlockToStream(pkg, stream, pkg.SectionOffset(SectionExitBanner) - pkg.packageStart, h.ExitBannerSize,
                         h.ExitBannerPackedSize);
    QBuffer buffer(&stream.data);
    QString ext = QString::fromLatin1(h.ExitBannerExt).toLower();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    QImageReader reader(&buffer, ext == QLatin1String("jpg") ? QByteArray("jpeg") : ext.toLatin1());
    // A banner is a small picture; a huge claimed size is a broken one.
    reader.setAllocationLimit(64);
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

QByteArray LoadLogoData(const TPackage &pkg)
{
    const TPackageHeader &h = pkg.header;
    if (h.LogoPackedSize <= 0 || !WithinPictureBytes(h.LogoSize))
        return {};
    TMemoryStream logo;
    ExtractBlockToStream(pkg, logo, pkg.SectionOffset(SectionLogo) - pkg.packageStart, h.LogoSize, h.LogoPackedSize);
    return logo.data;
}

bool LoadMask(const TPackage &pkg, int index, TBitmap32 &target)
{
    if (index < 0 || size_t(index) >= pkg.masks.size())
        return false;
    const TMaskRecord &m = pkg.masks[size_t(index)];
    if (!WithinPictureBytes(m.DataSize))
        return false;
    TMemoryStream stream;
    ExtractBlockToStream(pkg, stream, m.DataOffset, m.DataSize, m.PackedSize);
    QBuffer buffer(&stream.data);
    const char *format = m.MaskFormat == 0 ? "bmp" : m.MaskFormat == 1 ? "png" : "gif";
    QImageReader reader(&buffer, format);
    QImage image;
    if (!reader.read(&image))
        return false;
    TBitmap32 decoded;
    if (!decoded.assignImage(image))
        return false;
    // PNG and GIF masks become opaque; a BMP is copied as it is.
    if (m.MaskFormat != 0)
        decoded.resetAlpha();
    target = std::move(decoded);
    return true;
}

} // namespace gb
