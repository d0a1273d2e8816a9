// GIF writer through giflib. Output goes through our own write function,
// so a short write (a full disk) is seen at once and reported.
#include "host/gif_writer.h"

#include <gif_lib.h>

#include <cerrno>
#include <cstring>

#include "host/frame_image.h"

// Ends a GIF that close() never reached, as after a failed frame, and drops any error. The FILE
// must still be open here, since giflib may write through write_bytes while closing; it stays the
// caller's to close.
GifWriter::~GifWriter() {
    if (gif) {
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
    }
}

// Called by giflib for its output. A count below length tells giflib of the failure; after the
// first one nothing more is written, so write_errno keeps the original reason.
int GifWriter::write_bytes(GifFileType* gif, const unsigned char* bytes, int length) {
    auto* self = static_cast<GifWriter*>(gif->UserData);
    if (self->write_failed) return 0;
    size_t n = std::fwrite(bytes, 1, size_t(length), self->out);
    if (n != size_t(length)) {
        self->write_failed = true;
        self->write_errno = errno;
    }
    return int(n);
}

// A failed write wins over giflib's code, because the saved errno says why: a full disk in the
// third frame gives "No space left on device (frame 3)". EIO stands in when errno was 0.
bool GifWriter::fail(const std::string& what, int code, std::string& error) {
    if (write_failed) {
        error = std::string(std::strerror(write_errno ? write_errno : EIO)) + " (" + what + ")";
    } else {
        const char* text = GifErrorString(code);
        error = std::string(text ? text : "giflib error") + " (" + what + ")";
    }
    return false;
}

bool GifWriter::open(FILE* f, bool want_aspect, std::string& error) {
    out = f;
    aspect = want_aspect;
    int code = 0;
    // this becomes UserData, which write_bytes casts back, so the writer must stay at its address
    // while gif is open.
    gif = EGifOpen(this, write_bytes, &code);
    if (!gif) return fail("GIF header", code, error);
    EGifSetGifVersion(gif, true);  // GIF89a: needed for the delay and loop extensions

    GifColorType colours[PALETTE_SIZE];
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        colours[i].Red = palette_red(i);
        colours[i].Green = palette_green(i);
        colours[i].Blue = palette_blue(i);
    }
    ColorMapObject* map = GifMakeMapObject(PALETTE_SIZE, colours);
    if (!map) return fail("GIF header", D_GIF_ERR_NOT_ENOUGH_MEM, error);
    // giflib keeps its own copy of the map, so ours is freed before the result is looked at, on
    // both paths.
    int result = EGifPutScreenDesc(gif, IMAGE_WIDTH, image_height(aspect), 8, 0, map);
    GifFreeMapObject(map);
    if (result == GIF_ERROR) return fail("GIF header", gif->Error, error);

    // Application extension NETSCAPE2.0, sub-block 1 with loop count 0: loop forever.
    static const unsigned char APPLICATION[] = "NETSCAPE2.0";
    static const unsigned char LOOP_FOREVER[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 11, APPLICATION) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, 3, LOOP_FOREVER) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR)
        return fail("loop extension", gif->Error, error);
    return true;
}

bool GifWriter::add_frame(const uint8_t* indices, std::string& error, int delay) {
    if (!gif) return fail("frame " + std::to_string(frame_count + 1), E_GIF_ERR_NOT_WRITEABLE, error);
    GraphicsControlBlock control;
    control.DisposalMode = DISPOSE_DO_NOT;  // every frame covers the whole picture
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    // The control block must come before the image it applies to, or the delay would not belong to
    // this frame.
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR)
        return fail("frame " + std::to_string(frame_count + 1), gif->Error, error);

    int height = image_height(aspect);
    // Not interlaced, and without a local map, so the global palette applies.
    if (EGifPutImageDesc(gif, 0, 0, IMAGE_WIDTH, height, false, nullptr) == GIF_ERROR)
        return fail("frame " + std::to_string(frame_count + 1), gif->Error, error);
    // With aspect on, 350 source rows fill 480 output rows, so some are sent twice.
    for (int r = 0; r < height; ++r) {
        // giflib takes a writable row but only reads it.
        auto* row = const_cast<GifPixelType*>(indices + image_source_row(r, aspect) * IMAGE_WIDTH);
        if (EGifPutLine(gif, row, IMAGE_WIDTH) == GIF_ERROR)
            return fail("frame " + std::to_string(frame_count + 1), gif->Error, error);
    }
    // Counted only once complete; until then the errors above name this frame as frame_count + 1.
    ++frame_count;
    return true;
}

bool GifWriter::close(std::string& error) {
    if (!gif) return fail("GIF trailer", E_GIF_ERR_NOT_WRITEABLE, error);
    int code = 0;
    int result = EGifCloseFile(gif, &code);  // frees gif whatever the result
    // Cleared before the result is checked, so the destructor cannot close it a second time.
    gif = nullptr;
    if (result == GIF_ERROR) return fail("GIF trailer", code, error);
    return true;
}
