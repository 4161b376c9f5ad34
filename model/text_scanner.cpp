#include "model/text_scanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const size_t LARGEST_CAPACITY = size_t{1} << 18;
const size_t SMALLEST_CAPACITY = size_t{1} << 12;
const size_t MIN_READ = size_t{1} << 12;

// A buffer for the whole of a small file, 256 KiB for a large one (or a stream of unknown
// size).
size_t initialCapacity(FILE* file) {
    struct stat info;
    int fd = fileno(file);
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return LARGEST_CAPACITY;
    size_t wanted = static_cast<size_t>(info.st_size) + MIN_READ + 1;
    return std::min(LARGEST_CAPACITY, std::max(SMALLEST_CAPACITY, wanted));
}

// Text mode: drops each carriage return that directly precedes a line feed in
// [from, to); returns the new end.
char* translateLineEnds(char* from, char* to) {
    char* write = static_cast<char*>(memchr(from, '\r', static_cast<size_t>(to - from)));
    if (!write) return to;
    for (char* read = write; read < to;) {
        char c = *read++;
        if (c == '\r' && read < to && *read == '\n') continue;
        *write++ = c;
    }
    return write;
}

}  // namespace

TextScanner::TextScanner(FILE* file_)
    : file(file_),
      buffer(nullptr),
      capacity(initialCapacity(file_)),
      pos(buffer),
      end(buffer),
      mark(nullptr),
      atEnd(false),
      heldCR(false) {
    buffer = static_cast<char*>(malloc(capacity));
    if (!buffer) abort();
    pos = end = buffer;
}

TextScanner::~TextScanner() {
    free(buffer);
}

void TextScanner::Rewind() {
    rewind(file);
    pos = end = buffer;
    mark = nullptr;
    atEnd = false;
    heldCR = false;
}

// Makes at least `want` characters available from pos, fewer only at the end of the file.
// Moves the kept text (from the mark, or from pos) to the front and grows the buffer when
// the kept text and the wanted characters do not fit.
void TextScanner::Fill(size_t want) {
    while (static_cast<size_t>(end - pos) < want && !atEnd) {
        // keep the text from the mark (or pos) on, at the front of the buffer
        char* keep = mark ? mark : pos;
        if (keep != buffer) {
            size_t shift = static_cast<size_t>(keep - buffer);
            memmove(buffer, keep, static_cast<size_t>(end - keep));
            pos -= shift;
            end -= shift;
            if (mark) mark -= shift;
        }
        // grow when the kept text leaves too little room
        size_t used = static_cast<size_t>(end - buffer);
        size_t needed = static_cast<size_t>(pos - buffer) + want + 1 + MIN_READ;
        if (capacity < needed || capacity - used < MIN_READ) {
            size_t grown = std::max(capacity * 2, needed);
            char* moved = static_cast<char*>(realloc(buffer, grown));
            if (!moved) abort();
            pos = moved + (pos - buffer);
            end = moved + (end - buffer);
            if (mark) mark = moved + (mark - buffer);
            buffer = moved;
            capacity = grown;
        }
        // read, with a carriage return held back from the previous read in front
        char* region = end;
        char* write = end;
        if (heldCR) {
            *write++ = '\r';
            heldCR = false;
        }
        size_t room = static_cast<size_t>(buffer + capacity - write);
        size_t got = fread(write, 1, room, file);
        if (got < room && (feof(file) || ferror(file))) atEnd = true;
        end = translateLineEnds(region, write + got);
        if (!atEnd && end > region && end[-1] == '\r') {
            heldCR = true;
            --end;
        }
    }
}

int TextScanner::SkipSpaceSlow() {
    for (;;) {
        while (pos < end && IsScanSpace(static_cast<unsigned char>(*pos))) ++pos;
        if (pos < end) return static_cast<unsigned char>(*pos);
        Fill(1);
        if (pos == end) return -1;
    }
}

bool TextScanner::ReadLine(char* out) {
    Fill(TEXT_BUFFER_SIZE - 1);
    if (pos == end) return false;
    size_t available = std::min(static_cast<size_t>(end - pos), TEXT_BUFFER_SIZE - 1);
    const char* lineEnd = static_cast<const char*>(memchr(pos, '\n', available));
    size_t n = lineEnd ? static_cast<size_t>(lineEnd - pos) + 1 : available;
    memcpy(out, pos, n);
    out[n] = '\0';
    pos += n;
    return true;
}

void TextScanner::SkipLine() {
    Fill(TEXT_BUFFER_SIZE - 1);
    size_t available = std::min(static_cast<size_t>(end - pos), TEXT_BUFFER_SIZE - 1);
    const char* lineEnd = static_cast<const char*>(memchr(pos, '\n', available));
    pos += lineEnd ? static_cast<size_t>(lineEnd - pos) + 1 : available;
}

int TextScanner::MatchLiteralSlow(char c) {
    Fill(1);
    if (pos == end) return -1;
    if (*pos != c) return 0;
    ++pos;
    return 1;
}

void TextScanner::SkipToSeparatorSlow() {
    for (;;) {
        Fill(1);
        if (pos == end) return;
        while (pos < end) {
            char c = *pos++;
            if (c == ' ' || c == '\n' || c == '\0') return;
        }
    }
}

void TextScanner::Mark() {
    mark = pos;
}

void TextScanner::ReturnToMark() {
    pos = mark;
    mark = nullptr;
}
