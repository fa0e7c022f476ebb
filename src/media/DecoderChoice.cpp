/*
 * Offers the source to an Mpg123Decoder, the one decoder tried, and returns it only if it opens.
 */
#include "media/DecoderChoice.h"

#include "media/Mpg123Decoder.h"

namespace vorel {

std::unique_ptr<Decoder> DecoderChoice::Open(StreamClass& source) {
    auto mp3 = std::make_unique<Mpg123Decoder>();
    if (mp3->Open(source))
        return mp3;
    return nullptr;
}

} // namespace vorel
