#include "core/io/table.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/io/decimal.h"
#include "core/io/messages.h"
#include "core/threadpool.h"

namespace trellin {
namespace {

// The processors this process may run on.
int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// How many threads share work of this many bytes: one per processor, each
// with at least a few megabytes.
size_t ThreadsFor(size_t bytes) {
  const size_t kBytesPerThread = size_t(4) << 20;
  return std::max<size_t>(1, std::min<size_t>(UsableProcessors(), bytes / kBytesPerThread));
}

// Runs work(0) ... work(tasks - 1) on this many threads (this one among
// them, fewer when no more can be started), each thread taking the next
// task when it is done with one.
template <class Work>
void ParallelFor(size_t tasks, size_t threads, const Work& work) {
  std::atomic<size_t> next(0);
  auto run = [&]() {
    for (size_t k; (k = next.fetch_add(1)) < tasks;) work(k);
  };
  const size_t helping = std::min(threads, tasks) > 1 ? std::min(threads, tasks) - 1 : 0;
  std::vector<std::thread> helpers = StartThreads(static_cast<int>(helping), run);
  run();
  for (std::thread& t : helpers) t.join();
}

// ---------------------------------------------------------------------------
// The bytes of the input, owned, always ending with a line end so that every
// line, the last one included, is terminated.
// ---------------------------------------------------------------------------
class Bytes {
 public:
  Bytes() = default;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  Bytes(Bytes&& other) noexcept { *this = std::move(other); }
  Bytes& operator=(Bytes&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  ~Bytes() { FreeValues(data_); }

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  void Reserve(size_t n) {
    if (n <= capacity_) return;
    if (n > static_cast<size_t>(std::numeric_limits<ptrdiff_t>::max())) throw std::bad_alloc();
    char* grown = static_cast<char*>(AllocateValues(n));
    if (size_ > 0) memcpy(grown, data_, size_);
    FreeValues(data_);
    data_ = grown;
    capacity_ = n;
  }
  void Grow() { Reserve(std::max<size_t>(capacity_ * 2, 1 << 16)); }
  void SetSize(size_t n) { size_ = n; }
  void Append(const char* p, size_t n) {
    if (size_ + n > capacity_) Reserve(std::max(size_ + n, capacity_ * 2));
    memcpy(data_ + size_, p, n);
    size_ += n;
  }
  // Ends the bytes with a line end unless they already end with one.
  void Terminate() {
    if (size_ == 0 || (data_[size_ - 1] != '\n' && data_[size_ - 1] != '\r')) Append("\n", 1);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

std::string SourceName(const std::string& path) { return path == "-" ? "standard input" : path; }

// Every byte of path ("-": standard input), read once.
Bytes ReadAll(const std::string& path) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw InputError("cannot open \"" + path + "\": " + strerror(errno));
  // Closes what was opened (never standard input) however this ends.
  struct Closer {
    int fd;
    bool own;
    ~Closer() {
      if (own) close(fd);
    }
  } closer{fd, !standardInput};
  struct stat info;
  size_t hint = 1 << 16;
  Bytes bytes;
  if (fstat(fd, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      throw InputError(SourceName(path) + ": is a directory, not a data file");
    }
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
      // A regular file is read in slices on several threads; the copying
      // and the first touch of the memory are most of the cost.
      const size_t size = static_cast<size_t>(info.st_size);
      const off_t start = lseek(fd, 0, SEEK_CUR);
      bytes.Reserve(size + 2);
      const size_t count = start == 0 ? ThreadsFor(size) : 1;
      std::vector<char> whole(count, 0);
      if (count > 1) {
        ParallelFor(count, count, [&](size_t k) {
          size_t at = size / count * k;
          const size_t to = k + 1 == count ? size : size / count * (k + 1);
          while (at < to) {
            const ssize_t got = pread(fd, bytes.data() + at, to - at, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;
            at += static_cast<size_t>(got);
          }
          whole[k] = 1;
        });
        if (std::all_of(whole.begin(), whole.end(), [](char w) { return w != 0; }) &&
            lseek(fd, static_cast<off_t>(size), SEEK_SET) == static_cast<off_t>(size)) {
          bytes.SetSize(size);
        } else {
          // The file changed while it was read: read it once more, in one go.
          lseek(fd, 0, SEEK_SET);
        }
      }
      hint = size + 2;
    }
  }
  bytes.Reserve(hint);
  for (;;) {
    if (bytes.capacity() - bytes.size() < 2) bytes.Grow();
    // One byte is kept free for the closing line end.
    const ssize_t got = read(fd, bytes.data() + bytes.size(), bytes.capacity() - bytes.size() - 1);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw InputError(SourceName(path) + ": cannot read: " + strerror(errno));
    }
    bytes.SetSize(bytes.size() + static_cast<size_t>(got));
  }
  return bytes;
}

bool IsGzip(const char* p, size_t n) {
  return n >= 2 && static_cast<unsigned char>(p[0]) == 0x1f &&
         static_cast<unsigned char>(p[1]) == 0x8b;
}

// The decompressed bytes of one or more gzip members.
Bytes Gunzip(const Bytes& in, const std::string& source) {
  Bytes out;
  size_t expected = 0;  // the last member's size modulo 2^32, a first guess
  if (in.size() >= 18) {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(in.data() + in.size() - 4);
    expected = t[0] | (t[1] << 8) | (t[2] << 16) | (static_cast<size_t>(t[3]) << 24);
    expected = std::min(expected, in.size() * 1100);  // deflate shrinks by 1032:1 at most
  }
  out.Reserve(std::max({expected + 2, in.size() * 4, size_t(1) << 16}));
  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, 15 + 16) != Z_OK)
    throw InputError(source + ": cannot start gzip decompression");
  const unsigned char* next = reinterpret_cast<const unsigned char*>(in.data());
  size_t left = in.size();
  const size_t kPiece = size_t(1) << 30;  // zlib counts in 32-bit units
  for (;;) {
    if (z.avail_in == 0 && left > 0) {
      const size_t piece = std::min(left, kPiece);
      z.next_in = const_cast<unsigned char*>(next);
      z.avail_in = static_cast<uInt>(piece);
      next += piece;
      left -= piece;
    }
    if (out.capacity() - out.size() < 2) out.Grow();
    const size_t room = std::min(out.capacity() - out.size() - 1, kPiece);
    z.next_out = reinterpret_cast<unsigned char*>(out.data() + out.size());
    z.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z, Z_NO_FLUSH);
    out.SetSize(out.size() + (room - z.avail_out));
    if (status == Z_STREAM_END) {
      // Another member may follow, as in files joined with cat.
      if (z.avail_in == 0 && left > 0) {
        const size_t piece = std::min(left, kPiece);
        z.next_in = const_cast<unsigned char*>(next);
        z.avail_in = static_cast<uInt>(piece);
        next += piece;
        left -= piece;
      }
      if (z.avail_in >= 2 && IsGzip(reinterpret_cast<const char*>(z.next_in), z.avail_in)) {
        inflateReset(&z);
        continue;
      }
      break;  // trailing bytes that start no member are ignored, as gzip does
    }
    if (status == Z_BUF_ERROR && z.avail_in == 0 && left == 0) {
      inflateEnd(&z);
      throw InputError(source + ": the gzip data end early (truncated file?)");
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      const std::string reason = z.msg != nullptr ? z.msg : "unknown error";
      inflateEnd(&z);
      throw InputError(source + ": the gzip data are damaged (" + reason + ")");
    }
  }
  inflateEnd(&z);
  return out;
}

// A name or token as shown in a message: quoted, control characters
// escaped, long ones shortened.
std::string Quote(std::string_view s) {
  const size_t kLongest = 60;
  std::string q = "\"" + Printable(s.substr(0, kLongest));
  if (s.size() > kLongest) {
    while (q.size() > 1 && (static_cast<unsigned char>(q.back()) & 0xc0) == 0x80) q.pop_back();
    if (q.size() > 1 && (static_cast<unsigned char>(q.back()) & 0xc0) == 0xc0) q.pop_back();
    q += "...";
  }
  return q + "\"";
}

// ---------------------------------------------------------------------------
// Lines and fields. Four separators: ',' (CSV), ';' (CSV2), '\t' (TSV) and
// ' ' (runs of white space). Padding around a field is dropped: spaces and
// tabs in CSV and CSV2, spaces in TSV. A field that starts with a double
// quote runs to the closing quote, "" standing for one quote, and may hold
// separators and line ends; in TSV only when that quote closes on the line
// and ends the field, else the quotes are the field's own characters.
// ---------------------------------------------------------------------------
inline bool IsEol(char c) { return c == '\n' || c == '\r'; }

template <char D>
inline bool IsPad(char c) {
  if (D == '\t') return c == ' ';
  if (D == ',' || D == ';') return c == ' ' || c == '\t';
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// p is at a line end; returns the start of the next line.
inline const char* SkipEol(const char* p, const char* end) {
  if (*p == '\r' && p + 1 < end && p[1] == '\n') return p + 2;
  return p + 1;
}

// The start of the next line after p (in text that ends with a line end).
const char* NextLine(const char* p, const char* end) {
  while (!IsEol(*p)) p++;
  return SkipEol(p, end);
}

inline bool IsBlankLine(const char* p) {
  while (*p == ' ' || *p == '\t') p++;
  return IsEol(*p);
}

enum class Trouble {
  kNone,
  kRagged,
  kMissing,
  kInfinite,
  kComma,
  kPoint,
  kText,
  kAfterQuote,
  kOpenQuote
};

struct Problem {
  Trouble trouble = Trouble::kNone;
  const char* where = nullptr;  // the field (or the line, for kRagged)
  int field = 0;                // 0-based field of the line
  int found = 0;                // kRagged: the fields on the line
  std::string token;
  std::string rowName;
};

struct Field {
  std::string text;
  const char* start = nullptr;  // the first byte of the field, after padding
  const char* after = nullptr;  // the separator or line end that ends it
};

// The quoted field whose opening quote is at p: its text into *text, and the
// byte after the closing quote, or nullptr when the quote is never closed.
const char* ReadQuoted(const char* p, const char* end, std::string* text) {
  text->clear();
  const char* s = p + 1;
  for (;;) {
    const char* q = static_cast<const char*>(memchr(s, '"', static_cast<size_t>(end - s)));
    if (q == nullptr) return nullptr;
    text->append(s, q);
    if (q + 1 < end && q[1] == '"') {
      text->push_back('"');
      s = q + 2;
      continue;
    }
    return q + 1;
  }
}

// Reads the field at p, the start of a field (for ' ', a non-blank byte).
template <char D>
Trouble ReadField(const char* p, const char* end, Field* f) {
  while (IsPad<D>(*p)) p++;
  f->start = p;
  const char* quoteEnd = end;
  bool quoted = *p == '"';
  if (quoted && D == '\t') {
    // A TSV field is quoted only when the quote closes on its line, right
    // before the next tab or the line end.
    quoteEnd = p;
    while (!IsEol(*quoteEnd)) quoteEnd++;
    std::string text;
    const char* q = ReadQuoted(p, quoteEnd, &text);
    if (q != nullptr)
      while (IsPad<D>(*q)) q++;
    quoted = q != nullptr && (*q == D || IsEol(*q));
  }
  if (quoted) {
    const char* q = ReadQuoted(p, quoteEnd, &f->text);
    if (q == nullptr) return Trouble::kOpenQuote;
    if (D == ' ') {
      if (!IsPad<D>(*q) && !IsEol(*q)) return Trouble::kAfterQuote;
    } else {
      while (IsPad<D>(*q)) q++;
      if (*q != D && !IsEol(*q)) return Trouble::kAfterQuote;
    }
    f->after = q;
    return Trouble::kNone;
  }
  const char* e = p;
  if (D == ' ') {
    while (!IsPad<D>(*e) && !IsEol(*e)) e++;
  } else {
    while (*e != D && !IsEol(*e)) e++;
  }
  const char* t = e;
  while (t > p && IsPad<D>(t[-1])) t--;
  f->text.assign(p, t);
  f->after = e;
  return Trouble::kNone;
}

// Every field of the line at p; *next is the start of the following line.
template <char D>
bool ReadLine(const char* p, const char* end, std::vector<Field>* fields, const char** next,
              Problem* problem) {
  fields->clear();
  for (;;) {
    if (D == ' ') {
      while (IsPad<D>(*p)) p++;
      if (IsEol(*p)) break;
    }
    Field f;
    const Trouble t = ReadField<D>(p, end, &f);
    if (t != Trouble::kNone) {
      problem->trouble = t;
      problem->where = f.start;
      problem->field = static_cast<int>(fields->size());
      return false;
    }
    p = f.after;
    fields->push_back(std::move(f));
    if (D != ' ') {
      if (*p != D) break;
      p++;
    }
  }
  *next = SkipEol(p, end);
  return true;
}

template <char D>
int CountFields(const char* line, const char* end) {
  std::vector<Field> fields;
  const char* next;
  Problem ignored;
  ReadLine<D>(line, end, &fields, &next, &ignored);
  return static_cast<int>(fields.size());
}

// ---------------------------------------------------------------------------
// Cells.
// ---------------------------------------------------------------------------
enum class Cell { kNumber, kMissing, kInfinite, kComma, kPoint, kText };

// Digits with a comma where a decimal point belongs ("3,14", "1,234.5").
bool LooksLikeDecimalComma(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
  bool digit = false, comma = false;
  int points = 0;
  for (; i < s.size(); i++) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == ',') {
      comma = true;
    } else if (c == '.') {
      points++;
    } else {
      break;
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
    const size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++;
    if (i == digits) return false;
  }
  return i == s.size() && digit && comma && points <= 1;
}

Cell Classify(std::string_view s, double* value) {
  if (s.empty() || s == "NA") return Cell::kMissing;
  double v = 0.0;
  const std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), v);
  bool whole = r.ec == std::errc() && r.ptr == s.data() + s.size();
  if (!whole) {
    // What from_chars leaves (a leading '+', hexadecimal, a value beyond the
    // range) strtod settles, as the white-space reader always has.
    std::string copy(s);
    char* after = nullptr;
    v = strtod(copy.c_str(), &after);
    whole = after == copy.c_str() + copy.size() && !isspace(static_cast<unsigned char>(copy[0]));
  }
  if (whole) {
    *value = v;
    if (std::isnan(v)) return Cell::kMissing;
    if (std::isinf(v)) return Cell::kInfinite;
    return Cell::kNumber;
  }
  if (LooksLikeDecimalComma(s)) return Cell::kComma;
  return Cell::kText;
}

// A cell of CSV2: a decimal comma where Classify takes a decimal point. A
// number with a point is refused (in these files "1.234" may be a thousand).
Cell ClassifyDecimalComma(std::string_view s, double* value) {
  const size_t comma = s.find(',');
  if (s.find('.') != std::string_view::npos) {
    const Cell c = Classify(s, value);
    return c == Cell::kNumber || c == Cell::kInfinite ? Cell::kPoint : Cell::kText;
  }
  if (comma == std::string_view::npos) return Classify(s, value);
  std::string pointed(s);
  pointed[comma] = '.';
  const Cell c = Classify(pointed, value);
  return c == Cell::kComma ? Cell::kText : c;  // a second comma
}

Trouble TroubleOf(Cell c) {
  switch (c) {
    case Cell::kMissing:
      return Trouble::kMissing;
    case Cell::kInfinite:
      return Trouble::kInfinite;
    case Cell::kComma:
      return Trouble::kComma;
    case Cell::kPoint:
      return Trouble::kPoint;
    case Cell::kText:
      return Trouble::kText;
    case Cell::kNumber:
      break;
  }
  return Trouble::kNone;
}

// ---------------------------------------------------------------------------
// The data lines, parsed in pieces that start on line boundaries.
// ---------------------------------------------------------------------------
struct Layout {
  int fields = 0;  // per line, the row name included
  bool rowNames = false;
  bool dropMissing = false;
  double lineBytes = 1;  // the length of a typical line, for reserving room
};

struct Piece {
  const char* begin = nullptr;
  const char* end = nullptr;
  const char* stop = nullptr;  // where parsing ended; end when the piece was read whole
  double* out = nullptr;       // room for `room` rows of values
  size_t room = 0;
  TableValues* grow = nullptr;  // the values behind out, grown when full; none: a full piece stops
  std::vector<std::string> names;
  size_t rows = 0;
  bool missing = false;
  bool full = false;  // the piece held more lines than it had room for
  Problem problem;
};

template <char D>
inline bool EndsNumber(char c) {
  if (D == ' ') return IsPad<D>(c) || IsEol(c);
  return c == D || IsEol(c);
}

// Parses the lines that start in [piece->begin, piece->end). A quoted field
// may carry the last line past end; piece->stop then shows it.
template <char D>
void ParsePiece(const char* textEnd, const Layout& layout, Piece* piece) {
  const char* p = piece->begin;
  const int first = layout.rowNames ? 1 : 0;
  const size_t cols = static_cast<size_t>(layout.fields - first);
  Field f;
  auto fail = [&](Trouble t, const char* where, int field) {
    piece->problem.trouble = t;
    piece->problem.where = where;
    piece->problem.field = field;
    piece->stop = where;
  };
  while (p < piece->end) {
    if (IsBlankLine(p)) {
      p = NextLine(p, textEnd);
      continue;
    }
    const char* line = p;
    auto ragged = [&]() {
      fail(Trouble::kRagged, line, 0);
      piece->problem.found = CountFields<D>(line, textEnd);
    };
    if (piece->rows == piece->room) {
      if (piece->grow == nullptr) {
        piece->full = true;
        piece->stop = line;
        return;
      }
      piece->room = std::max<size_t>(piece->room * 2, 64);
      piece->grow->resize(piece->room * cols);
      piece->out = piece->grow->data();
    }
    double* const row = piece->out + piece->rows * cols;
    if (layout.rowNames) {
      if (D == ' ')
        while (IsPad<D>(*p)) p++;
      const Trouble t = ReadField<D>(p, textEnd, &f);
      if (t != Trouble::kNone) return fail(t, f.start, 0);
      p = f.after;
      piece->names.push_back(f.text);
      if (D != ' ') {
        if (*p != D) return ragged();
        p++;
      }
    }
    for (int field = first; field < layout.fields; field++) {
      while (IsPad<D>(*p)) p++;
      if (D == ' ' && IsEol(*p)) return ragged();
      // A plain number, padded or not, is read here; anything else is
      // looked at as a whole field below.
      // (Not in CSV2, whose decimal commas the whole field shows.)
      double v = 0.0;
      const char* q = D == ';' ? nullptr : ShortDecimal(p, &v);
      if (D != ';' && (q == nullptr || !EndsNumber<D>(*q))) {
        const std::from_chars_result r = std::from_chars(p, textEnd, v);
        q = r.ec == std::errc() && std::isfinite(v) ? r.ptr : nullptr;
      }
      if (q != nullptr && D != ' ')
        while (IsPad<D>(*q)) q++;
      if (q != nullptr && EndsNumber<D>(*q)) {
        p = q;
      } else {
        const Trouble t = ReadField<D>(p, textEnd, &f);
        if (t != Trouble::kNone) return fail(t, f.start, field);
        const Cell c = D == ';' ? ClassifyDecimalComma(f.text, &v) : Classify(f.text, &v);
        if (c == Cell::kMissing && layout.dropMissing) {
          v = std::numeric_limits<double>::quiet_NaN();
          piece->missing = true;
        } else if (c != Cell::kNumber) {
          fail(TroubleOf(c), f.start, field);
          piece->problem.token = f.text;
          if (layout.rowNames) piece->problem.rowName = piece->names.back();
          return;
        }
        p = f.after;
      }
      row[field - first] = v;
      if (D != ' ' && field + 1 < layout.fields) {
        if (*p != D) return ragged();
        p++;
      }
    }
    if (D == ' ')
      while (IsPad<D>(*p)) p++;
    if (!IsEol(*p)) return ragged();
    p = SkipEol(p, textEnd);
    piece->rows++;
  }
  piece->stop = p;
}

void ParseLines(char separator, const char* textEnd, const Layout& layout, Piece* piece) {
  if (separator == ',') {
    ParsePiece<','>(textEnd, layout, piece);
  } else if (separator == ';') {
    ParsePiece<';'>(textEnd, layout, piece);
  } else if (separator == '\t') {
    ParsePiece<'\t'>(textEnd, layout, piece);
  } else {
    ParsePiece<' '>(textEnd, layout, piece);
  }
}

// The data lines, read.
struct Parsed {
  TableValues values;
  std::vector<std::string> names;
  size_t rows = 0;
  bool missing = false;
  Problem problem;  // the first one in the text
};

size_t CountByte(const char* begin, const char* end, char c) {
  size_t n = 0;
  for (const char* p = begin; (p = static_cast<const char*>(memchr(p, c, end - p))) != nullptr; p++)
    n++;
  return n;
}

// Parses [begin, textEnd) in pieces on several threads, straight into the
// table. The pieces start after a line end, and each has room for as many
// rows as it has line ends; blank lines leave gaps that are closed after.
// A piece whose last line runs on (a line end inside a quoted field: the cut
// was no line boundary) or that holds more lines than line ends of the kind
// it was cut at (lone CRs among LFs) has the whole read again in one piece,
// which grows as it goes. The result is the same either way.
Parsed ParseAll(char separator, const char* begin, const char* textEnd, const Layout& layout) {
  const size_t length = static_cast<size_t>(textEnd - begin);
  const size_t cols = static_cast<size_t>(layout.fields - (layout.rowNames ? 1 : 0));
  const size_t threads = ThreadsFor(length);
  Parsed parsed;
  if (threads > 1) {
    // More pieces than threads, so that a slow thread holds up little.
    const size_t count = threads * 4;
    std::vector<Piece> pieces(count);
    const char cut = memchr(begin, '\n', length) != nullptr ? '\n' : '\r';
    const char* start = begin;
    for (size_t k = 0; k < count; k++) {
      pieces[k].begin = start;
      const char* end = textEnd;
      if (k + 1 < count) {
        const char* nominal = std::max(start, begin + length / count * (k + 1));
        const void* q = memchr(nominal, cut, static_cast<size_t>(textEnd - nominal));
        end = q == nullptr ? textEnd : static_cast<const char*>(q) + 1;
      }
      pieces[k].end = end;
      start = end;
    }
    ParallelFor(count, threads,
                [&](size_t k) { pieces[k].room = CountByte(pieces[k].begin, pieces[k].end, cut); });
    std::vector<size_t> offsets(count + 1, 0);
    for (size_t k = 0; k < count; k++) offsets[k + 1] = offsets[k] + pieces[k].room;
    parsed.values.resize(offsets[count] * cols);
    for (size_t k = 0; k < count; k++) pieces[k].out = parsed.values.data() + offsets[k] * cols;
    ParallelFor(count, threads,
                [&](size_t k) { ParseLines(separator, textEnd, layout, &pieces[k]); });
    bool whole = true;
    for (const Piece& piece : pieces) {
      if (piece.problem.trouble != Trouble::kNone) {
        parsed.problem = piece.problem;
        return parsed;
      }
      if (piece.stop != piece.end || piece.full) {
        whole = false;
        break;
      }
    }
    if (whole) {
      for (size_t k = 0; k < count; k++) {
        const Piece& piece = pieces[k];
        if (offsets[k] != parsed.rows) {
          memmove(parsed.values.data() + parsed.rows * cols,
                  parsed.values.data() + offsets[k] * cols, piece.rows * cols * sizeof(double));
        }
        parsed.rows += piece.rows;
        parsed.missing |= piece.missing;
      }
      parsed.values.resize(parsed.rows * cols);
      if (layout.rowNames) {
        parsed.names.reserve(parsed.rows);
        for (Piece& piece : pieces)
          for (std::string& name : piece.names) parsed.names.push_back(std::move(name));
      }
      return parsed;
    }
    TableValues().swap(parsed.values);
  }
  Piece piece;
  piece.begin = begin;
  piece.end = textEnd;
  piece.grow = &parsed.values;
  piece.room = static_cast<size_t>(static_cast<double>(length) / layout.lineBytes * 1.05) + 16;
  parsed.values.resize(piece.room * cols);
  piece.out = parsed.values.data();
  ParseLines(separator, textEnd, layout, &piece);
  parsed.problem = piece.problem;
  parsed.rows = piece.rows;
  parsed.missing = piece.missing;
  parsed.values.resize(piece.rows * cols);
  parsed.names = std::move(piece.names);
  return parsed;
}

// ---------------------------------------------------------------------------
// The table as a whole.
// ---------------------------------------------------------------------------
class Reader {
 public:
  Reader(const char* text, const char* end, std::string source, const TableOptions& options)
      : text_(text), end_(end), source_(std::move(source)), options_(options) {}

  Table Read();

 private:
  template <char D>
  void ReadHead(const char* line1, Table* table);
  [[noreturn]] void Fail(const std::string& what) const { throw InputError(source_ + ": " + what); }
  [[noreturn]] void FailAt(const Problem& problem) const;
  TableFormat DetectFormat(const char* line1) const;
  int LineOf(const char* p) const;
  std::string Where(const char* p, int field, const std::string& rowName) const;
  std::string ColumnOf(int field) const;

  const char* text_;
  const char* end_;
  std::string source_;
  TableOptions options_;
  char separator_ = ' ';
  Layout layout_;
  const char* data_ = nullptr;          // the first data line
  std::vector<std::string> fileNames_;  // the header's name of each field of a line, or none
  int referenceLine_ = 0;               // the line whose field count the others must match
  bool referenceIsHeader_ = false;
};

int Reader::LineOf(const char* p) const {
  int line = 1;
  for (const char* q = text_; q < p; q++) {
    if (*q == '\n' || (*q == '\r' && (q + 1 >= end_ || q[1] != '\n'))) line++;
  }
  return line;
}

// The field of a line as a message names it: by the header's name, else by
// the number the results give it (the variable's; with transpose the
// observation's), the row names' field not counted.
std::string Reader::ColumnOf(int field) const {
  if (static_cast<size_t>(field) < fileNames_.size() && !fileNames_[field].empty())
    return "column " + Quote(fileNames_[field]);
  if (options_.rowNames && field == 0) return "the names' column";
  const int number = field + 1 - (options_.rowNames ? 1 : 0);
  return (options_.transpose ? "observation " : "variable ") + std::to_string(number);
}

std::string Reader::Where(const char* p, int field, const std::string& rowName) const {
  std::string where = "line " + std::to_string(LineOf(p));
  if (options_.rowNames && field > 0)
    where += (options_.transpose ? " (variable " : " (row ") + Quote(rowName) + ")";
  return where + ", " + ColumnOf(field);
}

void Reader::FailAt(const Problem& problem) const {
  const std::string token = Quote(problem.token);
  switch (problem.trouble) {
    case Trouble::kRagged:
      Fail("line " + std::to_string(LineOf(problem.where)) + " has " +
           std::to_string(problem.found) + (problem.found == 1 ? " field" : " fields") +
           ", but line " + std::to_string(referenceLine_) +
           (referenceIsHeader_ ? " (the header)" : "") + " has " + std::to_string(layout_.fields));
    case Trouble::kMissing:
      Fail(Where(problem.where, problem.field, problem.rowName) + ": missing value " + token +
           " (--drop-missing drops the observations that have one)");
    case Trouble::kInfinite:
      Fail(Where(problem.where, problem.field, problem.rowName) + ": " + token +
           " is not a finite number");
    case Trouble::kComma:
      Fail(Where(problem.where, problem.field, problem.rowName) + ": " + token +
           " has a decimal comma; numbers need a decimal point (and no thousands separator), "
           "or --format csv2 for fields separated by semicolons");
    case Trouble::kPoint:
      Fail(Where(problem.where, problem.field, problem.rowName) + ": " + token +
           " has a decimal point; with semicolons between fields (csv2) numbers take a decimal "
           "comma (--format csv for commas between fields)");
    case Trouble::kText: {
      std::string hint;
      if (problem.field == 0 && !options_.rowNames) {
        hint = " (if the first column holds names, use --row-names)";
      }
      Fail(Where(problem.where, problem.field, problem.rowName) + ": " + token +
           " is not a number" + hint);
    }
    case Trouble::kAfterQuote:
      Fail("line " + std::to_string(LineOf(problem.where)) + ", " + ColumnOf(problem.field) +
           ": text follows the closing quote of a field");
    case Trouble::kOpenQuote:
      Fail("line " + std::to_string(LineOf(problem.where)) +
           ": a quoted field is never closed (a double quote is missing)");
    case Trouble::kNone:
      break;
  }
  Fail("unreadable data");
}

// The format from the first line: a tab makes it TSV, else semicolons
// outside quotes (no fewer than commas: "1,5;2,25") CSV2, else a comma
// outside quotes CSV, else white space. A line of one field tells nothing,
// and the next line decides.
TableFormat Reader::DetectFormat(const char* line1) const {
  const char* line = line1;
  for (int attempt = 0;; attempt++) {
    bool quoted = false, tab = false;
    size_t commas = 0, semicolons = 0;
    // A line end inside quotes belongs to the field, and the line goes on.
    const char* p = line;
    for (; p < end_ && (quoted || !IsEol(*p)); p++) {
      if (*p == '"') quoted = !quoted;
      if (quoted) continue;
      commas += *p == ',';
      semicolons += *p == ';';
      tab |= *p == '\t';
    }
    const char* physicalEnd = line;
    while (!IsEol(*physicalEnd)) physicalEnd++;
    // Quotes that run past the line are a name's own characters (in TSV,
    // where a tab on the line shows it).
    if (!tab && p > physicalEnd)
      tab = memchr(line, '\t', static_cast<size_t>(physicalEnd - line)) != nullptr;
    const bool comma = commas > 0;
    std::vector<Field> blankSeparated;
    const char* next = end_;
    Problem ignored;
    const bool whole = ReadLine<' '>(line, end_, &blankSeparated, &next, &ignored);
    if (tab) {
      // Numbers between blanks and tabs alike ("1 2\t3") are white space;
      // names with blanks between tabs ("body mass\tage") are TSV.
      double v;
      const bool numbers =
          whole && std::all_of(blankSeparated.begin(), blankSeparated.end(),
                               [&](const Field& f) { return Classify(f.text, &v) != Cell::kText; });
      std::vector<Field> tabSeparated;
      const char* ignoredNext;
      const bool blanksInside =
          ReadLine<'\t'>(line, end_, &tabSeparated, &ignoredNext, &ignored) &&
          std::any_of(tabSeparated.begin(), tabSeparated.end(), [](const Field& f) {
            return f.text.find_first_of(" \v\f") != std::string::npos;
          });
      return numbers && blanksInside ? TableFormat::kWhitespace : TableFormat::kTsv;
    }
    if (semicolons > 0 && semicolons >= commas) return TableFormat::kCsv2;
    if (comma) {
      // Numbers with decimal commas between blanks ("1,5 2,25") are no CSV.
      if (whole && blankSeparated.size() >= 2 &&
          std::all_of(blankSeparated.begin(), blankSeparated.end(),
                      [](const Field& f) { return LooksLikeDecimalComma(f.text); })) {
        Fail("line " + std::to_string(LineOf(line)) + ": " + Quote(blankSeparated[0].text) +
             " has a decimal comma; numbers need a decimal point");
      }
      return TableFormat::kCsv;
    }
    if (!whole || blankSeparated.size() != 1 || attempt == 1) return TableFormat::kWhitespace;
    line = next;
    while (line < end_ && IsBlankLine(line)) line = NextLine(line, end_);
    if (line >= end_) return TableFormat::kWhitespace;
  }
}

bool IsNameLike(const std::string& s) {
  double v;
  return Classify(s, &v) == Cell::kText;
}

template <char D>
void Reader::ReadHead(const char* line1, Table* table) {
  std::vector<Field> head, second;
  const char* afterHead;
  Problem problem;
  if (!ReadLine<D>(line1, end_, &head, &afterHead, &problem)) FailAt(problem);
  const char* line2 = afterHead;
  while (line2 < end_ && IsBlankLine(line2)) line2 = NextLine(line2, end_);
  if (line2 < end_) {
    const char* afterSecond;
    if (!ReadLine<D>(line2, end_, &second, &afterSecond, &problem)) FailAt(problem);
    layout_.lineBytes = static_cast<double>(afterSecond - line2);
  }
  // Variables in rows: their names lead the lines when the first data line
  // (the second line, or the only one) starts with a name, not a number.
  if (options_.transpose && !options_.rowNames) {
    const std::vector<Field>& data = line2 < end_ ? second : head;
    options_.rowNames = !data.empty() && data.size() >= 2 && IsNameLike(data[0].text);
  }
  const int first = options_.rowNames ? 1 : 0;
  bool header = options_.header == Tristate::kYes;
  if (options_.header == Tristate::kAuto) {
    // A header that leaves out the row names' column is one field short.
    header = options_.rowNames && line2 < end_ && head.size() + 1 == second.size();
    for (size_t i = first; i < head.size() && !header; i++) header = IsNameLike(head[i].text);
  }
  table->hadHeader = header;
  std::vector<Field>& firstData = header ? second : head;
  data_ = header ? line2 : line1;
  if (header && line2 >= end_) {
    Fail("line " + std::to_string(LineOf(line1)) + " is a header, and no data lines follow");
  }
  if (!header) layout_.lineBytes = static_cast<double>(afterHead - line1);
  layout_.fields = static_cast<int>(firstData.size());
  layout_.rowNames = options_.rowNames;
  layout_.dropMissing = options_.dropMissing;
  referenceLine_ = LineOf(data_);
  if (options_.rowNames && layout_.fields < 2) {
    Fail("line " + std::to_string(referenceLine_) +
         " has one field: with row names each line needs a name and at least one value");
  }
  if (!header) return;
  const int headLine = LineOf(line1);
  const int cols = layout_.fields - first;
  if (static_cast<int>(head.size()) == layout_.fields) {
    referenceLine_ = headLine;
    referenceIsHeader_ = true;
    for (const Field& f : head) fileNames_.push_back(f.text);
  } else if (options_.rowNames && static_cast<int>(head.size()) == cols) {
    fileNames_.push_back("");
    for (const Field& f : head) fileNames_.push_back(f.text);
  } else {
    Fail("line " + std::to_string(referenceLine_) + " has " + std::to_string(layout_.fields) +
         " fields, but line " + std::to_string(headLine) + " (the header) has " +
         std::to_string(head.size()));
  }
}

Table Reader::Read() {
  Table table;
  const char* line1 = text_;
  while (line1 < end_ && IsBlankLine(line1)) line1 = NextLine(line1, end_);
  if (line1 >= end_) Fail("the file is empty");
  if (memchr(text_, '\0', std::min<size_t>(end_ - text_, 1 << 16)) != nullptr) {
    Fail("holds NUL bytes: not a text table");
  }
  table.format = options_.format != TableFormat::kAuto ? options_.format : DetectFormat(line1);
  separator_ = table.format == TableFormat::kCsv    ? ','
               : table.format == TableFormat::kCsv2 ? ';'
               : table.format == TableFormat::kTsv  ? '\t'
                                                    : ' ';
  if (separator_ == ',') {
    ReadHead<','>(line1, &table);
  } else if (separator_ == ';') {
    ReadHead<';'>(line1, &table);
  } else if (separator_ == '\t') {
    ReadHead<'\t'>(line1, &table);
  } else {
    ReadHead<' '>(line1, &table);
  }

  Parsed parsed = ParseAll(separator_, data_, end_, layout_);
  if (parsed.problem.trouble != Trouble::kNone) FailAt(parsed.problem);
  const int first = options_.rowNames ? 1 : 0;
  const int cols = layout_.fields - first;
  const size_t rows = parsed.rows;
  const bool missing = parsed.missing;
  if (rows > static_cast<size_t>(std::numeric_limits<int>::max()))
    Fail("the table has too many rows");
  TableValues values = std::move(parsed.values);
  std::vector<std::string> names = std::move(parsed.names);
  std::vector<std::string> headNames;
  if (table.hadHeader) headNames.assign(fileNames_.begin() + first, fileNames_.end());

  if (!options_.transpose) {
    table.rows = static_cast<int>(rows);
    table.cols = cols;
    table.values = std::move(values);
    table.colNames = std::move(headNames);
    table.rowNames = std::move(names);
  } else {
    table.rows = cols;
    table.cols = static_cast<int>(rows);
    // In blocks that stay in the cache; each thread writes its own rows of
    // the result.
    table.values.resize(values.size());
    const size_t kBlock = 32;
    const size_t blocks = (static_cast<size_t>(cols) + kBlock - 1) / kBlock;
    ParallelFor(blocks, ThreadsFor(values.size() * sizeof(double)), [&](size_t b) {
      const size_t j0 = b * kBlock, j1 = std::min<size_t>(cols, j0 + kBlock);
      for (size_t i0 = 0; i0 < rows; i0 += kBlock) {
        const size_t i1 = std::min(rows, i0 + kBlock);
        for (size_t i = i0; i < i1; i++)
          for (size_t j = j0; j < j1; j++) table.values[j * rows + i] = values[i * cols + j];
      }
    });
    table.colNames = std::move(names);
    table.rowNames = std::move(headNames);
  }

  // Variables are looked up by name: their names must be there and differ.
  std::unordered_map<std::string_view, int> seen;
  for (int j = 0; j < static_cast<int>(table.colNames.size()); j++) {
    const std::string& name = table.colNames[j];
    if (name.empty()) {
      if (options_.transpose)
        Fail("variable " + std::to_string(j + 1) + " has an empty name in the first column");
      Fail("variable " + std::to_string(j + 1) + " has no name in the header" +
           (j + first == 0 ? " (if the first column holds row names, use --row-names)" : ""));
    }
    const auto [it, added] = seen.emplace(name, j);
    if (!added && !options_.uniqueNames) {
      Fail("duplicate name " + Quote(name) + (options_.transpose ? " in the first column" : "") +
           " (variables " + std::to_string(it->second + 1) + " and " + std::to_string(j + 1) +
           "); --unique-names renames the later copies " + Quote(name + ".1") + ", " +
           Quote(name + ".2") + ", ...");
    }
  }
  if (options_.uniqueNames) table.renamedNames = MakeUniqueNames(table.colNames);
  table.rowMissing.assign(table.rows, 0);
  if (missing) {
    for (int i = 0; i < table.rows; i++) {
      const double* row = table.row(i);
      for (int j = 0; j < table.cols; j++) {
        if (std::isnan(row[j])) {
          table.rowMissing[i] = 1;
          break;
        }
      }
    }
  }
  return table;
}

// Refuses the compressed and encoded forms that are not text tables.
void CheckKind(const char* p, size_t n, const std::string& source) {
  auto starts = [&](const char* magic, size_t m) { return n >= m && memcmp(p, magic, m) == 0; };
  if (starts("PK\x03\x04", 4)) {
    throw InputError(source +
                     ": is a zip archive (a spreadsheet workbook?); save the sheet as CSV");
  }
  if (starts("BZh", 3) ||
      starts("\xfd"
             "7zXZ",
             5) ||
      starts("\x28\xb5\x2f\xfd", 4)) {
    throw InputError(source + ": is compressed with bzip2, xz or zstd; only gzip is read");
  }
  if (starts("\xff\xfe", 2) || starts("\xfe\xff", 2)) {
    throw InputError(source + ": is UTF-16 text; save it as UTF-8 (or ASCII)");
  }
}

Table ParseBytes(Bytes bytes, const std::string& source, const TableOptions& options) {
  if (IsGzip(bytes.data(), bytes.size())) bytes = Gunzip(bytes, source);
  CheckKind(bytes.data(), bytes.size(), source);
  bytes.Terminate();
  const char* text = bytes.data();
  const char* end = text + bytes.size();
  if (bytes.size() >= 3 && memcmp(text, "\xef\xbb\xbf", 3) == 0) text += 3;
  Reader reader(text, end, source, options);
  return reader.Read();
}

}  // namespace

void* AllocateValues(size_t bytes) {
  const size_t kHuge = size_t(2) << 20;
  void* p = nullptr;
  if (bytes >= 2 * kHuge) {
    const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    p = aligned_alloc(kHuge, rounded);
    if (p != nullptr) madvise(p, rounded, MADV_HUGEPAGE);
  } else {
    p = malloc(bytes > 0 ? bytes : 1);
  }
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void FreeValues(void* p) noexcept { free(p); }

Table ReadTable(const std::string& path, const TableOptions& options) {
  return ParseBytes(ReadAll(path), SourceName(path), options);
}

int DropMissingRows(Table& table, const std::vector<int>& usedCols) {
  std::vector<int> cols = usedCols;
  if (cols.empty()) {
    for (int j = 0; j < table.cols; j++) cols.push_back(j);
  }
  int kept = 0;
  for (int i = 0; i < table.rows; i++) {
    bool drop = false;
    if (table.rowMissing[i]) {
      const double* row = table.row(i);
      for (int j : cols) drop |= std::isnan(row[j]);
    }
    if (drop) continue;
    if (kept != i) {
      std::copy(table.row(i), table.row(i) + table.cols,
                table.values.begin() + static_cast<size_t>(kept) * table.cols);
      if (!table.rowNames.empty()) table.rowNames[kept] = std::move(table.rowNames[i]);
      table.rowMissing[kept] = table.rowMissing[i];
    }
    kept++;
  }
  const int dropped = table.rows - kept;
  table.rows = kept;
  table.values.resize(static_cast<size_t>(kept) * table.cols);
  if (!table.rowNames.empty()) table.rowNames.resize(kept);
  table.rowMissing.resize(kept);
  table.droppedRows += dropped;
  return dropped;
}

int FindColumn(const Table& table, const std::string& nameOrNumber) {
  return ResolveColumn(nameOrNumber, table.colNames, table.cols);
}

int ResolveColumn(const std::string& nameOrNumber, const std::vector<std::string>& names,
                  int cols) {
  int byName = -1;
  for (int j = 0; j < static_cast<int>(names.size()); j++) {
    if (names[j] == nameOrNumber) byName = j;
  }
  int byNumber = -1;
  const bool number =
      !nameOrNumber.empty() && std::all_of(nameOrNumber.begin(), nameOrNumber.end(),
                                           [](char c) { return c >= '0' && c <= '9'; });
  if (number) {
    long n = 0;
    const auto r =
        std::from_chars(nameOrNumber.data(), nameOrNumber.data() + nameOrNumber.size(), n);
    if (r.ec == std::errc() && n >= 1 && n <= cols) byNumber = static_cast<int>(n - 1);
  }
  if (byName >= 0 && byNumber >= 0 && byName != byNumber) {
    throw InputError("column " + Quote(nameOrNumber) + " is ambiguous: it is the name of column " +
                     std::to_string(byName + 1) + " and the number of column " +
                     std::to_string(byNumber + 1) + " (" + Quote(names[byNumber]) + ")");
  }
  if (byName >= 0) return byName;
  if (byNumber >= 0) return byNumber;
  if (number) {
    throw InputError("column " + nameOrNumber + " does not exist: the data have " +
                     std::to_string(cols) + (cols == 1 ? " column" : " columns"));
  }
  if (names.empty()) {
    throw InputError("no column named " + Quote(nameOrNumber) +
                     ": the data have no header, so columns go by number (1 to " +
                     std::to_string(cols) + ")");
  }
  std::string hint;
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (const std::string& name : names) {
    if (lower(name) == lower(nameOrNumber)) {
      hint = "; did you mean " + Quote(name) + "?";
      break;
    }
  }
  throw InputError("no column named " + Quote(nameOrNumber) + hint);
}

int MakeUniqueNames(std::vector<std::string>& names) {
  // Every name held, the given and the made; and per first copy the next
  // number to try.
  std::unordered_map<std::string, size_t> first;
  for (size_t i = 0; i < names.size(); i++) first.emplace(names[i], i);
  std::unordered_map<std::string, int> held;
  for (const std::string& name : names) held.emplace(name, 0);
  std::vector<int> next(names.size(), 1);
  int renamed = 0;
  for (size_t i = 0; i < names.size(); i++) {
    const size_t f = first.at(names[i]);
    if (f == i) continue;
    std::string made;
    int k = next[f];
    for (;; k++) {
      made = names[i] + "." + std::to_string(k);
      if (held.count(made) == 0) break;
    }
    next[f] = k + 1;
    held.emplace(made, 0);
    names[i] = std::move(made);
    renamed++;
  }
  return renamed;
}

const char* TableFormatName(TableFormat format) {
  switch (format) {
    case TableFormat::kCsv:
      return "csv";
    case TableFormat::kCsv2:
      return "csv2";
    case TableFormat::kTsv:
      return "tsv";
    case TableFormat::kWhitespace:
      return "ws";
    case TableFormat::kAuto:
      break;
  }
  return "auto";
}

}  // namespace trellin
