#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorel {

// One spoken sentence of a transcript and its translation, UTF-8.
struct TranscriptSentence {
    std::string Foreign;
    std::string Chinese;
};

// A teacher's transcript as the sentences to pair with a recording. Foreign
// lines are broken into sentences by ICU; a line wrapped inside a sentence
// (no closing punctuation, the next line going on in lower case) is joined
// to the next. A mostly Chinese line right after a foreign line translates
// it: sentence by sentence when both have as many sentences, else the line
// stays one sentence with the whole translation. Further Chinese lines
// continue that translation; a Chinese line after a blank line or at the
// start is a spoken sentence of its own (a title read aloud), kept in the
// translation column. Numbering such as "1." or "(2)" before a line goes.
class TranscriptText {
public:
    // Decodes the bytes (ImportedText) and reads them. Raises when the bytes
    // are no text in a known encoding or hold no sentence.
    static std::vector<TranscriptSentence> ReadFile(std::string_view bytes);
    static std::vector<TranscriptSentence> Read(std::string_view utf8);
    // The line's sentences by ICU's sentence breaks, trimmed.
    static std::vector<std::string> Sentences(std::string_view utf8);
};

} // namespace vorel
