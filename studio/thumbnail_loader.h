#pragma once
// Thumbnails of the strip's pictures: decoded at their size (a JPEG at a
// reduced DCT scale) on worker threads that give way to the window's thread,
// delivered queued to the window. A thumbnail no longer wanted (its file left
// the strip, the window closed) is dropped, and nothing ever waits for a
// decode that is under way.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace gb {

class TThumbnailLoader : public QObject {
    Q_OBJECT
public:
    // Decodes file to fit box; a null image with *problem set when it cannot.
    using TDecode = std::function<QImage(const QString &file, QSize box, QString *problem)>;
    static QImage Decode(const QString &file, QSize box, QString *problem);

    explicit TThumbnailLoader(QSize box, QObject *parent = nullptr);
    ~TThumbnailLoader() override; // drops every thumbnail still to come

    // Asks for file's thumbnail; Ready tells it once. A file asked for and
    // not yet delivered is not asked again.
    void Request(const QString &file);
    // Drops the thumbnails still to come of files not in wanted.
    void KeepOnly(const QStringList &wanted);
    int Pending() const { return int(pending_.size()); }

    TDecode decode = Decode; // tests put in their own

signals:
    void Ready(const QString &file, const QImage &image, const QString &problem);

private:
    using TToken = std::shared_ptr<std::atomic<bool>>; // set: no longer wanted
    void Deliver(const QString &file, const TToken &token, const QImage &image, const QString &problem);

    QSize box_;
    QHash<QString, TToken> pending_;
};

} // namespace gb
