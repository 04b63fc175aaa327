#include "display/picture_fetch.h"

#include "display/placement.h"

#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace gb {

QSize TPictureRequest::DrawSize(const QSize &natural) const
{
    const QSize placed = PlacedSize(Mode, Screen.width(), Screen.height(), natural.width(), natural.height());
    return Zooms ? placed * 1.25 : placed;
}

void DecodeRequest(const TPictureRequest &request, TFetchedPicture &out, const std::atomic<bool> *stop)
{
    out.Request = request;
    out.Why.clear();
    // Nothing may leave a worker: a failure here costs the item its slide.
    try {
        out.Ok = DecodePicture(request.Data, request.Ext, out.Picture, &out.Why,
                               [&request](const QSize &natural) { return request.DrawSize(natural); }, stop);
    } catch (const std::exception &e) {
        out.Ok = false;
        out.Picture = TDecodedPicture();
        out.Why = QString::fromLocal8Bit(e.what());
    }
}

struct TPictureFetch::TJob {
    TFetchedPicture Result;
    std::function<void(TFetchedPicture &)> Done;
    std::atomic<bool> Stop{false};
};

// What the workers share with the fetch: whom to answer (null once the fetch
// is gone) and how many still run.
struct TPictureFetch::TShared {
    std::mutex Lock;
    std::condition_variable Ended;
    TPictureFetch *Owner = nullptr;
    int Running = 0;
};

TPictureFetch::TPictureFetch(QObject *parent) : QObject(parent), shared_(std::make_shared<TShared>())
{
    shared_->Owner = this;
}

TPictureFetch::~TPictureFetch()
{
    Cancel();
    {
        std::lock_guard<std::mutex> lock(shared_->Lock);
        shared_->Owner = nullptr;
    }
    // A stopped decode ends within moments; one that does not is left to end
    // on its own (it holds only its own data) rather than keep the run alive.
    WaitForWorkers(kExitWaitMs);
}

void TPictureFetch::Fetch(TPictureRequest request, std::function<void(TFetchedPicture &)> done)
{
    Cancel();
    auto job = std::make_shared<TJob>();
    job->Result.Request = std::move(request);
    job->Done = std::move(done);
    pending_ = job;
    switch (Mode) {
    case TDecodeMode::Inline:
        DecodeRequest(job->Result.Request, job->Result);
        Deliver(job);
        return;
    case TDecodeMode::Held:
        return;
    case TDecodeMode::Worker:
        break;
    }
    {
        std::lock_guard<std::mutex> lock(shared_->Lock);
        ++shared_->Running;
    }
    try {
        StartWorker(job);
    } catch (const std::system_error &) {
        // No thread to be had: the picture is decoded here, as in a test.
        {
            std::lock_guard<std::mutex> lock(shared_->Lock);
            --shared_->Running;
        }
        DecodeRequest(job->Result.Request, job->Result);
        Deliver(job);
    }
}

void TPictureFetch::StartWorker(const std::shared_ptr<TJob> &job)
{
    std::thread([job, shared = shared_] {
        TFetchedPicture result;
        DecodeRequest(job->Result.Request, result, &job->Stop);
        std::lock_guard<std::mutex> lock(shared->Lock);
        // Posted under the lock: the fetch cannot go meanwhile, and a posted
        // call to an object that goes later is dropped with it.
        if (shared->Owner && !job->Stop.load()) {
            job->Result = std::move(result);
            TPictureFetch *owner = shared->Owner;
            QMetaObject::invokeMethod(owner, [owner, job] { owner->Deliver(job); }, Qt::QueuedConnection);
        }
        --shared->Running;
        shared->Ended.notify_all();
    }).detach();
}

void TPictureFetch::Deliver(const std::shared_ptr<TJob> &job)
{
    // A fetch dropped or replaced since: its answer is nobody's.
    if (job != pending_)
        return;
    pending_.reset();
    if (job->Done)
        job->Done(job->Result);
}

void TPictureFetch::Cancel()
{
    if (pending_)
        pending_->Stop = true;
    pending_.reset();
}

bool TPictureFetch::RunHeld()
{
    if (Mode != TDecodeMode::Held || !pending_)
        return false;
    const std::shared_ptr<TJob> job = pending_;
    DecodeRequest(job->Result.Request, job->Result);
    Deliver(job);
    return true;
}

bool TPictureFetch::WaitForWorkers(int maxMs)
{
    std::unique_lock<std::mutex> lock(shared_->Lock);
    return shared_->Ended.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return shared_->Running == 0; });
}

} // namespace gb
