// Item data as the show takes it from the package.
#include "display/package_items.h"
#include "package/reader.h"
#include "support/fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

// A picture whose record claims 2,000,000,000 bytes of a small block of
// compressed zeros is refused before anything is inflated, every time it
// comes round; a video of the same block is still taken whole.
TEST(ShowItemData, PictureBombIsRefusedBeforeInflating)
{
    QTemporaryDir dir;
    const QByteArray zeros(1 << 20, '\0');
    TPackageContent c = MinimalContent("Bomb");
    for (const char *ext : {".PNG", ".WMV"}) {
        TPackItem item;
        item.record.Ext = ext;
        item.block = {zeros, true};
        c.items.push_back(item);
    }
    TPackage pkg;
    ASSERT_TRUE(ReadPackageFile(WriteSaverFile(dir, c), TReadScope::FullScreen, pkg));
    for (TItemRecord &r : pkg.items)
        r.DataSize = 2000000000;
    TPackageItems show(pkg);

    for (int round = 0; round < 2; ++round) {
        QByteArray picture("old");
        EXPECT_FALSE(show.ItemData(0, picture));
        EXPECT_EQ(picture.capacity(), 0);
    }
    QByteArray video;
    EXPECT_TRUE(show.ItemData(1, video));
    EXPECT_EQ(video, zeros);
}
