#pragma once
// A data provider over an in-memory table and the pictures the overlay tests
// draw with.
#include "overlays/overlay_animation.h"
#include "platform/random.h"

#include <QDateTime>
#include <QImage>

#include <deque>
#include <map>
#include <stdexcept>

namespace gbtest {

class FakeProvider : public gb::TOverlayDataProvider {
public:
    std::map<QByteArray, QByteArray> items;
    // Reads of this key throw, as the package reader does for an entry outside the file.
    QByteArray brokenKey;
    int notifies = 0;

    void SetInt(const QByteArray &key, int32_t v)
    {
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
        items[key.left(16)] = b;  // the package keeps 16 characters of a key
    }
    bool ReadItemStream(gb::TMemoryStream &stream, const QByteArray &name) override
    {
        const QByteArray *d = Find(name);
        if (!d)
            return false;
        stream.Clear();
        stream.Write(d->constData(), d->size());
        stream.position = 0;
        return true;
    }
    bool ReadItemString(QByteArray &out, const QByteArray &name) override
    {
        const QByteArray *d = Find(name);
        if (d)
            out = *d;
        return d != nullptr;
    }
    bool ReadItemInteger(int32_t &out, const QByteArray &name) override
    {
        const QByteArray *d = Find(name);
        if (!d || d->size() != 4)
            return false;
        const auto *b = reinterpret_cast<const uint8_t *>(d->constData());
        out = int32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
        return true;
    }
    bool ItemExists(const QByteArray &name) override { return items.count(name.left(16)) > 0; }
    void NotifyItemChange(bool) override { ++notifies; }

private:
    const QByteArray *Find(const QByteArray &name)
    {
        if (!brokenKey.isEmpty() && name == brokenKey)
            throw std::runtime_error("named data outside the file");
        auto it = items.find(name.left(16));
        return it == items.end() ? nullptr : &it->second;
    }
};

QByteArray Png(const QImage &image);
// A w x h face: transparent corners, an opaque disc of colour.
QImage DiscFace(int w, int h, QRgb colour);
// A face-sized hand pointing at twelve: an opaque bar from the centre up.
QImage TwelveHand(int w, int h, QRgb colour);

// Installs a fixed local time for the overlays; restores the system clock on destruction.
class LocalTime {
public:
    explicit LocalTime(const QDateTime &t) : now(t)
    {
        gb::SetOverlayLocalTime([this] { return now; });
    }
    ~LocalTime() { gb::SetOverlayLocalTime(nullptr); }
    QDateTime now;
};

// Random(n) answers from a script, then 0; restores the generator on destruction.
class ScriptedRandom {
public:
    explicit ScriptedRandom(std::deque<int> values) : values_(std::move(values))
    {
        gb::SetRandomSource([this](int) {
            if (values_.empty())
                return 0;
            const int v = values_.front();
            values_.pop_front();
            return v;
        });
    }
    ~ScriptedRandom() { gb::SetRandomSource(nullptr); }

private:
    std::deque<int> values_;
};

} // namespace gbtest
