#pragma once

#include "audio/DSBufferClass.h"
#include "foundation/VirtualListClass.h"

namespace vorel {

// The device buffers of an output; freeing an item frees the buffer.
class BufferListClass : public RecordListClass<DSBufferClass> {};

} // namespace vorel
