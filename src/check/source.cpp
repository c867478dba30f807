#include "check/source.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace check {
namespace {

// The bytes the game's reader takes from `from`, kept in `kept` until stop().
class keptBytes : public stage::byteSource {
  public:
    keptBytes(stage::byteSource& from, std::string& kept) : from(from), kept(&kept) {}
    std::ptrdiff_t read(char* to, std::size_t most) override { return from.read(to, most); }
    void took(std::string_view bytes) override {
        if (kept != nullptr) {
            kept->append(bytes);
        }
    }
    void stop() { kept = nullptr; }

  private:
    stage::byteSource& from;
    std::string* kept;
};

// Where the counts and the rows stand in seen.text, found by the game's own
// steps over that text, which is all the game took.
void findParts(source& seen) {
    stage::memoryBytes bytes(seen.text);
    stage::textReader in(bytes);
    stage::skipSpace(in);
    const std::size_t rowsAt = in.offset();
    const stage::count rows = stage::takeNumber(in);
    if (!rows.found) {
        return;
    }
    const std::size_t rowsEnd = in.offset();
    stage::skipSpace(in);
    const std::size_t colsAt = in.offset();
    const stage::count cols = stage::takeNumber(in);
    if (!cols.found) {
        return;
    }
    seen.counts = true;
    seen.rows = rows.value;
    seen.cols = cols.value;
    seen.rowsAt = rowsAt;
    seen.rowsEnd = rowsEnd;
    seen.colsAt = colsAt;
    seen.colsEnd = in.offset();
    in.get();
    seen.gridAt = in.offset();
    seen.gridEnd = seen.gridAt;
    // The game reads rows only of a grid it would play.
    if (stage::sizeFault(seen.rows, seen.cols) != nullptr) {
        return;
    }
    const std::string_view text(seen.text);
    const auto rowCount = static_cast<std::size_t>(seen.rows);
    const auto room = static_cast<std::size_t>(seen.cols) + 1;
    while (seen.gridEnd < text.size() && seen.rowAt.size() < rowCount) {
        seen.rowAt.push_back(seen.gridEnd);
        seen.gridEnd += stage::rowPart(text.substr(seen.gridEnd), room);
    }
}

// Counts the lines fed to it as lineTally tells them.
class lineCounter {
  public:
    void add(std::string_view text) {
        while (const void* lineFeed = std::memchr(text.data(), '\n', text.size())) {
            const auto n =
                static_cast<std::size_t>(static_cast<const char*>(lineFeed) - text.data());
            length += n;
            endLine();
            text.remove_prefix(n + 1);
        }
        length += text.size();
    }
    // Whether the text so far ends in the middle of a line.
    bool inLine() const { return length > 0; }
    lineTally finish() {
        if (length > 0) {
            endLine();
        }
        return tally;
    }
    lineTally tally;

  private:
    void endLine() {
        ++seen;
        if (length > 0) {
            tally.lines = seen;
            tally.longest = std::max(tally.longest, length);
        }
        length = 0;
    }
    std::size_t seen = 0;
    std::size_t length = 0;
};

// The lines from the rows' start on: the game's part of the text, then the
// rest of the text as `in` goes on to give it.
void countFollowing(stage::textReader& in, source& seen) {
    lineCounter lines;
    const std::string_view text(seen.text);
    lines.add(text.substr(seen.gridAt));
    bool inLastRow = seen.gridEnd > seen.gridAt && text[seen.gridEnd - 1] != '\n';
    for (std::string_view more; !(more = in.ahead()).empty();) {
        if (inLastRow) {
            const std::size_t lineFeed = more.find('\n');
            inLastRow = lineFeed == std::string_view::npos;
            lines.tally.restOfLine += inLastRow ? more.size() : lineFeed;
        }
        lines.add(more);
        in.take(more.size());
    }
    const bool ctrlZ = in.ended() == stage::textReader::end::ctrlZ;
    const bool cut = ctrlZ && lines.inLine();
    seen.following = lines.finish();
    seen.following.whole = in.ended() == stage::textReader::end::endOfFile || ctrlZ;
    seen.following.ctrlZ = ctrlZ;
    seen.following.ctrlZLine = cut ? seen.following.lines : 0;
}

} // namespace

stage::result look(stage::byteSource& bytes, source& seen) {
    try {
        keptBytes kept(bytes, seen.raw);
        stage::textReader in(kept);
        stage::result file = stage::read(in);
        // The file's bytes beyond the game's part are counted, never kept.
        kept.stop();
        if (file.shortage) {
            return file;
        }
        seen.text.reserve(seen.raw.size());
        const std::string_view raw(seen.raw);
        for (std::size_t at = 0; at < raw.size();) {
            const std::size_t end = std::min(raw.find('\r', at), raw.size());
            seen.text.append(raw.substr(at, end - at));
            at = end + 1;
        }
        findParts(seen);
        const stage::textReader::end ended = in.ended();
        const bool rowsRead = seen.counts && stage::sizeFault(seen.rows, seen.cols) == nullptr;
        seen.ctrlZ = ended == stage::textReader::end::ctrlZ && (!seen.counts || rowsRead);
        // Unless the game's reading itself was cut short: then there is no more to read.
        if (seen.counts && ended != stage::textReader::end::tooLarge &&
            ended != stage::textReader::end::failed) {
            countFollowing(in, seen);
        }
        return file;
    } catch (const std::bad_alloc&) {
        return stage::memoryShortage();
    }
}

stage::result look(const char* name, source& seen) {
    stage::result why;
    const stage::descriptor file(stage::open(name, seen.opened, why));
    if (file.get() < 0) {
        return why;
    }
    stage::fileBytes bytes(file.get());
    return look(bytes, seen);
}

} // namespace check
