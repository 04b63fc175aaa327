// Clock and calendar in the builder's manifest by their meaning.
#include "package/manifest.h"
#include "package/records.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace gb;

namespace {

void WriteText(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    QFile f(dir.filePath(name));
    // A failed ASSERT here returns only from this helper, so the test goes on and then fails on a
    // missing or stale manifest.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Returns the data of the first entry whose key matches, so a duplicated key would hide the later
// entries.
QByteArray Named(const TPackageContent &c, const QByteArray &key)
{
    for (const TPackNamed &n : c.named)
        if (n.key == key)
            return n.data;
    // Returns a marker rather than an empty array, so a missing key reads plainly in the failure
    // output.
    return "<absent>";
}

// Copies the four bytes of v in host byte order, which is the form the expected values are
// compared in.
QByteArray Int(int32_t v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); }

} // namespace

TEST(OverlayManifest, ClockAndCalendarByMeaning)
{
    QTemporaryDir dir;
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir.filePath("face.png")));
    // The calendar background must exist and decode as a PNG for the load to succeed.
    ASSERT_TRUE(img.save(dir.filePath("cal.png")));
    WriteText(dir, "m.json", R"({
      "items": [{"file": "face.png"}],
      "clock": {"face": "face.png", "hourHand": "face.png", "position": "topRight", "spacing": 10},
      "calendar": {"background": "cal.png", "scale": 0.5, "font": "DejaVu Sans", "position": 5,
                   "marginRight": 12, "marginBottom": -3,
                   "dates": {"color": "#102030", "size": 18}, "today": {"color": "#FF0000"}}
    })");
    TPackageContent c;
    QString error;
    ASSERT_TRUE(LoadManifest(dir.filePath("m.json"), c, &error)) << error.toStdString();
    QFile face(dir.filePath("face.png"));
    ASSERT_TRUE(face.open(QIODevice::ReadOnly));
    // The expected value is the file's bytes as stored on disk, so the clock pictures must match
    // them exactly, not a re-encoded copy.
    const QByteArray png = face.readAll();
    EXPECT_EQ(Named(c, "o:clock:face"), png);
    EXPECT_EQ(Named(c, "o:clock:hand h"), png);
    // The manifest names only hourHand, so no minute-hand key may be written.
    EXPECT_EQ(Named(c, "o:clock:hand min"), "<absent>");
    EXPECT_EQ(Named(c, "o:clock:position"), Int(2));
    EXPECT_EQ(Named(c, "o:clock:spacing"), Int(10));
    // A scale of 0.5 is stored as 0.5 × 100000000 = 50000000.
    EXPECT_EQ(Named(c, "o:cld:aspect"), Int(50000000));
    EXPECT_EQ(Named(c, "o:cld:font"), "DejaVu Sans");
    EXPECT_EQ(Named(c, "o:cld:position"), Int(5));
    EXPECT_EQ(Named(c, "o:cld:marginrigh"), Int(12));  // 16 characters of the key
    EXPECT_EQ(Named(c, "o:cld:marginbott"), Int(-3));
    // For "#102030", red 0x10 goes in the low byte and blue 0x30 in the high byte, giving
    // 0x302010.
    EXPECT_EQ(Named(c, "o:cld:datec"), Int(0x302010));  // Windows 0x00BBGGRR
    EXPECT_EQ(Named(c, "o:cld:dates"), Int(18));
    EXPECT_EQ(Named(c, "o:cld:todaynamec"), Int(0x0000FF));
    // No date7 colour is given, so no key appears for it.
    EXPECT_EQ(Named(c, "o:cld:date7c"), "<absent>");
}

TEST(OverlayManifest, ClearMessagesForMistakes)
{
    QTemporaryDir dir;
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir.filePath("face.png")));
    // The JPEG copy is used by the first case, where a non-PNG clock face must be refused.
    ASSERT_TRUE(img.save(dir.filePath("face.jpg"), "JPG"));
    const struct {
        const char *json, *message;
    } cases[] = {
        {R"({"clock": {"face": "face.jpg"}})", "must be a PNG"},
        {R"({"clock": {"face": "face.png", "position": "left"}})", "clock.position"},
        {R"({"clock": {"face": "face.png", "position": 8}})", "clock.position"},
        {R"({"clock": {"hourHand": "face.png"}})", "clock: no face"},
        {R"({"clock": {"face": "face.png", "hands": 1}})", "unknown entry \"hands\""},
        {R"({"calendar": {"background": "face.png", "scale": 0}})", "calendar.scale"},
        {R"({"calendar": {"background": "face.png", "dates": {"colour": "#000000"}}})", "unknown entry \"colour\""},
        {R"({"calendar": {"background": "face.png", "today": {"size": 3}}})", "unknown entry \"size\""},
        {R"({"calendar": {"background": "missing.png"}})", "cannot read"},
    };
    // Each case overwrites m.json and loads into fresh content, so no case sees what an earlier
    // one left behind.
    for (const auto &k : cases) {
        WriteText(dir, "m.json", k.json);
        TPackageContent c;
        QString error;
        EXPECT_FALSE(LoadManifest(dir.filePath("m.json"), c, &error)) << k.json;
        // Only a fragment of the message is checked, so its wording can change around that
        // fragment.
        EXPECT_TRUE(error.contains(QLatin1String(k.message))) << k.json << " -> " << error.toStdString();
    }
}
