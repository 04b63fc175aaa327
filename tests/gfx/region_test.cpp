#include "gfx/region.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace {

// Rows of '#' and '.' for a w x h window at the origin: easy to read in a failure.
std::string Picture(const QRegion &rgn, int w, int h)
{
    std::string s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            s += rgn.contains(QPoint(x, y)) ? '#' : '.';
        s += '\n';
    }
    return s;
}

int Area(const QRegion &rgn)
{
    int a = 0;
    for (const QRect &r : rgn)
        a += r.width() * r.height();
    return a;
}

TEST(Region, RectCoversLeftTopInclusiveRightBottomExclusive)
{
    EXPECT_EQ(gb::RectRgn(1, 2, 4, 5), QRegion(1, 2, 3, 3));
    EXPECT_EQ(gb::RectRgn(4, 5, 1, 2), QRegion(1, 2, 3, 3)); // swapped corners
    EXPECT_TRUE(gb::RectRgn(3, 0, 3, 10).isEmpty());
    EXPECT_TRUE(gb::RectRgn(0, 3, 10, 3).isEmpty());
}

TEST(Region, EllipseIsInscribedAndSymmetric)
{
    struct Box {
        int l, t, r, b;
    };
    for (Box box : {Box{0, 0, 10, 6}, Box{-3, 2, 18, 13}, Box{0, 0, 1, 1}, Box{0, 0, 2, 7}, Box{5, 5, 6, 40}}) {
        SCOPED_TRACE(testing::Message() << box.l << "," << box.t << "," << box.r << "," << box.b);
        const QRegion e = gb::EllipticRgn(box.l, box.t, box.r, box.b);
        EXPECT_EQ(e.boundingRect(), QRect(box.l, box.t, box.r - box.l, box.b - box.t));
        for (const QRect &r : e)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    // Mirror images across both axes of the box are inside too.
                    EXPECT_TRUE(e.contains(QPoint(box.l + box.r - 1 - x, y)));
                    EXPECT_TRUE(e.contains(QPoint(x, box.t + box.b - 1 - y)));
                }
    }
    // Large enough for the area to approach pi * a * b.
    const QRegion big = gb::EllipticRgn(0, 0, 400, 300);
    EXPECT_NEAR(Area(big), M_PI * 200 * 150, 400);
    EXPECT_FALSE(big.contains(QPoint(0, 0)));
    EXPECT_FALSE(big.contains(QPoint(399, 299)));
    EXPECT_TRUE(big.contains(QPoint(0, 150)));
    EXPECT_TRUE(big.contains(QPoint(200, 0)));
    EXPECT_TRUE(gb::EllipticRgn(0, 0, 0, 10).isEmpty());
}

TEST(Region, SmallEllipseShape)
{
    EXPECT_EQ(Picture(gb::EllipticRgn(0, 0, 8, 6), 8, 6),
              "..####..\n"
              ".######.\n"
              "########\n"
              "########\n"
              ".######.\n"
              "..####..\n");
}

TEST(Region, RoundRectCorners)
{
    // Quarter ellipses of 4 x 4 in each corner, straight edges between.
    EXPECT_EQ(Picture(gb::RoundRectRgn(0, 0, 8, 6, 4, 4), 8, 6),
              ".######.\n"
              "########\n"
              "########\n"
              "########\n"
              "########\n"
              ".######.\n");
    // Corner ellipses larger than the box are limited to it: the inscribed ellipse.
    EXPECT_EQ(gb::RoundRectRgn(0, 0, 80, 60, 500, 900), gb::EllipticRgn(0, 0, 80, 60));
    EXPECT_EQ(gb::RoundRectRgn(-7, 3, 31, 40, 38, 37), gb::EllipticRgn(-7, 3, 31, 40));
    // A zero corner size gives square corners.
    EXPECT_EQ(gb::RoundRectRgn(0, 0, 8, 6, 0, 4), gb::RectRgn(0, 0, 8, 6));
    EXPECT_EQ(gb::RoundRectRgn(0, 0, 8, 6, 4, 0), gb::RectRgn(0, 0, 8, 6));
    // Wide box, full-height corners: a stadium whose middle is straight.
    const QRegion stadium = gb::RoundRectRgn(0, 0, 100, 20, 20, 20);
    EXPECT_EQ(stadium.boundingRect(), QRect(0, 0, 100, 20));
    EXPECT_TRUE(stadium.contains(QPoint(10, 0)));
    EXPECT_TRUE(stadium.contains(QPoint(89, 19)));
    EXPECT_FALSE(stadium.contains(QPoint(2, 2)));
    EXPECT_FALSE(stadium.contains(QPoint(97, 17)));
}

TEST(Region, TriangleSamplesPixelCentres)
{
    // The hypotenuse passes through centres (3.5, 0.5), (2.5, 1.5) ...: those
    // pixels lie on a right edge and are left out.
    EXPECT_EQ(Picture(gb::TriangleRgn({0, 0}, {0, 4}, {4, 0}), 4, 4),
              "###.\n"
              "##..\n"
              "#...\n"
              "....\n");
    EXPECT_TRUE(gb::TriangleRgn({5, 5}, {5, 5}, {5, 5}).isEmpty());
    EXPECT_TRUE(gb::TriangleRgn({0, 0}, {0, 9}, {0, 4}).isEmpty());
}

TEST(Region, TrianglesSharingAnEdgeTileWithoutGapOrOverlap)
{
    for (QSize s : {QSize(7, 5), QSize(64, 48), QSize(119, 95), QSize(3, 100)}) {
        const int w = s.width(), h = s.height();
        const QRegion a = gb::TriangleRgn({0, 0}, {w, 0}, {0, h});
        const QRegion b = gb::TriangleRgn({w, 0}, {w, h}, {0, h});
        EXPECT_TRUE((a & b).isEmpty()) << w << "x" << h;
        EXPECT_EQ(a | b, gb::RectRgn(0, 0, w, h)) << w << "x" << h;
        // Four triangles around an inner point, as in the propeller effects.
        const QPoint c(w / 2, h / 2);
        const QRegion fan = gb::TriangleRgn({0, 0}, c, {w, 0}) | gb::TriangleRgn({w, 0}, c, {w, h})
            | gb::TriangleRgn({w, h}, c, {0, h}) | gb::TriangleRgn({0, h}, c, {0, 0});
        EXPECT_EQ(fan, gb::RectRgn(0, 0, w, h)) << w << "x" << h;
        EXPECT_EQ(Area(fan), w * h);
    }
}

TEST(Region, WindingFillKeepsOverlapsFilled)
{
    // A five-pointed star drawn in one stroke: the even-odd rule would leave
    // its centre empty, winding fills it.
    const QPoint star[5] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    const QRegion r = gb::PolygonRgn(star, 5);
    EXPECT_TRUE(r.contains(QPoint(50, 50)));
    EXPECT_TRUE(r.contains(QPoint(50, 10)));
    EXPECT_FALSE(r.contains(QPoint(10, 80)));
    // Same triangle in either orientation.
    EXPECT_EQ(gb::TriangleRgn({0, 0}, {30, 5}, {12, 40}), gb::TriangleRgn({0, 0}, {12, 40}, {30, 5}));
}

TEST(Region, BuilderUnionMatchesPairwiseUnion)
{
    gb::RegionBuilder builder;
    QRegion expected;
    for (int i = 0; i < 30; ++i) {
        const int x = (i * 37) % 90, y = (i * 53) % 70;
        if (i % 3 == 0) {
            builder.addRect(x, y, x + 13, y + 9);
            expected |= gb::RectRgn(x, y, x + 13, y + 9);
        } else if (i % 3 == 1) {
            builder.addEllipse(x - 10, y - 8, x + 10, y + 8);
            expected |= gb::EllipticRgn(x - 10, y - 8, x + 10, y + 8);
        } else {
            builder.addTriangle({x, y}, {x + 20, y + 3}, {x + 4, y + 25});
            expected |= gb::TriangleRgn({x, y}, {x + 20, y + 3}, {x + 4, y + 25});
        }
    }
    const QRegion built = builder.region();
    EXPECT_EQ(built, expected);
    EXPECT_TRUE(builder.isEmpty()); // consumed
    // Still a valid region for Qt's own operations.
    EXPECT_EQ(built ^ built, QRegion());
    EXPECT_EQ(Area(built & QRegion(0, 0, 50, 50)) + Area(built - QRegion(0, 0, 50, 50)), Area(built));
}

TEST(Region, ExclusiveOrLeavesTheOutside)
{
    // The shape of "Ellipse In": everything but the shrinking ellipse.
    const QRegion pic = gb::RectRgn(0, 0, 40, 30);
    const QRegion ring = gb::RoundRectRgn(10, 5, 30, 25, 40, 30) ^ pic;
    EXPECT_EQ(Area(ring), 40 * 30 - Area(gb::EllipticRgn(10, 5, 30, 25)));
    EXPECT_FALSE(ring.contains(QPoint(20, 15)));
    EXPECT_TRUE(ring.contains(QPoint(0, 0)));
    EXPECT_EQ(gb::RoundRectRgn(20, 15, 20, 15, 40, 30) ^ pic, pic); // empty shape: whole picture
}

TEST(Region, CopyThroughRegionCopiesOnlyInsideAndInBounds)
{
    QImage src(20, 10, QImage::Format_ARGB32), dst(20, 10, QImage::Format_ARGB32);
    src.fill(0xff112233);
    dst.fill(0xff000000);
    // Parts outside the bitmap are ignored; the limit cuts further.
    const QRegion clip = gb::RectRgn(-5, -5, 4, 3) | gb::RectRgn(15, 8, 40, 40) | gb::RectRgn(8, 4, 12, 6);
    gb::CopyThroughRegion(clip, QRect(), 20, 10, src.constBits(), src.bytesPerLine(), dst.bits(), dst.bytesPerLine());
    int copied = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool in = clip.contains(QPoint(x, y));
            EXPECT_EQ(dst.pixel(x, y), in ? 0xff112233u : 0xff000000u) << x << "," << y;
            copied += in;
        }
    EXPECT_EQ(copied, 4 * 3 + 5 * 2 + 4 * 2);

    dst.fill(0xff000000);
    gb::CopyThroughRegion(clip, QRect(0, 0, 10, 10), 20, 10, src.constBits(), src.bytesPerLine(), dst.bits(),
                          dst.bytesPerLine());
    EXPECT_EQ(dst.pixel(9, 4), 0xff112233u);
    EXPECT_EQ(dst.pixel(10, 4), 0xff000000u);
    EXPECT_EQ(dst.pixel(16, 9), 0xff000000u);
}

} // namespace
