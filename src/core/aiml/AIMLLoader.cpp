#include "core/aiml/AIMLLoader.h"

#include "core/aiml/BotContext.h"
#include "text/FileIo.h"
#include "text/Gbk.h"
#include "text/Limits.h"
#include "text/PathResolve.h"
#include "text/Wildcard.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zuzu::aiml {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kCategory = "aimlloader";

bool IsListable(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.front() == '.') {
        return false;
    }
    std::error_code ec;
    return entry.is_regular_file(ec);
}

bool IsAscii(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        if ((x & 0x8080808080808080ull) != 0) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// A batch is handed over once it holds this much; a few of them in flight
// keep both threads busy without holding much memory.
constexpr std::size_t kBatchBytes = 32u * 1024u;
constexpr std::size_t kBatchWords = 2048; // of paths: about two hundred categories
constexpr std::size_t kBatchesInFlight = 2;

// Thrown on the reading thread when the applying thread has given up; not a
// std::exception, so no per-file handler takes it for a failed file.
struct TReadingStopped {};

} // namespace

// What the reading thread hands over, in the order it happened: texts back to
// back in bytes, the word numbers of paths in ids, and one item per event
// with the offsets of its texts.
struct TAIMLLoader::Batch {
    enum Kind : unsigned char { kLog, kAdd, kCounted, kFileStart, kFileEnd, kUnusable };
    struct Item {
        Kind kind;
        std::size_t begin;
        std::size_t end;
        std::size_t path;      // a category: where in ids its path's word count stands
        std::string_view kept; // and its template, already in the matcher's store
    };
    // A path count meaning the matcher could not number the path's words.
    static constexpr std::uint32_t kNotNumbered = UINT32_MAX;
    std::string bytes;
    std::vector<std::uint32_t> ids;
    std::vector<Item> items;
};

// Full batches from the reading thread to the applying one, and emptied
// batches back, so their memory is reused.
class TAIMLLoader::Pipe {
public:
    // Reading side: queues the batch and leaves an empty one in its place;
    // waits while enough are in flight. Throws TReadingStopped once the
    // applying side has stopped.
    void Put(std::unique_ptr<Batch>& batch) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || full_.size() < kBatchesInFlight; });
        if (stopped_) {
            throw TReadingStopped();
        }
        full_.push_back(std::move(batch));
        if (empty_.empty()) {
            lock.unlock();
            changed_.notify_all();
            batch = std::make_unique<Batch>();
            return;
        }
        batch = std::move(empty_.back());
        empty_.pop_back();
        lock.unlock();
        changed_.notify_all();
    }
    // Reading side: no more batches; error is what ended the reading, if
    // anything did.
    void Close(std::exception_ptr error) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
            error_ = std::move(error);
        }
        changed_.notify_all();
    }

    // Applying side: the next batch, or null when the reading has ended.
    std::unique_ptr<Batch> Take() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || !full_.empty(); });
        if (full_.empty()) {
            return nullptr;
        }
        std::unique_ptr<Batch> batch = std::move(full_.front());
        full_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return batch;
    }
    void GiveBack(std::unique_ptr<Batch> batch) {
        batch->bytes.clear();
        batch->ids.clear();
        batch->items.clear();
        std::lock_guard<std::mutex> lock(mutex_);
        empty_.push_back(std::move(batch));
    }
    // Applying side: gives up; the reading thread stops at its next batch.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }
    std::exception_ptr Error() {
        std::lock_guard<std::mutex> lock(mutex_);
        return error_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> full_;
    std::vector<std::unique_ptr<Batch>> empty_;
    bool closed_ = false;
    bool stopped_ = false;
    std::exception_ptr error_;
};

TAIMLLoader::TAIMLLoader(const TBotContext& bot) : bot_(bot) {}

TAIMLLoader::TAIMLLoader(const TBotContext& bot, TFileText& shared) : bot_(bot), text_(&shared) {}

TAIMLLoader::~TAIMLLoader() = default;

void TAIMLLoader::Log(std::string_view message) {
    if (pipe_ == nullptr) {
        bot_.Log.Log(kCategory, message);
    } else {
        Queue(Batch::kLog, message);
    }
}

void TAIMLLoader::RefuseFile(const std::string& shown, const std::string& what,
                             const std::string& why) {
    Log("Warning: " + shown + " " + what + (why.empty() ? "" : ": " + why));
    std::string noted = shown + (why.empty() ? " (" + what + ")" : " (" + why + ")");
    if (pipe_ == nullptr) {
        unusable_.push_back(std::move(noted));
    } else {
        Queue(Batch::kUnusable, noted);
    }
}

void TAIMLLoader::AddCategory() {
    if (pipe_ == nullptr) {
        path_.assign(PatternText)
            .append(" <that> ")
            .append(ThatText)
            .append(" <topic> ")
            .append(TopicName);
        bot_.PatternMatcher.AddCategory(path_, templateSource_);
        return;
    }
    // The words are numbered here, on the reading thread, so the applying
    // thread only walks the graph.
    path_.assign(PatternText)
        .append(" <that> ")
        .append(ThatText)
        .append(" <topic> ")
        .append(TopicName);
    Batch& b = *batch_;
    const std::size_t at = b.ids.size();
    b.ids.push_back(0);
    if (bulk_->Intern(path_, b.ids)) {
        b.ids[at] = static_cast<std::uint32_t>(b.ids.size() - at - 1);
    } else {
        b.ids.resize(at + 1);
        b.ids[at] = Batch::kNotNumbered;
    }
    b.items.push_back({Batch::kAdd, 0, 0, at, bulk_->Keep(templateSource_)});
    addQueued_ = true;
    if (b.ids.size() >= kBatchWords) {
        Flush();
    }
}

void TAIMLLoader::CategoryRead() {
    if (pipe_ != nullptr) {
        // A category queued for adding counts when it is added.
        if (!addQueued_) {
            Queue(Batch::kCounted, {});
        }
        addQueued_ = false;
        return;
    }
    const int count = bot_.PatternMatcher.CategoryCount();
    if (count % 5000 == 0) {
        Log(std::to_string(count) + " categories...");
    }
}

void TAIMLLoader::Queue(unsigned char kind, std::string_view text) {
    Batch& b = *batch_;
    const std::size_t begin = b.bytes.size();
    b.bytes.append(text);
    b.items.push_back({static_cast<Batch::Kind>(kind), begin, b.bytes.size(), 0, {}});
    if (b.bytes.size() >= kBatchBytes) {
        Flush();
    }
}

void TAIMLLoader::Flush() {
    if (pipe_ != nullptr && !batch_->items.empty()) {
        pipe_->Put(batch_);
    }
}

std::vector<fs::path> TAIMLLoader::ListFiles(const std::string& fileSpec) const {
    std::vector<fs::path> files;
    if (fileSpec.empty() || fileSpec.size() > limits::kMaxPathBytes) {
        return files;
    }
    std::string spec = fileSpec;
    std::replace(spec.begin(), spec.end(), '\\', '/');
    const std::size_t slash = spec.rfind('/');
    const std::string folderPart =
        slash == std::string::npos ? std::string() : spec.substr(0, slash + 1);
    const std::string namePart = slash == std::string::npos ? spec : spec.substr(slash + 1);
    if (namePart.empty()) {
        return files;
    }

    // File names are UTF-8 on disk; the engine's text is GBK.
    const fs::path folderWritten(text::GbkToUtf8(folderPart));
    const std::string nameUtf8 = text::GbkToUtf8(namePart);
    std::optional<fs::path> folder;
    if (folderWritten.is_absolute()) {
        folder = folderWritten;
    } else if (folderWritten.empty()) {
        folder = bot_.Folder;
    } else {
        // "AIML\*.aiml" finds the files in "aiml/".
        text::TResolvedPath resolved =
            text::ResolvePath(folderWritten.string(), bot_.Folder, {.folder = true});
        if (resolved.found) {
            folder = std::move(resolved.path);
        }
    }
    if (!folder) {
        return files;
    }
    const fs::path listed = folder->empty() ? fs::path(".") : *folder;

    const bool wild = nameUtf8.find_first_of("*?") != std::string::npos;
    std::error_code ec;
    if (!wild) {
        const fs::directory_entry exact(listed / nameUtf8, ec);
        if (!ec && IsListable(exact)) {
            files.push_back(*folder / nameUtf8);
            return files;
        }
    }
    std::vector<std::string> names;
    std::size_t seen = 0;
    for (fs::directory_iterator it(listed, ec), end; !ec && it != end; it.increment(ec)) {
        if (++seen > limits::kMaxKnowledgeFolderEntries) {
            break;
        }
        if (!IsListable(*it)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        if (text::MatchesWildcard(name, nameUtf8)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    if (!wild && names.size() > 1) {
        names.resize(1); // one name asked for: the first spelling found
    }
    for (const std::string& name : names) {
        files.push_back(*folder / name);
    }
    return files;
}

void TAIMLLoader::LoadFiles(const std::string& fileSpec) {
    Parser = std::make_unique<TXmlParser>();
    // The file buffer is only for the load, however it ends.
    struct ReleaseText {
        TAIMLLoader& loader;
        ~ReleaseText() { loader.ReleaseFileText(); }
    } releaseText{*this};
    std::string folderShown = fileSpec;
    std::replace(folderShown.begin(), folderShown.end(), '\\', '/');
    const std::size_t slash = folderShown.rfind('/');
    folderShown = slash == std::string::npos ? std::string() : folderShown.substr(0, slash + 1);

    std::vector<fs::path> files;
    bool listed = true;
    try {
        files = ListFiles(fileSpec);
    } catch (const std::exception& e) {
        files.clear(); // an unreadable folder names no files
        listed = false;
        RefuseFile(fileSpec, "could not be listed", e.what());
    }
    if (files.empty() && listed) {
        // A file named alone may be optional (the shared knowledge before its
        // first download): only logged. A pattern that finds nothing, a
        // missing folder say, leaves the pet knowing less.
        if (fileSpec.find_first_of("*?") == std::string::npos) {
            Log("Warning: " + fileSpec + " not found");
        } else {
            RefuseFile(fileSpec, "names no file", "");
        }
    }
    std::uintmax_t bytes = 0;
    std::uintmax_t largest = 0;
    for (const fs::path& file : files) {
        // A file too large is refused unread, so it makes no room.
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(file, ec);
        if (!ec && size <= limits::kMaxXmlFileBytes) {
            bytes += size;
            largest = std::max(largest, size);
        }
    }
    bot_.PatternMatcher.ReserveFor(bytes);
    ReserveFileText(largest);
    if (bytes >= backgroundFrom_ && std::thread::hardware_concurrency() > 1) {
        LoadInBackground(files, folderShown);
    } else {
        LoadListed(files, folderShown);
    }
    Parser.reset();
    ReleaseFileText();
    Log("Done, loaded " + std::to_string(bot_.PatternMatcher.CategoryCount()) + " categories");
}

void TAIMLLoader::LoadInBackground(const std::vector<fs::path>& files,
                                   const std::string& folderShown) {
    Pipe pipe;
    pipe_ = &pipe;
    batch_ = std::make_unique<Batch>();
    // Held before the reading thread starts and until it has ended.
    std::optional<engine::TPatternMatcher::TBulkAdd> bulk;
    bulk.emplace(bot_.PatternMatcher);
    bulk_ = &*bulk;
    struct Detach {
        TAIMLLoader& loader;
        ~Detach() {
            loader.pipe_ = nullptr;
            loader.bulk_ = nullptr;
            loader.batch_.reset();
        }
    } detach{*this};
    std::thread reader;
    try {
        reader = std::thread([&] {
            std::exception_ptr error;
            try {
                LoadListed(files, folderShown);
                // Given back before the graph is complete, which is when the
                // load holds the most memory.
                ReleaseFileText();
                Flush();
            } catch (const TReadingStopped&) {
            } catch (...) {
                error = std::current_exception();
            }
            pipe.Close(error);
        });
    } catch (const std::system_error&) {
        pipe_ = nullptr; // no thread to be had: read here
        bulk_ = nullptr;
        bulk.reset();
        LoadListed(files, folderShown);
        return;
    }

    // Applied here in the order read. A category the matcher refuses (the
    // system failing) ends its file as it would have ended the reading.
    std::exception_ptr failure;
    try {
        std::string file;
        bool skipping = false;
        while (std::unique_ptr<Batch> batch = pipe.Take()) {
            const std::string_view bytes = batch->bytes;
            for (const Batch::Item& item : batch->items) {
                const std::string_view first = bytes.substr(item.begin, item.end - item.begin);
                switch (item.kind) {
                case Batch::kFileStart:
                    file.assign(first);
                    skipping = false;
                    break;
                case Batch::kFileEnd:
                    skipping = false;
                    break;
                case Batch::kLog:
                    if (!skipping) {
                        bot_.Log.Log(kCategory, first);
                    }
                    break;
                case Batch::kUnusable:
                    unusable_.emplace_back(first);
                    break;
                case Batch::kAdd:
                    if (skipping) {
                        break;
                    }
                    try {
                        const std::uint32_t* path = batch->ids.data() + item.path;
                        const bool numbered = *path != Batch::kNotNumbered;
                        bulk->Add(numbered ? path + 1 : nullptr, numbered ? *path : 0, item.kept);
                    } catch (const std::exception& e) {
                        bot_.Log.Log(kCategory, "Warning: " + file + " stopped: " + e.what());
                        skipping = true;
                        break;
                    }
                    [[fallthrough]]; // an added category has been read: it counts
                case Batch::kCounted:
                    if (const int count = bot_.PatternMatcher.CategoryCount();
                        !skipping && count % 5000 == 0) {
                        bot_.Log.Log(kCategory, std::to_string(count) + " categories...");
                    }
                    break;
                }
            }
            pipe.GiveBack(std::move(batch));
        }
    } catch (...) {
        failure = std::current_exception();
        pipe.Stop();
    }
    reader.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (const std::exception_ptr error = pipe.Error()) {
        std::rethrow_exception(error);
    }
}

void TAIMLLoader::LoadListed(const std::vector<fs::path>& files, const std::string& folderShown) {
    for (const fs::path& file : files) {
        const std::string shown = folderShown + text::Utf8ToGbk(file.filename().string());
        std::error_code ec;
        if (!fs::exists(file, ec)) {
            Log("Warning: " + shown + " not found");
            continue;
        }
        Log("Loading " + shown);
        LoadFile(file, shown);
    }
}

void TAIMLLoader::LoadFile(const fs::path& file, const std::string& shown) {
    TXmlParser& parser = *Parser;
    file_ = shown;
    lineCursor_ = 0;
    lineAtCursor_ = 1;
    if (pipe_ != nullptr) {
        Queue(Batch::kFileStart, shown);
    }
    try {
        std::string why;
        const bool read = ReadKnowledgeFile(file, why);
        parser.OpenView(read ? std::string_view(text_->bytes.get(), fileSize_)
                             : std::string_view());
        if (!read) {
            RefuseFile(shown, "could not be read", why);
        }
        bool sawAiml = false;
        while (parser.NextPart()) {
            if (parser.PartKind() == TPartKind::StartTag && parser.PartNameView() == "aiml") {
                sawAiml = true;
                ReadAiml();
            }
        }
        if (read && !sawAiml) {
            RefuseFile(shown, "holds no <aiml> element", "");
        }
    } catch (const std::exception& e) {
        // Only the system can fail here (memory); the file's categories read
        // so far stay, and the next file is read.
        Log("Warning: " + shown + " stopped: " + e.what());
    }
    if (pipe_ != nullptr) {
        Queue(Batch::kFileEnd, {});
    }
    parser.ClearDocument();
    file_.clear();
}

void TAIMLLoader::ReserveFileText(std::uintmax_t largest) {
    if (largest > limits::kMaxXmlFileBytes || largest + 1 <= text_->capacity) {
        return;
    }
    const auto wanted = static_cast<std::size_t>(largest) + 1;
    try {
        text_->Take(wanted);
    } catch (const std::bad_alloc&) {
        return; // each file then asks for its own room, and is refused if none is had
    }
    // The largest file fills it, so its pages are all taken at once rather
    // than one fault at a time (dear in a virtual machine) as read fills them.
#ifdef MADV_POPULATE_WRITE
    static const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize > 0) {
        const auto page = static_cast<std::uintptr_t>(pageSize);
        const auto begin = reinterpret_cast<std::uintptr_t>(text_->bytes.get());
        const std::uintptr_t from = (begin + page - 1) & ~(page - 1);
        const std::uintptr_t to = (begin + wanted) & ~(page - 1);
        if (from < to) {
            (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        }
    }
#endif
}

void TAIMLLoader::ReleaseFileText() {
    fileSize_ = 0;
    if (text_ == &ownText_) {
        ownText_ = TFileText{};
    }
}

bool TAIMLLoader::ReadKnowledgeFile(const fs::path& file, std::string& why) {
    fileSize_ = 0;
    const std::size_t limit = limits::kMaxXmlFileBytes;
    text::TOpenedFile opened = text::OpenRegularFile(file);
    if (opened.status != text::TReadStatus::Ok) {
        why = text::Describe(opened.status);
        if (opened.status == text::TReadStatus::Failed && opened.error != 0) {
            why += std::string(": ") + std::strerror(opened.error);
        }
        return false;
    }
    auto tooLarge = [&] {
        why = "larger than " + std::to_string(limit >> 20) + " MiB";
        fileSize_ = 0;
        return false;
    };
    if (opened.size > limit) {
        return tooLarge();
    }
    // One byte more than the file's size tells a file that grew meanwhile.
    auto makeRoom = [&](std::size_t wanted) {
        if (wanted > text_->capacity) {
            text_->Take(wanted);
        }
    };
    try {
        makeRoom(static_cast<std::size_t>(opened.size) + 1);
    } catch (const std::bad_alloc&) {
        why = "out of memory";
        return false;
    }
    for (;;) {
        if (fileSize_ == text_->capacity) {
            if (fileSize_ > limit) {
                return tooLarge();
            }
            // Grown while read: keep what came and read on into more room.
            const std::size_t grown = std::min(limit + 1, text_->capacity * 2);
            std::unique_ptr<char[]> kept = std::move(text_->bytes);
            text_->capacity = 0;
            try {
                makeRoom(grown);
            } catch (const std::bad_alloc&) {
                fileSize_ = 0;
                why = "out of memory";
                return false;
            }
            std::memcpy(text_->bytes.get(), kept.get(), fileSize_);
        }
        const ssize_t n =
            ::read(opened.fd.Get(), text_->bytes.get() + fileSize_, text_->capacity - fileSize_);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            why = std::string(text::Describe(text::TReadStatus::Failed)) + ": " +
                  std::strerror(errno);
            fileSize_ = 0;
            return false;
        }
        if (n == 0) {
            break;
        }
        fileSize_ += static_cast<std::size_t>(n);
    }
    if (fileSize_ > limit) {
        return tooLarge();
    }
    return true;
}

std::size_t TAIMLLoader::LineOf(std::size_t position) {
    const std::string_view doc = Parser->Document();
    position = std::min(position, doc.size());
    if (position < lineCursor_) {
        lineCursor_ = 0;
        lineAtCursor_ = 1;
    }
    lineAtCursor_ += static_cast<std::size_t>(
        std::count(doc.begin() + static_cast<std::ptrdiff_t>(lineCursor_),
                   doc.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
    lineCursor_ = position;
    return lineAtCursor_;
}

void TAIMLLoader::Reject(std::size_t categoryStart, std::string_view why) {
    std::string message = "Warning: ";
    message += file_.empty() ? std::string("the document") : file_;
    message += " line " + std::to_string(LineOf(categoryStart)) + ": category rejected: ";
    message += why;
    Log(message);
}

bool TAIMLLoader::ReadAiml() {
    if (!Parser) { // only a load in progress has a document
        return false;
    }
    TXmlParser& parser = *Parser;
    TopicName = "*";
    while (parser.NextPart()) {
        const TPartKind kind = parser.PartKind();
        const std::string_view name = parser.PartNameView();
        if (kind == TPartKind::StartTag && name == "category") {
            ReadCategory();
        } else if (kind == TPartKind::StartTag && name == "topic") {
            // A topic without a name stands for no topic at all.
            TopicName = parser.PartAttributes().Value("name");
            if (TopicName.empty()) {
                TopicName = "*";
            }
        } else if (kind == TPartKind::EndTag && name == "topic") {
            TopicName = "*";
        } else if (kind == TPartKind::EndTag && name == "aiml") {
            break;
        }
    }
    return true;
}

bool TAIMLLoader::ReadCategory() {
    if (!Parser) { // only a load in progress has a document
        return false;
    }
    TXmlParser& parser = *Parser;
    const std::size_t start = parser.PartBegin();
    addQueued_ = false;
    ThatText = "*";
    sawPattern_ = false;
    sawTemplate_ = false;
    bool ok = true;
    std::string_view failed; // the part that could not be read
    while (ok && parser.NextPart()) {
        const TPartKind kind = parser.PartKind();
        const std::string_view name = parser.PartNameView();
        if (kind == TPartKind::StartTag && name == "pattern") {
            sawPattern_ = true;
            ok = ReadPattern();
            failed = "unreadable pattern (markup other than a known bot property, or unclosed)";
        } else if (kind == TPartKind::StartTag && name == "that") {
            ok = ReadThat();
            failed = "unreadable that (markup, or unclosed)";
        } else if (kind == TPartKind::StartTag && name == "template") {
            sawTemplate_ = true;
            ok = ReadTemplate();
            failed = "unclosed template";
        } else if (kind == TPartKind::EndTag && name == "category") {
            break;
        }
    }
    if (ok && sawPattern_ && sawTemplate_) {
        if (ThatText.empty()) {
            ThatText = "*";
        }
        AddCategory();
    } else if (!ok) {
        Reject(start, failed);
        // The part that failed may itself close the category; then the next
        // category must not be passed over with it.
        while (!(parser.PartKind() == TPartKind::EndTag && parser.PartNameView() == "category") &&
               parser.NextPart()) {
        }
    } else {
        Reject(start, sawPattern_ ? "no template" : "no pattern");
    }
    CategoryRead();
    return ok && sawPattern_ && sawTemplate_;
}

bool TAIMLLoader::ReadPattern() {
    if (!Parser) { // only a load in progress has a document
        return false;
    }
    TXmlParser& parser = *Parser;
    PatternText.clear();
    while (parser.NextPart()) {
        switch (parser.PartKind()) {
        case TPartKind::Text:
            PatternText += ' ';
            PatternText += parser.PartText();
            break;
        case TPartKind::Comment:
            break;
        case TPartKind::EmptyTag: {
            if (parser.PartNameView() != "bot") {
                return false;
            }
            const std::string value =
                bot_.Memory.GetBotProperty(parser.PartAttributes().Value("name"));
            if (value.empty()) {
                return false;
            }
            PatternText += ' ';
            PatternText += value;
            break;
        }
        case TPartKind::EndTag:
            return parser.PartNameView() == "pattern";
        default:
            return false;
        }
    }
    return true;
}

bool TAIMLLoader::ReadThat() {
    if (!Parser) { // only a load in progress has a document
        return false;
    }
    TXmlParser& parser = *Parser;
    ThatText.clear();
    bool ok = true;
    while (ok && parser.NextPart()) {
        const TPartKind kind = parser.PartKind();
        if (kind == TPartKind::Text) {
            ThatText += ' ';
            ThatText += parser.PartText();
        } else if (kind == TPartKind::EndTag && parser.PartNameView() == "that") {
            break;
        } else if (kind != TPartKind::Comment) {
            ok = false;
        }
    }
    if (ThatText.empty()) {
        ThatText = "*";
    }
    return ok;
}

bool TAIMLLoader::ReadTemplate() {
    if (!Parser) { // only a load in progress has a document
        return false;
    }
    TXmlParser& parser = *Parser;
    TemplateText.clear();
    templateSource_ = {};
    const std::size_t begin = parser.PartEnd() + 1;
    while (parser.NextPart()) {
        if (parser.PartKind() == TPartKind::EndTag && parser.PartNameView() == "template") {
            // Bytes that need no conversion are used where they lie while a
            // background thread reads (the matcher copies them once), else
            // copied into the scratch field's memory, which serves every
            // category alike.
            const std::string_view raw = parser.RawSource(begin, parser.PartBegin());
            if (parser.IsUtf8() && !IsAscii(raw)) {
                TemplateText = parser.SourceText(begin, parser.PartBegin());
                templateSource_ = TemplateText;
            } else if (pipe_ != nullptr) {
                templateSource_ = raw;
            } else {
                TemplateText.assign(raw);
                templateSource_ = TemplateText;
            }
            return true;
        }
    }
    return false;
}

} // namespace zuzu::aiml
