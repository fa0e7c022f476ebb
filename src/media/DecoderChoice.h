#pragma once

#include "media/Decoder.h"

#include <memory>

namespace vorel {

// Picks the decoder for a recording: each known decoder is offered the
// source in turn and the first that opens it serves it.
class DecoderChoice {
public:
    // An open decoder for source, or null when none can play it.
    static std::unique_ptr<Decoder> Open(StreamClass& source);
};

} // namespace vorel
