#include "trans/transition.h"

#include "platform/clock.h"
#include "platform/random.h"
#include "platform/stats.h"
#include "trans/catalogue.h"
#include "trans/effects.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace gb {

std::atomic<bool> TransitionBusy{false};
std::atomic<bool> StopRequested{false};
std::atomic<bool> SkipRequested{false};
std::atomic<bool> SkipFinalFrame{false};

namespace {
// Workers started whose end notice has not run yet.
std::atomic<int> unjoinedWorkers{0};
} // namespace
std::atomic<int32_t> TransitionDuration{4000};
std::atomic<TTransThread *> CurrentTransition{nullptr};

namespace {

bool OnMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Serialises hand-overs to the main thread (there is at most one transition
// thread). It is one process-wide mutex, not one per call, so the main thread
// takes it before it reads anything the worker wrote, the posted call's
// captures included: Qt's event queue synchronises through futexes that
// thread checkers do not see, a std::mutex they do.
std::mutex &HandOverMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Runs fn on the main thread and waits for it; directly when already there
// (or when no application exists, as in tools and benchmarks).
template<typename Fn>
void CallOnMainThread(Fn &&fn)
{
    if (OnMainThread()) {
        fn();
        return;
    }
    // Held from before the post until the wait releases it: everything the
    // worker did before the call happens before fn, and everything fn did to
    // the frame happens before the worker goes on.
    std::condition_variable handedBack;
    bool done = false;
    std::unique_lock<std::mutex> lock(HandOverMutex());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&fn, &handedBack, &done] {
            std::lock_guard<std::mutex> held(HandOverMutex());
            fn();
            done = true;
            handedBack.notify_one();
        },
        Qt::QueuedConnection);
    handedBack.wait(lock, [&done] { return done; });
}

// The five pictures of the last transition, kept for the next one: a show
// brings every picture in at the screen's size, and fresh full-screen buffers
// cost far more (page faults and zero-filling) than the copies into them.
// Only one transition runs at a time; the lock covers a late worker.
std::mutex sparesMutex;
std::vector<TBitmap32> spares;

void TakeSpares(int width, int height, std::initializer_list<TBitmap32 *> into)
{
    std::lock_guard<std::mutex> lock(sparesMutex);
    for (TBitmap32 *b : into) {
        for (auto it = spares.begin(); it != spares.end(); ++it) {
            if (it->width() == width && it->height() == height) {
                *b = std::move(*it);
                spares.erase(it);
                // Pixels are reused, the last effect's settings are not (one
                // sets Scratch to blend): each picture starts as a fresh one.
                b->setDrawMode(DrawMode::Opaque);
                b->setMasterAlpha(255);
                b->setStretchFilter(StretchFilter::Nearest);
                break;
            }
        }
    }
}

// Time between two shown frames of a paced effect: the primary screen's refresh.
int32_t ScreenFrameInterval()
{
    const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    const QScreen *screen = gui ? QGuiApplication::primaryScreen() : nullptr;
    const double rate = screen ? screen->refreshRate() : 0.0;
    return rate >= 20.0 ? std::clamp(int32_t(1000.0 / rate), 4, 50) : 16;
}

} // namespace

TTransThread::TTransThread(int32_t effectNumber, const TBitmap32 &oldPic, TransitionFrameHook onFrame,
                           const TBitmap32 &newPic, TransitionTarget target)
    : EffectNumber(effectNumber), OnFrame(std::move(onFrame)), Target(std::move(target))
{
    TakeSpares(newPic.width(), newPic.height(), {&NewPicture, &OldPicture, &Scratch, &Frame, &Base});
    const bool scratchKept = !Scratch.isEmpty();
    NewPicture = newPic;
    OldPicture = oldPic;
    // The copies are drawn plainly whatever the caller's pictures were set to.
    NewPicture.setDrawMode(DrawMode::Opaque);
    NewPicture.setMasterAlpha(255);
    NewPicture.setStretchFilter(StretchFilter::Nearest);
    OldPicture.setDrawMode(DrawMode::Opaque);
    OldPicture.setMasterAlpha(255);
    OldPicture.setStretchFilter(StretchFilter::Nearest);
    PictureWidth = NewPicture.width();
    PictureHeight = NewPicture.height();
    // Effects may rely on a cleared work picture, as a fresh one is.
    Scratch.setSize(PictureWidth, PictureHeight);
    if (scratchKept)
        Scratch.clear(0);
    // Base and Frame take the new picture's size and are overwritten whole
    // below; an old picture of another size is drawn at (0, 0) over black
    // rather than left to clip unevenly.
    Frame.setSizeUninitialized(PictureWidth, PictureHeight);
    Base.setSizeUninitialized(PictureWidth, PictureHeight);
    if (OldPicture.width() != PictureWidth || OldPicture.height() != PictureHeight)
        Base.clear(0xFF000000u);
    OldPicture.drawTo(Base, 0, 0);
    Base.drawTo(Frame, 0, 0);
    changed_.SetWhole(Frame.boundsRect());
    notKept_.Clear(Frame.boundsRect());
}

TTransThread::~TTransThread()
{
    if (thread_.joinable())
        thread_.join();
}

void TTransThread::RestoreFrame()
{
    // Frame differs from Base only where something not kept was drawn.
    if (notKept_.Whole() || RestoreWhole) {
        Base.drawTo(Frame, 0, 0);
        changed_.SetWhole(Frame.boundsRect());
    } else {
        for (const Rect &r : notKept_.Rects()) {
            Base.drawTo(Frame, r.left, r.top, r);
            changed_.Add(r);
        }
    }
    notKept_.Clear(Frame.boundsRect());
}

void TTransThread::Changed(const Rect &r, bool kept)
{
    changed_.Add(r);
    if (!kept)
        notKept_.Add(r);
}

void TTransThread::FrameDrawn(const Rect &r) { Changed(r, false); }

void TTransThread::DrawNew()
{
    if (DstRect.isEmpty() || SrcRect.isEmpty())
        return;
    NewPicture.drawTo(Frame, DstRect, SrcRect);
    Frame.drawTo(Base, DstRect.left, DstRect.top, DstRect);
    Changed(DstRect, true);
}

void TTransThread::DrawOld()
{
    if (DstRect.isEmpty() || SrcRect.isEmpty())
        return;
    OldPicture.drawTo(Frame, DstRect, SrcRect);
    Changed(DstRect, false);
}

void TTransThread::DrawScratch()
{
    if (DstRect.isEmpty() || SrcRect.isEmpty())
        return;
    Scratch.drawTo(Frame, DstRect, SrcRect);
    Changed(DstRect, false);
}

void TTransThread::ShowFrame()
{
    if (ShowFrameOverride) {
        ShowFrameOverride(Frame);
        changed_.Clear(Frame.boundsRect());
        return;
    }
    RunStats().FramesComposed.fetch_add(1, std::memory_order_relaxed);
    // A failing hook must not unwind through the main thread's event loop: its
    // exception is carried back and raised here, where the worker drops it.
    std::exception_ptr failure;
    CallOnMainThread([this, &failure] {
        try {
            if (OnFrame) {
                OnFrame(Frame);
                // What the hook drew is not the effect's: gone at the next restore.
                changed_.SetWhole(Frame.boundsRect());
                notKept_.SetWhole(Frame.boundsRect());
            }
            if (ChangesTarget)
                ChangesTarget(Frame, changed_);
            else if (Target)
                Target(Frame);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    changed_.Clear(Frame.boundsRect());
    if (failure)
        std::rethrow_exception(failure);
    // Time-driven effects place every frame by the clock, so frames beyond the
    // screen's rate would only cost CPU: the next one waits for the next refresh.
    if (FrameIntervalMs > 0 && TimeDrivenEffect(EffectNumber)) {
        if (framesShown_ > 0) {
            const int32_t wait = FrameIntervalMs - MsBetween(lastShownMs_, NowMs());
            if (wait > 0)
                PauseMs(uint32_t(std::min(wait, FrameIntervalMs)));
        }
        lastShownMs_ = NowMs();
        ++framesShown_;
    }
}

void TTransThread::RunEffect()
{
    const EffectRow &row = EffectRowFor(EffectNumber);
    if (row.routine)
        row.routine(*this, row.type);
}

void TTransThread::Execute()
{
    const Rect whole(0, 0, PictureWidth, PictureHeight);
    // The effect and the closing frame fail separately: a broken effect still
    // ends with the whole new picture on screen.
    try {
        if (EffectNumber < 0 || EffectNumber > 120)
            EffectNumber = Random(120) + 1;
        if (EffectNumber == 0) {
            RestoreFrame();
            SrcRect = DstRect = whole;
            DrawNew();
            ShowFrame();
            TransitionBusy = false;
        } else {
            SrcRect = DstRect = Rect();
            RunEffect();
        }
    } catch (...) {
    }
    try {
        if (!SkipFinalFrame) {
            RestoreFrame();
            SrcRect = DstRect = whole;
            DrawNew();
            ShowFrame();
        }
    } catch (...) {
    }
    ReleasePictures();
    // Clear only our own entry, so a late worker never hides a newer one.
    TTransThread *self = this;
    CurrentTransition.compare_exchange_strong(self, nullptr);
    TransitionBusy = false;
}

void TTransThread::ReleasePictures()
{
    std::vector<TBitmap32> kept;
    kept.reserve(5);
    for (TBitmap32 *b : {&NewPicture, &OldPicture, &Scratch, &Frame, &Base})
        if (b->width() == PictureWidth && b->height() == PictureHeight && !b->isEmpty())
            kept.push_back(std::move(*b));
    for (TBitmap32 *b : {&NewPicture, &OldPicture, &Scratch, &Frame, &Base})
        *b = TBitmap32();
    std::lock_guard<std::mutex> lock(sparesMutex);
    spares = std::move(kept);
}

void TTransThread::PostCompletion()
{
    QCoreApplication *app = QCoreApplication::instance();
    // The notice runs on the main thread once it is back in its event loop;
    // the worker has finished its body by then, so joining is immediate.
    QMetaObject::invokeMethod(
        app,
        [this] {
            if (thread_.joinable())
                thread_.join();
            unjoinedWorkers.fetch_sub(1);
            if (OnTerminate)
                OnTerminate();
            delete this;
        },
        Qt::QueuedConnection);
}

bool StartTransition(TransitionTarget target, const TBitmap32 &newPic, int32_t effectNumber, const TBitmap32 &oldPic,
                     TransitionFrameHook onFrame, bool wait, int32_t durationMs)
{
    return TTransThread::Start(std::move(target), nullptr, newPic, effectNumber, oldPic, std::move(onFrame), wait,
                               durationMs);
}

bool StartTransition(TransitionChangesTarget target, const TBitmap32 &newPic, int32_t effectNumber,
                     const TBitmap32 &oldPic, TransitionFrameHook onFrame, bool wait, int32_t durationMs)
{
    return TTransThread::Start(nullptr, std::move(target), newPic, effectNumber, oldPic, std::move(onFrame), wait,
                               durationMs);
}

bool TTransThread::Start(TransitionTarget target, TransitionChangesTarget changesTarget, const TBitmap32 &newPic,
                         int32_t effectNumber, const TBitmap32 &oldPic, TransitionFrameHook onFrame, bool wait,
                         int32_t durationMs)
{
    TTransThread *t = nullptr;
    try {
        Randomize();
        StopRequested = false;
        SkipRequested = false;
        TransitionBusy = true;
        TransitionDuration = durationMs;
        t = new TTransThread(effectNumber, oldPic, std::move(onFrame), newPic, std::move(target));
        t->ChangesTarget = std::move(changesTarget);
        t->FrameIntervalMs = ScreenFrameInterval();
        CurrentTransition = t;
        if (QCoreApplication::instance()) {
            unjoinedWorkers.fetch_add(1);
            t->thread_ = std::thread([t] {
                // The main thread first finishes what it was doing (it may
                // draw random numbers too); an injected clock holds the worker
                // here until the main thread waits for it.
                PauseMs(0);
                t->Execute();
                t->PostCompletion();
            });
        } else {
            // Without an event loop there is no main thread to hand frames to:
            // run in place and deliver the notice at once.
            t->Execute();
            if (t->OnTerminate)
                t->OnTerminate();
            delete t;
            t = nullptr;
        }
    } catch (...) {
        if (t && !t->thread_.joinable()) {
            if (QCoreApplication::instance())
                unjoinedWorkers.fetch_sub(1);
            delete t;
        }
        CurrentTransition = nullptr;
        TransitionBusy = false;
        return false;
    }
    if (wait) {
        // The worker's frame calls and its completion notice wake this loop.
        while (TransitionBusy)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool WaitForTransitionEnd(int maxMs)
{
    const QDeadlineTimer deadline(std::max(maxMs, 0));
    while (TransitionBusy && !deadline.hasExpired()) {
        if (!QCoreApplication::instance() || !OnMainThread()) {
            QThread::msleep(1);
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (TransitionBusy)
            QThread::msleep(1);
    }
    return !TransitionBusy;
}

bool JoinTransitionThreads(int maxMs)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !OnMainThread())
        return unjoinedWorkers.load() == 0;
    const QDeadlineTimer deadline(std::max(maxMs, 0));
    for (;;) {
        // Frame hand-overs and end notices both come as calls queued to the
        // application object: delivering them lets a worker finish and be joined.
        QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
        if (unjoinedWorkers.load() == 0)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
}

void RunEffectSynchronously(int32_t number, const TBitmap32 &oldPic, const TBitmap32 &newPic, int32_t durationMs,
                            const std::function<void(TBitmap32 &frame)> &frame)
{
    TransitionDuration = durationMs;
    TTransThread t(number, oldPic, nullptr, newPic, nullptr);
    t.ShowFrameOverride = frame;
    t.Execute();
}

} // namespace gb
