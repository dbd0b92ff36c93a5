#pragma once
// Connects the sync engine's workers to the real media outbox, media cache and media download.

namespace cases::media {

// Installs the media side of the sync engine; call once at start-up, before the sync workers
// and the start-up housekeeping run.
void install_media_side();

}  // namespace cases::media
