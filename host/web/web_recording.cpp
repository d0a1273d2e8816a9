// The page's GIF recording, in memory.
#include "host/web/web_recording.h"

#include <cstdlib>

#include "host/capture.h"
#include "media/gif_writer.h"

WebRecording::WebRecording() = default;

WebRecording::~WebRecording() { abandon(); }

void WebRecording::abandon() {
    // The stream must close before the free: closing flushes and may still move the buffer.
    gif.reset();
    if (memory) std::fclose(memory);
    memory = nullptr;
    std::free(buffer);
    buffer = nullptr;
    size = 0;
}

bool WebRecording::start(const uint8_t* on_display, std::string& error) {
    abandon();
    // Reset here, not in abandon(), so recorded_frames() still answers after stop().
    frames_seen = frames_kept = 0;
    memory = open_memstream(&buffer, &size);
    if (!memory) {
        error = "no memory for the recording";
        return false;
    }
    gif = std::make_unique<GifWriter>();
    if (!gif->open(memory, true, error)) {
        abandon();
        return false;
    }
    return frame(on_display, error);
}

bool WebRecording::frame(const uint8_t* indices, std::string& error) {
    if (!recording()) return true;
    if (frames_seen++ % 2 != 0) return true;  // every second frame of the 60 Hz loop
    // Passes 0, 2, 4 and 6 get here and take delays 0, 1, 2 and 0.
    if (!gif->add_frame(indices, error, RECORDING_DELAYS[frames_kept % 3])) {
        abandon();
        return false;
    }
    ++frames_kept;
    return true;
}

bool WebRecording::stop(std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    if (!recording()) return true;
    bool ok = gif->close(error);
    gif.reset();
    // buffer and size are final only once the stream is closed, so this precedes the copy; it runs
    // even after a failed close(), whose error is then kept.
    if (std::fclose(memory) != 0 && ok) {
        error = "no memory for the recording";
        ok = false;
    }
    // Already closed: keeps abandon() below from closing it twice.
    memory = nullptr;
    if (ok) out.assign(buffer, buffer + size);
    abandon();
    return ok;
}
