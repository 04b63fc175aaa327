/*
 * Checks that AddUpdateItem appends one record built from a file on disk plus a map of text
 * properties, turning each property into the record's own field, and that extracting the new item
 * gives back the file's bytes unchanged.
 */
#include "display/update_item.h"

#include "package/extract.h"
#include "package/reader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace gb {
namespace {

TEST(UpdateItem, AppendsAnItemReadFromItsOwnFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("downloaded.png");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("picture bytes");
    f.close();

    TPackage pkg;
    // Two empty items, with matching extras and count, so the new item must land at index 2 and
    // the count must go from 2 to 3.
    pkg.items.resize(2);
    pkg.extras.resize(2);
    pkg.header.ItemCount = 2;
    QHash<QString, QString> p;
    p.insert("caption", QString::fromUtf8("Caf\u00e9 \u2603"));
    p.insert("labelposition", "top-right");
    p.insert("fontcolor", "#00FF00");
    p.insert("labelx", "12");
    p.insert("imagesize", "fitbig");
    AddUpdateItem(pkg, file, ".PNGXY", p);
    ASSERT_EQ(pkg.items.size(), 3u);
    EXPECT_EQ(pkg.header.ItemCount, 3);
    const TItemRecord &r = pkg.items[2];
    // The extension ".PNGXY" is kept only to its first five characters.
    EXPECT_EQ(r.Ext, ".PNGX");
    EXPECT_EQ(r.LabelCaption, QByteArray("Caf\xe9 ?"));  // Windows-1252, with '?' for what it cannot hold
    EXPECT_EQ(r.LabelPosition, 1);
    EXPECT_EQ(r.LabelFontColor, 0x00FF00u);
    EXPECT_EQ(r.LabelX, 12);
    // No "labely" was given, so the record falls back to 50.
    EXPECT_EQ(r.LabelY, 50);
    EXPECT_EQ(r.ItemStretch, 4);
    EXPECT_EQ(r.ItemSeconds, -1);
    EXPECT_EQ(r.MaskIndex, -1);
    EXPECT_EQ(r.ItemEffectSpeed, -1);
    TMemoryStream s;
    ExtractItemToStream(pkg, 2, s);
    EXPECT_EQ(s.data, QByteArray("picture bytes"));
}

} // namespace
} // namespace gb
