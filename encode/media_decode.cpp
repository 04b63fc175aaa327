/*
 * Runs GStreamer pipelines that read a file through decodebin into an appsink, and pulls their
 * output on the caller's thread. A shared helper builds the graph, routes the first stream of the
 * wanted kind into a converting tail, parks the other streams on fakesinks, and hands out samples
 * with a timeout. DecodeSound drains one such pipeline into PCM. TVideoFrames keeps a current
 * frame and a look-ahead frame, so FrameAt can step forward by time and seek back to the start for
 * earlier positions.
 */
#include "encode/media_decode.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstring>

namespace gb {

// On failure, the GError's message, when there is one, becomes the reason; the error is freed
// either way.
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
    GstPad *input = nullptr;  // the converting tail's input
    const char *kind = "";    // "video/" or "audio/"
    // Set by PadAdded and NoMorePads from decodebin's streaming thread and read by Next on the
    // caller's thread, hence atomic.
    std::atomic<bool> linked{false};
    std::atomic<bool> allPads{false};

    ~TDecodePipeline()
    {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(input);
            gst_object_unref(sink);
            gst_object_unref(bus);
            gst_object_unref(pipeline);
        }
    }

    // Each stream of the file: the first of our kind goes to the tail, the
    // others to a sink of their own, so no stream stalls the demuxer.
    static void PadAdded(GstElement *, GstPad *pad, gpointer data)
    {
        auto *self = static_cast<TDecodePipeline *>(data);
        // A new pad may not have current caps yet, so its possible caps are queried instead.
        GstCaps *caps = gst_pad_get_current_caps(pad);
        if (!caps)
            caps = gst_pad_query_caps(pad, nullptr);
        const gchar *name = caps && gst_caps_get_size(caps) > 0
                                ? gst_structure_get_name(gst_caps_get_structure(caps, 0))
                                : "";
        const bool ours = g_str_has_prefix(name, self->kind);
        if (caps)
            gst_caps_unref(caps);
        // Only the first matching pad that links becomes the decoded stream; a later one of the
        // same kind, or a failed link, falls through to a fakesink.
        if (ours && !self->linked.load() && gst_pad_link(pad, self->input) == GST_PAD_LINK_OK) {
            self->linked = true;
            return;
        }
        GstElement *other = gst_element_factory_make("fakesink", nullptr);
        // Without sync or async, these discarding sinks take no part in preroll or clock waits.
        g_object_set(other, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add(GST_BIN(self->pipeline), other);
        gst_element_sync_state_with_parent(other);
        GstPad *sinkPad = gst_element_get_static_pad(other, "sink");
        gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
    }
    static void NoMorePads(GstElement *, gpointer data) { static_cast<TDecodePipeline *>(data)->allPads = true; }

    // A file through decodebin into the tail (its last element named "sink").
    bool Build(const char *streamKind, const char *tail, const QString &path, QString *why)
    {
        // A missing file would only show as a decoder that never answers.
        if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable()) {
            if (why)
                *why = QStringLiteral("cannot read \"%1\"").arg(path);
            return false;
        }
        kind = streamKind;
        GError *error = nullptr;
        // TRUE ghosts the tail's unlinked sink pad onto the bin; that ghost pad is read back as
        // input.
        GstElement *bin = gst_parse_bin_from_description(tail, TRUE, &error);
        if (!bin || error) {
            if (why)
                *why = QString::fromUtf8(error ? error->message : "no decoder");
            if (error)
                g_error_free(error);
            if (bin)
                gst_object_unref(bin);
            return false;
        }
        GstElement *src = gst_element_factory_make("filesrc", nullptr);
        GstElement *decode = gst_element_factory_make("decodebin", nullptr);
        if (!src || !decode) {
            if (why)
                *why = QStringLiteral("GStreamer's decodebin is missing: install the Debian package "
                                      "gstreamer1.0-plugins-base");
            gst_object_unref(bin);
            return false;
        }
        pipeline = gst_pipeline_new(nullptr);
        gst_bin_add_many(GST_BIN(pipeline), src, decode, bin, nullptr);
        // Only filesrc to decodebin is linked now; decodebin's output pads appear once it has
        // typed the stream, and PadAdded links them.
        gst_element_link(src, decode);
        // The path is a property, never part of a description text.
        g_object_set(src, "location", QFile::encodeName(path).constData(), nullptr);
        input = gst_element_get_static_pad(bin, "sink");
        // The appsink is found by name, so every tail text must contain name=sink.
        sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
        bus = gst_element_get_bus(pipeline);
        // this is passed to the callbacks, so the object must stay in place while the pipeline
        // runs.
        g_signal_connect(decode, "pad-added", G_CALLBACK(PadAdded), this);
        g_signal_connect(decode, "no-more-pads", G_CALLBACK(NoMorePads), this);
        return true;
    }

    // Starts decoding; false when the pipeline cannot even start (a file
    // that cannot be opened).
    bool Start(QString *why)
    {
        // An asynchronous or no-preroll answer counts as started; only an outright failure looks
        // on the bus for a reason.
        if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
            return true;
        if (!Failed(why) && why)
            *why = QStringLiteral("the decoder does not start");
        return false;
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
            // Each try waits at most 100 ms, so end of stream, errors and the missing-stream case
            // are checked about ten times a second.
            if (GstSample *s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND))
                return s;
            if (gst_app_sink_is_eos(GST_APP_SINK(sink)) || Failed(why))
                return nullptr;
            // decodebin announced all its pads and none matched: with kind "audio/" the reason
            // reads "no audio stream in the file".
            if (allPads && !linked) {
                if (why)
                    *why = QStringLiteral("no %1 stream in the file").arg(QLatin1String(kind).chopped(1));
                return nullptr;
            }
            // Each call of Next restarts the timer, so the 60 s limit applies to each sample
            // separately.
            if (quiet.elapsed() > 60000) {
                if (why)
                    *why = QStringLiteral("the decoder stopped answering");
                return nullptr;
            }
        }
    }
};

} // namespace

// Reads chunks until maxFrames frames or the end of the stream. A negative or zero maxFrames gives
// a limit of 0, so nothing is read and the call fails with "no sound in the file".
bool DecodeSound(const QString &path, int64_t maxFrames, TPcm &out, QString *why)
{
    out.clear();
    if (!InitGStreamer(why))
        return false;
    TDecodePipeline p;
    if (!p.Build("audio/",
                 "audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved ! "
                 "appsink name=sink sync=false max-buffers=16",
                 path, why))
        return false;
    if (!p.Start(why))
        return false;
    QString error;
    // Counted in int16 values, two per frame: maxFrames 48000 (one second) allows 96000 values.
    const size_t limit = size_t(std::max<int64_t>(0, maxFrames)) * kMixChannels;
    while (out.size() < limit) {
        GstSample *sample = p.Next(&error);
        if (!sample)
            break;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // The last chunk is cut so out never passes limit, even by part of a buffer.
            const size_t n = std::min(map.size / sizeof(int16_t), limit - out.size());
            const size_t at = out.size();
            out.resize(at + n);
            std::memcpy(out.data() + at, map.data, n * sizeof(int16_t));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    // A decoding error discards whatever was already read, as does an empty result.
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

// Each call replaces any earlier state, then primes next_ with the first frame; current_ stays
// empty until FrameAt moves that frame in.
bool TVideoFrames::Open(const QString &path, QString *why)
{
    if (!InitGStreamer(why))
        return false;
    s_ = std::make_unique<TState>();
    if (!s_->p.Build("video/", "videoconvert ! video/x-raw,format=BGRx ! appsink name=sink sync=false max-buffers=4",
                     path, why))
        return false;
    if (!s_->p.Start(why))
        return false;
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
    // If the query fails or gives 0, DurationMs reports 0; nanoseconds are divided down to ms.
    durationMs_ = gst_element_query_duration(s_->p.pipeline, GST_FORMAT_TIME, &d) && d > 0 ? d / GST_MSECOND : 0;
    return true;
}

// Copies the first plane row by row, because the stride can exceed width × 4. The image is
// replaced only when its size or format differs, so repeated pulls reuse it.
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
        // A frame without a duration is given 40 ms: start 1000 gives end 1040.
        endMs = startMs + (GST_CLOCK_TIME_IS_VALID(dur) ? int64_t(dur / GST_MSECOND) : 40);
        ok = true;
    }
    gst_sample_unref(sample);
    return ok;
}

// Seeks back to 0 with a flush, then refills the look-ahead. current_ is cleared so the next
// FrameAt takes the first frame again, whatever its time.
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

// Advances while the look-ahead frame starts at or before ms, swapping it into current_ and
// pulling another. On the first call one frame is always taken, even if it starts after ms. With
// frames at 0, 40 and 80, ms 50 leaves the frame at 40 current and the one at 80 waiting.
const QImage &TVideoFrames::FrameAt(int64_t ms)
{
    if (!s_)
        return current_;
    // Only a step back before the current frame's start forces a restart; the same or a later time
    // never seeks.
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
