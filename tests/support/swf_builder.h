#pragma once
// Small Flash movies for tests: a header for a given size, rate and frame
// count, tags in their long form, and the action records the quit command
// is sent with.
#include <QByteArray>

#include <zlib.h>

#include <initializer_list>

namespace gbtest {

inline QByteArray SwfTag(int code, const QByteArray &body)
{
    QByteArray t;
    const uint16_t h = uint16_t(code << 6 | 0x3F);
    t.append(char(h & 0xFF)).append(char(h >> 8));
    const uint32_t n = uint32_t(body.size());
    for (int i = 0; i < 4; ++i)
        t.append(char(n >> (8 * i)));
    return t + body;
}

inline QByteArray SwfShowFrame() { return SwfTag(1, {}); }

inline QByteArray SwfBackground(uint8_t r, uint8_t g, uint8_t b)
{
    return SwfTag(9, QByteArray().append(char(r)).append(char(g)).append(char(b)));
}

// Bits from the most significant bit of the first byte.
inline void PutBits(QByteArray &bytes, int &bit, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; --i, ++bit)
        if (v >> i & 1)
            bytes[bit >> 3] = char(uchar(bytes[bit >> 3]) | (0x80 >> (bit & 7)));
}

// A movie of width x height pixels at fps frames a second (whole numbers),
// `frames` in its header, then the tags and End. "CWS" compresses it with zlib.
inline QByteArray SwfMovieBytes(const QByteArray &tags, int width = 320, int height = 240, int fps = 12,
                                uint16_t frames = 1, const char *signature = "FWS")
{
    const int nbits = 16;
    QByteArray rect((5 + 4 * nbits + 7) / 8, '\0');
    int bit = 0;
    PutBits(rect, bit, nbits, 5);
    for (uint32_t f : {0u, uint32_t(width * 20), 0u, uint32_t(height * 20)})
        PutBits(rect, bit, f, nbits);
    QByteArray body = rect;
    body.append(char(0)).append(char(fps));
    body.append(char(frames & 0xFF)).append(char(frames >> 8));
    body += tags + QByteArray(2, '\0');
    const uint32_t length = uint32_t(8 + body.size());
    QByteArray head(signature);
    head.append(char(8));
    for (int i = 0; i < 4; ++i)
        head.append(char(length >> (8 * i)));
    if (QByteArray(signature) == "CWS") {
        uLongf size = compressBound(uLong(body.size()));
        QByteArray packed(int(size), '\0');
        compress(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(body.constData()),
                 uLong(body.size()));
        packed.resize(int(size));
        return head + packed;
    }
    return head + body;
}

// One action record; codes from 0x80 carry a payload.
inline QByteArray SwfAction(uchar code, const QByteArray &payload = {})
{
    QByteArray a;
    a.append(char(code));
    if (code >= 0x80)
        a.append(char(payload.size() & 0xFF)).append(char(payload.size() >> 8)) += payload;
    return a;
}

inline QByteArray SwfGetUrl(const QByteArray &url) { return SwfAction(0x83, url + '\0' + '\0'); }

inline QByteArray SwfPushStrings(std::initializer_list<QByteArray> strings)
{
    QByteArray p;
    for (const QByteArray &s : strings)
        p.append(char(0)).append(s).append(char(0));
    return SwfAction(0x96, p);
}

inline QByteArray SwfDoAction(const QByteArray &actions) { return SwfTag(12, actions + QByteArray(1, '\0')); }

} // namespace gbtest
