#include "audio/Output.h"
#include "media/Decoder.h"
