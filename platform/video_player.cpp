#include "platform/video_player.h"

#include "platform/trace.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <cstring>
#include <mutex>

namespace gb {

namespace {

// playbin's flags: video, audio and its own volume; no subtitles, no
// visualisation.
constexpr int kPlayVideo = 0x1;
constexpr int kPlayAudio = 0x2;
constexpr int kPlaySoftVolume = 0x10;

// A video player over GStreamer's playbin whose frames end in an appsink.
//
// Qt Multimedia's own video sink (6.4) hands every frame to the main thread
// and holds the streaming thread until the main thread has taken it (up to
// 300 ms, 1 s for the format); with the sink's clock dropping whatever is
// 20 ms late, a busy main thread or machine lost every frame of a video: the
// sink renders late frames again only a second after one it rendered, so a
// video whose first frame came late stayed black for its length, and a
// format the main thread did not take within a second failed the stream
// ("Internal data stream error"). Here the streaming thread never waits for
// the main thread: each frame is converted to 32 bits there, kept as the
// latest, and the main thread is told once; late frames are shown, not
// dropped.
class TGstVideoPlayer final : public TMediaPlayer {
public:
    TGstVideoPlayer() = default;
    ~TGstVideoPlayer() override { Stop(); }

    void Open(const QString &path) override
    {
        Stop();
        path_ = path;
        const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
        pipeline_ = gst_element_factory_make("playbin", nullptr);
        GstElement *sink = gst_element_factory_make("appsink", nullptr);
        if (!pipeline_ || !sink) {
            Trace("Video player: GStreamer's playbin or appsink is missing");
            if (sink)
                gst_object_unref(sink);
            if (pipeline_)
                gst_object_unref(pipeline_);
            pipeline_ = nullptr;
            return;
        }
        gst_object_ref_sink(pipeline_);
        GstCaps *caps = gst_caps_from_string("video/x-raw, format=(string)BGRx");
        // In time with the clock, but a late frame is still shown, and the
        // decoder is not told to skip frames: a busy machine shows a video
        // late rather than black.
        g_object_set(sink, "caps", caps, "sync", TRUE, "max-lateness", gint64(-1), "qos", FALSE, "max-buffers", 2u,
                     "drop", TRUE, "emit-signals", FALSE, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &TGstVideoPlayer::NewSample;
        callbacks.new_preroll = &TGstVideoPlayer::NewPreroll;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &shared_, nullptr);
        g_object_set(pipeline_, "uri", uri.constData(), "video-sink", sink, "flags",
                     kPlayVideo | kPlaySoftVolume | (muted_ ? 0 : kPlayAudio), nullptr);
        // A phone's video stands the way its orientation tag says.
        if (GstElement *flip = gst_element_factory_make("videoflip", nullptr)) {
            gst_util_set_object_arg(G_OBJECT(flip), "video-direction", "auto");
            g_object_set(pipeline_, "video-filter", flip, nullptr);
        }
        GstBus *bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, &TGstVideoPlayer::BusMessage, &shared_, nullptr);
        gst_object_unref(bus);
        std::lock_guard lock(shared_.mutex);
        shared_.owner = this;
        shared_.generation = ++generation_;
    }

    void Play() override
    {
        awaitingEnd_ = true;
        failed_ = false;
        if (!pipeline_ || gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            Trace(QStringLiteral("Video player: cannot play ") + path_);
            Failed();
            return;
        }
        playing_ = true;
    }

    void Close() override
    {
        awaitingEnd_ = false;
        Stop();
    }

    void SetMuted(bool muted) override
    {
        // Muted, the sound track is not even decoded.
        muted_ = muted;
        if (pipeline_)
            g_object_set(pipeline_, "flags", kPlayVideo | kPlaySoftVolume | (muted ? 0 : kPlayAudio), nullptr);
    }
    void SetAutoRewind(bool on) override { rewind_ = on; }
    bool Playing() const override { return awaitingEnd_ && !failed_ && playing_; }
    QString FileName() const override { return path_; }
    int64_t PositionMs() const override
    {
        gint64 position = 0;
        if (!pipeline_ || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position) || position < 0)
            return -1;
        return position / GST_MSECOND;
    }

private:
    // What the streaming threads share with the main thread. The pipeline
    // goes to NULL (its threads stopped) before owner is cleared, and owner
    // is only used on the main thread, through the context object.
    struct TShared {
        std::mutex mutex;
        TGstVideoPlayer *owner = nullptr;
        uint64_t generation = 0;
        QImage latest;
        bool framePosted = false;
        QObject context;
    };

    void Stop()
    {
        if (pipeline_) {
            // Blocks until the streaming threads are gone; they never wait
            // for this thread, so nothing can hold it.
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            GstBus *bus = gst_element_get_bus(pipeline_);
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
            gst_object_unref(pipeline_);
            pipeline_ = nullptr;
        }
        std::lock_guard lock(shared_.mutex);
        shared_.owner = nullptr;
        shared_.latest = QImage();
        shared_.framePosted = false;
        ++generation_;
        playing_ = false;
    }

    static GstFlowReturn NewPreroll(GstAppSink *sink, gpointer data)
    {
        GstSample *sample = gst_app_sink_pull_preroll(sink);
        Deliver(*static_cast<TShared *>(data), sample);
        return GST_FLOW_OK;
    }
    static GstFlowReturn NewSample(GstAppSink *sink, gpointer data)
    {
        GstSample *sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_EOS;
        Deliver(*static_cast<TShared *>(data), sample);
        return GST_FLOW_OK;
    }

    // Streaming thread: the frame becomes the latest, and the main thread is
    // told once until it has taken it (a slow main thread skips frames).
    static void Deliver(TShared &shared, GstSample *sample)
    {
        if (!sample)
            return;
        QImage image = ImageOf(sample);
        gst_sample_unref(sample);
        if (image.isNull())
            return;
        std::lock_guard lock(shared.mutex);
        shared.latest = std::move(image);
        if (shared.framePosted || !shared.owner)
            return;
        shared.framePosted = true;
        const uint64_t generation = shared.generation;
        QMetaObject::invokeMethod(
            &shared.context, [&shared, generation] { TakeFrame(shared, generation); }, Qt::QueuedConnection);
    }

    static QImage ImageOf(GstSample *sample)
    {
        GstVideoInfo info;
        GstCaps *caps = gst_sample_get_caps(sample);
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
            return {};
        GstVideoFrame frame;
        if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
            return {};
        const int width = GST_VIDEO_FRAME_WIDTH(&frame), height = GST_VIDEO_FRAME_HEIGHT(&frame);
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const auto *pixels = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        QImage image(width, height, QImage::Format_RGB32);
        if (!image.isNull())
            for (int y = 0; y < height; ++y)
                std::memcpy(image.scanLine(y), pixels + size_t(y) * size_t(stride), size_t(width) * 4);
        gst_video_frame_unmap(&frame);
        return image;
    }

    static void TakeFrame(TShared &shared, uint64_t generation)
    {
        QImage image;
        TGstVideoPlayer *owner;
        {
            std::lock_guard lock(shared.mutex);
            shared.framePosted = false;
            if (generation != shared.generation || !shared.owner)
                return;
            owner = shared.owner;
            image = std::move(shared.latest);
            shared.latest = QImage();
        }
        if (image.isNull())
            return;
        if (image.size() != owner->size_) {
            owner->size_ = image.size();
            if (owner->onVideoSize)
                owner->onVideoSize(owner->size_);
        }
        if (owner->onVideoFrame)
            owner->onVideoFrame(image);
    }

    // Any thread: the end and the errors go to the main thread.
    static GstBusSyncReply BusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto &shared = *static_cast<TShared *>(data);
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type != GST_MESSAGE_EOS && type != GST_MESSAGE_ERROR)
            return GST_BUS_DROP;
        QString why;
        if (type == GST_MESSAGE_ERROR) {
            GError *error = nullptr;
            gchar *debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            why = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(error ? error->message : "error"),
                                                 QString::fromUtf8(debug ? debug : ""));
            if (error)
                g_error_free(error);
            g_free(debug);
        }
        std::lock_guard lock(shared.mutex);
        const uint64_t generation = shared.generation;
        QMetaObject::invokeMethod(
            &shared.context,
            [&shared, generation, why, eos = type == GST_MESSAGE_EOS] {
                TGstVideoPlayer *owner;
                {
                    std::lock_guard lock(shared.mutex);
                    if (generation != shared.generation || !shared.owner)
                        return;
                    owner = shared.owner;
                }
                if (eos)
                    owner->Ended();
                else {
                    Trace(QStringLiteral("Video player: ") + why);
                    owner->Failed();
                }
            },
            Qt::QueuedConnection);
        return GST_BUS_DROP;
    }

    void Ended()
    {
        if (rewind_ && pipeline_ &&
            gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                    0))
            return;
        Report(TMediaEnd::Success);
    }
    void Failed()
    {
        if (!awaitingEnd_ || failed_)
            return;
        failed_ = true;
        Report(TMediaEnd::Failure);
    }
    // Told through the event loop, so a listener may close this player and
    // open the next file without re-entering a report; a Close in between
    // drops it.
    void Report(TMediaEnd end)
    {
        if (!awaitingEnd_)
            return;
        awaitingEnd_ = false;
        const uint64_t generation = generation_;
        QMetaObject::invokeMethod(
            &shared_.context,
            [this, end, generation] {
                if (generation == generation_ && onEnd)
                    onEnd(end);
            },
            Qt::QueuedConnection);
    }

    TShared shared_;
    GstElement *pipeline_ = nullptr;
    QString path_;
    QSize size_;
    uint64_t generation_ = 0;
    bool awaitingEnd_ = false;
    bool failed_ = false;
    bool playing_ = false;
    bool muted_ = false;
    bool rewind_ = false;
};

} // namespace

std::unique_ptr<TMediaPlayer> CreateGstVideoPlayer()
{
    static const bool ready = [] {
        GError *error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error))
            return true;
        Trace(QStringLiteral("Video player: GStreamer cannot start: %1")
                  .arg(QString::fromUtf8(error ? error->message : "")));
        if (error)
            g_error_free(error);
        return false;
    }();
    if (!ready)
        return nullptr;
    return std::make_unique<TGstVideoPlayer>();
}

} // namespace gb
