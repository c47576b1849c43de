#include <media/MovieIndex.hpp>
#include <media/MovieInput.hpp>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace media::movieinput {

namespace {

// Where the bytes come from: the reader's own input, so that FFmpeg opens nothing.
class FileInput final : public Input {
public:
    explicit FileInput(std::FILE* file)
        : file_(file) {
        if (std::fseek(file_, 0, SEEK_END) == 0)
            size_ = std::ftell(file_);
        std::fseek(file_, 0, SEEK_SET);
    }
    ~FileInput() override { std::fclose(file_); }

    int read(std::uint8_t* buffer, int size) override {
        auto n = std::fread(buffer, 1, std::size_t(size), file_);
        if (n == 0)
            return std::ferror(file_) ? AVERROR(EIO) : AVERROR_EOF;
        return int(n);
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        if (whence & AVSEEK_SIZE)
            return size_ >= 0 ? size_ : AVERROR(ENOSYS);
        whence &= ~AVSEEK_FORCE;
        std::int64_t target = offset;
        if (whence == SEEK_CUR)
            target = std::ftell(file_) + offset;
        else if (whence == SEEK_END)
            target = size_ + offset;
        // Past the end is a cut-off file, not a place to read from.
        if (target < 0 || (size_ >= 0 && target > size_))
            return AVERROR(EINVAL);
        if (std::fseek(file_, long(target), SEEK_SET) != 0)
            return AVERROR(EIO);
        return target;
    }

private:
    std::FILE* file_;
    std::int64_t size_ {-1};
};

// An MP4 or QuickTime file is a series of boxes, each a 32-bit big-endian size (0 for
// "to the end", 1 for a 64-bit size that follows, else at least the 8 bytes of its own
// head) and a four-letter type; the first box is one of these.
bool headStartsLikeMovie(std::uint8_t const* head, std::size_t size) {
    if (size < 8)
        return false;
    std::uint32_t const boxSize = std::uint32_t(head[0]) << 24 | std::uint32_t(head[1]) << 16
        | std::uint32_t(head[2]) << 8 | head[3];
    if (boxSize != 0 && boxSize != 1 && boxSize < 8)
        return false;
    static constexpr char const* firstBoxes[]
        = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};
    return std::any_of(std::begin(firstBoxes), std::end(firstBoxes),
        [head](char const* type) { return std::memcmp(head + 4, type, 4) == 0; });
}

// Reads up to size bytes from where the input stands; how many it read, fewer only at its end.
std::size_t readUpTo(Input& input, std::uint8_t* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        int const n = input.read(buffer + got, int(std::min<std::size_t>(size - got, 1 << 20)));
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    return got;
}

// Reads the input's bytes at an offset, as the index check reads them.
movieindex::ReadAt readerAt(Input& input) {
    return [&input](std::int64_t offset, std::uint8_t* buffer, std::size_t length) {
        if (input.seek(offset, SEEK_SET) != offset)
            return std::int64_t(-1);
        return std::int64_t(readUpTo(input, buffer, length));
    };
}

// What FFmpeg reads: the view of the input that the index check built, in which every
// byte the check did not read and accept is free space.
class CheckedInput final : public Input {
public:
    CheckedInput(std::unique_ptr<Input> file, movieindex::View view)
        : file_(std::move(file))
        , fileAt_(readerAt(*file_))
        , view_(std::move(view)) { }

    int read(std::uint8_t* buffer, int size) override {
        if (position_ >= view_.size())
            return AVERROR_EOF;
        auto const got = view_.read(fileAt_, position_, buffer, std::size_t(size));
        if (got < 0)
            return AVERROR(EIO);
        if (got == 0)
            return AVERROR_EOF;
        position_ += got;
        return int(got);
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        if (whence & AVSEEK_SIZE)
            return view_.size();
        whence &= ~AVSEEK_FORCE;
        std::int64_t target = offset;
        if (whence == SEEK_CUR)
            target = position_ + offset;
        else if (whence == SEEK_END)
            target = view_.size() + offset;
        if (target < 0 || target > view_.size())
            return AVERROR(EINVAL);
        position_ = target;
        return target;
    }

private:
    std::unique_ptr<Input> file_;
    movieindex::ReadAt fileAt_;
    movieindex::View view_;
    std::int64_t position_ {0};
};

}

std::unique_ptr<Input> fileInput(std::FILE* file) {
    return std::make_unique<FileInput>(file);
}

// The first bytes of the input, then back to its start.
bool startsLikeMovie(Input& input) {
    std::uint8_t head[8] = {};
    std::size_t const got = readUpTo(input, head, sizeof head);
    return input.seek(0, SEEK_SET) == 0 && headStartsLikeMovie(head, got);
}

std::unique_ptr<Input> checkedInput(
    std::unique_ptr<Input> input, double maxSeconds, std::string* refusal) {
    auto const size = input->seek(0, AVSEEK_SIZE);
    if (size < 0) {
        *refusal = "The movie's size cannot be read";
        return nullptr;
    }
    movieindex::View view;
    *refusal = movieindex::check(readerAt(*input), size, maxSeconds, &view);
    if (!refusal->empty())
        return nullptr;
    return std::make_unique<CheckedInput>(std::move(input), std::move(view));
}

int readInput(void* opaque, std::uint8_t* buffer, int size) {
    return static_cast<Input*>(opaque)->read(buffer, size);
}

std::int64_t seekInput(void* opaque, std::int64_t offset, int whence) {
    return static_cast<Input*>(opaque)->seek(offset, whence);
}

}
