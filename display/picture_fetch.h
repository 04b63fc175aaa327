#pragma once
// Pictures decoded off the main thread: the show asks for the next item's
// picture and goes on (windows, input, frame loop, clock, video) until it is
// ready. A fetch the show no longer wants (a step back, the end of the run) is
// told to stop and its answer is dropped; nothing waits for it without bound.
#include "display/image_decode.h"

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace gb {

// One picture to decode and what decides its reduced decoding size; the
// worker needs nothing of the show but this.
struct TPictureRequest {
    int Index = -1;
    QByteArray Data;
    QString Ext;
    int32_t Mode = 0;      // size and position mode of the item
    QSize Screen;          // the target screen's frame size
    bool Zooms = false;    // picture motion draws it up to a quarter larger

    // The size the picture is drawn at, given its natural size.
    QSize DrawSize(const QSize &natural) const;
    // Whether a decode made for this request serves the other (same item, same drawn size rule).
    bool SameDecode(const TPictureRequest &o) const
    {
        return Index == o.Index && Ext == o.Ext && Mode == o.Mode && Screen == o.Screen && Zooms == o.Zooms;
    }
};

struct TFetchedPicture {
    TPictureRequest Request;
    bool Ok = false;
    TDecodedPicture Picture;
    QString Why;  // when not Ok
};

// Decodes a request on the calling thread; stop (may be null) ends it early.
void DecodeRequest(const TPictureRequest &request, TFetchedPicture &out, const std::atomic<bool> *stop = nullptr);

enum class TDecodeMode {
    Inline,  // the show decodes while it loads the item (tests, the export: frames follow the clock exactly)
    Worker,  // on a thread of its own; the answer comes through the event loop
    Held,    // kept until RunHeld (tests choose the moment the decode completes)
};

class TPictureFetch : public QObject {
    Q_OBJECT
public:
    explicit TPictureFetch(QObject *parent = nullptr);
    // Drops a pending fetch and waits a short while for its worker.
    ~TPictureFetch() override;

    TDecodeMode Mode = TDecodeMode::Inline;

    // Decodes request; done runs on this object's thread once it is decoded
    // (never for a fetch dropped before). A fetch pending before is dropped.
    void Fetch(TPictureRequest request, std::function<void(TFetchedPicture &)> done);
    bool Pending() const { return pending_ != nullptr; }
    // The pending fetch's decode is told to stop; its done never runs.
    void Cancel();
    // Held mode: decodes the held request now and delivers it; false when none is held.
    bool RunHeld();
    // Waits up to maxMs for decodes still running on workers (dropped ones
    // included); true when none runs.
    bool WaitForWorkers(int maxMs);

    // How long the destructor waits for a dropped decode to see its stop.
    static constexpr int kExitWaitMs = 500;

private:
    struct TJob;
    struct TShared;
    void StartWorker(const std::shared_ptr<TJob> &job);
    void Deliver(const std::shared_ptr<TJob> &job);

    std::shared_ptr<TShared> shared_;
    std::shared_ptr<TJob> pending_;
};

} // namespace gb
