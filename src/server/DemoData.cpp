/*
 * Builds the demonstration store contents. It creates the owner account and speaks each built-in
 * sentence with an external synthesizer into its own WAV piece. The pieces are joined with
 * half-second pauses into one WAV, encoded to MP3, and paired with a paragraph tree whose bounds
 * are the sentences' frame positions in the joined sound. Each lesson's two files are compressed
 * into the store, the catalog naming them goes in last, and bulletins and forum posts follow.
 */
#include "server/DemoData.h"

#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/TextCodec.h"
#include "lesson/DirListClass1.h"
#include "lesson/InfoListClass1.h"
#include "net/ZLibClass.h"
#include "server/Credentials.h"
#include "server/ServerStore.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <vector>

// Passed to posix_spawnp so the tools run with the server's own environment.
extern char** environ;

namespace vorel {

namespace fs = std::filesystem;

namespace {

// Paragraph bounds are counted in ticks of 100 ns, ten million per second. kPauseSeconds is the
// silence put before every sentence and once after the last one.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr double kPauseSeconds = 0.5;

struct Sentence {
    const char* english;
    const char* chinese;
};

struct Section {
    const char* title;
    std::vector<Sentence> sentences;
};

// A section's title becomes a top paragraph, with one child paragraph for each of its sentences.
struct LessonText {
    const char* name;
    const char* description;
    std::vector<Section> sections;
};

// The list is built once, on the first call, and shared read-only. Create numbers the lessons 1,
// 2, 3 in this order.
const std::vector<LessonText>& Lessons() {
    static const std::vector<LessonText> lessons = {
        {"第1课 我的一天",
         "自我介绍与日常生活",
         {{"第一段 介绍",
           {{"Good morning. My name is Anna.", "早上好。我叫安娜。"},
            {"I live in a small town near the sea.", "我住在海边的一个小镇上。"}}},
          {"第二段 日常",
           {{"Every day I walk to school with my brother.", "我每天和弟弟一起走路去上学。"},
            {"In the evening we like to read books.", "晚上我们喜欢读书。"}}}}},
        {"第2课 在商店",
         "购物常用语",
         {{"对话",
           {{"How much is this blue shirt?", "这件蓝色衬衫多少钱？"},
            {"It costs twenty dollars.", "它卖二十美元。"},
            {"Can I try it on, please?", "我可以试穿一下吗？"},
            {"Of course. The fitting room is over there.", "当然可以。试衣间在那边。"}}}}},
        {"第3课 问路",
         "问路与指路",
         {{"对话",
           {{"Excuse me, where is the train station?", "打扰一下，火车站在哪里？"},
            {"Go straight ahead and turn left at the bank.", "一直往前走，在银行那里左转。"},
            {"Is it far from here?", "离这里远吗？"},
            {"No, it is only five minutes on foot.", "不远，走路只要五分钟。"}}}}},
    };
    return lessons;
}

// argv needs a trailing null and non-const pointers, which point into the strings of arguments for
// the whole call. Failing to start, a mismatched pid from waitpid, a death by signal and a
// non-zero exit all throw.
void Run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw Exception("Cannot start " + arguments[0] + " (is it installed?)");
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw Exception(arguments[0] + " failed");
}

// samples holds raw interleaved bytes, two per sample per channel.
struct Pcm {
    uint32_t rate = 0;
    uint16_t channels = 0;
    std::vector<char> samples; // signed 16-bit
};

// Reads an unaligned field by memcpy, taking the value in host byte order.
uint32_t Le32(const char* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t Le16(const char* p) {
    uint16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

// Walks the RIFF chunks after the 12-byte header; each chunk has a 4-byte id and a 4-byte size. A
// missing fmt chunk throws, while a missing data chunk leaves samples empty.
Pcm ReadWav(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        throw Exception("Not a WAV file: " + file.string());
    Pcm pcm;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const size_t size = Le32(bytes.data() + at + 4);
        const size_t body = at + 8;
        // A chunk size that reaches past the end of the file is clipped, so a truncated chunk
        // yields what is there.
        const size_t available = std::min(size, bytes.size() - body);
        if (id == "fmt " && available >= 16) {
            // In the fmt body, channels sit at offset 2, the rate at 4 and bits per sample at 14.
            pcm.channels = Le16(bytes.data() + body + 2);
            pcm.rate = Le32(bytes.data() + body + 4);
            if (Le16(bytes.data() + body + 14) != 16)
                throw Exception("Not 16-bit audio: " + file.string());
        } else if (id == "data") {
            // espeak-ng writes the data size as unknown when streaming.
            const size_t n = size == 0xFFFFFFFF || size == 0 ? bytes.size() - body : available;
            pcm.samples.assign(bytes.data() + body, bytes.data() + body + n);
        }
        // A chunk of odd size is followed by one pad byte. For example, a 5-byte chunk at offset
        // 12 puts the next chunk at 12 + 8 + 5 + 1 = 26.
        at = body + size + (size & 1);
    }
    if (pcm.rate == 0 || pcm.channels == 0)
        throw Exception("WAV file without format: " + file.string());
    return pcm;
}

// Writes a 44-byte PCM header (format 1, 16 bits) whose RIFF size is 36 plus the data bytes. The
// byte rate is rate × channels × 2 and the block align is channels × 2: 22050 Hz mono gives 44100
// bytes per second and 2-byte frames.
void WriteWav(const fs::path& file, const Pcm& pcm) {
    std::ofstream out(file, std::ios::binary);
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto dataSize = static_cast<uint32_t>(pcm.samples.size());
    out.write("RIFF", 4);
    put32(36 + dataSize);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(pcm.channels);
    put32(pcm.rate);
    put32(pcm.rate * pcm.channels * 2);
    put16(static_cast<uint16_t>(pcm.channels * 2));
    put16(16);
    out.write("data", 4);
    put32(dataSize);
    out.write(pcm.samples.data(), static_cast<std::streamsize>(pcm.samples.size()));
    if (!out)
        throw Exception("Cannot write " + file.string());
}

std::string Contents(MemoryStreamClass& stream) {
    return std::string(stream.Memory(), static_cast<size_t>(stream.GetSize()));
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Multiplying before dividing keeps precision. For example, 11025 frames at 22050 Hz give 11025 ×
// 10,000,000 / 22050 = 5,000,000 ticks, half a second.
int64_t Ticks(size_t frames, uint32_t rate) {
    return static_cast<int64_t>(frames) * kTicksPerSecond / static_cast<int64_t>(rate);
}

// Speaks every sentence, joins the parts with pauses and returns the MP3 and
// the paragraph tree whose bounds are the parts' places in the joined audio.
std::pair<std::string, std::string> SpeakLesson(const LessonText& lesson, const fs::path& work,
                                                int number) {
    InfoListClass1 info;
    Pcm joined;
    size_t part = 0;
    for (const auto& section : lesson.sections) {
        LinkNode* sectionNode = nullptr;
        size_t sectionStart = 0;
        for (const auto& sentence : section.sentences) {
            // Each file is named by the lesson number and a running part number, so no two
            // sentences of the lesson share a path.
            const fs::path wav =
                work / ("part" + std::to_string(number) + "-" + std::to_string(part++) + ".wav");
            Run({"espeak-ng", "-v", "en-us", "-s", "140", "-w", wav.string(), sentence.english});
            const Pcm piece = ReadWav(wav);
            // The first piece fixes the format for the whole lesson. Pieces are joined byte for
            // byte, so every later piece must match it.
            if (joined.rate == 0) {
                joined.rate = piece.rate;
                joined.channels = piece.channels;
            }
            if (piece.rate != joined.rate || piece.channels != joined.channels)
                throw Exception("espeak-ng changed its output format");
            const size_t frameBytes = 2u * joined.channels;
            // The pause is a whole number of frames. At 22050 Hz mono that is 11025 frames × 2
            // bytes = 22050 zero bytes. It comes before the sentence, so start and end enclose
            // speech only.
            const size_t pause = static_cast<size_t>(kPauseSeconds * joined.rate) * frameBytes;
            joined.samples.insert(joined.samples.end(), pause, 0);
            const size_t start = joined.samples.size() / frameBytes;
            joined.samples.insert(joined.samples.end(), piece.samples.begin(), piece.samples.end());
            const size_t end = joined.samples.size() / frameBytes;
            // A section's node is made with its first sentence, so a section without sentences
            // adds no paragraph. The node's end is set below.
            if (sectionNode == nullptr) {
                sectionStart = start;
                sectionNode = info.AddParagraph(nullptr, Local(section.title),
                                                Ticks(start, joined.rate), 0, {}, {});
            }
            info.AddParagraph(sectionNode, Local("句子"), Ticks(start, joined.rate),
                              Ticks(end, joined.rate), sentence.english, Local(sentence.chinese));
            // Rewritten after every sentence, the section's bounds run from its first sentence's
            // start to its latest sentence's end, pauses excluded.
            InfoListClass1::Record(sectionNode)->StartPos = Ticks(sectionStart, joined.rate);
            InfoListClass1::Record(sectionNode)->EndPos = Ticks(end, joined.rate);
        }
    }
    // The closing pause lies outside every paragraph's bounds.
    const size_t frameBytes = 2u * joined.channels;
    joined.samples.insert(joined.samples.end(),
                          static_cast<size_t>(kPauseSeconds * joined.rate) * frameBytes, 0);
    const fs::path wav = work / ("lesson" + std::to_string(number) + ".wav");
    const fs::path mp3 = work / ("lesson" + std::to_string(number) + ".mp3");
    // The joined sound is encoded at 64 kbit/s. Both files stay in work until Create removes the
    // directory.
    WriteWav(wav, joined);
    Run({"lame", "--quiet", "-b", "64", wav.string(), mp3.string()});
    MemoryStreamClass infoBytes;
    info.SaveToStream(infoBytes, nullptr);
    return {ReadAll(mp3), Contents(infoBytes)};
}

} // namespace

// Create writes the catalog as file 1 of the Catalog kind, which is the place checked here.
bool DemoData::HasCatalog(ServerStore& store) {
    return store.OpenFile(ServerStore::FileKind::Catalog, 1) != nullptr;
}

// The owner is created first, so a store that already has that user throws before anything else is
// written. The work directory is removed only when the whole run reaches the end, and errors while
// removing it are ignored.
DemoData::Result DemoData::Create(ServerStore& store, Credentials& credentials,
                                  const fs::path& workDirectory) {
    fs::create_directories(workDirectory);
    Result result;
    result.OwnerName = "vorel-demo";
    // No built-in password: the operator reads this one once.
    result.OwnerPassword = Credentials::NewAccessNumber().substr(0, 16);
    const std::string owner = Local(result.OwnerName);
    auto ownerId = store.CreateUser(owner, credentials.Hash(result.OwnerPassword), true);
    if (!ownerId)
        throw Exception("The user " + result.OwnerName +
                        " exists already; the demo data is added "
                        "only to a fresh data directory");
    DirListClass1 catalog;
    catalog.NewCurrent();
    catalog.SetCurrentName(Local("英语听力示例"));
    catalog.SetCurrentDescription(Local("由语音合成朗读的示例课文"));
    // The node returned here is the parent under which every lesson entry is added.
    LinkNode* category = catalog.AddCurrent(nullptr);
    int number = 0;
    for (const auto& lesson : Lessons()) {
        ++number;
        const auto [mp3, info] = SpeakLesson(lesson, workDirectory, number);
        // The stored names follow the lesson's number: lesson 2 gets lesson2.info and lesson2.mp3.
        // The store's id links the catalog entry to the files and is narrowed to 32 bits for the
        // catalog.
        const int64_t id = store.AddLesson(*ownerId, "lesson" + std::to_string(number) + ".info",
                                           "lesson" + std::to_string(number) + ".mp3");
        store.PutFile(ServerStore::FileKind::Audio, id, ZLibClass::Compressed(mp3));
        store.PutFile(ServerStore::FileKind::Info, id, ZLibClass::Compressed(info));
        catalog.NewCurrent();
        catalog.SetCurrentName(Local(lesson.name));
        catalog.SetCurrentDescription(Local(lesson.description));
        catalog.SetCurrentId(static_cast<int32_t>(id));
        catalog.AddCurrent(category);
        ++result.Lessons;
    }
    MemoryStreamClass catalogBytes;
    catalog.SaveToStream(catalogBytes, nullptr);
    // The catalog goes last, so that it never names a lesson without files.
    store.PutFile(ServerStore::FileKind::Catalog, 1, ZLibClass::Compressed(Contents(catalogBytes)));

    store.AddBulletin(Local("欢迎使用Vorel示例服务器！目录中的三篇课文由语音合成朗读，"
                            "可以用来试听、复读和听写。"));
    store.AddBulletin(Local("新功能：每句话都有中文翻译，按空格键即可复读当前句子。"));
    const std::string author = owner;
    const int64_t topic =
        store.AddTopic(0, Local("欢迎来到论坛"), author,
                       Local("有问题请在这里发帖，我们会尽快回复。"), "2026-01-05 09:00");
    store.AddReply(topic, author, Local("第一次回复：祝大家学习愉快！"), "2026-01-05 09:30");
    store.AddTopic(0, Local("听写练习的技巧"), author,
                   Local("先整句听一遍，再逐句听写，最后对照原文检查。"), "2026-01-06 14:20");
    std::error_code ignored;
    fs::remove_all(workDirectory, ignored);
    return result;
}

} // namespace vorel
