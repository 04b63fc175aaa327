#pragma once
// The news box: the next feed item as a box of rich text (title in large bold
// type over the description), laid out about 5 wide by 2 high, drawn on each
// new picture's frame and then by the frame composition on every frame as two
// bitmap overlays: a background and a text layer with its own transparency.
#include "gfx/bitmap_overlay.h"
#include "rss/rss_reader.h"

#include <QFont>
#include <QString>

namespace gb {

struct TNewsBoxStyle {
    bool NoBackground = false;
    int32_t Position = 0;  // 0 centre, 1 top left, 2 top right, 3 top centre, 4-6 bottom left/right/centre
    int32_t Margin = 0;
    bool Antialiased = false;
    bool Shadow = false;
    uint32_t FontColor = 0;  // Windows colour 0x00BBGGRR
    QString FontName;
    bool Italic = false;
    bool Bold = false;
    int32_t FontSize = 10;  // points
};

// The rich text of an item: the title bold and bigger, a line break, the
// description as the feed gave it, outer blanks removed.
QString NewsMarkup(const TRssItem &item);

class TNewsBox {
public:
    TNewsBoxStyle Style;
    TBitmapOverlay Background;
    TBitmapOverlay Text;

    // Lays out the reader's next item over a frame of the new picture and
    // draws it there; with no reader or no item the overlays stay as they are.
    void BuildNewsBox(TBitmap32 &frame, TRssReaderThread *reader);
    // The same for a given markup (the reader's part done).
    void BuildNewsBox(TBitmap32 &frame, const QString &markup);

    QFont NewsFont() const;
};

} // namespace gb
