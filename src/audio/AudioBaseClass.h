#pragma once

namespace vorel {

// Common base of audio inputs and outputs.
class AudioBaseClass {
public:
    AudioBaseClass() = default;
    AudioBaseClass(const AudioBaseClass&) = delete;
    AudioBaseClass& operator=(const AudioBaseClass&) = delete;
    virtual ~AudioBaseClass() = default;
};

} // namespace vorel
