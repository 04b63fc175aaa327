#include "display/gif_animator.h"

namespace gb {

bool TGifAnimator::Restart()
{
    reader_.reset();
    buffer_.close();
    buffer_.setData(data_);
    buffer_.open(QIODevice::ReadOnly);
    reader_ = std::make_unique<QImageReader>(&buffer_, "gif");
    currentIndex_ = -1;
    const QSize s = reader_->size();
    return s.isValid() && s.width() <= TBitmap32::kMaxSide && s.height() <= TBitmap32::kMaxSide &&
           int64_t(s.width()) * s.height() <= TBitmap32::kMaxPixels;
}

bool TGifAnimator::Load(const QByteArray &data)
{
    Clear();
    data_ = data;
    if (!Restart())
        return Clear(), false;
    frameCount_ = reader_->imageCount();
    loops_ = reader_->loopCount() != 0;
    if (frameCount_ <= 0)
        return Clear(), false;
    delays_.resize(size_t(frameCount_), 0);
    if (!Frame(0))
        return Clear(), false;
    return true;
}

void TGifAnimator::Clear()
{
    reader_.reset();
    buffer_.close();
    data_.clear();
    current_ = TBitmap32();
    currentIndex_ = -1;
    frameCount_ = 0;
    loops_ = false;
    delays_.clear();
}

const TBitmap32 *TGifAnimator::Frame(int index)
{
    if (index < 0 || (frameCount_ > 0 && index >= frameCount_) || data_.isEmpty())
        return nullptr;
    if (index == currentIndex_)
        return &current_;
    if (index < currentIndex_ && !Restart())
        return nullptr;
    while (currentIndex_ < index) {
        QImage img;
        if (!reader_->read(&img) || img.isNull())
            return nullptr;
        ++currentIndex_;
        if (size_t(currentIndex_) < delays_.size())
            delays_[size_t(currentIndex_)] = std::max(0, reader_->nextImageDelay());
        if (currentIndex_ == index && !current_.assignImage(img))
            return nullptr;
    }
    return &current_;
}

int TGifAnimator::Delay(int index) const
{
    return index >= 0 && size_t(index) < delays_.size() ? delays_[size_t(index)] : 0;
}

} // namespace gb
