#pragma once
// The video items' player: GStreamer's playbin with its frames taken on the
// streaming thread (see video_player.cpp for why not Qt's video sink).
// Made through CreateMediaPlayer(TMediaKind::Video).
#include "platform/media_player.h"

namespace gb {

// Null when GStreamer cannot start.
std::unique_ptr<TMediaPlayer> CreateGstVideoPlayer();

} // namespace gb
