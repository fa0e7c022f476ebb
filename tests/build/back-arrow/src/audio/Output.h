#pragma once

#include "media/Decoder.h"
