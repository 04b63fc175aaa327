#include "encode/media_decode.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstring>

namespace gb {

bool InitGStreamer(QString *why)
{
    GError *error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error))
        return true;
    if (why)
        *why = QStringLiteral("GStreamer cannot start: %1").arg(error ? QString::fromUtf8(error->message) : QString());
    if (error)
        g_error_free(error);
    return false;
}

namespace {

// A decoding pipeline: a file through decodebin (only the streams of one
// kind), converted to the caps of its appsink.
struct TDecodePipeline {
    GstElement *pipeline = nullptr;
    GstElement *sink = nullptr;
    GstBus *bus = nullptr;

    ~TDecodePipeline()
    {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(sink);
            gst_object_unref(bus);
            gst_object_unref(pipeline);
        }
    }

    bool Build(const char *description, const QString &path, QString *why)
    {
        GError *error = nullptr;
        pipeline = gst_parse_launch(description, &error);
        if (!pipeline) {
            if (why)
                *why = QString::fromUtf8(error ? error->message : "no pipeline");
            if (error)
                g_error_free(error);
            return false;
        }
        if (error)
            g_error_free(error);
        // The path is a property, never part of the description text.
        GstElement *src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
        g_object_set(src, "location", QFile::encodeName(path).constData(), nullptr);
        gst_object_unref(src);
        sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        bus = gst_element_get_bus(pipeline);
        return true;
    }

    // The error the pipeline reported, if any (its message in *why).
    bool Failed(QString *why)
    {
        GstMessage *m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        if (!m)
            return false;
        GError *error = nullptr;
        gst_message_parse_error(m, &error, nullptr);
        if (why)
            *why = QString::fromUtf8(error ? error->message : "decoding failed");
        if (error)
            g_error_free(error);
        gst_message_unref(m);
        return true;
    }

    // The next sample; null at the end or on an error. A decoder that hangs
    // counts as an error after a long quiet (a broken file, not a slow machine).
    GstSample *Next(QString *why)
    {
        QElapsedTimer quiet;
        quiet.start();
        while (true) {
            if (GstSample *s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND))
                return s;
            if (gst_app_sink_is_eos(GST_APP_SINK(sink)) || Failed(why))
                return nullptr;
            if (quiet.elapsed() > 60000) {
                if (why)
                    *why = QStringLiteral("the decoder stopped answering");
                return nullptr;
            }
        }
    }
};

} // namespace

bool DecodeSound(const QString &path, int64_t maxFrames, TPcm &out, QString *why)
{
    out.clear();
    if (!InitGStreamer(why))
        return false;
    TDecodePipeline p;
    if (!p.Build("filesrc name=src ! decodebin caps=audio/x-raw expose-all-streams=false ! audioconvert ! "
                 "audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved ! "
                 "appsink name=sink sync=false max-buffers=16",
                 path, why))
        return false;
    gst_element_set_state(p.pipeline, GST_STATE_PLAYING);
    QString error;
    const size_t limit = size_t(std::max<int64_t>(0, maxFrames)) * kMixChannels;
    while (out.size() < limit) {
        GstSample *sample = p.Next(&error);
        if (!sample)
            break;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const size_t n = std::min(map.size / sizeof(int16_t), limit - out.size());
            const size_t at = out.size();
            out.resize(at + n);
            std::memcpy(out.data() + at, map.data, n * sizeof(int16_t));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    if (!error.isEmpty() || out.empty()) {
        if (why)
            *why = error.isEmpty() ? QStringLiteral("no sound in the file") : error;
        out.clear();
        return false;
    }
    return true;
}

struct TVideoFrames::TState {
    TDecodePipeline p;
};

TVideoFrames::TVideoFrames() = default;
TVideoFrames::~TVideoFrames() = default;

bool TVideoFrames::Open(const QString &path, QString *why)
{
    if (!InitGStreamer(why))
        return false;
    s_ = std::make_unique<TState>();
    if (!s_->p.Build("filesrc name=src ! decodebin caps=video/x-raw expose-all-streams=false ! videoconvert ! "
                     "video/x-raw,format=BGRx ! appsink name=sink sync=false max-buffers=4",
                     path, why))
        return false;
    gst_element_set_state(s_->p.pipeline, GST_STATE_PLAYING);
    current_ = QImage();
    haveNext_ = eos_ = false;
    currentMs_ = nextMs_ = nextEndMs_ = endMs_ = -1;
    QString error;
    if (!Pull(next_, nextMs_, nextEndMs_)) {
        if (why)
            *why = QStringLiteral("no video frame could be decoded");
        return false;
    }
    haveNext_ = true;
    gint64 d = 0;
    durationMs_ = gst_element_query_duration(s_->p.pipeline, GST_FORMAT_TIME, &d) && d > 0 ? d / GST_MSECOND : 0;
    return true;
}

bool TVideoFrames::Pull(QImage &image, int64_t &startMs, int64_t &endMs)
{
    GstSample *sample = s_->p.Next(nullptr);
    if (!sample) {
        eos_ = true;
        return false;
    }
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoFrame frame;
    bool ok = false;
    if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        const int w = GST_VIDEO_FRAME_WIDTH(&frame), h = GST_VIDEO_FRAME_HEIGHT(&frame);
        if (image.width() != w || image.height() != h || image.format() != QImage::Format_RGB32)
            image = QImage(w, h, QImage::Format_RGB32);
        const auto *src = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        for (int y = 0; y < h; ++y)
            std::memcpy(image.scanLine(y), src + size_t(y) * stride, size_t(w) * 4);
        gst_video_frame_unmap(&frame);
        // Positions in the file's own time (a stream may not start at 0).
        const GstSegment *segment = gst_sample_get_segment(sample);
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        const guint64 t = segment && GST_CLOCK_TIME_IS_VALID(pts)
                              ? gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts)
                              : 0;
        startMs = GST_CLOCK_TIME_IS_VALID(t) ? int64_t(t / GST_MSECOND) : 0;
        const GstClockTime dur = GST_BUFFER_DURATION(buffer);
        endMs = startMs + (GST_CLOCK_TIME_IS_VALID(dur) ? int64_t(dur / GST_MSECOND) : 40);
        ok = true;
    }
    gst_sample_unref(sample);
    return ok;
}

bool TVideoFrames::Restart()
{
    if (!gst_element_seek_simple(s_->p.pipeline, GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0))
        return false;
    eos_ = false;
    haveNext_ = Pull(next_, nextMs_, nextEndMs_);
    current_ = QImage();
    currentMs_ = -1;
    return haveNext_;
}

const QImage &TVideoFrames::FrameAt(int64_t ms)
{
    if (!s_)
        return current_;
    if (currentMs_ >= 0 && ms < currentMs_)
        Restart();
    while (haveNext_ && (current_.isNull() || nextMs_ <= ms)) {
        std::swap(current_, next_);
        currentMs_ = nextMs_;
        endMs_ = nextEndMs_;
        haveNext_ = Pull(next_, nextMs_, nextEndMs_);
    }
    return current_;
}

} // namespace gb
