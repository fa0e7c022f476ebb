#include "media/Decoder.h"
#include "audio/Output.h"
