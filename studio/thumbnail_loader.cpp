#include "studio/thumbnail_loader.h"

#include "platform/folders.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <sys/resource.h>
#include <unistd.h>

namespace gb {
namespace {

// One pool for every window, outliving them: a window that closes drops its
// thumbnails and never waits for the decodes under way. Its threads run at a
// lower priority, so they may take every core and the window still answers.
QThreadPool &Pool()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        // The decoders' plugins go before this static would: the program's
        // end waits for a decode under way (only the program's, not a window's).
        qAddPostRoutine([] {
            pool.clear();
            pool.waitForDone();
        });
        return true;
    }();
    (void)sized;
    return pool;
}

// Below the window, above the preview's build and engine (nice 10).
constexpr int kWorkerNice = 5;

} // namespace

QImage TThumbnailLoader::Decode(const QString &file, QSize box, QString *problem)
{
    // Only a regular file is read: a FIFO named as a picture would hold this
    // worker, and with it the pool and the program's end, for ever.
    QFile in;
    QString why;
    if (!OpenRegularFile(in, file, &why)) {
        *problem = QCoreApplication::translate("Studio", "cannot read it: %1").arg(why);
        return {};
    }
    QImageReader reader(&in, QFileInfo(file).suffix().toLower().toLatin1());
    reader.setAutoTransform(true);
    // The scaled size is of the picture as stored, before its turn.
    const QSize size = reader.size();
    const QSize fit = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? box.transposed() : box;
    // A scaled size makes the JPEG decoder work at 1/2, 1/4 or 1/8 of the
    // picture's size; other formats are scaled after decoding.
    if (size.isValid() && (size.width() > fit.width() || size.height() > fit.height()))
        reader.setScaledSize(size.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull()) {
        *problem = QCoreApplication::translate("Studio", "does not decode: %1").arg(reader.errorString());
        return {};
    }
    // JPEG's scales come near the size asked for; the rest is scaled here,
    // small pictures up to the box as well.
    if (image.size() != image.size().scaled(box, Qt::KeepAspectRatio))
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

TThumbnailLoader::TThumbnailLoader(QSize box, QObject *parent) : QObject(parent), box_(box) {}

TThumbnailLoader::~TThumbnailLoader() { KeepOnly({}); }

void TThumbnailLoader::Request(const QString &file)
{
    if (pending_.contains(file))
        return;
    const TToken token = std::make_shared<std::atomic<bool>>(false);
    pending_.insert(file, token);
    QPointer<TThumbnailLoader> self(this);
    Pool().start([self, token, file, box = box_, decode = decode] {
        ::setpriority(PRIO_PROCESS, ::gettid(), kWorkerNice);
        if (*token)
            return;
        QString problem;
        const QImage image = decode(file, box, &problem);
        if (*token)
            return;
        QMetaObject::invokeMethod(
            qApp,
            [self, token, file, image, problem] {
                if (self)
                    self->Deliver(file, token, image, problem);
            },
            Qt::QueuedConnection);
    });
}

void TThumbnailLoader::KeepOnly(const QStringList &wanted)
{
    const QSet<QString> keep(wanted.begin(), wanted.end());
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        *it.value() = true;
        it = pending_.erase(it);
    }
}

void TThumbnailLoader::Deliver(const QString &file, const TToken &token, const QImage &image, const QString &problem)
{
    if (*token || pending_.value(file) != token)
        return;
    pending_.remove(file);
    emit Ready(file, image, problem);
}

} // namespace gb
