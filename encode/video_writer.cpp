/*
 * Builds a GStreamer encoding pipeline from the output file's extension and feeds it raw frames
 * and mixed sound through two appsrc elements. Open picks the first installed encoder of each
 * kind, checks the other elements the pipeline names, and starts it. PushFrame and PushSound stamp
 * buffers from their own frame and sample totals, so each stream must be pushed in playback order.
 * Finish sends end of stream on both sources and waits for the muxer, while Abort just tears the
 * pipeline down.
 */
#include "encode/video_writer.h"

#include "encode/media_decode.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace gb {

namespace {

// Looks the name up in the registry without creating an element; the returned factory reference is
// dropped at once.
bool HaveElement(const char *name)
{
    GstElementFactory *f = gst_element_factory_find(name);
    if (!f)
        return false;
    gst_object_unref(f);
    return true;
}

// Encoder settings: quick presets, since the export should keep up with
// real time on a small machine; quality by a constant quantiser, not a
// bitrate, so still slides cost little and motion keeps its detail.
QString ElementWithOptions(const char *name, int fps)
{
    // fps * 10 puts a key frame at least every ten seconds: 25 fps gives key-int-max=250. Names
    // not listed pass through with the element's defaults.
    const QString n = QString::fromLatin1(name);
    if (n == QLatin1String("x264enc"))
        return QStringLiteral("x264enc speed-preset=veryfast pass=quant quantizer=21 key-int-max=%1").arg(fps * 10);
    if (n == QLatin1String("openh264enc"))
        return QStringLiteral("openh264enc complexity=low bitrate=6000000");
    if (n == QLatin1String("vp8enc"))
        return QStringLiteral("vp8enc deadline=1 cpu-used=8 threads=2 end-usage=cq cq-level=12 target-bitrate=6000000 "
                              "keyframe-max-dist=%1")
            .arg(fps * 10);
    if (n == QLatin1String("vp9enc"))
        return QStringLiteral("vp9enc deadline=1 cpu-used=8 threads=2 end-usage=cq cq-level=20 keyframe-max-dist=%1")
            .arg(fps * 10);
    if (n == QLatin1String("avenc_aac") || n == QLatin1String("fdkaacenc") || n == QLatin1String("voaacenc"))
        return n + QStringLiteral(" bitrate=192000");
    if (n == QLatin1String("opusenc"))
        return QStringLiteral("opusenc bitrate=160000");
    return n;
}

} // namespace

// Maps the lower-cased extension to a muxer and ordered encoder candidates, so "Show.MP4" picks
// mp4mux. Any other extension returns false and leaves out untouched.
bool RecipeForFile(const QString &path, TVideoRecipe &out)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    TVideoRecipe r;
    r.Container = ext;
    if (ext == QLatin1String("mp4")) {
        r.VideoEncoders = {"x264enc", "openh264enc"};
        r.AudioEncoders = {"fdkaacenc", "avenc_aac", "voaacenc"};
        r.Muxer = "mp4mux";
    } else if (ext == QLatin1String("webm")) {
        r.VideoEncoders = {"vp8enc", "vp9enc"};
        r.AudioEncoders = {"opusenc"};
        r.Muxer = "webmmux";
    } else if (ext == QLatin1String("mkv")) {
        r.VideoEncoders = {"x264enc", "openh264enc"};
        r.AudioEncoders = {"opusenc"};
        r.Muxer = "matroskamux";
    } else {
        return false;
    }
    out = r;
    return true;
}

// Names the Debian package that ships an element, for install hints; unknown names fall back to
// plugins-base.
const char *PackageOfElement(const char *element)
{
    static const struct {
        const char *element, *package;
    } table[] = {
        {"x264enc", "gstreamer1.0-plugins-ugly"}, {"openh264enc", "gstreamer1.0-plugins-bad"},
        {"fdkaacenc", "gstreamer1.0-plugins-bad"}, {"voaacenc", "gstreamer1.0-plugins-bad"},
        {"avenc_aac", "gstreamer1.0-libav"},       {"vp8enc", "gstreamer1.0-plugins-good"},
        {"vp9enc", "gstreamer1.0-plugins-good"},   {"opusenc", "gstreamer1.0-plugins-base"},
        {"mp4mux", "gstreamer1.0-plugins-good"},   {"webmmux", "gstreamer1.0-plugins-good"},
        {"matroskamux", "gstreamer1.0-plugins-good"}, {"h264parse", "gstreamer1.0-plugins-bad"},
    };
    for (const auto &e : table)
        if (std::strcmp(e.element, element) == 0)
            return e.package;
    return "gstreamer1.0-plugins-base";
}

// Owns the pipeline, references to both appsrc elements and the bus. Destruction stops the
// pipeline before dropping them, and only Open fills the state.
struct TVideoWriter::TState {
    GstElement *pipeline = nullptr;
    GstElement *video = nullptr;
    GstElement *sound = nullptr;
    GstBus *bus = nullptr;
    ~TState()
    {
        if (!pipeline)
            return;
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(video);
        gst_object_unref(sound);
        gst_object_unref(bus);
        gst_object_unref(pipeline);
    }
};

TVideoWriter::TVideoWriter() = default;
TVideoWriter::~TVideoWriter() = default;

// Checks the container, the encoders and every other needed element before building anything. It
// then parses one launch line, sets the output path and starts playing. On a start failure the
// state is discarded, so later pushes return false.
bool TVideoWriter::Open(const QString &path, const QString &formatName, QSize size, int fps, QString *why)
{
    auto fail = [why](const QString &message) {
        if (why)
            *why = message;
        return false;
    };
    if (!InitGStreamer(why))
        return false;
    TVideoRecipe recipe;
    if (!RecipeForFile(formatName, recipe))
        return fail(QStringLiteral("\"%1\" does not end in .mp4, .webm or .mkv").arg(formatName));
    // The first element of each list that is installed; else the message
    // names what to install.
    auto pick = [](const std::vector<const char *> &names) -> const char * {
        for (const char *n : names)
            if (HaveElement(n))
                return n;
        return nullptr;
    };
    auto missing = [&recipe](const std::vector<const char *> &names, const char *what) {
        QStringList options;
        for (const char *n : names)
            options << QStringLiteral("%1 (Debian package %2)").arg(QLatin1String(n), QLatin1String(PackageOfElement(n)));
        return QStringLiteral("no %1 encoder for %2 files: install one of %3")
            .arg(QLatin1String(what), recipe.Container, options.join(QStringLiteral(", ")));
    };
    const char *venc = pick(recipe.VideoEncoders);
    if (!venc)
        return fail(missing(recipe.VideoEncoders, "video"));
    const char *aenc = pick(recipe.AudioEncoders);
    if (!aenc)
        return fail(missing(recipe.AudioEncoders, "sound"));
    std::vector<const char *> needed = {recipe.Muxer, "appsrc", "videoconvert", "audioconvert", "filesink", "queue"};
    // Both H.264 encoders get an h264parse before the muxer; the VP encoders do not.
    const bool h264 = std::strcmp(venc, "x264enc") == 0 || std::strcmp(venc, "openh264enc") == 0;
    if (h264)
        needed.push_back("h264parse");
    for (const char *n : needed)
        if (!HaveElement(n))
            return fail(QStringLiteral("GStreamer's %1 is missing: install the Debian package %2")
                            .arg(QLatin1String(n), QLatin1String(PackageOfElement(n))));

    // Common players want even sides: an odd side gets its last row or
    // column repeated.
    size_ = size;
    // Rounds each side up to even: 641 × 481 becomes 642 × 482, and 640 stays 640.
    padded_ = QSize((size.width() + 1) & ~1, (size.height() + 1) & ~1);
    fps_ = fps;
    frames_ = samples_ = 0;
    const QString videoCaps = QStringLiteral("video/x-raw,format=BGRx,width=%1,height=%2,framerate=%3/1")
                                  .arg(padded_.width())
                                  .arg(padded_.height())
                                  .arg(fps);
    // Back-pressure: the video source holds a few frames; the queues behind
    // the encoders take whatever the muxer is waiting to interleave.
    const QString description =
        QStringLiteral("appsrc name=video format=time block=true max-bytes=%1 caps=\"%2\" ! "
                       "queue max-size-buffers=3 max-size-bytes=0 max-size-time=0 ! videoconvert n-threads=2 ! "
                       "video/x-raw,format=I420 ! %3 ! %4 queue max-size-buffers=0 max-size-bytes=0 max-size-time=0 ! "
                       "mux. "
                       "appsrc name=sound format=time block=true max-bytes=%5 "
                       "caps=\"audio/x-raw,format=S16LE,rate=%6,channels=2,layout=interleaved\" ! "
                       "queue max-size-buffers=0 max-size-bytes=0 max-size-time=0 ! audioconvert ! %7 ! "
                       "queue max-size-buffers=0 max-size-bytes=0 max-size-time=0 ! mux. "
                       "%8 name=mux ! filesink name=file")
            .arg(qint64(padded_.width()) * padded_.height() * 4 * 2)
            .arg(videoCaps)
            .arg(ElementWithOptions(venc, fps))
            .arg(h264 ? QStringLiteral("h264parse !") : QString())
            .arg(kMixRate * kMixChannels * 2 * 4)
            .arg(kMixRate)
            .arg(ElementWithOptions(aenc, fps))
            .arg(QLatin1String(recipe.Muxer));
    // The video source blocks at two padded BGRx frames (1280 × 720 gives 7372800 bytes). The
    // sound source blocks at 768000 bytes, which is four seconds of the mix.
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline || error) {
        const QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("no pipeline");
        if (error)
            g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return fail(QStringLiteral("the encoding pipeline cannot be built: %1").arg(message));
    }
    // From here on TState owns the pipeline and its element references, so a later failure only
    // has to reset s_.
    s_ = std::make_unique<TState>();
    s_->pipeline = pipeline;
    s_->video = gst_bin_get_by_name(GST_BIN(pipeline), "video");
    s_->sound = gst_bin_get_by_name(GST_BIN(pipeline), "sound");
    s_->bus = gst_element_get_bus(pipeline);
    // The path is a property, never part of the description text.
    GstElement *file = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    g_object_set(file, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(file);
    // A readable summary of the chosen elements, such as "x264enc + fdkaacenc in mp4mux".
    description_ = QStringLiteral("%1 + %2 in %3").arg(QLatin1String(venc), QLatin1String(aenc),
                                                       QLatin1String(recipe.Muxer));
    // Any error the bus holds is read before the state is dropped and is appended to the message.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        QString message;
        CheckBus(&message);
        s_.reset();
        return fail(QStringLiteral("the encoding pipeline does not start%1")
                        .arg(message.isEmpty() ? QString() : QStringLiteral(": ") + message));
    }
    return true;
}

// Unlike the decoder's Failed, true here means no error is queued. Otherwise it takes the first
// error's text and frees the message, the error and the debug string.
bool TVideoWriter::CheckBus(QString *why)
{
    GstMessage *m = gst_bus_pop_filtered(s_->bus, GST_MESSAGE_ERROR);
    if (!m)
        return true;
    GError *error = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(m, &error, &debug);
    if (why)
        *why = QString::fromUtf8(error ? error->message : "encoding failed");
    if (error)
        g_error_free(error);
    g_free(debug);
    gst_message_unref(m);
    return false;
}

// Copies the frame into a padded buffer in which columns and rows past the source repeat its last
// column and row; a frame with no area becomes black. A frame's timestamp is its index divided by
// fps.
bool TVideoWriter::PushFrame(const TBitmap32 &frame, QString *why)
{
    if (!s_)
        return false;
    if (!CheckBus(why))
        return false;
    const int w = padded_.width(), h = padded_.height();
    const size_t rowBytes = size_t(w) * 4;
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, rowBytes * h, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // The source is clipped to the size given to Open; a larger frame loses its right and bottom
    // edges.
    const int fw = std::min(frame.width(), size_.width()), fh = std::min(frame.height(), size_.height());
    for (int y = 0; y < h; ++y) {
        uint8_t *dst = map.data + size_t(y) * rowBytes;
        if (fh <= 0 || fw <= 0) {
            std::memset(dst, 0, rowBytes);
            continue;
        }
        // Rows below the source reuse its last row: a source 481 rows high padded to 482 copies
        // row 480 into row 481.
        const auto *src = reinterpret_cast<const uint8_t *>(frame.scanLine(std::min(y, fh - 1)));
        std::memcpy(dst, src, size_t(fw) * 4);
        // Fills the columns past the source with the row's last source pixel.
        for (int x = fw; x < w; ++x)
            std::memcpy(dst + size_t(x) * 4, src + size_t(fw - 1) * 4, 4);
    }
    gst_buffer_unmap(buffer, &map);
    // Times are scaled from the frame count rather than summed, so rounding cannot drift: at 30
    // fps frame 2 starts at 66666666 ns and lasts 33333334 ns.
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(frames_, GST_SECOND, fps_);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(frames_ + 1, GST_SECOND, fps_) - GST_BUFFER_PTS(buffer);
    ++frames_;
    // appsrc takes the buffer whatever the result. A failed push reports the queued bus error if
    // there is one, else a general message.
    if (gst_app_src_push_buffer(GST_APP_SRC(s_->video), buffer) != GST_FLOW_OK) {
        if (CheckBus(why) && why)
            *why = QStringLiteral("the encoder stopped taking frames");
        return false;
    }
    return true;
}

// Sends whole stereo frames only, so an odd trailing value is dropped and an empty input returns
// true without pushing. Times follow the running sample count: after 48000 frames the next buffer
// starts at 1 s.
bool TVideoWriter::PushSound(const TPcm &samples, QString *why)
{
    if (!s_)
        return false;
    const int64_t n = int64_t(samples.size() / kMixChannels);
    if (n == 0)
        return true;
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, size_t(n) * kMixChannels * 2, nullptr);
    gst_buffer_fill(buffer, 0, samples.data(), size_t(n) * kMixChannels * 2);
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(samples_, GST_SECOND, kMixRate);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(samples_ + n, GST_SECOND, kMixRate) - GST_BUFFER_PTS(buffer);
    samples_ += n;
    if (gst_app_src_push_buffer(GST_APP_SRC(s_->sound), buffer) != GST_FLOW_OK) {
        if (CheckBus(why) && why)
            *why = QStringLiteral("the encoder stopped taking sound");
        return false;
    }
    return true;
}

// Ends both streams, then polls the bus in 100 ms steps for end of stream or an error. Between
// polls, stop (when given) is asked, and a true answer abandons the file. Every return after the
// first check releases the state.
bool TVideoWriter::Finish(QString *why, const std::function<bool()> &stop)
{
    if (!s_)
        return false;
    gst_app_src_end_of_stream(GST_APP_SRC(s_->video));
    gst_app_src_end_of_stream(GST_APP_SRC(s_->sound));
    GstMessage *m = nullptr;
    while (!m) {
        m = gst_bus_timed_pop_filtered(s_->bus, 100 * GST_MSECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!m && stop && stop()) {
            s_.reset();
            return false;
        }
    }
    // Only EOS means the muxer finished the file; an error message supplies the reason.
    bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m && !ok) {
        GError *error = nullptr;
        gst_message_parse_error(m, &error, nullptr);
        if (why)
            *why = QString::fromUtf8(error ? error->message : "encoding failed");
        if (error)
            g_error_free(error);
    }
    if (m)
        gst_message_unref(m);
    s_.reset();
    return ok;
}

// Dropping the state stops the pipeline without sending end of stream first.
void TVideoWriter::Abort() { s_.reset(); }

} // namespace gb
